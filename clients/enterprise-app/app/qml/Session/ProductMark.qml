import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The product mark: a white "Z" on the product blue, drawn rather than
// loaded so that no picture outlives the window at exit.
Rectangle {
    id: root

    property int size: Theme.px(128)

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: width * 0.2
    color: "#1B5EA0"
    Accessible.name: branding ? branding.copy_productName : ""
    Accessible.role: Accessible.Graphic

    Label {
        anchors.centerIn: parent
        text: "Z"
        color: "white"
        font.pixelSize: root.height * 0.75
        font.bold: true
    }
}
