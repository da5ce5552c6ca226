import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// One thing the screen chooser offers: its thumbnail, drawn at its own
// pixels, and its caption; the picked one is highlighted behind both.
Item {
    id: tile

    property alias source: picture.source
    property string caption
    property bool selected: false

    signal clicked()

    width: Theme.px(370)
    height: Theme.px(250)

    Rectangle {
        anchors.centerIn: picture
        width: picture.paintedWidth + Theme.px(10)
        height: picture.paintedHeight + Theme.px(10)
        radius: Theme.px(4)
        visible: tile.selected
        color: Theme.color("palette_cal_p7", Theme.accent)
    }
    Image {
        id: picture
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: Theme.px(30) }
        width: Theme.px(250)
        height: Theme.px(150)
        fillMode: Image.Pad
        cache: false
        asynchronous: false
    }
    Rectangle {
        anchors.centerIn: label
        width: Math.min(label.contentWidth, label.width) + Theme.px(40)
        height: Theme.px(22)
        radius: height / 2
        visible: tile.selected
        color: Theme.color("palette_cal_p7", Theme.accent)
    }
    Label {
        id: label
        anchors { horizontalCenter: parent.horizontalCenter; top: picture.bottom; topMargin: Theme.px(20) }
        width: tile.width - Theme.px(48)
        horizontalAlignment: Text.AlignHCenter
        text: tile.caption
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.body)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tile.clicked()
    }
}
