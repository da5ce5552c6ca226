import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// A choice among a few: the dot in the accent colour, the focus ring of
// every control.
RadioButton {
    id: root

    activeFocusOnTab: true
    font.pointSize: Theme.pt(Theme.body)
    Accessible.name: text
    Accessible.role: Accessible.RadioButton

    indicator: Rectangle {
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        implicitWidth: Theme.px(20)
        implicitHeight: Theme.px(20)
        radius: width / 2
        color: Theme.base
        border.width: Theme.px(2)
        border.color: root.checked ? Theme.accent : Theme.textSecondary
        Rectangle {
            anchors.centerIn: parent
            width: Theme.px(10)
            height: width
            radius: width / 2
            color: Theme.accent
            visible: root.checked
        }
        FocusRing { shown: root.visualFocus }
    }
    contentItem: Label {
        leftPadding: root.indicator.width + root.spacing
        text: root.text
        verticalAlignment: Text.AlignVCenter
        color: Theme.textPrimary
        font: root.font
    }
}
