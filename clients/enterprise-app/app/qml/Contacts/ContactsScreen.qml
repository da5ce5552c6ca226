import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0
import "../ConvoList"

// The people of the organisation: the contacts known here (a search also
// asks the server's directory, whose people follow the contacts), and the
// whole network directory, page by page as it is scrolled.
Rectangle {
    id: root

    required property QtObject contract
    // 0 the contacts, 1 the network directory.
    property int tab: 0
    signal back()

    color: Theme.base
    Keys.onEscapePressed: back()

    SortedDirectoryModel {
        id: contacts
        sourceModel: directoryModel
        dynamicSortFilter: true
        filterSelf: true
        username: zemvoDashboardData ? zemvoDashboardData.myUserId.toLowerCase() : ""
        onQueryExistsChanged: directoryModel.contactSearchQuery = query
    }

    // A pane too narrow for the tabs and the search field's least width
    // (a high scale factor) shows the field in a row of its own under them.
    readonly property int searchMinimumWidth: Theme.px(80)
    readonly property bool searchBelow:
        header.width - Theme.px(8 + 16) - tabs.implicitWidth - 2 * headerRow.spacing < searchMinimumWidth

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.px(56) + (root.searchBelow && search.visible ? Theme.px(52) : 0)
        color: Theme.base
        RowLayout {
            id: headerRow
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: Theme.px(8); rightMargin: Theme.px(16) }
            height: Theme.px(56)
            spacing: Theme.px(8)
            RowLayout {
                id: tabs
                Layout.fillHeight: true
                spacing: headerRow.spacing
                ToolButton {
                    objectName: "contactsBack"
                    icon.source: Theme.icon("ic_back", Theme.textPrimary)
                    icon.color: "transparent"
                    icon.width: Theme.px(20)
                    icon.height: Theme.px(20)
                    display: AbstractButton.IconOnly
                    Accessible.name: qsTr("Back")
                    onClicked: root.back()
                }
                Repeater {
                    model: [{name: "contactsTab", text: qsTr("Contacts")},
                            {name: "directoryTab", text: qsTr("Directory")},
                            {name: "inviteTab", text: qsTr("Invite")}]
                    delegate: ToolButton {
                        id: tabButton
                        required property var modelData
                        required property int index
                        objectName: modelData.name
                        Layout.fillHeight: true
                        checkable: false
                        text: modelData.text
                        leftPadding: Theme.px(8)
                        rightPadding: Theme.px(8)
                        font.pointSize: Theme.pt(Theme.body)
                        font.weight: root.tab === index ? Font.DemiBold : Font.Normal
                        palette.buttonText: root.tab === index ? Theme.textPrimary : Theme.textSecondary
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.text
                        onClicked: root.tab = index
                        // A label of its own: the style's one kept the width
                        // of the name's other weight and showed it cut when
                        // the tab was chosen or left.
                        contentItem: Label {
                            text: tabButton.text
                            textFormat: Text.PlainText
                            font: tabButton.font
                            color: tabButton.visualFocus ? tabButton.palette.highlight : tabButton.palette.buttonText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        background: Rectangle { color: parent.hovered ? Theme.sunken : "transparent" }
                        Rectangle {
                            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                            height: Theme.px(3)
                            color: Theme.accent
                            visible: root.tab === index
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 0 }
            // The search field's place in the row, when it has one.
            Item {
                id: searchPlace
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: search.implicitWidth
                Layout.maximumWidth: Theme.px(240)
                Layout.minimumWidth: root.searchMinimumWidth
                visible: search.visible && !root.searchBelow
            }
        }
        TextField {
            id: search
            objectName: "contactsSearch"
            x: root.searchBelow ? Theme.px(16) : headerRow.x + searchPlace.x
            y: root.searchBelow ? Theme.px(56) + (Theme.px(52) - height) / 2 : (Theme.px(56) - height) / 2
            width: root.searchBelow ? header.width - Theme.px(32) : searchPlace.width
            visible: root.tab === 0
            // Typing starts a search as soon as the contacts show.
            focus: visible
            placeholderText: qsTr("Search")
            font.pointSize: Theme.pt(Theme.body)
            selectByMouse: true
            Accessible.name: qsTr("Search contacts")
            onTextChanged: {
                contacts.query = text
                usernameValidatorHelper.directorySearch(text)
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.divider
        }
    }

    ListView {
        id: contactList
        objectName: "contactsList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: root.tab === 0
        clip: true
        model: contacts
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        section.property: contacts.queryExists ? "serverContactSection" : "section"
        section.delegate: Label {
            width: ListView.view ? ListView.view.width : 0
            leftPadding: Theme.px(24)
            topPadding: Theme.px(12)
            bottomPadding: Theme.px(4)
            text: section
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.small)
            font.weight: Font.DemiBold
        }
        delegate: PersonRow {
            width: ListView.view.width
            name: model.displayName
            detail: model.userName
            // A contact (not a person only the directory knows) may be
            // blocked here; the blocked-users settings page unblocks.
            actionText: model.isServerContact ? "" : qsTr("Block")
            onActionRequested: {
                var person = directoryModel.findItem(model.userName)
                if (person)
                    person.isBlocked = true
            }
        }
        Component.onCompleted: contacts.getFirstNonBot()
        Label {
            anchors.centerIn: parent
            visible: contactList.count === 0
            objectName: "contactsEmpty"
            // Every contact blocked (the signed-in user's own row aside)
            // is not the same as having none.
            readonly property bool everyoneBlocked: contactList.count === 0 && directoryModel
                                                    && directoryModel.count > 1 && directoryModel.allContactsBlocked()
            text: contacts.queryExists ? qsTr("No one found")
                  : everyoneBlocked ? qsTr("All your contacts are blocked. You can unblock them in Settings, Blocked users.")
                                    : qsTr("No contacts yet")
            width: parent.width - Theme.px(32)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.body)
        }
    }

    ListView {
        id: directoryList
        objectName: "directoryList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: root.tab === 1
        clip: true
        model: directoryIndexModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // The end of the list asks for the next page, but not in the first
        // half second after the tab shows (the list is still laying out).
        property bool settled: false
        onVisibleChanged: {
            directoryIndexSourceModel.setVisualScope(visible)
            settled = false
            if (visible) {
                settleTimer.restart()
                busyTimer.restart()
            }
        }
        onAtYEndChanged: if (atYEnd && settled && count > 0) directoryIndexSourceModel.getNextPage()
        Timer { id: settleTimer; interval: 500; onTriggered: directoryList.settled = true }
        Timer { id: busyTimer; interval: 3000 }
        delegate: PersonRow {
            width: ListView.view.width
            name: model.fullname.length > 0 ? model.fullname : model.username
            initials: model.badgeinitials
            detail: model.username
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: directoryList.visible && directoryList.count === 0 && busyTimer.running
        }
        Component.onCompleted: if (visible) { directoryIndexSourceModel.setVisualScope(true); settleTimer.start(); busyTimer.start() }
        Component.onDestruction: directoryIndexSourceModel.setVisualScope(false)
    }

    // People who could be invited, from the system's contacts; none are
    // read, so the list is empty and says why.
    ListView {
        id: inviteList
        objectName: "inviteList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: root.tab === 2
        clip: true
        model: typeof inviteModel !== "undefined" ? inviteModel : null
        boundsBehavior: Flickable.StopAtBounds
        section.property: "section"
        delegate: PersonRow {
            width: ListView.view.width
            name: model.displayName
            detail: model.email.length > 0 ? model.email : model.cellphone
        }
        Label {
            anchors.centerIn: parent
            width: Math.min(parent.width - Theme.px(48), Theme.px(420))
            visible: inviteList.count === 0
            text: qsTr("Sorry we are unable to load your contacts list automatically. Build your team now by inviting some people.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.body)
        }
    }
}
