// Received call signals over a real SQLCipher store and core session: the
// call recorded on its conversation, one visible message per call, who may
// end a call, silent rings, and stale calls ended from a status answer.
#include "CallTestSupport.h"
#include "ConvoTestStart.h"

#include "MessageBody.pb.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoCallRuntime.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoInbox.h"
#include "ZemvoManualCallClock.h"
#include "ZemvoOutbox.h"
#include "ZemvoRecordingAVSession.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace ZemvoCore;
using Mgr = ZemvoAudioVideoControlMgr;
using CallTest::makeConvo;

namespace {

// The same value goes into ConvoTest::clockNow and into each received message, so a message's age
// does not depend on when the test runs.
constexpr qint64 kNow = 1800000000;

// A runtime that takes every send and keeps it, with the call signal it
// carries and the thread it was handed over on; no completion arrives.
class RecordingRuntime : public ZemvoCallRuntime
{
public:
    // Holds plain copies taken when the send arrives, so a record stays readable after its context
    // is deleted. A kind of -1 means that there was no outbox or that its body held no call
    // signal.
    struct Send {
        int kind = -1;
        QString callId;
        QString vGroupID;
        QThread *thread = nullptr;
    };

    // The runtime owns each context handed to it, so whatever a test left behind is deleted here.
    ~RecordingRuntime() override { discard(); }

    // Both callbacks are dropped unused, so the manager hears neither success nor failure and what
    // a test sees comes from the hand-over alone. The context stays alive until discard().
    QPointer<ZemvoSendContext> sendMessageWithCallbacks(ZemvoSendContext *context, QObject *, std::function<void()>,
                                                        std::function<void()>) override
    {
        Send send;
        // Read in the calling thread before anything else, because staleOwnCallEndsOnlyThatCall
        // compares it with the manager's thread.
        send.thread = QThread::currentThread();
        send.vGroupID = context->convo ? context->convo->vGroupID : QString();
        if (ZemvoOutbox *outbox = context->outbox()) {
            if (const auto signal = ZemvoAudioVideoControlMessage::createFromMessageBody(outbox->getBody())) {
                send.kind = signal->kind;
                send.callId = signal->callId;
            }
        }
        // The record is built on the stack without the lock. Only the two appends need it, as a
        // worker may send while the test's thread reads the list.
        const QMutexLocker lock(&m_mutex);
        m_sends.append(send);
        m_contexts.append(context);
        return context;
    }
    // Refuses each request without keeping or deleting its context, so ownership stays with the
    // caller.
    bool makeRequest(ZemvoRequestContext *, bool) override { return false; }
    EnvironmentMgr *environmentMgr() override { return nullptr; }

    // Returns a copy made under the lock. The caller can then loop over it while another thread
    // appends.
    QList<Send> sends() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_sends;
    }
    // Forgets the records but leaves the contexts alive. A test can start counting from zero in
    // mid-run without deleting something the manager may still be using.
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_sends.clear();
    }
    // Drops the sends and their contexts, while their conversations last.
    void discard()
    {
        const QMutexLocker lock(&m_mutex);
        m_sends.clear();
        qDeleteAll(m_contexts);
        m_contexts.clear();
    }

private:
    // Mutable so that the const reader sends() can lock it too.
    mutable QMutex m_mutex;
    QList<Send> m_sends;
    // Owned here, and kept apart from m_sends because clear() and discard() treat the two
    // differently.
    QList<ZemvoSendContext *> m_contexts;
};

}

// Each test function and each data row gets a new manager and an empty media recording, while the
// signed-in session, its store and the users are shared. Call and message IDs must therefore
// differ between tests and rows. Qt Test runs the slots in the order they are declared, which is
// what keeps the sign-out test at the end.
class tst_ZemvoCallReceive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startIsRecordedAndRings();
    void summaryEndsTheCallOnlyFromItsHost_data();
    void summaryEndsTheCallOnlyFromItsHost();
    void summaryNeverEndsAnotherConversationsCall();
    void silentRingFromOwnDeviceStopsTheRing();
    void staleOwnCallEndsOnlyThatCall_data();
    void staleOwnCallEndsOnlyThatCall();
    // Signs out and in again: last.
    void handOverAcrossASignOutGoesNowhere_data();
    void handOverAcrossASignOutGoesNowhere();

