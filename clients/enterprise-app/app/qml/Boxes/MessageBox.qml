import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// One box: title, wrapped text and its buttons, the primary one filled.
Rectangle {
    id: root

    property string title
    property string text
    property var buttons: []
    property int primaryIndex: -1
    property bool alignCenter: false
    property color titleColor: Theme.textPrimary
    property bool busy: false

    signal buttonClicked(int index)

    // Wide enough for its row of buttons (three long ones do not fit in the
    // usual width), never wider than the window allows.
    width: Math.min(parent ? parent.width - Theme.px(32) : Theme.px(420),
                    Math.max(Theme.px(420), buttonRow.implicitWidth + Theme.px(48)))
    height: content.height + Theme.px(48)
    radius: Theme.px(4)
    color: Theme.base
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    // A positioner, not a layout: the wrapped text's height follows the
    // box's final width, so the box never keeps the height of an earlier,
    // narrower wrap.
    Column {
        id: content
        x: Theme.px(24)
        y: Theme.px(24)
        width: parent.width - Theme.px(48)
        spacing: Theme.px(16)

        Label {
            objectName: "boxTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: root.alignCenter ? Text.AlignHCenter : Text.AlignLeft
            color: root.titleColor
            font.pointSize: Theme.pt(Theme.subtitle)
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "boxText"
            width: parent.width
            text: root.text
            // Markup the program built, with outside text escaped.
            textFormat: Text.StyledText
            visible: text.length > 0
            wrapMode: Text.Wrap
            horizontalAlignment: root.alignCenter ? Text.AlignHCenter : Text.AlignLeft
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.body)
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.busy
            running: root.busy && root.visible
        }
        RowLayout {
            id: buttonRow
            width: parent.width
            spacing: Theme.px(8)
            visible: root.buttons.length > 0
            Item { Layout.fillWidth: true }
            Repeater {
                model: root.buttons.length
                PillButton {
                    objectName: "boxButton" + index
                    text: root.buttons[index]
                    primary: index === root.primaryIndex
                    onClicked: root.buttonClicked(index)
                }
            }
        }
    }
}
