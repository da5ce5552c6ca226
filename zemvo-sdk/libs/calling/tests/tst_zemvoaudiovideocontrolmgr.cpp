// The call state machine on a hand-driven clock with the recording media
// side: exit and entry actions, the ring timers, the end of a connection,
// the participant count, the call duration, a refused start request and
// who may end a call.
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoCallRuntime.h"
#include "ZemvoConvo.h"
#include "ZemvoManualCallClock.h"
#include "TestMessageEnvironment.h"
#include "ZemvoRecordingAVSession.h"
#include "ZemvoRequestContext.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;
using Mgr = ZemvoAudioVideoControlMgr;

// The state is a column type in the data tables, and `addColumn` and `QFETCH` pass values through
// the meta-type system, so the enum has to be known there.
Q_DECLARE_METATYPE(ZemvoCore::ZemvoAudioVideoControlMgr::AVCallState)

namespace {

// A runtime that refuses every request and send, as a stopped one does.
class RefusingRuntime : public ZemvoCallRuntime
{
public:
    // The returned null pointer is the refusal. Neither callback runs, so a caller that waits for
    // one of them would hear nothing.
    QPointer<ZemvoSendContext> sendMessageWithCallbacks(ZemvoSendContext *, QObject *, std::function<void()>,
                                                        std::function<void()>) override
    {
        ++sendsRefused;
        return nullptr;
    }
    // Refusal is reported by the return value, before the call returns. The context is neither
    // stored nor deleted here, unlike in the accepting runtime of `simultaneousCallsTieBreak()`,
    // which takes it over.
    bool makeRequest(ZemvoRequestContext *, bool) override
    {
        ++requestsRefused;
        return false;
    }
    EnvironmentMgr *environmentMgr() override { return nullptr; }

    int sendsRefused = 0;
    int requestsRefused = 0;
};

}

// QtTest runs the private slots as tests and pairs a test with the `_data` slot of the same name.
// `init()` and `cleanup()` wrap each row, not just each function, so a row starts with a new
// manager, clock, media side and conversation.
class tst_ZemvoAudioVideoControlMgr : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exitAndEntryActions_data();
    void exitAndEntryActions();
    void ringTimersRunOnTheClock();
    void deferredIncomingRing();
    void connectionEnded_data();
    void connectionEnded();
    void participantCount();
    void oneToOneEndsWhenThePeerLeaves();
    void endCallStopsTheMediaSideOnlyWhenAsked();
    void durationInWholeSeconds();
    void refusedStartRequestFailsTheStart();
    void onlyThePartiesEndACall_data();
    void onlyThePartiesEndACall();
    void ringWindow_data();
    void ringWindow();
    void simultaneousCallsTieBreak_data();
    void simultaneousCallsTieBreak();

private:
    // Rings for a start from `from` in the one-to-one conversation.
    void ringFrom(ZemvoUser *from, const QString &callId = QStringLiteral("call-b"),
                  const QString &startMsgId = QStringLiteral("start-1"));

    // The manager is given raw pointers to the clock and the media side, so both must outlive it.
    // They are declared before it because members are destroyed in reverse order, and `cleanup()`
    // drops the manager first for the same reason.
    std::unique_ptr<ZemvoManualCallClock> m_clock;
    std::unique_ptr<ZemvoRecordingAVSession> m_media;
    std::unique_ptr<Mgr> m_mgr;
    std::unique_ptr<ZemvoConvo> m_convo;
    // The two users are plain members that last for the whole run, so a change made to one in a
    // test would carry over into later tests.
    ZemvoUser m_peer;
    ZemvoUser m_stranger;
};

void tst_ZemvoAudioVideoControlMgr::init()
{
    m_clock = std::make_unique<ZemvoManualCallClock>();
    m_media = std::make_unique<ZemvoRecordingAVSession>();
    m_mgr = std::make_unique<Mgr>(m_clock.get());
    m_mgr->setSessionManager(m_media.get());
    m_convo = std::make_unique<ZemvoConvo>();
    m_convo->vGroupID = QStringLiteral("O-peer");
    // The message environment is shared by the whole process. Clearing its clock here and in
    // `cleanup()` keeps the fixed time of `ringWindow()` out of the other tests.
    TestMessageEnvironment::shared().clock = nullptr;
}

