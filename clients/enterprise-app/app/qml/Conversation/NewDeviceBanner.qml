import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// The greeting after the first sign-in on a device. It grows with its text
// up to `maximumHeight`, then scrolls.
Rectangle {
    id: root

    property real maximumHeight: Number.POSITIVE_INFINITY

    signal closed()

    height: Math.min(content.height + Theme.px(32), maximumHeight)
    radius: Theme.px(4)
    color: Theme.tint
    border.color: Theme.divider

    Flickable {
        id: scroller
        objectName: "newDeviceScroll"
        anchors { left: parent.left; right: close.left; top: parent.top; bottom: parent.bottom; margins: Theme.px(16) }
        contentWidth: width
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: content
            // The scroll bar's lane is kept free either way: a width that
            // followed the scroll bar would change the height it depends on.
            width: root.width - close.width - close.anchors.margins - Theme.px(16) * 2 - Theme.px(12)
            spacing: Theme.px(8)
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: branding ? branding.copy_newDeviceTitle : ""
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: branding ? branding.copy_newDeviceBody : ""
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: branding ? branding.copy_newDeviceFooter : ""
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
        }
    }
    ToolButton {
        id: close
        objectName: "newDeviceClose"
        anchors { right: parent.right; top: parent.top; margins: Theme.px(4) }
        icon.source: Theme.icon("ic_close", Theme.textSecondary)
        icon.color: "transparent"
        icon.width: Theme.px(16)
        icon.height: Theme.px(16)
        display: AbstractButton.IconOnly
        Accessible.name: qsTr("Close")
        onClicked: {
            root.closed()
            if (typeof coachMark !== "undefined" && coachMark)
                coachMark.trigger("appReset", false)
        }
    }
}
