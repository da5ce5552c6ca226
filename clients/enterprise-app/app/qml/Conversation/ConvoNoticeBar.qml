import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The notice above the messages of the open conversation: a security level
// lower than the network requires (bit 1 of msgType), a bot that moderates
// the room (bit 2), or both. Closing it dismisses it until a notice comes
// anew.
Rectangle {
    id: root

    readonly property bool hasNotice: typeof convoNotifyMsg !== "undefined" && convoNotifyMsg !== null
    readonly property int kind: hasNotice ? convoNotifyMsg.msgType : 0

    visible: hasNotice && kind !== 0 && !convoNotifyMsg.msgAck
    implicitHeight: visible ? column.height + Theme.px(16) : 0
    color: Theme.tint

    // Positioners, not layouts: the wrapped texts get their widths first.
    Column {
        id: column
        anchors { left: parent.left; right: close.left; top: parent.top
                  leftMargin: Theme.px(16); rightMargin: Theme.px(8); topMargin: Theme.px(8) }
        spacing: Theme.px(4)
        // The warning reads as one sentence with the level's tag in it.
        Flow {
            objectName: "guardNotice"
            visible: (root.kind & 1) !== 0
            width: parent.width
            spacing: Theme.px(4)
            Label {
                objectName: "guardNoticeLead"
                width: Math.min(implicitWidth, parent.width)
                text: root.hasNotice ? convoNotifyMsg.guardLeadText : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.small)
            }
            Label {
                id: levelTag
                objectName: "guardNoticeLevel"
                visible: root.hasNotice && convoNotifyMsg.guardLabel.length > 0
                text: root.hasNotice ? convoNotifyMsg.guardLabel : ""
                textFormat: Text.PlainText
                leftPadding: Theme.px(6)
                rightPadding: Theme.px(6)
                color: Theme.base
                font.pointSize: Theme.pt(Theme.caption)
                font.weight: Font.DemiBold
                background: Rectangle {
                    radius: Theme.px(3)
                    color: root.hasNotice && convoNotifyMsg.guardBgColor.length > 0 ? convoNotifyMsg.guardBgColor
                                                                                   : Theme.textSecondary
                }
            }
            Label {
                objectName: "guardNoticeAdvice"
                width: Math.min(implicitWidth, parent.width)
                text: root.hasNotice ? convoNotifyMsg.guardAdviceText : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.small)
            }
        }
        Label {
            objectName: "botNotice"
            visible: (root.kind & 2) !== 0
            width: parent.width
            text: root.hasNotice ? convoNotifyMsg.botNoticeText : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.small)
        }
    }
    ToolButton {
        id: close
        objectName: "closeNotice"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: Theme.px(8) }
        icon.source: Theme.icon("ic_close", Theme.textPrimary)
        icon.color: "transparent"
        icon.width: Theme.px(16)
        icon.height: Theme.px(16)
        display: AbstractButton.IconOnly
        Accessible.name: qsTr("Dismiss notice")
        onClicked: convoNotifyMsg.msgAck = true
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.divider
    }
}
