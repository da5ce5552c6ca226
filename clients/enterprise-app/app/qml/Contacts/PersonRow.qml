import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../ConvoList"

// One person in a list: a badge, the name and a line under it.
ItemDelegate {
    id: root

    property string name
    property string initials
    property string detail
    // The row's action ("" for none), as a button at its end.
    property string actionText
    signal actionRequested()

    height: Theme.px(56)
    leftPadding: Theme.px(24)
    rightPadding: Theme.px(24)
    Accessible.name: name
    contentItem: RowLayout {
        spacing: Theme.px(12)
        Avatar {
            name: root.name
            initials: root.initials
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.px(2)
            Label {
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
            Label {
                Layout.fillWidth: true
                visible: root.detail.length > 0 && root.detail !== root.name
                text: root.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
        }
        Button {
            objectName: "personAction"
            visible: root.actionText.length > 0
            flat: true
            text: root.actionText
            font.pointSize: Theme.pt(Theme.small)
            Accessible.name: qsTr("%1 %2").arg(root.actionText).arg(root.name)
            onClicked: root.actionRequested()
        }
    }
}
