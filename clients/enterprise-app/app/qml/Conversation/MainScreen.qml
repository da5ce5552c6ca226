import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../ConvoList"
import "../Messages"
import "../Settings"
import "../SideNav"
import "../UserDetails"

// The signed-in window: the conversation rail on the left, the landing page
// or the open conversation on the right.
Item {
    id: root

    required property QtObject contract
    // The stored rail width, read once (215..320, 320 when none is stored);
    // a narrow window gives the rail at most 40% of its width, never less
    // than the narrowest rail.
    property int storedRailWidth: 320
    readonly property int railWidth: Math.min(Theme.px(Math.max(215, Math.min(320, storedRailWidth))),
                                              Math.max(Theme.px(215), Math.round(width * 0.4)))
    property bool bannerShown: false
    // No conversation open (before the first one, after one was deleted):
    // the landing page stands in for it.
    readonly property bool conversationOpen: convoActivator ? convoActivator.vgroupID !== "" : false
    // What the right pane shows over the landing page or conversation:
    // "", "settings", "profile" or "contacts". Opening a conversation
    // returns to it.
    property string rightPane: ""
    // The settings page the right pane opens at (1: Support).
    property int settingsPage: 0

    Component.onCompleted: {
        if (zemvoSettings && zemvoSettings.leftSideWidth > 0)
            storedRailWidth = zemvoSettings.leftSideWidth
    }

    function showNewDeviceBanner() { bannerShown = true }
    // Creating a room, group or direct message ("room", "group", "dm"): the
    // panel covers the window until the controller answers or the user
    // cancels.
    function openCreatePanel(kind) {
        createPanel.setSource("../ConvoManagement/CreateConvoPanel.qml",
                              {contract: root.contract, isRoom: kind === "room", isDirect: kind === "dm"})
    }
    function openManagerPanel() {
        if (root.conversationOpen)
            managerPanel.setSource("../ConvoManagement/ConvoManagerPanel.qml", {contract: root.contract})
    }
    function editConvoSucceeded() { if (managerPanel.item) managerPanel.item.succeeded() }
    function editConvoFailed() { if (managerPanel.item) managerPanel.item.failed() }
    function createConvoSucceeded() { if (createPanel.item) createPanel.item.succeeded() }
    function createConvoFailed() { if (createPanel.item) createPanel.item.failed() }
    // The contacts screen at that tab, loaded when first shown (its models
    // come with the signed-in session).
    function showContacts(tab) {
        rightPane = "contacts"
        if (contactsLoader.item)
            contactsLoader.item.tab = tab
        else
            contactsLoader.setSource("../Contacts/ContactsScreen.qml",
                                     {objectName: "contactsScreen", contract: root.contract, tab: tab, focus: true})
    }
    function gotoMsgId(msgId) { conversation.gotoMsgId(msgId) }
    // The message search over the right pane (Ctrl+F, starred only with Ctrl+Shift+F).
    function openSearchPanel(starredOnly) {
        searchPanel.setSource("../Search/SearchPanel.qml",
                              {objectName: "searchPanel", contract: root.contract, starredOnly: starredOnly})
    }
    // The open room's or group's saved items over the right pane (Ctrl+P).
    function openSavedItems() {
        if (root.conversationOpen && !convoActivator.isConvoOneToOne)
            savedItemsPanel.setSource("../SavedItems/SavedItemsPanel.qml", {objectName: "savedItemsPanel"})
    }
    // The open room's or group's history (its control messages).
    function openHistory() {
        if (root.conversationOpen && !convoActivator.isConvoOneToOne)
            savedItemsPanel.setSource("../RoomHistory/RoomHistoryPanel.qml", {objectName: "roomHistoryPanel"})
    }
    // Settings afresh at that page, even over the settings already shown.
    function showSettings(page) {
        rightPane = ""
        settingsPage = page
        rightPane = "settings"
    }

    Rail {
        id: rail
        objectName: "rail"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: root.railWidth
        contract: root.contract
        onNavigationRequested: sideNav.open()
        onCreateRequested: function (kind) { root.openCreatePanel(kind) }
    }
    Rectangle {
        id: splitter
        anchors { left: rail.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: Theme.divider
    }
    Item {
        id: pane
        anchors { left: splitter.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        Rectangle {
            anchors.fill: parent
            color: Theme.sunken
        }
        // Below the greeting while it shows, so that the two never overlap.
        LandingPage {
            id: landing
            objectName: "landingPage"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; top: parent.top }
            brief: banner.visible && pane.height < Theme.px(600)
            // The banner is the screen's, not the pane's: both start at the top.
            anchors.topMargin: banner.visible ? banner.y + banner.height : 0
            visible: root.rightPane === "" && !root.conversationOpen
            onCreateRequested: function (kind) { root.openCreatePanel(kind) }
        }
        ConversationView {
            id: conversation
            objectName: "conversationView"
            anchors.fill: parent
            visible: root.rightPane === "" && root.conversationOpen
            contract: root.contract
            onDetailsRequested: root.openManagerPanel()
            onSavedItemsRequested: root.openSavedItems()
            onHistoryRequested: root.openHistory()
        }
        Loader {
            objectName: "settingsLoader"
            anchors.fill: parent
            active: root.rightPane === "settings"
            sourceComponent: SettingsScreen {
                objectName: "settingsScreen"
                contract: root.contract
                page: root.settingsPage
                focus: true
                onBack: root.rightPane = ""
            }
        }
        Loader {
            id: contactsLoader
            objectName: "contactsLoader"
            anchors.fill: parent
            visible: root.rightPane === "contacts"
            focus: visible
            // Hidden, the screen goes: its directory tab stops asking for pages.
            onVisibleChanged: if (!visible) source = ""
            Connections {
                target: contactsLoader.item
                function onBack() { root.rightPane = "" }
            }
        }
        Loader {
            objectName: "profileLoader"
            anchors.fill: parent
            active: root.rightPane === "profile"
            sourceComponent: ProfileScreen {
                objectName: "profileScreen"
                contract: root.contract
                focus: true
                onBack: root.rightPane = ""
            }
        }
    }

    Connections {
        target: convoActivator
        ignoreUnknownSignals: true
        function onCurrentConvoChanged() { root.rightPane = "" }
    }

    Connections {
        target: typeof keyboardShortcutHelper !== "undefined" ? keyboardShortcutHelper : null
        ignoreUnknownSignals: true
        function onCreateRoom() { root.openCreatePanel("room") }
        function onCreateGroup() { root.openCreatePanel("group") }
        function onCreateConvo() { root.openCreatePanel("dm") }
        function onManageRoomGroupConvo() { root.openManagerPanel() }
        function onOpenNavMenu() { sideNav.open() }
        function onOpenSettings() { root.showSettings(0) }
        function onOpenSupport() { root.showSettings(1) }
        function onShowContactsContacts() { root.showContacts(0) }
        function onShowContactsDirectory() { root.showContacts(1) }
        function onShowSearchPanel() { root.openSearchPanel(false) }
        function onShowSearchPanelStarredOnly() { root.openSearchPanel(true) }
        function onViewPinnedFiles() { root.openSavedItems() }
    }

    SideNavDrawer {
        id: sideNav
        objectName: "sideNav"
        contract: root.contract
        onProfileRequested: root.rightPane = "profile"
        onContactsRequested: root.showContacts(0)
        onSettingsRequested: root.showSettings(0)
        onSupportRequested: root.showSettings(1)
    }

    Loader {
        id: managerPanel
        objectName: "managerPanel"
        anchors.fill: parent
        z: 3
        focus: item !== null
        Connections {
            target: managerPanel.item
            function onClosed() { managerPanel.source = "" }
        }
    }

    Loader {
        id: searchPanel
        objectName: "searchLoader"
        anchors.fill: pane
        z: 3
        focus: item !== null
        Connections {
            target: searchPanel.item
            function onClosed() { searchPanel.source = "" }
        }
    }

    Loader {
        id: savedItemsPanel
        objectName: "savedItemsLoader"
        anchors.fill: pane
        z: 3
        focus: item !== null
        Connections {
            target: savedItemsPanel.item
            function onClosed() { savedItemsPanel.source = "" }
        }
        Connections {
            target: convoActivator
            ignoreUnknownSignals: true
            function onCurrentConvoChanged() { savedItemsPanel.source = "" }
        }
    }

    Loader {
        id: createPanel
        objectName: "createPanel"
        anchors.fill: parent
        z: 3
        focus: item !== null
        Connections {
            target: createPanel.item
            function onClosed() { createPanel.source = "" }
        }
    }

    DownloadProgressDialog {
        objectName: "downloadProgress"
        anchors.centerIn: pane
        width: Math.min(pane.width - Theme.px(32), implicitWidth)
        z: 2
    }

    ConnectionBar {
        objectName: "connectionBar"
        z: 2
        // Above the composer, clear of the header and the banners.
        anchors { bottom: pane.bottom; bottomMargin: Theme.px(72); horizontalCenter: pane.horizontalCenter }
    }

    NewDeviceBanner {
        id: banner
        anchors { top: parent.top; horizontalCenter: pane.horizontalCenter
                  topMargin: landing.brief ? Theme.px(8) : Theme.px(16) }
        width: Math.min(pane.width - Theme.px(32), Theme.px(520))
        // What the landing page leaves, at least half the pane.
        maximumHeight: Math.max(pane.height / 2, pane.height - anchors.topMargin - landing.neededHeight)
        // Over the landing page only; closing it ends it.
        visible: root.bannerShown && root.rightPane === "" && !root.conversationOpen
        onClosed: root.bannerShown = false
    }
}
