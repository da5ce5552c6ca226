import QtQuick 2.15
import QtTest 1.15
import "../../qml/Conversation"

// The landing page offers only the kinds of conversation the network lets
// this user start, and a click (or the keyboard) asks for that panel.
TestCase {
    id: testCase
    name: "LandingPage"
    width: 700
    height: 600
    when: windowShown
    visible: true

    Component {
        id: pageComponent
        LandingPage { anchors.fill: parent }
    }
    SignalSpy { id: createSpy; signalName: "createRequested" }

    function init() {
        createSpy.clear()
    }

    function cleanup() {
        environmentMgr.canCreateRoom = true
        environmentMgr.roomsEnabled = true
        environmentMgr.groupConvoSupported = true
    }

    function test_offersWhatTheNetworkAllows_data() {
        return [
            {tag: "rooms and groups", room: true, rooms: true, group: true, shown: ["room", "group"]},
            {tag: "rooms switched off", room: true, rooms: false, group: true, shown: ["group"]},
            {tag: "no room rights", room: false, rooms: true, group: true, shown: ["group"]},
            {tag: "nothing", room: false, rooms: true, group: false, shown: []},
        ]
    }

    function test_offersWhatTheNetworkAllows(row) {
        environmentMgr.canCreateRoom = row.room
        environmentMgr.roomsEnabled = row.rooms
        environmentMgr.groupConvoSupported = row.group
        var page = createTemporaryObject(pageComponent, testCase)
        createSpy.target = page
        var buttons = {room: findChild(page, "landingNewRoomButton"), group: findChild(page, "landingNewGroupButton")}
        for (var kind in buttons) {
            var offered = row.shown.indexOf(kind) >= 0
            compare(buttons[kind].visible, offered, kind)
            if (!offered)
                continue
            verify(buttons[kind].width > 0 && buttons[kind].height > 0, kind)
            mouseClick(buttons[kind])
            compare(createSpy.signalArguments[createSpy.count - 1][0], kind)
        }
        compare(createSpy.count, row.shown.length)
        // The one offered first is the highlighted one.
        if (row.shown.length > 0)
            verify(buttons[row.shown[0]].primary)
    }

    function test_keyboardReachesTheButtons() {
        var page = createTemporaryObject(pageComponent, testCase)
        createSpy.target = page
        var room = findChild(page, "landingNewRoomButton")
        var group = findChild(page, "landingNewGroupButton")
        room.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(group.activeFocus)
        keyClick(Qt.Key_Space)
        compare(createSpy.count, 1)
        compare(createSpy.signalArguments[0][0], "group")
        compare(room.Accessible.name, "New room")
        compare(group.Accessible.name, "New group")
    }
}