private:
    // A received call message from `sender` in `convo`, in its cache.
    ZemvoInbox *receive(ZemvoConvo *convo, ZemvoUser *sender, const QString &msgID,
                        const ZemvoAudioVideoControlMessage &signal);

    QTemporaryDir m_dir;
    // Filled in by signIn() and deleted by hand in cleanupTestCase(), after the sign-out.
    EnvironmentMgr *m_environment = nullptr;
    // Both user pointers are valid for one sign-in only. The last test has to look them up again
    // after it signs out and in.
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
    // The manager holds the addresses of the clock, the media side and the runtime. They are
    // declared before m_mgr so that they are destroyed after it.
    ZemvoManualCallClock m_clock;
    ZemvoRecordingAVSession m_media;
    RecordingRuntime m_runtime;
    std::unique_ptr<Mgr> m_mgr;
    CallTest::ReceivedCallSignals m_signals;
};

void tst_ZemvoCallReceive::initTestCase()
{
    // Set before the sign-in, so that whatever reads this clock during it already gets the fixed
    // time.
    ConvoTest::clockNow = kNow;
    // When the sign-in fails the rest of the setup is skipped, as looking up users needs a
    // session.
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment, QStringLiteral("ann"),
                           [](EnvironmentMgr &environment) { environment.setMaxMessageTTL(604800); }))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cat = ConvoTest::user(QStringLiteral("cat"));
    QVERIFY(m_bob && m_cat);
    // The last test finds both users by ID after a new sign-in, so they have to be in the store
    // and not just in memory.
    m_bob->Save();
    m_cat->Save();
}

void tst_ZemvoCallReceive::cleanupTestCase()
{
    // The sign-out comes first, while the hooks and the environment that the session runs with
    // still exist.
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoCallReceive::init()
{
    // Assigning a fresh object empties the recorded starts and stops but keeps the address that is
    // passed to the manager below.
    m_media = ZemvoRecordingAVSession();
    m_mgr = std::make_unique<Mgr>(&m_clock);
    m_mgr->setSessionManager(&m_media);
    m_mgr->setRuntime(&m_runtime);
    m_runtime.clear();
}

void tst_ZemvoCallReceive::cleanup()
{
    // The manager goes first, since it may still refer to contexts that the runtime deletes next.
    // Both happen while the conversations exist, as discard() requires.
    m_mgr.reset();
    m_runtime.discard();
    m_signals.freeTakenOut();
}

ZemvoInbox *tst_ZemvoCallReceive::receive(ZemvoConvo *convo, ZemvoUser *sender, const QString &msgID,
                                          const ZemvoAudioVideoControlMessage &signal)
{
    return m_signals.receive(convo, sender, msgID, signal, kNow);
}

// One start signal has to show up in two places: the conversation's call record and the manager's
// state. Both must name the same start message, because later signals such as a silent ring refer
// to the call by that ID.
void tst_ZemvoCallReceive::startIsRecordedAndRings()
{
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    QVERIFY(convo);
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "call-1", "key",
                                                                "127.0.0.1:9", QString(), {}, QString(),
                                                                convo->vGroupID, std::nullopt, {}, false);
    ZemvoInbox *message = receive(convo, m_bob, "s-1", start);
    QVERIFY(m_mgr->processControlMessage(message));
    QVERIFY(convo->currentCall.active);
    QCOMPARE(convo->currentCall.callId, QStringLiteral("call-1"));
    QCOMPARE(convo->currentCall.startedBy, m_bob->userIDHash);
    QCOMPARE(convo->currentCall.startMsgId, QStringLiteral("s-1"));
    // The received message itself gets a text, which is what makes the call visible in the
    // conversation.
    QVERIFY(!message->bodyText.isEmpty());
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    QCOMPARE(m_mgr->startMsgId(), QStringLiteral("s-1"));
}

void tst_ZemvoCallReceive::summaryEndsTheCallOnlyFromItsHost_data()
{
    QTest::addColumn<bool>("fromHost");
    QTest::newRow("from the host") << true;
    QTest::newRow("from another member") << false;
}

