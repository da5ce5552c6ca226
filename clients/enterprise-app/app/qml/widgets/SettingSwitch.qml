import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// One preference that is on or off: its text, an explanation under it,
// and the switch. `toggled(on)` reports the user's change.
RowLayout {
    id: root

    property string text
    property string detail
    property bool checked

    signal toggled(bool on)

    spacing: Theme.px(16)

    Column {
        Layout.fillWidth: true
        spacing: Theme.px(2)
        Label {
            width: parent.width
            text: root.text
            wrapMode: Text.WordWrap
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.body)
        }
        Label {
            width: parent.width
            visible: text.length > 0
            text: root.detail
            wrapMode: Text.WordWrap
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.small)
        }
    }
    AccentSwitch {
        objectName: root.objectName + "Switch"
        checked: root.checked
        Accessible.name: root.text
        onToggled: root.toggled(checked)
    }
}
