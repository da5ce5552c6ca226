import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import AsyncImage 1.0
import ZemvoTheme 1.0

// A file message's card: the type badge in the type's colour, the name and
// size, Open and Save, and a bar while the file comes down, with Cancel;
// Retry once it was cancelled or failed. Names come from
// outside: plain text only.
Item {
    id: root

    property string fileName
    property string fileSize
    property string fileType
    property string typeColor
    property string cloudFileName
    property string domain
    property string key
    property QtObject contract
    // An image shows inline, decrypted, fitted to its box.
    property bool isImage: false
    property int imageWidth: 0
    property int imageHeight: 0

    // Open or Save was clicked on this card: a Retry asks that again.
    property bool asked: false

    readonly property var transfer: contract && contract.transferProgress ? contract.transferProgress[cloudFileName] : undefined
    readonly property bool moving: !!transfer && (transfer.status === "downloading" || transfer.status === "uploading")
    readonly property bool stopped: !!transfer && (transfer.status === "canceled" || transfer.status === "error")

    implicitWidth: Math.max(Theme.px(340), inline.visible ? inline.width : 0)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: Theme.px(6)

        AsyncImage {
            id: inline
            objectName: "inlineImage"
            visible: root.isImage
            width: 0
            height: 0
            source: root.isImage ? root.cloudFileName : ""
            domain: root.domain
            key: root.isImage ? root.key : ""
            // At most 360 x 360, and never taller than about a third of the
            // window, so the whole photo fits the conversation.
            readonly property int box: Math.max(Theme.px(80), Math.min(Theme.px(360), Math.floor(Window.height * 0.35)))
            Component.onCompleted: if (root.isImage && root.imageWidth > 0 && root.imageHeight > 0)
                calculateSize(root.imageWidth, root.imageHeight, box, box, Screen.devicePixelRatio)
        }
        Row {
            spacing: Theme.px(8)
            Rectangle {
                id: badge
                width: Theme.px(40)
                height: Theme.px(40)
                radius: Theme.px(4)
                color: root.typeColor.length > 0 ? root.typeColor : "#999999"
                Label {
                    anchors.centerIn: parent
                    width: parent.width - Theme.px(4)
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: root.fileType
                    textFormat: Text.PlainText
                    color: "white"
                    font.bold: true
                    font.pointSize: Theme.pt(Theme.caption)
                }
            }
            Column {
                width: column.width - badge.width - Theme.px(8)
                anchors.verticalCenter: badge.verticalCenter
                Label {
                    objectName: "fileName"
                    width: parent.width
                    elide: Text.ElideMiddle
                    text: root.fileName
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                }
                Label {
                    text: root.fileSize
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.caption)
                }
            }
        }
        ProgressBar {
            objectName: "fileProgress"
            width: parent.width
            visible: root.moving
            from: 0
            to: 1
            value: root.transfer ? root.transfer.progress : 0
        }
        // At most three show at a time (Open, Save, and Cancel or Retry):
        // on a narrow card each gives up some of its width; a card too
        // narrow even for that wraps them onto a second line.
        Flow {
            id: buttons
            objectName: "fileButtons"
            width: parent.width
            spacing: Theme.px(8)
            readonly property real share: Math.floor((width - 2 * spacing) / 3)
            visible: root.cloudFileName.length > 0
            Button {
                objectName: "openFile"
                text: qsTr("Open")
                font.pointSize: Theme.pt(Theme.small)
                width: Math.max(Math.min(implicitWidth, buttons.share), implicitContentWidth + leftPadding + rightPadding)
                enabled: !root.moving
                onClicked: {
                    root.asked = true
                    root.contract.openFile(root.cloudFileName, root.domain, root.key, root.fileName)
                }
            }
            Button {
                objectName: "saveFile"
                text: qsTr("Save")
                font.pointSize: Theme.pt(Theme.small)
                width: Math.max(Math.min(implicitWidth, buttons.share), implicitContentWidth + leftPadding + rightPadding)
                enabled: !root.moving
                onClicked: {
                    root.asked = true
                    root.contract.downloadFile(root.cloudFileName, root.domain, root.key, root.fileName)
                }
            }
            Button {
                objectName: "cancelDownload"
                text: qsTr("Cancel")
                font.pointSize: Theme.pt(Theme.small)
                width: Math.max(Math.min(implicitWidth, buttons.share), implicitContentWidth + leftPadding + rightPadding)
                visible: root.moving
                onClicked: root.contract.cancelDownload(root.cloudFileName)
            }
            Button {
                objectName: "retryDownload"
                text: qsTr("Retry")
                font.pointSize: Theme.pt(Theme.small)
                width: Math.max(Math.min(implicitWidth, buttons.share), implicitContentWidth + leftPadding + rightPadding)
                visible: root.stopped
                // An inline image's own fetch is the image's to ask again;
                // the window retries what it was asked (Open or Save).
                onClicked: if (root.isImage && !root.asked)
                    inline.retry()
                else
                    root.contract.retryDownload(root.cloudFileName)
            }
        }
    }
}
