import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../Composer"
import "../ConvoList"

// The open conversation: its header, its messages and the composer.
Rectangle {
    id: root

    required property QtObject contract

    function gotoMsgId(msgId) { messages.gotoMsgId(msgId) }

    color: Theme.base

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.px(56)
        color: Theme.base

        RowLayout {
            anchors { fill: parent; leftMargin: Theme.px(16); rightMargin: Theme.px(16) }
            spacing: Theme.px(12)
            Avatar {
                name: convoActivator ? convoActivator.convoTitle : ""
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "convoTitle"
                    Layout.fillWidth: true
                    text: convoActivator ? convoActivator.convoTitle : ""
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.subtitle)
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: convoActivator ? convoActivator.convoPurpose : ""
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
            }
            Label {
                objectName: "ttlChip"
                readonly property string remaining: visible
                    ? environmentMgr.getRemainingStringFromTTL(convoActivator.convoTTL) : ""
                visible: convoActivator && convoActivator.convoTTL > 0 && environmentMgr
                // A narrow header keeps its room for the title: the time alone.
                text: root.width < Theme.px(560) ? remaining : qsTr("Expires in %1").arg(remaining)
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.caption)
                Accessible.name: qsTr("Expires in %1").arg(remaining)
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.divider
        }
    }

    MessageArea {
        id: messages
        objectName: "messageArea"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        contract: root.contract
    }
}
