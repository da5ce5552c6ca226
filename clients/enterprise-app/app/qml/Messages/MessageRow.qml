import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import zemvoapp.interfaces 1.0
import ZemvoTheme 1.0

// One message: the day line when the day changes, who and when, the text
// with its time left; control lines centred.
Column {
    id: root

    required property int index
    required property var msgType
    required property var messageText
    required property var ctlMsgGeneralActionText
    required property var msgInbox
    required property var canShowBadge
    required property var canShowDay
    required property var headerDate
    required property var senderUserId
    required property var msgTimeStamp
    required property var remainingttl
    required property var isSending
    required property var sendFailed
    required property var isReadMsg
    required property var pendingRead
    required property var lastUnreadBookmarkInConvo
    required property var model
    property QtObject contract

    readonly property string text: messageText ? String(messageText) : ""
    readonly property string actionText: ctlMsgGeneralActionText ? String(ctlMsgGeneralActionText) : ""
    readonly property string ttlText: remainingttl ? String(remainingttl) : ""
    readonly property bool inbound: msgInbox === true
    readonly property bool isControl: msgType === MessageItem.Control || msgType === MessageItem.ControlCreateRoom

    signal shown()

    spacing: Theme.px(4)
    Component.onCompleted: shown()

    Label {
        width: parent.width
        visible: root.canShowDay === true && !!root.headerDate
        horizontalAlignment: Text.AlignHCenter
        text: root.headerDate ? String(root.headerDate) : ""
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.caption)
        topPadding: Theme.px(8)
        bottomPadding: Theme.px(4)
    }

    Label {
        width: parent.width
        visible: root.isControl
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.actionText.length > 0 ? root.actionText : root.text
        textFormat: Text.StyledText
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.small)
    }

    Item {
        width: parent.width
        height: bubble.height
        visible: !root.isControl

        Rectangle {
            id: bubble
            anchors.right: root.inbound ? undefined : parent.right
            anchors.left: root.inbound ? parent.left : undefined
            width: Math.min(parent.width * 0.75, Math.max(body.implicitWidth, meta.implicitWidth) + Theme.px(24))
            height: content.implicitHeight + Theme.px(16)
            radius: Theme.px(4)
            color: root.inbound ? Theme.sunken : Theme.tint
            Accessible.role: Accessible.StaticText
            Accessible.name: (root.inbound ? root.senderUserId : qsTr("me")) + ", " + meta.text + ", " + body.text

            Column {
                id: content
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(8) }
                spacing: Theme.px(4)
                Label {
                    id: meta
                    width: parent.width
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    text: {
                        var who = root.inbound ? root.senderUserId : qsTr("me")
                        var when = root.isSending === true ? qsTr("SENDING...")
                                 : root.sendFailed === true ? qsTr("Not sent")
                                 : (root.msgTimeStamp ? Qt.formatTime(root.msgTimeStamp, "hh:mm") : "")
                        var left = root.ttlText.length > 0 ? " (" + root.ttlText + ")" : ""
                        return "<b>" + who + "</b>  " + when + left
                    }
                    color: root.sendFailed === true ? Theme.danger : Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.caption)
                }
                Label {
                    id: body
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.text
                    textFormat: Text.RichText
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                    onLinkActivated: function (link) { if (root.contract) root.contract.hyperlinkClicked(link) }
                }
            }
        }
    }
}