void tst_ZemvoAudioVideoControlMgr::cleanup()
{
    m_mgr.reset();
    TestMessageEnvironment::shared().clock = nullptr;
}

void tst_ZemvoAudioVideoControlMgr::ringFrom(ZemvoUser *from, const QString &callId, const QString &startMsgId)
{
    // The message lives on this stack frame, so its pointer is valid for the length of the
    // `slotRecvCallMessage()` call. The time passed is 0 and the shared clock is null;
    // `ringWindow()` is the test that sets both.
    auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, callId, "key", "127.0.0.1:9",
                                                          QString(), {}, QString(), m_convo->vGroupID, std::nullopt,
                                                          {}, false);
    m_mgr->slotRecvCallMessage(m_convo.get(), from, &start, 0, startMsgId);
}

void tst_ZemvoAudioVideoControlMgr::exitAndEntryActions_data()
{
    QTest::addColumn<Mgr::AVCallState>("from");
    QTest::addColumn<Mgr::AVCallState>("to");
    QTest::addColumn<int>("noMoreIncoming");
    QTest::addColumn<int>("incomingRingStarts");
    QTest::addColumn<int>("outgoingRingStarts");
    QTest::addColumn<int>("hostChanges");
    QTest::addColumn<bool>("host");

    // A transition to the same state still counts as leaving and entering: the old ring is
    // withdrawn once and a new ring timer starts once.
    QTest::newRow("ringing to ringing runs the exit actions") << Mgr::VV_FSM_RINGING << Mgr::VV_FSM_RINGING << 1 << 1
                                                              << 0 << 0 << false;
    QTest::newRow("ringing answered") << Mgr::VV_FSM_RINGING << Mgr::VV_FSM_CONNECTED_INCOMING << 0 << 0 << 0 << 0
                                      << false;
    QTest::newRow("ringing ended") << Mgr::VV_FSM_RINGING << Mgr::VV_FSM_READY << 1 << 0 << 0 << 0 << false;
    QTest::newRow("calling answered") << Mgr::VV_FSM_CALLING << Mgr::VV_FSM_CONNECTED_OUTGOING << 0 << 0 << 0 << 1
                                      << true;
    QTest::newRow("connecting to calling") << Mgr::VV_FSM_CONNECTING << Mgr::VV_FSM_CALLING << 0 << 0 << 1 << 0
                                           << false;
    // Host changes are signalled on a change of value, not on entry. Connected outgoing to itself
    // keeps the flag true and gives 0 signals, while the next row turns it false and gives 1.
    QTest::newRow("host stays host") << Mgr::VV_FSM_CONNECTED_OUTGOING << Mgr::VV_FSM_CONNECTED_OUTGOING << 0 << 0
                                     << 0 << 0 << true;
    QTest::newRow("host leaves") << Mgr::VV_FSM_CONNECTED_OUTGOING << Mgr::VV_FSM_ENDING_OBSOLETED << 0 << 0 << 0 << 1
                                 << false;
}

void tst_ZemvoAudioVideoControlMgr::exitAndEntryActions()
{
    QFETCH(Mgr::AVCallState, from);
    QFETCH(Mgr::AVCallState, to);
    m_mgr->setState(from);
    // Entering a ringing or calling state queues its timer start. Delivering it now, before the
    // spies exist, leaves the counts below to the second transition alone.
    QCoreApplication::processEvents();
    QSignalSpy noMore(m_mgr.get(), &Mgr::signalNoMoreIncomingCall);
    QSignalSpy incoming(m_mgr.get(), &Mgr::signalIncomingRingTimerStart);
    QSignalSpy outgoing(m_mgr.get(), &Mgr::signalOutgoingRingTimerStart);
    QSignalSpy hostChanged(m_mgr.get(), &Mgr::isHostChanged);
    m_mgr->setState(to);
    QCOMPARE(m_mgr->state(), to);
    // `QTEST` compares with the column of that name and needs the same type on both sides, hence
    // the casts of the spy sizes to `int`.
    QTEST(int(noMore.size()), "noMoreIncoming");
    QTEST(int(incoming.size()), "incomingRingStarts");
    QTEST(int(outgoing.size()), "outgoingRingStarts");
    QTEST(int(hostChanged.size()), "hostChanges");
    QTEST(m_mgr->isHost(), "host");
}

