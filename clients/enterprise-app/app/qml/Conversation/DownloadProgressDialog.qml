import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// The download of the messages that arrived while the client was away: a
// card with the share done and the time it should still take. It blocks
// nothing; it shows while the dashboard's progress is not -1.
Rectangle {
    id: root

    readonly property int progress: zemvoDashboardData ? zemvoDashboardData.loginProgress : -1

    visible: progress !== -1
    implicitWidth: Theme.px(360)
    implicitHeight: content.implicitHeight + Theme.px(32)
    radius: Theme.px(6)
    color: Theme.base
    border.color: Theme.divider

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                  margins: Theme.px(16) }
        spacing: Theme.px(8)
        Label {
            text: qsTr("Downloading messages")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.body)
            font.weight: Font.DemiBold
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.px(12)
            ProgressBar {
                id: bar
                objectName: "downloadBar"
                Layout.fillWidth: true
                from: 0
                to: 100
                value: Math.max(0, root.progress)
            }
            Label {
                objectName: "downloadPercent"
                text: qsTr("%1%").arg(Math.max(0, root.progress))
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
        }
        Label {
            objectName: "downloadRemaining"
            Layout.fillWidth: true
            visible: text.length > 0
            text: zemvoDashboardData ? zemvoDashboardData.loginProgressTimeRemaining : ""
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.small)
        }
    }
}
