import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../Composer"
import "../Boxes"

// The open conversation: its header, its notice bar, its messages and the
// composer.
Rectangle {
    id: root

    required property QtObject contract

    signal detailsRequested()
    signal savedItemsRequested()
    signal historyRequested()

    function gotoMsgId(msgId) { messages.gotoMsgId(msgId) }

    color: Theme.base

    ConversationHeader {
        id: header
        objectName: "conversationHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        onDetailsRequested: root.detailsRequested()
        onSavedItemsRequested: root.savedItemsRequested()
        onHistoryRequested: root.historyRequested()
        onCallRequested: root.contract.signalAudioVideoButtonPress()
    }
    ConvoNoticeBar {
        id: notice
        objectName: "noticeBar"
        anchors { left: parent.left; right: parent.right; top: header.bottom }
    }
    ManageUsersStrip {
        id: manageUsers
        objectName: "manageUsersStrip"
        anchors { left: parent.left; right: parent.right; top: notice.bottom }
        onVerifyRequested: function (userHash) { verifyPanel.open(userHash) }
    }

    MessageArea {
        id: messages
        objectName: "messageArea"
        anchors { left: parent.left; right: parent.right; top: manageUsers.bottom; bottom: uploads.top }
        contract: root.contract
    }

    // Files on their way up, with their progress.
    Column {
        id: uploads
        objectName: "uploads"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: Theme.px(8) }
        spacing: Theme.px(4)
        Repeater {
            model: {
                var all = root.contract && root.contract.transferProgress ? root.contract.transferProgress : {}
                return Object.keys(all).filter(function (guid) { return all[guid].status === "uploading" })
            }
            delegate: Row {
                required property string modelData
                spacing: Theme.px(8)
                Label {
                    id: uploadName
                    // A narrow window keeps most of its width for the bar.
                    width: Math.min(implicitWidth, Theme.px(200), Math.floor(uploads.width * 0.25))
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideMiddle
                    text: root.contract.transferProgress[modelData].name
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                }
                ProgressBar {
                    objectName: "uploadProgress"
                    anchors.verticalCenter: parent.verticalCenter
                    width: uploads.width - uploadName.width - cancelUpload.width - 2 * parent.spacing
                    from: 0
                    to: 1
                    value: root.contract.transferProgress[modelData].progress
                }
                Button {
                    id: cancelUpload
                    objectName: "cancelUpload"
                    text: qsTr("Cancel")
                    font.pointSize: Theme.pt(Theme.small)
                    onClicked: root.contract.cancelUpload(modelData)
                }
            }
        }
    }

    // Files dropped on the conversation are sent to it.
    DropArea {
        objectName: "fileDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: function (drop) {
            if (drop.hasUrls && root.contract)
                root.contract.fileDropped(drop.urls)
        }
    }

    VerifyUserPanel {
        id: verifyPanel
        objectName: "verifyUserPanel"
        anchors.fill: parent
    }
}