void tst_ZemvoAudioVideoControlMgr::ringTimersRunOnTheClock()
{
    ringFrom(&m_peer);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    QCoreApplication::processEvents(); // the queued timer start
    // Stops one millisecond short of the limit, so the pair of advances pins the exact moment:
    // still ringing at `ringTimeoutMs - 1`, ready at `ringTimeoutMs`.
    m_clock->advance(Mgr::ringTimeoutMs - 1);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    QSignalSpy noMore(m_mgr.get(), &Mgr::signalNoMoreIncomingCall);
    m_clock->advance(1);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QCOMPARE(noMore.size(), 1);
    QVERIFY(m_mgr->callId().isEmpty());

    // An outgoing ring ends the call and the media session for everyone,
    // and tells the start's caller it was not answered.
    m_mgr->setState(Mgr::VV_FSM_CALLING);
    // Without this the timer start would still be waiting in the event queue, and moving the clock
    // would expire nothing.
    QCoreApplication::processEvents();
    m_clock->advance(Mgr::ringTimeoutMs);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    // The list covers the whole test, so its single entry also shows that the incoming ring that
    // ran out above did not stop the media side.
    QCOMPARE(m_media->stops, QList<bool>{true});
}

void tst_ZemvoAudioVideoControlMgr::deferredIncomingRing()
{
    m_mgr->setIncomingRingDeferred(true);
    ringFrom(&m_peer);
    QCoreApplication::processEvents();
    // While deferred, an expired ring starts another full period instead of ending the call. Three
    // rounds show that this repeats; the events must be processed in each one because the restart
    // is queued.
    for (int i = 0; i < 3; ++i) {
        m_clock->advance(Mgr::ringTimeoutMs);
        QCoreApplication::processEvents(); // the timer starts again
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    }
    // The last restart happened at the present clock time, so a full ring period is still ahead
    // when the deferral is lifted, and the call ends exactly at its end.
    m_mgr->setIncomingRingDeferred(false);
    m_clock->advance(Mgr::ringTimeoutMs - 1);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    m_clock->advance(1);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
}

void tst_ZemvoAudioVideoControlMgr::connectionEnded_data()
{
    QTest::addColumn<Mgr::AVCallState>("state");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("endedSignals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stops");

    const QString dropped = "A connection error caused this call to drop.  Please check your connection and try "
                            "again later.";
    // The text depends on the state as well as on the error: `call_dropped` reads as a failed
    // start while calling, but as a dropped call once connected, in the next row.
    QTest::newRow("dropped while calling") << Mgr::VV_FSM_CALLING << true << "call_dropped" << 1
                                           << "Failed to start call: Unable to connect to server." << 1;
    QTest::newRow("dropped while connected") << Mgr::VV_FSM_CONNECTED_INCOMING << true << "call_dropped" << 1
                                             << dropped << 1;
    QTest::newRow("full meeting") << Mgr::VV_FSM_CONNECTED_OUTGOING << true << "maximum_users_in_room" << 1
                                  << "Sorry, the meeting has reached its capacity and you cannot join at this time."
                                  << 1;
    QTest::newRow("other reason") << Mgr::VV_FSM_CONNECTED_OUTGOING << true << "x" << 1
                                  << "Connection problem: Please check your network connection and try again." << 1;
    QTest::newRow("microphone") << Mgr::VV_FSM_CONNECTED_OUTGOING << false << "mic_error" << 1
                                << "Could not start the call because microphone is not available" << 1;
    // An unknown local error still signals the end, but with an empty text. An unknown reason for
    // a lost connection, as in "other reason", gets a general network text instead.
    QTest::newRow("other local error") << Mgr::VV_FSM_CONNECTED_INCOMING << false << "x" << 1 << "" << 1;
    // A ring that was not answered has no call to report, so no end is signalled, yet the media
    // side is told to stop. In the ready state neither happens.
    QTest::newRow("ringing: no text") << Mgr::VV_FSM_RINGING << true << "call_dropped" << 0 << "" << 1;
    QTest::newRow("ready: nothing") << Mgr::VV_FSM_READY << true << "call_dropped" << 0 << "" << 0;
}

