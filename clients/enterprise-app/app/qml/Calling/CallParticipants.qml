import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0
import "../widgets"
import "../ConvoManagement"

// The call's people as a drawer: everybody in the call (searchable), their
// microphones, the host's mute-all, and "Add people", which invites the
// people picked from the contacts into the running call.
Rectangle {
    id: drawer
    objectName: "callParticipants"

    // The call's conversation is a room (members are invited in the room).
    property bool isRoom: false

    signal closeRequested()

    color: Theme.base
    Accessible.role: Accessible.Pane
    Accessible.name: heading.text

    function invite(hashes) {
        if (hashes.length === 0)
            return
        console.log("[VV UI CP] adding users to call:", hashes)
        callQmlController.signalAdditionalUsersSelected(hashes)
        closeRequested()
    }

    // Clicks stay in the drawer.
    MouseArea { anchors.fill: parent; hoverEnabled: true }
    Keys.onEscapePressed: addPeople.visible ? addPeople.cancel() : closeRequested()
    Component.onCompleted: search.forceActiveFocus()

    SortedCallParticipantsModel {
        id: people
        viewMode: SortedCallParticipantsModel.AllParticipants
        filter: search.text
        Component.onCompleted: setCallParticipantsModel(callParticipantsModel)
    }

    Item {
        id: header
        width: parent.width
        height: Theme.px(56)
        Label {
            id: heading
            anchors { left: parent.left; leftMargin: Theme.px(16); verticalCenter: parent.verticalCenter
                      right: closeButton.left }
            text: qsTr("Participants (%1)").arg(callParticipantsModel.userCount)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.title)
            font.weight: Font.DemiBold
        }
        ToolButton {
            id: closeButton
            objectName: "callParticipantsClose"
            anchors { right: parent.right; rightMargin: Theme.px(8); verticalCenter: parent.verticalCenter }
            icon.source: Theme.icon("ic_close", Theme.textPrimary)
            icon.color: "transparent"
            icon.width: Theme.px(16)
            icon.height: Theme.px(16)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Close")
            onClicked: drawer.closeRequested()
        }
    }

    RowLayout {
        id: tools
        anchors { left: parent.left; right: parent.right; top: header.bottom
                  leftMargin: Theme.px(16); rightMargin: Theme.px(16) }
        spacing: Theme.px(8)
        TextField {
            id: search
            objectName: "callParticipantsSearch"
            Layout.fillWidth: true
            placeholderText: qsTr("Search")
            selectByMouse: true
            font.pointSize: Theme.pt(Theme.body)
            Accessible.name: qsTr("Search participants")
        }
        Button {
            objectName: "callMuteAll"
            visible: callParticipantsModel.isHost
            text: qsTr("Mute all")
            Accessible.name: text
            onClicked: {
                callQmlController.signalForceMuteAudioAll()
                if (typeof analyticsManager !== "undefined" && analyticsManager)
                    analyticsManager.addEvent("Mute All")
            }
        }
    }

    ListView {
        id: list
        objectName: "callParticipantsList"
        anchors { left: parent.left; right: parent.right; top: tools.bottom; bottom: footer.top
                  topMargin: Theme.px(8) }
        clip: true
        model: people
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: row
            required property string userName
            required property string displayName
            required property bool callAudioMuted
            required property bool callIsHost
            readonly property bool own: typeof zemvoDashboardData !== "undefined" && zemvoDashboardData
                                        && userName === zemvoDashboardData.myUserId
            width: list.width
            height: Theme.px(48)
            Label {
                anchors { left: parent.left; right: microphone.left; verticalCenter: parent.verticalCenter
                          leftMargin: Theme.px(16); rightMargin: Theme.px(8) }
                text: row.callIsHost ? qsTr("%1 (host)").arg(row.displayName) : row.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
            // The own microphone toggles; the host mutes another (a host
            // cannot unmute others).
            Button {
                id: microphone
                anchors { right: parent.right; rightMargin: Theme.px(16); verticalCenter: parent.verticalCenter }
                flat: true
                enabled: row.own || (callParticipantsModel.isHost && !row.callAudioMuted)
                text: row.callAudioMuted ? (row.own ? qsTr("Unmute") : qsTr("Muted")) : qsTr("Mute")
                Accessible.name: text
                onClicked: {
                    if (row.own)
                        row.callAudioMuted ? callQmlController.signalUnmuteAudio() : callQmlController.signalMuteAudio()
                    else
                        callQmlController.signalForceMuteAudio(true, row.userName)
                }
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: Theme.px(16) }
                height: 1
                color: Theme.divider
            }
        }
    }

    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Theme.px(66)
        PillButton {
            objectName: "callAddPeople"
            anchors.centerIn: parent
            text: qsTr("Add people")
            onClicked: addPeople.open()
        }
    }

    AddPeoplePanel {
        id: addPeople
        objectName: "callAddPeoplePanel"
        anchors.fill: parent
        callMode: true
        isRoom: drawer.isRoom
        onAdded: function (hashes) { drawer.invite(hashes) }
    }
}
