import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// The chooser of what to share in a call: a thumbnail per screen, then
// one per application window, taken afresh each time it opens. One pick
// at a time; sharing hands the pick to the call window.
Dialog {
    id: dialog
    objectName: "screenSelectionDialog"

    // The call window, which starts the share.
    property var callWindow: null
    property int selectedDesktop: -1
    property int selectedWindow: -1
    readonly property bool windowsOffered: typeof zemvoSettings !== "undefined" && zemvoSettings
                                           && zemvoSettings.isApplicationSharingEnabled

    title: qsTr("Choose a screen or app window to share")
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(Theme.px(840), parent ? parent.width - Theme.px(32) : Theme.px(840))
    height: Math.min(Theme.px(540), parent ? parent.height - Theme.px(32) : Theme.px(540))
    padding: 0
    font.pointSize: Theme.pt(Theme.body)

    onAboutToShow: {
        selectedDesktop = -1
        selectedWindow = -1
        screenCaptureImageProvider.refresh()
        appCaptureImageProvider.refresh()
        content.active = true
    }
    onClosed: content.active = false

    function share() {
        const isWindow = selectedWindow >= 0
        callWindow.sharedScreenIndex = isWindow ? selectedWindow : selectedDesktop
        callWindow.appSharingRequest = isWindow
        callWindow.startScreenSharing()
        close()
    }

    contentItem: Rectangle {
        color: Theme.color("palette_cal_p2", "#ffffff")
        border.width: 1
        border.color: Theme.color("palette_cal_p4", "#cdcdcd")
        Loader {
            id: content
            anchors { fill: parent; margins: 1 }
            active: false
            sourceComponent: ScrollView {
                id: scroller
                clip: true
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                contentWidth: availableWidth
                Flow {
                    id: tiles
                    // As many tiles as fit a row, the block centred.
                    readonly property int columns: Math.max(1, Math.floor((width - Theme.px(20)) / Theme.px(390)))
                    width: scroller.availableWidth
                    topPadding: Theme.px(20)
                    bottomPadding: Theme.px(20)
                    leftPadding: Math.max(Theme.px(20), (width - columns * Theme.px(390) + Theme.px(20)) / 2)
                    spacing: Theme.px(20)
                    Repeater {
                        model: screenCaptureImageProvider.numImages
                        ShareTile {
                            objectName: "desktopTile"
                            source: "image://screencapture/" + index
                            caption: qsTr("Desktop %1").arg(index + 1)
                            selected: dialog.selectedDesktop === index
                            onClicked: { dialog.selectedDesktop = index; dialog.selectedWindow = -1 }
                        }
                    }
                    Repeater {
                        model: dialog.windowsOffered ? appCaptureImageProvider.numImages : 0
                        ShareTile {
                            objectName: "windowTile"
                            source: "image://appcapture/" + index
                            caption: appCaptureImageProvider.name(index)
                            selected: dialog.selectedWindow === index
                            onClicked: { dialog.selectedWindow = index; dialog.selectedDesktop = -1 }
                        }
                    }
                }
            }
        }
    }

    footer: RowLayout {
        spacing: Theme.px(12)
        Item { Layout.fillWidth: true }
        Button {
            objectName: "shareCancel"
            Layout.topMargin: Theme.px(12)
            Layout.bottomMargin: Theme.px(12)
            text: qsTr("Cancel")
            Accessible.name: text
            onClicked: dialog.close()
        }
        Button {
            objectName: "shareConfirm"
            Layout.topMargin: Theme.px(12)
            Layout.bottomMargin: Theme.px(12)
            Layout.rightMargin: Theme.px(16)
            text: dialog.selectedWindow >= 0 ? qsTr("Share App Window") : qsTr("Share Screen")
            enabled: dialog.selectedWindow >= 0 || dialog.selectedDesktop >= 0
            highlighted: true
            Accessible.name: text
            onClicked: dialog.share()
        }
    }
}
