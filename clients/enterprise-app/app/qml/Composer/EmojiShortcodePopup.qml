import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The emoji whose short codes hold what follows the typed ":": at most six
// rows of 48 pixels, the first one selected; the composer moves the
// selection and takes the chosen emoji. Hidden while nothing matches. One
// instance, in the main window.
Popup {
    id: root

    readonly property int count: list.count
    property alias currentIndex: list.currentIndex

    // The chosen row's emoji name, "" when none.
    function selected() {
        var item = list.currentItem
        return item ? item.emojiName : ""
    }
    function moveSelection(step) {
        if (count > 0)
            list.currentIndex = (list.currentIndex + step + count) % count
    }
    // Every ":" of the typed short code goes; skin tones are not offered.
    function setQuery(shortcode) {
        if (typeof emjSM !== "undefined" && emjSM)
            emjSM.filterQuerySet(shortcode.replace(/:/g, ""), true)
        list.currentIndex = 0
    }
    function openAt(at) {
        if (typeof emjSM !== "undefined" && emjSM)
            emjSM.filterQuerySet("", true)
        x = at.x
        bottom = at.y
        open()
    }

    objectName: "emojiShortcodePopup"
    width: Theme.px(300)
    height: Math.min(6, count) * Theme.px(48) + topPadding + bottomPadding
    padding: Theme.px(4)
    opacity: count > 0 ? 1 : 0
    closePolicy: Popup.CloseOnPressOutside
    focus: false
    // Its bottom stays above the typed code as the rows come and go.
    property real bottom: 0
    y: bottom - height
    onClosed: if (typeof emjSM !== "undefined" && emjSM) emjSM.filterQuerySet("", true)

    background: Rectangle {
        color: Theme.base
        radius: Theme.px(4)
        border.width: 1
        border.color: Theme.divider
    }

    contentItem: ListView {
        id: list
        objectName: "shortcodeList"
        clip: true
        model: typeof emjSM !== "undefined" ? emjSM : null
        currentIndex: 0
        boundsBehavior: Flickable.StopAtBounds
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string esm_Shortcode
            required property string esm_Unicode
            readonly property string emojiName: esm_Unicode
            objectName: "shortcode_" + esm_Shortcode
            width: ListView.view.width
            height: Theme.px(48)
            highlighted: ListView.isCurrentItem
            contentItem: Row {
                spacing: Theme.px(8)
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.px(28)
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/images/twemojis/" + row.esm_Unicode + ".png"
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ":" + row.esm_Shortcode + ":"
                    textFormat: Text.PlainText
                    font.pointSize: Theme.pt(Theme.body)
                    color: row.palette.text
                }
            }
            Accessible.name: esm_Shortcode
            onClicked: { list.currentIndex = index; root.picked() }
        }
    }

    signal picked()
}
