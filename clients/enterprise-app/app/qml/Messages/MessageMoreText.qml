import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The rest of a long message text, below its first piece: the pieces "show
// more" added, each its own label made in the background between frames,
// so that no frame lays out more than one piece (also when a row of many
// pieces is made again after scrolling), then the "show more" and "show
// less" buttons. The pieces and labels come from the message model.
Column {
    id: root

    // A list model of the pieces (role "display"): a step adds one row,
    // and only its label is made.
    property var pieces: null
    property string moreLabel: ""
    property string lessLabel: ""

    signal showMore()
    signal showLess()
    signal linkActivated(string link)

    // Pieces come with "show less": a short text's row gains no space.
    visible: moreLabel !== "" || lessLabel !== ""

    Repeater {
        model: root.pieces
        Loader {
            required property string display
            width: root.width
            asynchronous: true
            sourceComponent: Label {
                objectName: "messageTextPiece"
                wrapMode: Text.Wrap
                text: display
                textFormat: Text.RichText
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
                onLinkActivated: function (link) { root.linkActivated(link) }
            }
        }
    }
    Row {
        spacing: Theme.px(12)
        Repeater {
            model: [root.moreLabel, root.lessLabel]
            ToolButton {
                required property string modelData
                required property int index
                objectName: index === 0 ? "showMoreText" : "showLessText"
                visible: modelData !== ""
                text: modelData
                font.pointSize: Theme.pt(Theme.small)
                padding: Theme.px(2)
                onClicked: index === 0 ? root.showMore() : root.showLess()
            }
        }
    }
}
