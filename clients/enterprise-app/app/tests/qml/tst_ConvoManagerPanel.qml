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
        signal showServerConnectionError()
    }
    SignalSpy { id: editSpy; target: fakeContract; signalName: "editSecureRoom" }
    SignalSpy { id: leaveSpy; target: fakeContract; signalName: "leaveRoomAccepted" }
    SignalSpy { id: removeRoomSpy; target: fakeContract; signalName: "removeRoomAccepted" }
    SignalSpy { id: remove1To1Spy; target: fakeContract; signalName: "remove1To1Accepted" }
    SignalSpy { id: ttlSpy; target: fakeContract; signalName: "changeTTL" }
    SignalSpy { id: notifySpy; target: fakeContract; signalName: "setConvoNotification" }
    SignalSpy { id: closedSpy; signalName: "closed" }
    SignalSpy { id: connectionSpy; target: fakeContract; signalName: "showServerConnectionError" }
    Component {
        id: panelComponent
        ConvoManagerPanel { anchors.fill: parent; contract: fakeContract }
    }

    function init() {
        for (var spy of [editSpy, leaveSpy, removeRoomSpy, remove1To1Spy, ttlSpy, notifySpy, closedSpy, connectionSpy])
            spy.clear()
    }
    function cleanup() {
        zemvoDashboardData.isServerConnected = false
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

    // The expiry's last entry asks for a time of the user's own: the unit
    // and the number give seconds; SAVE hands a time in range to the
    // conversation, marks one outside it, and without the server closes
    // and shows the connection error; CANCEL hands nothing.
    function test_customTime_data() {
        return [
            { tag: "two hours", number: "2", unit: 1, connected: true, ttl: 7200, error: "" },
            { tag: "the network's longest", number: "30", unit: 0, connected: true, ttl: 2592000, error: "" },
            { tag: "below the minimum", number: "59", unit: 3, connected: true, ttl: -1,
              error: "The minimum value is 60 seconds" },
            { tag: "above the maximum", number: "31", unit: 0, connected: true, ttl: -1,
              error: "The maximum value is 2592000 seconds" },
            { tag: "not connected", number: "2", unit: 1, connected: false, ttl: -1, error: "" },
            { tag: "cancelled", number: "2", unit: 1, connected: true, ttl: -1, error: "", cancel: true },
        ]
    }
    function test_customTime(data) {
        convoActivator.isConvoOneToOne = true
        convoActivator.isModerator = false
        environmentMgr.maxMessageTTL = 2592000
        zemvoDashboardData.isServerConnected = data.connected
        var panel = makePanel()
        var combo = findChild(panel, "managerTtlCombo")
        var dialog = findChild(panel, "managerTtlCustomTime")
        verify(combo && dialog)
        combo.activated(combo.count - 1)
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog.contentItem, "customTimePrompt").text, "Enter a time between 60 and 2592000")
        findChild(dialog.contentItem, "customTimeUnit").currentIndex = data.unit
        keyClick(data.number.charAt(0))
        for (var i = 1; i < data.number.length; ++i)
            keyClick(data.number.charAt(i))
        compare(findChild(dialog.contentItem, "customTimeNumber").text, data.number)
        mouseClick(findChild(dialog.contentItem, data.cancel ? "customTimeCancel" : "customTimeSave"))
        if (data.error.length > 0) {
            compare(dialog.errorText, data.error)
            verify(dialog.opened)
            dialog.close()
        }
        tryCompare(dialog, "opened", false)
        compare(ttlSpy.count, data.ttl < 0 ? 0 : 1)
        if (data.ttl >= 0)
            compare(ttlSpy.signalArguments[0][1], data.ttl)
        compare(connectionSpy.count, data.connected ? 0 : 1)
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
