import QtQuick 2.15
import QtTest 1.15
import "../../qml/Conversation"

// The landing page offers a room only when the network lets this user
// start one, a direct message always, and a click (or the keyboard) asks
// for that panel; brief, it offers only those.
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
    Component {
        id: narrowComponent
        LandingPage { width: 300; height: 600 }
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
            {tag: "rooms", room: true, rooms: true, group: true, shown: ["room", "dm"]},
            {tag: "rooms switched off", room: true, rooms: false, group: true, shown: ["dm"]},
            {tag: "no room rights", room: false, rooms: true, group: true, shown: ["dm"]},
            {tag: "no rooms, no groups", room: false, rooms: true, group: false, shown: ["dm"]},
        ]
    }

    function test_offersWhatTheNetworkAllows(row) {
        environmentMgr.canCreateRoom = row.room
        environmentMgr.roomsEnabled = row.rooms
        environmentMgr.groupConvoSupported = row.group
        var page = createTemporaryObject(pageComponent, testCase)
        createSpy.target = page
        var buttons = {room: findChild(page, "landingNewRoomButton"), dm: findChild(page, "landingNewDirectMessageButton")}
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
        var direct = findChild(page, "landingNewDirectMessageButton")
        room.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(direct.activeFocus)
        keyClick(Qt.Key_Space)
        compare(createSpy.count, 1)
        compare(createSpy.signalArguments[0][0], "dm")
        compare(room.Accessible.name, "New room")
        compare(direct.Accessible.name, "New direct message")
    }

    // Brief, under the new-device greeting on a short pane, it keeps only
    // the two ways to start a conversation, and needs less height.
    function test_briefKeepsOnlyTheActions() {
        var page = createTemporaryObject(pageComponent, testCase)
        waitForRendering(page)
        var full = page.neededHeight
        page.brief = true
        // The column lays itself out again before the next frame.
        tryVerify(function () { return page.neededHeight < full / 2 }, 1000, page.neededHeight + " of " + full)
        verify(findChild(page, "landingNewRoomButton").visible)
        verify(findChild(page, "landingNewDirectMessageButton").visible)
        page.brief = false
        tryCompare(page, "neededHeight", full)
    }

    // In a pane too narrow for both side by side, the buttons stack and
    // each stays whole inside it.
    function test_narrowPaneStacksTheButtons() {
        var page = createTemporaryObject(narrowComponent, testCase)
        waitForRendering(page)
        var room = findChild(page, "landingNewRoomButton")
        var direct = findChild(page, "landingNewDirectMessageButton")
        for (var button of [room, direct]) {
            var at = button.mapToItem(page, 0, 0)
            verify(at.x >= 0 && at.x + button.width <= page.width, button.objectName + " at " + at.x)
        }
        verify(direct.mapToItem(page, 0, 0).y >= room.mapToItem(page, 0, room.height).y)
    }
}
