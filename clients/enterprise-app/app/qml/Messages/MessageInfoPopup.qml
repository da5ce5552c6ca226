import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0
import "../widgets"

// A message's information: the recipients it could not reach, grouped by
// the reason (msgInfoUsersModel's sections).
Popup {
    id: root

    function show(convoId, msgId) {
        msgInfoUsersModel.setMessage(convoId, msgId)
        open()
    }
    function reason(status) {
        switch (Number(status)) {
        case UserItem.NOT_ACTIVE: return qsTr("Not active")
        case UserItem.NO_ACTIVE_DEVICES: return qsTr("No active devices")
        case UserItem.SUSPENDED: return qsTr("Suspended")
        case UserItem.NETWORK_FEDERATION_FAILED: return qsTr("Network federation failed")
        default: return qsTr("Could not be verified")
        }
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Theme.px(420), parent ? parent.width - Theme.px(32) : Theme.px(420))
    // As tall as the list, within the window.
    height: Math.min(parent ? parent.height - Theme.px(32) : Theme.px(480),
                     topPadding + bottomPadding + title.height + summary.height + list.contentHeight
                     + close.height + Theme.px(28))
    padding: Theme.px(24)
    modal: true
    focus: true

    contentItem: Item {
        Label {
            id: title
            anchors { left: parent.left; right: parent.right; top: parent.top }
            text: qsTr("Message Info")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.subtitle)
            font.weight: Font.DemiBold
        }
        Label {
            id: summary
            objectName: "messageInfoSummary"
            anchors { left: parent.left; right: parent.right; top: title.bottom; topMargin: Theme.px(8) }
            text: list.count > 0 ? qsTr("Not delivered to:") : qsTr("No recipient reported a delivery error.")
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.body)
        }
        ListView {
            id: list
            objectName: "messageInfoUsers"
            anchors { left: parent.left; right: parent.right; top: summary.bottom; topMargin: Theme.px(8)
                      bottom: close.top; bottomMargin: Theme.px(12) }
            clip: true
            model: typeof msgInfoUsersModel !== "undefined" ? msgInfoUsersModel : null
            section.property: "errorStatus"
            section.delegate: Rectangle {
                required property string section
                width: list.width
                height: Theme.px(28)
                color: Theme.sunken
                Label {
                    anchors { left: parent.left; leftMargin: Theme.px(8); verticalCenter: parent.verticalCenter }
                    text: root.reason(parent.section)
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.caption)
                    font.weight: Font.DemiBold
                }
            }
            delegate: Item {
                required property string displayName
                required property string userName
                width: list.width
                height: Theme.px(44)
                Column {
                    anchors { left: parent.left; leftMargin: Theme.px(8); right: parent.right
                              verticalCenter: parent.verticalCenter }
                    Label {
                        width: parent.width
                        text: displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.body)
                    }
                    Label {
                        width: parent.width
                        visible: userName !== displayName
                        text: userName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textSecondary
                        font.pointSize: Theme.pt(Theme.caption)
                    }
                }
            }
        }
        PillButton {
            id: close
            objectName: "messageInfoClose"
            anchors { right: parent.right; bottom: parent.bottom }
            text: qsTr("Close")
            onClicked: root.close()
            Keys.onReturnPressed: root.close()
        }
    }
    onOpened: close.forceActiveFocus()
}
