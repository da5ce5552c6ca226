import QtQuick 2.15
import QtTest 1.15
import "../../qml/ConvoManagement"

// The open conversation's details: what a moderator, a member and a
// one-to-one conversation may change, what Save hands the controller, and
// that leaving and deleting ask first.
TestCase {
    id: testCase
    name: "ConvoManagerPanel"
    width: 800
    height: 700
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        signal editSecureRoom(string vgroupID, bool configMembers, string addedUsersHash, string deletedUsersHash, int ttl, string title, string description, string masters, int bor, bool notifyMe)
        signal leaveRoomAccepted(string vgroupID)
        signal removeRoomAccepted(string vgroupID)
        signal remove1To1Accepted(string vgroupID)
        signal changeTTL(string vgroupID, int ttl)
        signal changeBOR(string vgroupID, int bor)
        signal setConvoNotification(string vgroupID, bool meOnly)
    }
    SignalSpy { id: editSpy; target: fakeContract; signalName: "editSecureRoom" }
    SignalSpy { id: leaveSpy; target: fakeContract; signalName: "leaveRoomAccepted" }
    SignalSpy { id: removeRoomSpy; target: fakeContract; signalName: "removeRoomAccepted" }
    SignalSpy { id: remove1To1Spy; target: fakeContract; signalName: "remove1To1Accepted" }
    SignalSpy { id: ttlSpy; target: fakeContract; signalName: "changeTTL" }
    SignalSpy { id: notifySpy; target: fakeContract; signalName: "setConvoNotification" }
    SignalSpy { id: closedSpy; signalName: "closed" }
    Component {
        id: panelComponent
        ConvoManagerPanel { anchors.fill: parent; contract: fakeContract }
    }

    function init() {
        for (var spy of [editSpy, leaveSpy, removeRoomSpy, remove1To1Spy, ttlSpy, notifySpy, closedSpy])
            spy.clear()
    }
    function cleanup() {
        convoActivator.isModerator = true
        convoActivator.isSecureRoom = true
        convoActivator.isConvoOneToOne = false
    }
    function makePanel() {
        var panel = createTemporaryObject(panelComponent, testCase)
        closedSpy.target = panel
        waitForRendering(panel)
        return panel
    }

    function test_whoMayChangeWhat_data() {
        return [
            {tag: "room moderator", moderator: true, room: true, one: false, title: true, save: true, add: true, del: true, leave: true},
            {tag: "room member", moderator: false, room: true, one: false, title: false, save: false, add: false, del: false, leave: true},
            {tag: "one-to-one", moderator: false, room: false, one: true, title: false, save: false, add: false, del: true, leave: false},
        ]
    }
    function test_whoMayChangeWhat(data) {
        convoActivator.isModerator = data.moderator
        convoActivator.isSecureRoom = data.room
        convoActivator.isConvoOneToOne = data.one
        var panel = makePanel()
        compare(panel.members.convo, "convo-1")
        compare(findChild(panel, "managerTitle").enabled && findChild(panel, "managerTitle").visible, data.title)
        compare(findChild(panel, "saveConvo").visible, data.save)
        compare(findChild(panel, "managerPersonField").visible, data.add)
        compare(findChild(panel, "deleteConvo").visible, data.del)
        compare(findChild(panel, "leaveConvo").visible, data.leave)
    }

    function test_moderatorSavesTheEdit() {
        var panel = makePanel()
        var field = findChild(panel, "managerPersonField")
        field.forceActiveFocus()
        field.text = "carl"
        keyClick(Qt.Key_Return)
        compare(findChild(panel, "managerMemberError").text, "This user could not be verified")
        field.text = "bob"
        waitForRendering(panel)
        mouseClick(findChild(findChild(panel, "managerPills"), "removeMember_hash-bob"))
        findChild(panel, "managerTitle").text = "Launch team"
        mouseClick(findChild(panel, "saveConvo"))
        compare(editSpy.count, 1)
        var args = editSpy.signalArguments[0]
        compare(args[0], "convo-1")
        compare(args[1], true)
        compare(args[2], "")
        compare(args[3], "hash-bob")
        compare(args[5], "Launch team")
        compare(args[7], "hash-dana")
        verify(panel.busy)
        panel.succeeded()
        compare(closedSpy.count, 1)
    }

    function test_oneToOneTimesApplyAtOnce() {
        convoActivator.isConvoOneToOne = true
        convoActivator.isModerator = false
        var panel = makePanel()
        panel.pickTTL(3600)
        compare(ttlSpy.count, 1)
        compare(ttlSpy.signalArguments[0][1], 3600)
        compare(editSpy.count, 0)
    }

    function test_notificationSwitch() {
        var panel = makePanel()
        mouseClick(findChild(panel, "managerNotifySwitch"))
        compare(notifySpy.count, 1)
        compare(notifySpy.signalArguments[0][1], true)
    }

    function test_leaveAndDeleteAskFirst_data() {
        return [
            {tag: "leave room", button: "leaveConvo", one: false, spy: "leave"},
            {tag: "delete room", button: "deleteConvo", one: false, spy: "room"},
            {tag: "delete one-to-one", button: "deleteConvo", one: true, spy: "one"},
        ]
    }
    function test_leaveAndDeleteAskFirst(data) {
        convoActivator.isConvoOneToOne = data.one
        var panel = makePanel()
        var spies = {leave: leaveSpy, room: removeRoomSpy, one: remove1To1Spy}
        mouseClick(findChild(panel, data.button))
        verify(findChild(panel, "confirmText").visible)
        keyClick(Qt.Key_Escape)
        compare(closedSpy.count, 0)
        compare(spies[data.spy].count, 0)
        mouseClick(findChild(panel, data.button))
        mouseClick(findChild(panel, "acceptConfirm"))
        compare(spies[data.spy].count, 1)
        compare(spies[data.spy].signalArguments[0][0], "convo-1")
        compare(leaveSpy.count + removeRoomSpy.count + remove1To1Spy.count, 1)
        compare(closedSpy.count, 1)
    }
}