void tst_ZemvoAudioVideoControlMgr::connectionEnded()
{
    QFETCH(Mgr::AVCallState, state);
    QFETCH(bool, lost);
    QFETCH(QString, error);
    m_mgr->setState(state);
    QSignalSpy ended(m_mgr.get(), &Mgr::signalCallEnded);
    m_mgr->handleConnectionEnded(lost, error);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QTEST(int(ended.size()), "endedSignals");
    // `first()` may not be called on an empty list. The text column is therefore not compared in
    // the rows that expect no signal.
    if (!ended.isEmpty())
        QTEST(ended.first().first().toString(), "text");
    QTEST(int(m_media->stops.size()), "stops");
    QVERIFY(!m_media->stops.contains(true)); // leaving, never ending it for everyone
}

void tst_ZemvoAudioVideoControlMgr::participantCount()
{
    QSignalSpy count(m_mgr.get(), &Mgr::signalNumParticipantsJoinedChanged);
    // Leaving with nobody counted must not take the count below zero, though the signal is still
    // sent with 0.
    m_mgr->handleUserLeft();
    QCOMPARE(count.takeFirst().first().toInt(), 0);
    m_mgr->handleUserJoined();
    m_mgr->handleUserJoined();
    QCOMPARE(count.takeLast().first().toInt(), 2);
    // A network change takes the count from 2 to 1. With these numbers a step down by one and a
    // reset to one look the same. The state check that follows shows that counting alone starts no
    // call.
    m_mgr->handleNetworkChanged();
    QCOMPARE(count.takeLast().first().toInt(), 1);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
}

void tst_ZemvoAudioVideoControlMgr::oneToOneEndsWhenThePeerLeaves()
{
    ringFrom(&m_peer);
    // Answering moves the ring to connected incoming. The conversation keeps its default type
    // here; as a `Room` it would be a meeting, as in `onlyThePartiesEndACall()`.
    m_mgr->joinIncomingCall({}, QString(), nullptr, nullptr);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_INCOMING);
    m_mgr->handleUserJoined(); // the peer: 2
    QSignalSpy ended(m_mgr.get(), &Mgr::signalCallEnded);
    m_mgr->handleUserLeft();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    // Without its conversation the summaries cannot go; the media side
    // still stops.
    QCOMPARE(m_media->stops, QList<bool>{true});
}

void tst_ZemvoAudioVideoControlMgr::endCallStopsTheMediaSideOnlyWhenAsked()
{
    m_mgr->setState(Mgr::VV_FSM_CONNECTED_OUTGOING);
    // The first argument decides whether the media side is stopped, and the second is handed on to
    // that stop. So (false, true) records nothing, (true, true) records true and (true, false)
    // records false.
    m_mgr->endCall(false, true);
    QVERIFY(m_media->stops.isEmpty());
    m_mgr->endCall(true, true);
    m_mgr->endCall(true, false);
    // The extra parentheses are needed because the preprocessor does not group by braces and would
    // split the list at its comma into two macro arguments.
    QCOMPARE(m_media->stops, (QList<bool>{true, false}));
}

void tst_ZemvoAudioVideoControlMgr::durationInWholeSeconds()
{
    QCOMPARE(m_mgr->callDurationSeconds(), quint64(0));
    m_mgr->setState(Mgr::VV_FSM_CONNECTED_INCOMING);
    // 75900 ms is 75.9 s, and the expected 75 shows that the part second is cut off, not rounded.
    // Before a call the duration is 0.
    m_clock->advance(75900);
    QCOMPARE(m_mgr->callDurationSeconds(), quint64(75));
}

void tst_ZemvoAudioVideoControlMgr::refusedStartRequestFailsTheStart()
{
    RefusingRuntime runtime;
    m_mgr->setRuntime(&runtime);
    QSignalSpy button(m_mgr.get(), &Mgr::signalEnableEndCallButton);
    int failures = 0, successes = 0;
    // The runtime refuses within this call, so the failure has already been reported when
    // `createCall()` returns and no events need processing. The start error is 1 here, while a
    // start that yields to the peer's call gives 2.
    m_mgr->createCall(m_convo.get(), {}, {&m_peer}, false, QString(), [&] { ++successes; }, [&] { ++failures; });
    QCOMPARE(runtime.requestsRefused, 1);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QCOMPARE(failures, 1);
    QCOMPARE(successes, 0);
    QCOMPARE(m_mgr->startError(), 1);
    // Just the last value counts: whatever the button did during the start, it must end up
    // enabled.
    QCOMPARE(button.last().first().toBool(), true);
    // A later end runs the failure no more.
    m_mgr->endCall(false, false);
    QCOMPARE(failures, 1);
}

