import QtQuick 2.15
import QtTest 1.15
import "../../qml/Conversation"

// The open conversation's header and notice bar: the security-level tag,
// the meeting chip, and which notices show until the user closes them.
TestCase {
    id: testCase
    name: "ConversationHeader"
    width: 800
    height: 300
    when: windowShown
    visible: true

    Component {
        id: headerComponent
        ConversationHeader { width: 700 }
    }
    Component {
        id: noticeComponent
        ConvoNoticeBar { width: 700 }
    }

    function cleanup() {
        convoActivator.guardLabel = ""
        convoActivator.convoMeetingInProgress = false
        convoActivator.isConvoOneToOne = false
        convoNotifyMsg.msgType = 0
        convoNotifyMsg.msgAck = false
        convoNotifyMsg.guardLabel = ""
    }

    function test_headerShowsLevelAndMeeting() {
        var header = createTemporaryObject(headerComponent, testCase)
        var tag = findChild(header, "guardTag")
        var meeting = findChild(header, "meetingChip")
        verify(!tag.visible)
        verify(!meeting.visible)
        convoActivator.guardLabel = "Restricted"
        convoActivator.convoMeetingInProgress = true
        verify(tag.visible)
        compare(tag.text, "Restricted")
        compare(String(tag.color), "#ffffff")
        verify(meeting.visible)
    }

    // A running call in a one-to-one conversation is no meeting.
    function test_meetingChipOnlyForMeetings_data() {
        return [
            {tag: "room", oneToOne: false, shown: true},
            {tag: "one-to-one", oneToOne: true, shown: false},
        ]
    }
    function test_meetingChipOnlyForMeetings(data) {
        var header = createTemporaryObject(headerComponent, testCase)
        convoActivator.isConvoOneToOne = data.oneToOne
        convoActivator.convoMeetingInProgress = true
        compare(findChild(header, "meetingChip").visible, data.shown)
    }

    function test_noticeKinds_data() {
        return [
            {tag: "none", type: 0, ack: false, shown: false, guard: false, bot: false},
            {tag: "security level", type: 1, ack: false, shown: true, guard: true, bot: false},
            {tag: "bot moderator", type: 2, ack: false, shown: true, guard: false, bot: true},
            {tag: "both", type: 3, ack: false, shown: true, guard: true, bot: true},
            {tag: "dismissed", type: 3, ack: true, shown: false, guard: false, bot: false},
        ]
    }
    function test_noticeKinds(data) {
        convoNotifyMsg.msgType = data.type
        convoNotifyMsg.msgAck = data.ack
        convoNotifyMsg.guardLabel = "Restricted"
        var bar = createTemporaryObject(noticeComponent, testCase)
        compare(bar.visible, data.shown)
        compare(findChild(bar, "guardNotice").visible, data.guard)
        compare(findChild(bar, "botNotice").visible, data.bot)
        compare(bar.height > 0, data.shown)
    }

    // The warning is one sentence: the lead, the level's tag, the advice,
    // in that order; on a narrow bar the parts wrap and none runs past it.
    function test_guardNoticeReadsAsOneSentence_data() {
        return [
            {tag: "wide", width: 1600, oneLine: true},
            {tag: "narrow", width: 300, oneLine: false},
        ]
    }
    function test_guardNoticeReadsAsOneSentence(data) {
        convoNotifyMsg.msgType = 1
        convoNotifyMsg.guardLabel = "Restricted"
        var bar = createTemporaryObject(noticeComponent, testCase, {width: data.width})
        waitForRendering(bar)
        var notice = findChild(bar, "guardNotice")
        var lead = findChild(bar, "guardNoticeLead")
        var level = findChild(bar, "guardNoticeLevel")
        var advice = findChild(bar, "guardNoticeAdvice")
        compare(lead.text, "Members of this room may have a lower security level: ")
        compare(level.text, "Restricted")
        compare(advice.text, "Don't share any sensitive information in this room.")
        for (var part of [lead, level, advice])
            verify(part.x + part.width <= notice.width)
        compare(advice.y === lead.y, data.oneLine)
        if (data.oneLine)
            verify(lead.x < level.x && level.x < advice.x)
        else
            verify(advice.y >= level.y + level.height)
        verify(bar.height >= notice.height)
    }

    function test_closeDismisses() {
        convoNotifyMsg.msgType = 2
        var bar = createTemporaryObject(noticeComponent, testCase)
        waitForRendering(bar)
        mouseClick(findChild(bar, "closeNotice"))
        verify(convoNotifyMsg.msgAck)
        verify(!bar.visible)
    }
}
