// The main window. For now the shell the native side needs: the root window
// "zemvoWindow" with the properties of its contract that the shell uses,
// and the splash. The session screens and the main screen join later.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

ApplicationWindow {
    id: zemvoWindow

    // Read by the native Tab filter: Tab does nothing while the splash shows.
    property bool splashScreenVisible: splash.visible
    // Set by startSession(), cleared when a session ends.
    property bool inSession: false
    // The composer's two popups; null until the composer exists.
    property var atMentionPopup: null
    property var emojiShortcodePopup: null

    // The first size, and the smallest, never exceed what the screen
    // offers (a small screen at a high scale factor has little room).
    width: Math.min(1024, Screen.desktopAvailableWidth)
    height: Math.min(700, Screen.desktopAvailableHeight)
    minimumWidth: Math.min(800, Screen.desktopAvailableWidth)
    minimumHeight: Math.min(560, Screen.desktopAvailableHeight)
    visible: true
    title: qsTr("Zemvo Enterprise")
    color: "#F2F2F2"

    // No box to withdraw yet.
    function hidePopupMessageBox() {
    }

    Item {
        id: splash
        objectName: "splashScreen"
        anchors.fill: parent
        visible: !zemvoWindow.inSession

        Column {
            anchors.centerIn: parent
            spacing: 24

            // The product mark: white "Z" on the product blue.
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 128
                height: 128
                radius: 26
                color: "#1B5EA0"

                Label {
                    anchors.centerIn: parent
                    text: "Z"
                    color: "white"
                    font.pixelSize: 96
                    font.bold: true
                }
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Zemvo Enterprise")
                font.pixelSize: 28
                color: "#1B1B1B"
            }
        }
    }
}
