import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../ConvoList"

// The side navigation, opened by the rail's avatar and by Ctrl+/: who is
// signed in, then the user's own screens and the way out. Each entry closes
// the drawer before it acts.
Drawer {
    id: root

    required property QtObject contract

    signal profileRequested()
    signal contactsRequested()
    signal settingsRequested()
    signal supportRequested()

    width: Math.min(parent ? parent.width : Theme.px(360), Theme.px(360))
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    // Opened from its buttons only: an edge drag would take the rail's
    // clicks near the window's edge.
    dragMargin: 0
    modal: true
    Overlay.modal: Rectangle { color: "#803B3B3B" }

    // The drawer closes first, so that a screen the entry opens gets the
    // focus.
    function choose(entry) {
        close()
        if (entry === "profileMenuItem") {
            profileRequested()
        } else if (entry === "contactsMenuItem") {
            contactsRequested()
        } else if (entry === "settingsMenuItem") {
            contract.userSettings()
            settingsRequested()
        } else if (entry === "supportMenuItem") {
            supportRequested()
        } else if (entry === "logoutMenuItem") {
            contract.optionsMenuItemClicked("do logout")
        } else if (entry === "quitMenuItem") {
            contract.optionsMenuItemClicked("do quit")
        }
    }

    background: Rectangle { color: Theme.base }

    ColumnLayout {
        anchors { fill: parent; topMargin: Theme.px(16); bottomMargin: Theme.px(16) }
        Accessible.role: Accessible.Pane
        Accessible.name: qsTr("Navigation")
        spacing: Theme.px(4)

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.px(16)
            Layout.rightMargin: Theme.px(16)
            Layout.bottomMargin: Theme.px(12)
            spacing: Theme.px(12)
            Avatar {
                name: zemvoDashboardData ? zemvoDashboardData.myUserId : ""
            }
            Label {
                objectName: "sideNavName"
                Layout.fillWidth: true
                text: !zemvoDashboardData ? ""
                      : zemvoDashboardData.myDisplayName.length > 0 ? zemvoDashboardData.myDisplayName
                      : zemvoDashboardData.myUserId
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.px(8)
            height: 1
            color: Theme.divider
        }
        Repeater {
            model: [
                {name: "profileMenuItem", text: qsTr("My profile")},
                {name: "contactsMenuItem", text: qsTr("Contacts")},
                {name: "settingsMenuItem", text: qsTr("Settings")},
                {name: "supportMenuItem", text: qsTr("Support")},
                {name: "logoutMenuItem", text: qsTr("Log out")},
                {name: "quitMenuItem", text: qsTr("Quit")}
            ]
            delegate: ItemDelegate {
                required property var modelData
                objectName: modelData.name
                Layout.fillWidth: true
                leftPadding: Theme.px(16)
                text: modelData.text
                font.pointSize: Theme.pt(Theme.body)
                palette.text: Theme.textPrimary
                Accessible.name: modelData.text
                onClicked: root.choose(modelData.name)
            }
        }
        Item { Layout.fillHeight: true }
    }
}
