import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The emoji picker: the recently used emoji, then every category, seven to
// a row. A cell of "#" or "%" followed by a title starts a section; a lone
// "%" is an empty cell. Text in the search field shows the emoji whose short
// codes hold it instead; the hovered emoji's short code shows above the grid.
Popup {
    id: root

    signal picked(string name)

    width: Theme.px(7 * 40 + 24)
    height: Theme.px(320)
    padding: Theme.px(8)
    focus: true

    readonly property bool searching: search.text.length > 0
    property string hovered: ""

    onOpened: search.forceActiveFocus()
    onClosed: search.text = ""

    contentItem: Column {
        spacing: Theme.px(4)
        TextField {
            id: search
            objectName: "emojiSearch"
            width: parent.width
            placeholderText: qsTr("Search emoji")
            font.pointSize: Theme.pt(Theme.body)
            onTextChanged: if (typeof emjSM !== "undefined" && emjSM) emjSM.filterQuerySet(text)
        }
        Label {
            objectName: "emojiShortcode"
            width: parent.width
            height: Theme.px(18)
            text: root.hovered.length > 0 && typeof emjSM !== "undefined" && emjSM
                  ? ":" + emjSM.shortcodeFromUnicode(root.hovered) + ":" : ""
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.small)
        }
        GridView {
            id: grid
            objectName: "emojiGrid"
            width: parent.width
            height: parent.height - search.height - Theme.px(26)
            clip: true
            cellWidth: Theme.px(40)
            cellHeight: Theme.px(40)
            model: root.searching && typeof emjSM !== "undefined" && emjSM ? emjSM : emj ? emj.emojisAll : []
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            keyNavigationEnabled: true

            delegate: Item {
                // A row of the short codes, or a cell of the grid's list.
                readonly property string cell: root.searching ? model.esm_Unicode : modelData
                readonly property bool heading: cell.length > 1 && (cell[0] === "#" || cell[0] === "%")
                readonly property bool emoji: cell.length > 0 && cell[0] !== "#" && cell[0] !== "%"
                width: grid.cellWidth
                height: grid.cellHeight
                Label {
                    visible: parent.heading
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.heading ? parent.cell.substring(1) : ""
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                    font.weight: Font.DemiBold
                }
                ToolButton {
                    visible: parent.emoji
                    anchors.fill: parent
                    Accessible.name: qsTr("Emoji %1").arg(parent.cell)
                    icon.source: parent.emoji ? "qrc:/images/twemojis/" + parent.cell + ".png" : ""
                    icon.color: "transparent"
                    icon.width: Theme.px(24)
                    icon.height: Theme.px(24)
                    onHoveredChanged: if (hovered) root.hovered = parent.cell
                    onClicked: {
                        root.picked(parent.cell)
                        root.close()
                    }
                }
            }
        }
    }
}