void tst_ZemvoAudioVideoControlMgr::onlyThePartiesEndACall_data()
{
    QTest::addColumn<bool>("meeting");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("fromPeer");
    // Kept as `int` since `makeSummary()` is given the kind in that form and the table then needs
    // no further meta-type.
    QTest::addColumn<int>("kind");
    QTest::addColumn<Mgr::AVCallState>("after");
    QTest::newRow("caller cancels the ring") << false << false << true << int(ZEMVO_AV_MSG_COMPLETEDCALL)
                                             << Mgr::VV_FSM_READY;
    QTest::newRow("stranger cannot cancel it") << false << false << false << int(ZEMVO_AV_MSG_COMPLETEDCALL)
                                               << Mgr::VV_FSM_RINGING;
    QTest::newRow("stranger cannot miss it") << false << false << false << int(ZEMVO_AV_MSG_MISSEDCALL)
                                             << Mgr::VV_FSM_RINGING;
    // The peer rang, which makes it the host of the meeting. Another member's summary, in the next
    // row, must leave the answered call connected.
    QTest::newRow("host ends the meeting") << true << true << true << int(ZEMVO_AV_MSG_COMPLETEDCALL)
                                           << Mgr::VV_FSM_READY;
    QTest::newRow("member cannot end the meeting") << true << true << false << int(ZEMVO_AV_MSG_COMPLETEDCALL)
                                                   << Mgr::VV_FSM_CONNECTED_INCOMING;
}

void tst_ZemvoAudioVideoControlMgr::onlyThePartiesEndACall()
{
    QFETCH(bool, meeting);
    QFETCH(bool, answered);
    QFETCH(bool, fromPeer);
    QFETCH(int, kind);
    // The type has to be set before the ring, so that the start already arrives in a meeting.
    if (meeting)
        m_convo->convoType = ZemvoConvo::Room;
    ringFrom(&m_peer);
    if (answered)
        m_mgr->joinIncomingCall({}, QString(), nullptr, nullptr);
    // The ids are the defaults of `ringFrom()`, so the summary matches the current call and the
    // sender is what decides between the rows.
    auto summary = ZemvoAudioVideoControlMessage::makeSummary(kind, "call-b", "start-1", 5);
    m_mgr->slotRecvCallMessage(m_convo.get(), fromPeer ? &m_peer : &m_stranger, &summary, 0, "start-1");
    QTEST(m_mgr->state(), "after");
}

void tst_ZemvoAudioVideoControlMgr::ringWindow_data()
{
    QTest::addColumn<long>("age");
    QTest::addColumn<bool>("rings");
    // The limit is inclusive. With the clock at 1800000000, a start sent at 1799999970 is 30 s old
    // and rings; one sent at 1799999969 is 31 s old and does not.
    QTest::newRow("30 s old") << 30L << true;
    QTest::newRow("31 s old") << 31L << false;
}

void tst_ZemvoAudioVideoControlMgr::ringWindow()
{
    QFETCH(long, age);
    constexpr qint64 now = 1800000000;
    // The lambda needs no capture because `now` is a compile-time constant, so the clock does not
    // refer to this function's frame.
    TestMessageEnvironment::shared().clock = [] { return now; };
    auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "c", "k", "h:1", QString(), {},
                                                          QString(), QString(), std::nullopt, {}, false);
    QSignalSpy incoming(m_mgr.get(), &Mgr::signalIncomingCall);
    m_mgr->slotRecvCallMessage(m_convo.get(), &m_peer, &start, long(now - age), "s");
    QFETCH(bool, rings);
    QCOMPARE(m_mgr->state() == Mgr::VV_FSM_RINGING, rings);
    QCOMPARE(incoming.size(), rings ? 1 : 0);
}

