import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// A passive bar over the conversation while the server cannot be reached,
// and briefly once it can again. It takes no input.
Rectangle {
    id: root

    readonly property string notice: zemvoDashboardData ? zemvoDashboardData.connectionNotice : ""
    readonly property bool restored: zemvoDashboardData ? zemvoDashboardData.connectionRestored : false

    visible: notice.length > 0
    implicitWidth: label.implicitWidth + Theme.px(32)
    implicitHeight: label.implicitHeight + Theme.px(12)
    radius: height / 2
    color: restored ? Theme.tintStrong : Theme.textPrimary
    border.width: 1
    border.color: restored ? Theme.accent : Theme.textPrimary
    Accessible.role: Accessible.AlertMessage
    Accessible.name: notice

    Label {
        id: label
        anchors.centerIn: parent
        text: root.notice
        textFormat: Text.PlainText
        color: root.restored ? Theme.textPrimary : Theme.base
        font.pointSize: Theme.pt(Theme.small)
        font.weight: Font.DemiBold
    }
}
