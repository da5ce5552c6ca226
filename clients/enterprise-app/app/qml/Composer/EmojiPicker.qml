import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The emoji picker: the recently used emoji, then every category, seven to
// a row. A cell of "#" or "%" followed by a title starts a section; a lone
// "%" is an empty cell.
Popup {
    id: root

    signal picked(string name)

    width: Theme.px(7 * 40 + 24)
    height: Theme.px(320)
    padding: Theme.px(8)
    focus: true

    contentItem: GridView {
        id: grid
        objectName: "emojiGrid"
        clip: true
        cellWidth: Theme.px(40)
        cellHeight: Theme.px(40)
        model: emj ? emj.emojisAll : []
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        keyNavigationEnabled: true

        delegate: Item {
            required property string modelData
            readonly property bool heading: modelData.length > 1 && (modelData[0] === "#" || modelData[0] === "%")
            readonly property bool emoji: modelData[0] !== "#" && modelData[0] !== "%"
            width: grid.cellWidth
            height: grid.cellHeight
            Label {
                visible: parent.heading
                anchors.verticalCenter: parent.verticalCenter
                text: parent.heading ? modelData.substring(1) : ""
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
                font.weight: Font.DemiBold
            }
            ToolButton {
                visible: parent.emoji
                anchors.fill: parent
                Accessible.name: qsTr("Emoji %1").arg(modelData)
                icon.source: parent.emoji ? "qrc:/images/twemojis/" + modelData + ".png" : ""
                icon.color: "transparent"
                icon.width: Theme.px(24)
                icon.height: Theme.px(24)
                onClicked: {
                    root.picked(modelData)
                    root.close()
                }
            }
        }
    }
}
