import QtQuick 2.15
import QtTest 1.15
import "../../qml/ConvoManagement"

// Creating a room, a group or a direct message: what opening tells the
// controller, who can be added and why not, when Create is offered, what it
// sends, and how the controller's answer ends the busy state.
TestCase {
    id: testCase
    name: "CreateConvoPanel"
    width: 800
    height: 700
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        signal beginCreateRoom()
        signal beginCreateConvo()
        signal createRoomAccepted(string members, string masters, int ttl, string title, string description, int bor, bool notifyMe, bool moderation)
        signal createConvoAccepted(string roomMember, int ttl, int bor)
        signal create1To1Accepted(string member, int ttl, int bor)
    }
    SignalSpy { id: beginRoomSpy; target: fakeContract; signalName: "beginCreateRoom" }
    SignalSpy { id: beginConvoSpy; target: fakeContract; signalName: "beginCreateConvo" }
    SignalSpy { id: roomSpy; target: fakeContract; signalName: "createRoomAccepted" }
    SignalSpy { id: groupSpy; target: fakeContract; signalName: "createConvoAccepted" }
    SignalSpy { id: directSpy; target: fakeContract; signalName: "create1To1Accepted" }
    SignalSpy { id: closedSpy; signalName: "closed" }
    Component {
        id: panelComponent
        CreateConvoPanel { anchors.fill: parent; contract: fakeContract }
    }

    function init() {
        for (var spy of [beginRoomSpy, beginConvoSpy, roomSpy, groupSpy, directSpy, closedSpy])
            spy.clear()
    }
    function makePanel(isRoom, isDirect) {
        var panel = createTemporaryObject(panelComponent, testCase, {isRoom: isRoom, isDirect: isDirect === true})
        closedSpy.target = panel
        waitForRendering(panel)
        return panel
    }
    function typePerson(panel, name) {
        var field = findChild(panel, "personField")
        field.forceActiveFocus()
        field.text = name
        keyClick(Qt.Key_Return)
    }

    function test_openingLeavesTheCurrentConversation_data() {
        return [{tag: "room", isRoom: true, room: 1, convo: 0, members: true},
                {tag: "group", isRoom: false, room: 0, convo: 1, members: true},
                {tag: "direct message", isRoom: false, isDirect: true, room: 0, convo: 1, members: false}]
    }
    function test_openingLeavesTheCurrentConversation(data) {
        var panel = makePanel(data.isRoom, data.isDirect)
        compare(beginRoomSpy.count, data.room)
        compare(beginConvoSpy.count, data.convo)
        compare(findChild(panel, "roomTitle").visible, data.isRoom)
        compare(findChild(panel, "notifyMe").visible, data.isRoom)
        compare(findChild(panel, "memberPills").visible, data.members)
        compare(findChild(panel, "addPerson").visible, data.members)
        // The first field to fill has the keyboard.
        verify(findChild(panel, data.isRoom ? "roomTitle" : "personField").activeFocus)
    }

    function test_addingPeople_data() {
        return [
            {tag: "known", name: "bob", pills: 1, error: ""},
            {tag: "unknown", name: "zed", pills: 0, error: "No one with that user name is known here yet"},
            {tag: "changed key in a room", name: "carl", pills: 0, error: "This user could not be verified"},
        ]
    }
    function test_addingPeople(data) {
        var panel = makePanel(true)
        typePerson(panel, data.name)
        compare(panel.members.count, data.pills)
        compare(findChild(panel, "memberError").text, data.error)
        compare(findChild(panel, "personField").text, data.error.length > 0 ? data.name : "")
    }

    function test_limitReached() {
        var panel = makePanel(false)
        panel.members.limit = 2
        typePerson(panel, "bob")
        typePerson(panel, "dana")
        compare(panel.members.count, 1)
        verify(findChild(panel, "memberError").text.indexOf("including yourself is") > 0)
    }

    function test_roomNeedsATitleAndSendsItsSettings() {
        var panel = makePanel(true)
        var create = findChild(panel, "confirmCreate")
        verify(!create.enabled)
        typePerson(panel, "bob")
        verify(!create.enabled)
        findChild(panel, "roomTitle").text = "  Launch  "
        findChild(panel, "roomDescription").text = "Planning"
        panel.bor = 60
        verify(create.enabled)
        mouseClick(findChild(panel, "notifyMeSwitch"))
        mouseClick(create)
        compare(roomSpy.count, 1)
        var args = roomSpy.signalArguments[0]
        compare(args[0], "hash-bob")
        compare(args[2], panel.ttl)
        compare(args[3], "Launch")
        compare(args[4], "Planning")
        compare(args[5], 60)
        compare(args[6], true)
        compare(args[7], true)
        verify(panel.busy)
        verify(!create.enabled)
        panel.failed()
        verify(!panel.busy)
        compare(findChild(panel, "roomTitle").text, "  Launch  ")
        panel.succeeded()
        compare(closedSpy.count, 1)
    }

    function test_groupNeedsSomeoneElse() {
        var panel = makePanel(false)
        var create = findChild(panel, "confirmCreate")
        verify(!create.enabled)
        typePerson(panel, "bob")
        typePerson(panel, "dana")
        waitForRendering(panel)
        mouseClick(findChild(findChild(panel, "memberPills"), "removeMember_hash-bob"))
        compare(panel.members.count, 1)
        verify(create.enabled)
        mouseClick(create)
        compare(groupSpy.count, 1)
        compare(groupSpy.signalArguments[0][0], "hash-dana")
        compare(roomSpy.count, 0)
    }

    // A direct message goes to the one user name typed, by the button or by
    // Return in the field, with the expiry picked; a failure keeps the name.
    function test_directMessageToTheTypedName_data() {
        return [{tag: "button", byReturn: false}, {tag: "Return", byReturn: true}]
    }
    function test_directMessageToTheTypedName(data) {
        var panel = makePanel(false, true)
        var create = findChild(panel, "confirmCreate")
        var field = findChild(panel, "personField")
        verify(!create.enabled)
        keyClick(Qt.Key_Return)
        compare(directSpy.count, 0)
        field.text = " cleo@demo.example "
        panel.bor = 30
        verify(create.enabled)
        if (data.byReturn)
            keyClick(Qt.Key_Return)
        else
            mouseClick(create)
        compare(directSpy.count, 1)
        compare(directSpy.signalArguments[0][0], "cleo@demo.example")
        compare(directSpy.signalArguments[0][1], panel.ttl)
        compare(directSpy.signalArguments[0][2], 30)
        compare(groupSpy.count + roomSpy.count, 0)
        compare(panel.members.count, 0)
        verify(panel.busy)
        panel.failed()
        verify(!panel.busy)
        compare(field.text, " cleo@demo.example ")
        panel.succeeded()
        compare(closedSpy.count, 1)
    }

    function test_escapeAndCancelClose() {
        var panel = makePanel(true)
        keyClick(Qt.Key_Escape)
        compare(closedSpy.count, 1)
        mouseClick(findChild(panel, "cancelCreate"))
        compare(closedSpy.count, 2)
        compare(roomSpy.count, 0)
    }
}
