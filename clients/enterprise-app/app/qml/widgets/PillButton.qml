import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The window's button: a pill in the accent colour (primary) or outlined.
Button {
    id: root

    property bool primary: true
    // A button that destroys something: the danger colour, white text.
    property bool danger: false

    implicitHeight: Theme.px(34)
    implicitWidth: Math.max(Theme.px(120), label.implicitWidth + Theme.px(40))
    activeFocusOnTab: true
    Accessible.name: text
    Accessible.role: Accessible.Button

    contentItem: Label {
        id: label
        text: root.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pointSize: Theme.pt(Theme.body)
        font.weight: Font.DemiBold
        color: root.danger ? Theme.base : root.primary ? Theme.ink : Theme.textPrimary
        opacity: root.enabled ? 1.0 : 0.5
    }
    background: Rectangle {
        radius: height / 2
        color: root.danger ? Theme.danger
             : root.primary ? (root.down ? Theme.accentDark : Theme.accent) : (root.down ? Theme.fill : Theme.base)
        border.width: root.primary || root.danger ? 0 : 1
        border.color: Theme.divider
        opacity: root.enabled ? 1.0 : 0.5
        FocusRing { shown: root.activeFocus }
    }
}
