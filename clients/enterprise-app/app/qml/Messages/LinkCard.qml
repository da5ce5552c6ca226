import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The previews of a message's links under its bubble: the site with its
// icon, the page's title and description, and its picture. Everything in
// a preview came from the linked page: it is shown as plain text only.
Column {
    id: root

    // The message item's preview maps (url, siteName, pageTitle,
    // description, hasImage, imgReference, hasFavIcon, faviconReference).
    property var previews: []
    property string msgId: ""
    property bool inbound: false
    property QtObject contract
    readonly property int cardWidth: Math.min(width * 0.75, Theme.px(360))

    spacing: Theme.px(4)

    // The pictures go to the image provider whenever the previews are
    // built (their ids change with each build); the images then ask again,
    // past any picture they were given too early ("?" and a count, which
    // the provider ignores).
    property int pictureTick: 0
    function loadPictures() {
        if (previews && previews.length > 0 && typeof convoMessages !== "undefined" && convoMessages && msgId !== "")
            convoMessages.loadLinkPreviewImages(msgId)
        Qt.callLater(function () { root.pictureTick++ })
    }
    onPreviewsChanged: loadPictures()
    Component.onCompleted: loadPictures()

    Repeater {
        model: root.previews || []
        delegate: Item {
            required property var modelData
            width: root.width
            height: card.height

            Rectangle {
                id: card
                objectName: "linkCard"
                anchors.right: root.inbound ? undefined : parent.right
                anchors.left: root.inbound ? parent.left : undefined
                width: root.cardWidth
                height: column.implicitHeight + Theme.px(16)
                radius: Theme.px(4)
                color: Theme.base
                border.color: Theme.divider
                border.width: 1

                Column {
                    id: column
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(8) }
                    spacing: Theme.px(4)
                    Row {
                        spacing: Theme.px(6)
                        width: parent.width
                        Image {
                            id: icon
                            visible: modelData.hasFavIcon === true
                            width: visible ? Theme.px(16) : 0
                            height: Theme.px(16)
                            anchors.verticalCenter: site.verticalCenter
                            source: modelData.hasFavIcon === true && root.pictureTick > 0
                                    ? "image://filemessageimageserver/" + modelData.faviconReference + "?"
                                      + root.pictureTick : ""
                            sourceSize: Qt.size(width, height)
                            fillMode: Image.PreserveAspectFit
                        }
                        Label {
                            id: site
                            width: parent.width - icon.width - parent.spacing
                            text: modelData.siteName || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                            font.pointSize: Theme.pt(Theme.caption)
                        }
                    }
                    Label {
                        width: parent.width
                        visible: text.length > 0
                        text: modelData.pageTitle || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.link
                        font.pointSize: Theme.pt(Theme.body)
                        font.weight: Font.DemiBold
                    }
                    Label {
                        width: parent.width
                        visible: text.length > 0
                        text: modelData.description || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    Image {
                        objectName: "linkCardImage"
                        visible: modelData.hasImage === true
                        width: parent.width
                        height: visible ? Math.round(width / 2) : 0
                        source: modelData.hasImage === true && root.pictureTick > 0
                                ? "image://filemessageimageserver/" + modelData.imgReference + "?" + root.pictureTick
                                : ""
                        sourceSize: Qt.size(width, height)
                        fillMode: Image.PreserveAspectCrop
                        clip: true
                        cache: false
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.contract && modelData.url) root.contract.hyperlinkClicked(modelData.url)
                }
            }
        }
    }
}
