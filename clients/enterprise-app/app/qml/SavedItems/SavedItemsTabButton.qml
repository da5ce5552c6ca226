import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// A tab of the saved items: the current one underlined in the accent colour.
TabButton {
    id: root

    font.pointSize: Theme.pt(Theme.body)
    font.weight: checked ? Font.DemiBold : Font.Normal
    contentItem: Label {
        text: root.text
        font: root.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: root.checked ? Theme.textPrimary : Theme.textSecondary
    }
    background: Rectangle {
        implicitHeight: Theme.px(36)
        color: root.hovered ? Theme.tint : Theme.base
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Theme.px(2)
            color: root.checked ? Theme.accentDark : "transparent"
        }
    }
}