// The start comes from Bob, so he is the host, and the summary then comes from Bob or from Cat.
// Both summaries are taken and deleted, but only Bob's may change the start message, the
// conversation's record and the running session.
void tst_ZemvoCallReceive::summaryEndsTheCallOnlyFromItsHost()
{
    QFETCH(bool, fromHost);
    ZemvoConvo *room = makeConvo(ZemvoConvo::Room, {m_bob, m_cat});
    QVERIFY(room);
    // A bool is formatted as a number, giving "meeting-1" for the host row and "meeting-0" for the
    // other. The second row thus does not meet the first row's call in the shared store.
    const QString callId = QStringLiteral("meeting-%1").arg(fromHost);
    const QString startId = "start-" + callId;
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, callId, "key", "127.0.0.1:9",
                                                                QString(), {}, QString(), room->vGroupID,
                                                                std::nullopt, {}, false);
    ZemvoInbox *startMessage = receive(room, m_bob, startId, start);
    QVERIFY(m_mgr->processControlMessage(startMessage));
    // Joining gives the summary a live session to end, so the check covers more than a ring that
    // stops.
    m_mgr->joinIncomingCall({}, QString(), nullptr, nullptr);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_INCOMING);

    const auto summary = ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, callId, startId, 42);
    ZemvoInbox *summaryMessage = receive(room, fromHost ? m_bob : m_cat, "sum-" + callId, summary);
    // True for both rows: it says that the signal was handled, not that it ended the call.
    QVERIFY(m_mgr->processControlMessage(summaryMessage));
    // The summary itself never stays: one message per call.
    QVERIFY(summaryMessage->isDeleted());
    // The start message is read again because a summary's result is written into it. From the
    // host, its kind changes from start to completed and its duration becomes 42.
    const auto shown = ZemvoAudioVideoControlMessage::createFromMessageBody(startMessage->getBody());
    QVERIFY(shown);
    if (fromHost) {
        QCOMPARE(shown->kind, int(ZEMVO_AV_MSG_COMPLETEDCALL));
        QCOMPARE(shown->callDuration, quint64(42));
        QVERIFY(!room->currentCall.active);
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    } else {
        QCOMPARE(shown->kind, int(ZEMVO_AV_MSG_STARTCALL));
        QVERIFY(room->currentCall.active);
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_INCOMING);
    }
}

// Knowing a call ID is not enough to end the call; the signal must also arrive in the conversation
// the call belongs to. Cat is a member of the room, so membership alone does not help either.
void tst_ZemvoCallReceive::summaryNeverEndsAnotherConversationsCall()
{
    ZemvoConvo *room = makeConvo(ZemvoConvo::Room, {m_bob, m_cat});
    ZemvoConvo *withCat = makeConvo(ZemvoConvo::OneToOne, {m_cat});
    QVERIFY(room && withCat);
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "room-call", "key",
                                                                "127.0.0.1:9", QString(), {}, QString(),
                                                                room->vGroupID, std::nullopt, {}, false);
    ZemvoInbox *startMessage = receive(room, m_bob, "room-start", start);
    QVERIFY(m_mgr->processControlMessage(startMessage));
    // Cat names the room's call in their own conversation with us.
    const auto summary = ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, "room-call",
                                                                    "unknown-start", 0);
    QVERIFY(m_mgr->processControlMessage(receive(withCat, m_cat, "cat-sum", summary)));
    QVERIFY(room->currentCall.active);
    QCOMPARE(ZemvoAudioVideoControlMessage::createFromMessageBody(startMessage->getBody())->kind,
             int(ZEMVO_AV_MSG_STARTCALL));
    // Still ringing, as the call was never joined in this test.
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
}

