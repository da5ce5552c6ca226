import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// On or off: the track in the accent colour when on, the focus ring of
// every control.
Switch {
    id: root

    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox

    indicator: Rectangle {
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        implicitWidth: Theme.px(40)
        implicitHeight: Theme.px(22)
        radius: height / 2
        color: root.checked ? Theme.accent : Theme.divider
        Rectangle {
            x: root.checked ? parent.width - width - Theme.px(2) : Theme.px(2)
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height - Theme.px(4)
            height: width
            radius: width / 2
            color: Theme.base
            Behavior on x { enabled: Theme.animations; NumberAnimation { duration: 150 } }
        }
        FocusRing { shown: root.visualFocus }
    }
}
