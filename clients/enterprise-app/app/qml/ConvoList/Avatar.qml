import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// A round badge with the first letter of a name.
Rectangle {
    id: root

    property string name
    // Shown in place of the name's first letter when set.
    property string initials
    property int size: Theme.px(36)

    width: size
    height: size
    radius: size / 2
    color: Theme.tintStrong
    Accessible.ignored: true

    Label {
        anchors.centerIn: parent
        text: root.initials.length > 0 ? root.initials
              : root.name.length > 0 ? root.name.charAt(0).toUpperCase() : ""
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.body)
        font.weight: Font.DemiBold
    }
}