void tst_ZemvoCallReceive::silentRingFromOwnDeviceStopsTheRing()
{
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "call-ring", "key",
                                                                "127.0.0.1:9", QString(), {}, QString(),
                                                                convo->vGroupID, std::nullopt, {}, false);
    QVERIFY(m_mgr->processControlMessage(receive(convo, m_bob, "ring-start", start)));
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    // A silent ring carries the start message's ID and no call ID, so the manager has to match
    // "ring-start" against the call that is ringing.
    const auto ring = ZemvoAudioVideoControlMessage::makeSilentRing(ZEMVO_AV_MSG_SILENTRING, "ring-start");
    // Another user's silent ring does not stop it...
    ZemvoInbox *fromBob = receive(convo, m_bob, "ring-bob", ring);
    QVERIFY(m_mgr->processControlMessage(fromBob));
    // Bob's signal is removed from the conversation even though it has no effect on the ring.
    QVERIFY(fromBob->isDeleted());
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_RINGING);
    // ...one from the user's other device does.
    QVERIFY(m_mgr->processControlMessage(receive(convo, getSelfUser(), "ring-self", ring)));
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
}

void tst_ZemvoCallReceive::staleOwnCallEndsOnlyThatCall_data()
{
    QTest::addColumn<bool>("holdingAnotherCall");
    QTest::newRow("manager idle") << false;
    QTest::newRow("manager in another call") << true;
}

// The status answer is read on the request worker: the own stale call is
// hung up there with its summary, on the manager's thread, and a live
// call of the manager is never the one that ends.
void tst_ZemvoCallReceive::staleOwnCallEndsOnlyThatCall()
{
    QFETCH(bool, holdingAnotherCall);
    // Gives "0" or "1", which keeps the two rows' call and message IDs apart.
    const QString tag = QString::number(holdingAnotherCall);
    ZemvoConvo *withBob = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    ZemvoConvo *withCat = makeConvo(ZemvoConvo::OneToOne, {m_cat});
    QVERIFY(withBob && withCat);
    const QString staleId = "stale-" + tag;
    const auto ownStart = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, staleId, "key",
                                                                   "127.0.0.1:9", QString(), {m_bob->getServerIDHash()},
                                                                   QString(), withBob->vGroupID, std::nullopt, {},
                                                                   false);
    // This start is put into the conversation but not passed to the manager, so the manager does
    // not know the call. The record below is filled in by hand for the same reason.
    receive(withBob, getSelfUser(), "own-start-" + tag, ownStart);
    ZemvoCallRecord record;
    record.callId = staleId;
    record.startedBy = getSelfUser()->userIDHash;
    record.startMsgId = "own-start-" + tag;
    record.participants = QStringList{m_bob->getServerIDHash(), getSelfUser()->getServerIDHash()};
    record.vGroupID = withBob->vGroupID;
    record.active = true;
    withBob->currentCall = record;

    QString liveId;
    // The live call runs in Cat's conversation, so the stale call and the live one differ in both
    // call and conversation.
    if (holdingAnotherCall) {
        const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "live-call", "key",
                                                                    "127.0.0.1:9", QString(), {}, QString(),
                                                                    withCat->vGroupID, std::nullopt, {}, false);
        QVERIFY(m_mgr->processControlMessage(receive(withCat, m_cat, "live-start", start)));
        m_mgr->joinIncomingCall({}, QString(), nullptr, nullptr);
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_INCOMING);
        liveId = m_mgr->callId();
    }
    // Taken after the join, so that only stops caused by the hang-up can change the count.
    const int stopsBefore = m_media.stops.size();
    // Drops whatever the join sent. The first entry read later is then the hang-up's own summary.
    m_runtime.clear();

    // The lambda takes its own copy of the record, as a worker reading a status answer would have.
    std::unique_ptr<QThread> worker(QThread::create([this, withBob, record] { m_mgr->endInactiveCall(withBob, record); }));
    worker->start();
    // This thread handles no events while it waits, so work queued for it is carried out only once
    // QTRY_VERIFY below processes events. A send made directly on the worker would show the wrong
    // thread in the loop that follows.
    QVERIFY(worker->wait(10000));
    QTRY_VERIFY(!m_runtime.sends().isEmpty());
    const QList<RecordingRuntime::Send> sends = m_runtime.sends();

    for (const RecordingRuntime::Send &send : sends)
        QCOMPARE(send.thread, QThread::currentThread());
    const RecordingRuntime::Send &summary = sends.first();
    QCOMPARE(summary.kind, int(ZEMVO_AV_MSG_COMPLETEDCALL));
    QCOMPARE(summary.callId, staleId);
    QCOMPARE(summary.vGroupID, withBob->vGroupID);
    // With a live call, the state, the call ID and the number of stops must all be unchanged.
    // Checking the state alone would miss a session that was stopped and replaced.
    if (holdingAnotherCall) {
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_INCOMING);
        QCOMPARE(m_mgr->callId(), liveId);
        QCOMPARE(m_media.stops.size(), stopsBefore);
        QVERIFY(m_media.isRunning());
    } else {
        QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
        QVERIFY(!withBob->currentCall.active);
    }
}

