import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../ConvoList"

// The open conversation's header: its avatar, title and purpose, its
// security-level tag, the meeting running in it, and when its messages
// expire.
Rectangle {
    id: root

    readonly property bool hasConvo: typeof convoActivator !== "undefined" && convoActivator !== null

    // The "i" button: the conversation's details and members.
    signal detailsRequested()
    signal savedItemsRequested()
    signal historyRequested()
    // The phone button: a call in this conversation.
    signal callRequested()

    height: Theme.px(56)
    color: Theme.base

    RowLayout {
        anchors { fill: parent; leftMargin: Theme.px(16); rightMargin: Theme.px(16) }
        spacing: Theme.px(12)
        Avatar {
            name: root.hasConvo ? convoActivator.convoTitle : ""
        }
        ColumnLayout {
            id: textColumn
            // Takes what the chips leave; a long title elides.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 0
            spacing: 0
            // A row, not a layout: the title is never wider than its text,
            // so the tag stays next to it, and short of room it elides.
            Row {
                id: titleRow
                Layout.fillWidth: true
                spacing: Theme.px(8)
                Label {
                    objectName: "convoTitle"
                    width: Math.max(0, Math.min(implicitWidth, textColumn.width
                                                - (guardTag.visible ? guardTag.implicitWidth + titleRow.spacing : 0)))
                    text: root.hasConvo ? convoActivator.convoTitle : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.subtitle)
                    font.weight: Font.DemiBold
                }
                Label {
                    id: guardTag
                    objectName: "guardTag"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.hasConvo && convoActivator.guardLabel.length > 0
                    text: visible ? convoActivator.guardLabel : ""
                    textFormat: Text.PlainText
                    leftPadding: Theme.px(6)
                    rightPadding: Theme.px(6)
                    topPadding: Theme.px(1)
                    bottomPadding: Theme.px(1)
                    color: visible ? convoActivator.guardTextColor : Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.caption)
                    font.weight: Font.DemiBold
                    background: Rectangle {
                        radius: Theme.px(3)
                        color: guardTag.visible ? convoActivator.guardBgColor : "transparent"
                    }
                    Accessible.name: qsTr("Security level %1").arg(text)
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                visible: text.length > 0
                text: root.hasConvo ? convoActivator.convoPurpose : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
        }
        Label {
            objectName: "meetingChip"
            // A call between two is no meeting.
            visible: root.hasConvo && convoActivator.convoMeetingInProgress && !convoActivator.isConvoOneToOne
            text: root.width < Theme.px(560) ? qsTr("Meeting") : qsTr("Meeting in progress")
            Accessible.name: qsTr("Meeting in progress")
            leftPadding: Theme.px(8)
            rightPadding: Theme.px(8)
            topPadding: Theme.px(2)
            bottomPadding: Theme.px(2)
            color: Theme.accentDark
            font.pointSize: Theme.pt(Theme.caption)
            font.weight: Font.DemiBold
            background: Rectangle {
                radius: height / 2
                color: Theme.tint
                border.width: 1
                border.color: Theme.accent
            }
        }
        Label {
            objectName: "ttlChip"
            readonly property string remaining: visible
                ? environmentMgr.getRemainingStringFromTTL(convoActivator.convoTTL) : ""
            // A very narrow header keeps its room for the title; the
            // composer says when messages expire as well.
            visible: root.hasConvo && convoActivator.convoTTL > 0 && environmentMgr !== null
                     && root.width >= Theme.px(420)
            // A narrow header keeps its room for the title: the time alone.
            text: root.width < Theme.px(560) ? remaining : qsTr("Expires in %1").arg(remaining)
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.caption)
            Accessible.name: qsTr("Expires in %1").arg(remaining)
        }
        ToolButton {
            objectName: "callButton"
            Layout.preferredWidth: Theme.px(32)
            Layout.preferredHeight: Theme.px(32)
            visible: root.hasConvo && zemvoSettings.callingEnabled && convoActivator.convoState === "synced"
                     && !(typeof incomingCallHelper !== "undefined" && incomingCallHelper.callRinging)
                     && (convoActivator.isSecureRoom ? environmentMgr.canStartRoomCall
                         : convoActivator.isGroupConvo ? environmentMgr.canStartGroupCall
                         : environmentMgr.canStart11Call)
            activeFocusOnTab: true
            icon.source: Theme.icon("ic_local_phone_black_24_px", Theme.textPrimary)
            icon.color: "transparent"
            icon.width: Theme.px(20)
            icon.height: Theme.px(20)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Call")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: root.callRequested()
        }
        // A room's or group's views: its saved items and its history.
        ToolButton {
            id: moreButton
            objectName: "roomViewsButton"
            Layout.preferredWidth: Theme.px(32)
            Layout.preferredHeight: Theme.px(32)
            visible: root.hasConvo && !convoActivator.isConvoOneToOne
            activeFocusOnTab: true
            icon.source: Theme.icon("ic_more_horiz", Theme.textPrimary)
            icon.color: "transparent"
            icon.width: Theme.px(20)
            icon.height: Theme.px(20)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Saved items and history")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: roomViews.popup(moreButton, 0, moreButton.height)
            Menu {
                id: roomViews
                objectName: "roomViewsMenu"
                font.pointSize: Theme.pt(Theme.body)
                MenuItem {
                    objectName: "savedItemsButton"
                    text: qsTr("Saved Items")
                    height: Theme.px(32)
                    onTriggered: root.savedItemsRequested()
                }
                MenuItem {
                    objectName: "historyButton"
                    text: qsTr("History")
                    height: Theme.px(32)
                    onTriggered: root.historyRequested()
                }
            }
        }
        ToolButton {
            objectName: "detailsButton"
            Layout.preferredWidth: Theme.px(32)
            Layout.preferredHeight: Theme.px(32)
            visible: root.hasConvo
            activeFocusOnTab: true
            icon.source: Theme.icon("ic_info", Theme.textPrimary)
            icon.color: "transparent"
            icon.width: Theme.px(20)
            icon.height: Theme.px(20)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Conversation details")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: root.detailsRequested()
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.divider
    }
}