void tst_ZemvoAudioVideoControlMgr::simultaneousCallsTieBreak_data()
{
    QTest::addColumn<Mgr::AVCallState>("own");
    QTest::addColumn<QString>("ownCallId");
    QTest::addColumn<QString>("theirCallId");
    QTest::addColumn<bool>("yields");
    QTest::addColumn<int>("startError");
    // With the request still out there is no call id of our own to compare, so the peer's call
    // wins. The start error 2 marks a start given up this way.
    QTest::newRow("still connecting yields") << Mgr::VV_FSM_CONNECTING << "" << "call-a" << true << 2;
    QTest::newRow("start under way, smaller own id yields")
        << Mgr::VV_FSM_CONNECTING << "call-a" << "call-b" << true << 2;
    QTest::newRow("start under way, greater own id goes on")
        << Mgr::VV_FSM_CONNECTING << "call-b" << "call-a" << false << 0;
    // The smaller id yields, so the two ends reach opposite answers without talking: the end with
    // own "call-a" against "call-b" gives way, and the end with own "call-b" against "call-a" goes
    // on. Yielding after the start is complete leaves the start error at 0.
    QTest::newRow("smaller own id yields") << Mgr::VV_FSM_CALLING << "call-a" << "call-b" << true << 0;
    QTest::newRow("greater own id goes on") << Mgr::VV_FSM_CALLING << "call-b" << "call-a" << false << 0;
}

void tst_ZemvoAudioVideoControlMgr::simultaneousCallsTieBreak()
{
    QFETCH(Mgr::AVCallState, own);
    QFETCH(QString, ownCallId);
    QFETCH(QString, theirCallId);
    QFETCH(bool, yields);
    // Our own call to the peer, in the peer's conversation.
    RefusingRuntime runtime;
    m_mgr->setRuntime(&runtime);
    int ownFailures = 0;
    // An empty own id is reached through a real `createCall()` whose request stays unanswered. The
    // other rows need an id, which is set up by a ring and a forced state.
    const bool requestOut = own == Mgr::VV_FSM_CONNECTING && ownCallId.isEmpty();
    if (requestOut) {
        // A runtime that accepts the request but never answers.
        struct SilentRuntime : RefusingRuntime {
            bool makeRequest(ZemvoRequestContext *context, bool) override
            {
                // Accepting means taking the context over, and holding it keeps the request
                // pending, so the manager stays in the connecting state.
                held.reset(context);
                return true;
            }
            std::unique_ptr<ZemvoRequestContext> held;
        } silent;
        m_mgr->setRuntime(&silent);
        m_mgr->createCall(m_convo.get(), {}, {&m_peer}, false, QString(), nullptr, [&] { ++ownFailures; });
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTING);
        QSignalSpy reciprocal(m_mgr.get(), &Mgr::signalIncomingSimultaneousReciprocalCall);
        ringFrom(&m_peer, theirCallId);
        QCOMPARE(reciprocal.size(), 1);
        // `silent` dies at the end of this block, so the manager must let go of its pointer first.
        m_mgr->setRuntime(nullptr);
    } else {
        ringFrom(&m_peer, ownCallId); // borrow the ring to set the call's id and peer
        m_mgr->setState(own);
        QSignalSpy reciprocal(m_mgr.get(), &Mgr::signalIncomingSimultaneousReciprocalCall);
        // A start id of its own sets this message apart from the borrowed ring, which used
        // "start-1". The spy was made after that ring, so it counts this one alone.
        ringFrom(&m_peer, theirCallId, "their-start");
        QCOMPARE(reciprocal.size(), yields ? 1 : 0);
    }
    // Yielding turns our call into an incoming ring under the peer's id; going on leaves both our
    // state and our id as they were.
    QCOMPARE(m_mgr->state(), yields ? Mgr::VV_FSM_RINGING : own);
    QCOMPARE(m_mgr->callId(), yields ? theirCallId : ownCallId);
    QTEST(m_mgr->startError(), "startError");
    // The other route passes no failure callback, so there is nothing to count. Here the abandoned
    // start must report its failure exactly once.
    if (requestOut)
        QCOMPARE(ownFailures, 1);
}

// Runs the tests under a `QCoreApplication` without a GUI, which is enough for the queued signals
// that `processEvents()` delivers.
QTEST_GUILESS_MAIN(tst_ZemvoAudioVideoControlMgr)
#include "tst_zemvoaudiovideocontrolmgr.moc"