void tst_ZemvoCallReceive::handOverAcrossASignOutGoesNowhere_data()
{
    QTest::addColumn<bool>("statusAnswer");
    QTest::newRow("received call start") << false;
    QTest::newRow("call status answer") << true;
}

// A call signal or status answer handed over from a worker while the user
// signs out: the sign-out releases the conversation and the sender before
// the manager's thread takes the hand-over, which then finds neither and
// does nothing (no ring, nothing sent, nothing read from released rows).
void tst_ZemvoCallReceive::handOverAcrossASignOutGoesNowhere()
{
    QFETCH(bool, statusAnswer);
    const QString tag = QString::number(statusAnswer);
    ZemvoConvo *withBob = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    QVERIFY(withBob);
    const QString callId = "signout-" + tag;
    ZemvoCallRecord record;
    // Only the status answer needs an own call on record, since endInactiveCall() works on a call
    // that the conversation already shows as running.
    if (statusAnswer) {
        const auto ownStart = ZemvoAudioVideoControlMessage::makeStart(
            ZEMVO_AV_MSG_STARTCALL, callId, "key", "127.0.0.1:9", QString(), {m_bob->getServerIDHash()}, QString(),
            withBob->vGroupID, std::nullopt, {}, false);
        receive(withBob, getSelfUser(), "own-" + callId, ownStart);
        record.callId = callId;
        record.startedBy = getSelfUser()->userIDHash;
        record.startMsgId = "own-" + callId;
        record.vGroupID = withBob->vGroupID;
        record.active = true;
        withBob->currentCall = record;
    }
    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, callId, "key", "127.0.0.1:9",
                                                                QString(), {}, QString(), withBob->vGroupID,
                                                                std::nullopt, {}, false);
    // Null in the status row, where the worker's branch never touches it.
    ZemvoInbox *message = statusAnswer ? nullptr : receive(withBob, m_bob, "start-" + callId, start);
    m_runtime.clear();
    // Created before the worker starts, so that a ring at any point from there on is counted.
    QSignalSpy incoming(m_mgr.get(), &Mgr::signalIncomingCall);

    bool taken = false;
    // Capturing by reference works because the test waits for the worker before it goes on and
    // reads `taken`.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        if (statusAnswer)
            m_mgr->endInactiveCall(withBob, record);
        else
            taken = m_mgr->processControlMessage(message);
    }));
    worker->start();
    QVERIFY(worker->wait(10000));
    // Here `taken` means that the signal was accepted for the manager's thread. Nothing has been
    // carried out there yet, because no events were processed.
    QVERIFY(statusAnswer || taken);
    // Done ahead of the sign-out, while the conversation that the message belongs to still exists.
    m_signals.freeTakenOut();

    // The order of these three calls is the test. The sign-out runs while the hand-over is still
    // queued, the deferred deletions then free the released objects, and only processEvents()
    // delivers the hand-over. Processing events earlier would let the call ring normally and test
    // nothing.
    RowTest::signOut();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QCOMPARE(incoming.size(), 0);
    QVERIFY(m_runtime.sends().isEmpty());

    // Signing in again gives cleanupTestCase() a session to end, and the old user pointers must be
    // replaced because the sign-out released them.
    QVERIFY(RowTest::signIn());
    m_bob = getUserWithUserID(QStringLiteral("bob"));
    m_cat = getUserWithUserID(QStringLiteral("cat"));
    QVERIFY(m_bob && m_cat);
}

// Runs under a QCoreApplication, which supplies the event handling that the queued hand-overs need
// without requiring a display.
QTEST_GUILESS_MAIN(tst_ZemvoCallReceive)
#include "tst_zemvocallreceive.moc"
