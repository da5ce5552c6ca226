// Sent call signals over a real SQLCipher store and core session: who a
// signal is encrypted for and what it names, the rewrite of the call's
// start message, invitations and what a hang-up then tells each invitee,
// the call status requests, and the hub address handed to the media side.
#include "CallTestSupport.h"
#include "ConvoTestStart.h"

#include "EnvironmentMgr.h"
#include "MessageBody.pb.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoCallRuntime.h"
#include "ZemvoCallStatusContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoInbox.h"
#include "ZemvoInitCallContext.h"
#include "ZemvoManualCallClock.h"
#include "ZemvoOutbox.h"
#include "ZemvoRecordingAVSession.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;
using Mgr = ZemvoAudioVideoControlMgr;
using CallTest::makeConvo;

// Lets recipientsAndNotifyTypes_data() use a whole signal as a column, since test data is stored
// in QVariant. The macro has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(ZemvoCore::ZemvoAudioVideoControlMessage)

namespace {

// Used both as the core's clock and as the time of each received message, so the two agree on
// every run.
constexpr qint64 kNow = 1800000000;

// A runtime that keeps every send and request; the test completes them.
class ScriptedRuntime : public ZemvoCallRuntime
{
public:
    // Copies of a Send share one context and do not own it. After discard() a copy's context
    // pointer must not be used any more.
    struct Send {
        ZemvoSendContext *context = nullptr;
        std::function<void()> onSuccess;
        std::function<void()> onFailure;

        // Parsed anew on each call, so it shows the outbox body as it is now and not as it was
        // when the send was handed over. The context must have an outbox.
        std::unique_ptr<ZemvoAudioVideoControlMessage> signal() const
        {
            return ZemvoAudioVideoControlMessage::createFromMessageBody(context->outbox()->getBody());
        }
        // These are user IDs as in getUserID(), while a signal's participants are server ID
        // hashes. The two lists cannot be compared with each other.
        QStringList targets() const
        {
            QStringList ids;
            for (const std::string &id : context->outbox()->getBody().targetusers())
                ids.append(QString::fromStdString(id));
            return ids;
        }
    };

    ~ScriptedRuntime() override { discard(); }

    // Stores the callbacks without calling them, so a test decides if and when a send succeeds or
    // fails. The QObject passed along is ignored, which means that a test must fire the callbacks
    // while the manager still exists. There is no lock, as these tests send from one thread.
    QPointer<ZemvoSendContext> sendMessageWithCallbacks(ZemvoSendContext *context, QObject *,
                                                        std::function<void()> onSuccess,
                                                        std::function<void()> onFailure) override
    {
        sends.append({context, std::move(onSuccess), std::move(onFailure)});
        return context;
    }
    // Accepts the request and keeps its context for discard() to delete. A test that removes one
    // with takeFirst() also removes it from that deletion.
    bool makeRequest(ZemvoRequestContext *context, bool) override
    {
        requests.append(context);
        return true;
    }
    EnvironmentMgr *environmentMgr() override { return environment; }

    // Frees contexts and requests together with their lists, so that a second call, such as the
    // one from the destructor, finds nothing left to delete.
    void discard()
    {
        for (const Send &send : qAsConst(sends))
            delete send.context;
        sends.clear();
        qDeleteAll(requests);
        requests.clear();
    }

    // Not owned; the test class sets it once after the sign-in and deletes the environment itself.
    EnvironmentMgr *environment = nullptr;
    QList<Send> sends;
    QList<ZemvoRequestContext *> requests;
};

// Keeps the order of the users, so comparing two results checks the order of recipients as well as
// who they are.
QStringList idsOf(const QList<ZemvoUser *> &users)
{
    QStringList ids;
    for (ZemvoUser *user : users)
        ids.append(user->getUserID());
    return ids;
}

} // namespace

// The session, the users and the environment last for the whole run, while each function and data
// row gets its own manager and media recording. Tests drive the manager in turns: call it, look at
// what the runtime kept, fire a callback or answer a request, then look at the state.
class tst_ZemvoCallSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recipientsAndNotifyTypes_data();
    void recipientsAndNotifyTypes();
    void directedAndUndirectedInARoom();
    void startMessageRewrite();
    void failuresSetTheStartError();
    void invitationsAndTheHangUpThatFollows();
    void hangUpByRole_data();
    void hangUpByRole();
    void callStatusRequests();
    void hubAddressChoice_data();
    void hubAddressChoice();
    void federatedStartTakesItsDomain_data();
    void federatedStartTakesItsDomain();
    void mediaSideGoneDuringTheStart();
    void unansweredCallIsNoLongerCurrent();

private:
    ZemvoInbox *receive(ZemvoConvo *convo, ZemvoUser *sender, const QString &msgID,
                        const ZemvoAudioVideoControlMessage &signal);
    // A received start from `sender` in `convo`, ringing here.
    ZemvoInbox *ringFrom(ZemvoConvo *convo, ZemvoUser *sender, const QString &callId,
                         const QString &hub = QStringLiteral("127.0.0.1:9"), bool federated = false);
    // This client's own call in `convo`, joined as its host.
    void hostCall(ZemvoConvo *convo, const QString &callId, const QList<ZemvoUser *> &participants);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
    ZemvoUser *m_dan = nullptr;
    // The clock, the media side and the runtime are declared before m_mgr, which holds their
    // addresses, so they outlive it.
    ZemvoManualCallClock m_clock;
    ZemvoRecordingAVSession m_media;
    ScriptedRuntime m_runtime;
    std::unique_ptr<Mgr> m_mgr;
    CallTest::ReceivedCallSignals m_signals;
};

void tst_ZemvoCallSend::initTestCase()
{
    ConvoTest::clockNow = kNow;
    // The domain in this user ID matters: federatedStartTakesItsDomain expects "example.org" from
    // it when the server's answer names no domain.
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment, QStringLiteral("ann@example.org"),
                           [](EnvironmentMgr &environment) { environment.setMaxMessageTTL(604800); }))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob@example.org"));
    m_cat = ConvoTest::user(QStringLiteral("cat@example.org"));
    m_dan = ConvoTest::user(QStringLiteral("dan@example.org"));
    QVERIFY(m_bob && m_cat && m_dan);
    for (ZemvoUser *user : {m_bob, m_cat, m_dan})
        user->Save();
    // The manager reaches network settings through its runtime, so the tests can change its
    // behaviour with setters on m_environment.
    m_runtime.environment = m_environment;
}

void tst_ZemvoCallSend::cleanupTestCase()
{
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoCallSend::init()
{
    m_media = ZemvoRecordingAVSession();
    m_mgr = std::make_unique<Mgr>(&m_clock);
    m_mgr->setSessionManager(&m_media);
    m_mgr->setRuntime(&m_runtime);
    // The environment is shared by all tests and some of them switch this on, so it is set back
    // before each one.
    m_environment->setFederatedCalling(false);
}

void tst_ZemvoCallSend::cleanup()
{
    // The manager is destroyed before the contexts and requests that it may still refer to.
    m_mgr.reset();
    m_runtime.discard();
    m_signals.freeTakenOut();
}

ZemvoInbox *tst_ZemvoCallSend::receive(ZemvoConvo *convo, ZemvoUser *sender, const QString &msgID,
                                       const ZemvoAudioVideoControlMessage &signal)
{
    return m_signals.receive(convo, sender, msgID, signal, kNow);
}

// Delivers a start as if it came from `sender` and returns its message, or null if the manager did
// not take it. The message ID is "start-" plus the call ID, so call IDs must be unique across
// tests. A federated start also carries a domain and one certificate; a plain one has neither.
ZemvoInbox *tst_ZemvoCallSend::ringFrom(ZemvoConvo *convo, ZemvoUser *sender, const QString &callId,
                                        const QString &hub, bool federated)
{
    const auto start = ZemvoAudioVideoControlMessage::makeStart(
        ZEMVO_AV_MSG_STARTCALL, callId, "key", hub, QStringLiteral("[::1]:9"), {}, QString(), convo->vGroupID,
        federated ? std::optional<QString>(QStringLiteral("peer.example")) : std::nullopt,
        federated ? QStringList{QStringLiteral("PEM")} : QStringList(), federated);
    ZemvoInbox *message = receive(convo, sender, "start-" + callId, start);
    if (!m_mgr->processControlMessage(message))
        return nullptr;
    return message;
}

// Puts the manager into a hosted call without the request and start message that createCall() goes
// through, so no start needs to be completed first. What makes this client the host is startedBy,
// which names the self user. The start message ID "own-" plus the call ID is only a name here, as
// no such message is created.
void tst_ZemvoCallSend::hostCall(ZemvoConvo *convo, const QString &callId, const QList<ZemvoUser *> &participants)
{
    QStringList ids;
    for (ZemvoUser *user : participants)
        ids.append(user->getServerIDHash());
    // The self user comes last and is listed as a server ID hash like the others.
    ids.append(getSelfUser()->getServerIDHash());
    ZemvoCallRecord record;
    record.callId = callId;
    record.callKey = "key";
    record.hostIP = QStringLiteral("127.0.0.1:9");
    record.startedBy = getSelfUser()->userIDHash;
    record.startMsgId = "own-" + callId;
    record.participants = ids;
    record.vGroupID = convo->vGroupID;
    record.active = true;
    // The conversation gets its record before the join, so that it already shows the call as
    // running when the manager enters it.
    convo->setCallInfo(record, false);
    m_mgr->joinCall(callId, "key", record.hostIP, QString(), QString(), convo->vGroupID, record.startedBy,
                    record.startMsgId, ids, {}, nullptr, nullptr);
}

// The notify type depends on the signal's kind: start, completed and silent ring each have their
// own, while missed and declined carry 0. The silent ring is the one kind that goes to the self
// user alone. The IDs "c" and "m" match no call or message, so they cannot influence the result.
void tst_ZemvoCallSend::recipientsAndNotifyTypes_data()
{
    QTest::addColumn<ZemvoAudioVideoControlMessage>("signal");
    QTest::addColumn<int>("notifyType");
    QTest::addColumn<bool>("selfOnly");

    const auto start = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "c", "k", "h", "", {}, "",
                                                                "", std::nullopt, {}, false);
    QTest::newRow("start") << start << 7001 << false;
    QTest::newRow("completed") << ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, "c", "m", 3)
                               << 7002 << false;
    QTest::newRow("silent ring") << ZemvoAudioVideoControlMessage::makeSilentRing(ZEMVO_AV_MSG_SILENTRING, "m")
                                 << 7003 << true;
    QTest::newRow("missed") << ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_MISSEDCALL, "c", "m", 0) << 0
                            << false;
    QTest::newRow("declined") << ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_DECLINEDCALL, "c", "m", 0)
                              << 0 << false;
}

// In the call's conversation a signal goes to the participants and the
// user's other devices; a silent ring to those devices only.
void tst_ZemvoCallSend::recipientsAndNotifyTypes()
{
    QFETCH(ZemvoAudioVideoControlMessage, signal);
    QFETCH(int, notifyType);
    QFETCH(bool, selfOnly);
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    // sendAVControlMessage() takes no conversation and uses that of the manager's current call, so
    // a call has to be ringing first. The row's name serves as call ID, which makes it unique.
    QVERIFY(ringFrom(convo, m_bob, QString::fromLatin1(QTest::currentDataTag())));

    QVERIFY(m_mgr->sendAVControlMessage(signal, nullptr, nullptr));
    QCOMPARE(m_runtime.sends.size(), 1);
    const ScriptedRuntime::Send &send = m_runtime.sends.first();
    // The message type is the same for each kind; only the notify type tells them apart.
    QCOMPARE(send.context->msgType, 7000);
    QCOMPARE(send.context->notifyMessageType, notifyType);
    QCOMPARE(send.context->convo, convo);
    // Bob comes before the self user, and the comparison depends on that order.
    const QStringList expected = selfOnly ? QStringList{getSelfUser()->getUserID()}
                                          : QStringList{m_bob->getUserID(), getSelfUser()->getUserID()};
    QCOMPARE(idsOf(send.context->explicitRecipients), expected);
    // Recipients and targets are separate lists. A silent ring is delivered to the self user only,
    // yet still names Bob as its target.
    QCOMPARE(send.targets(), QStringList{m_bob->getUserID()}); // never the self user
    QCOMPARE(send.signal()->kind, signal.kind);
}

// The same two users and the same summary are sent twice, and only the third argument differs.
// True restricts delivery to the named users and hides the outbox; false sends to the whole room
// and merely names them.
void tst_ZemvoCallSend::directedAndUndirectedInARoom()
{
    ZemvoConvo *room = makeConvo(ZemvoConvo::Room, {m_bob, m_cat, m_dan});
    QVERIFY(room);
    const auto summary = ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, "c", "none", 4);
    QVERIFY(m_mgr->sendAVMessage({m_bob, m_cat}, room, true, summary, nullptr, nullptr));
    QVERIFY(m_mgr->sendAVMessage({m_bob, m_cat}, room, false, summary, nullptr, nullptr));
    QCOMPARE(m_runtime.sends.size(), 2);
    const ScriptedRuntime::Send &directed = m_runtime.sends.at(0);
    const ScriptedRuntime::Send &undirected = m_runtime.sends.at(1);
    QCOMPARE(idsOf(directed.context->explicitRecipients), idsOf({m_bob, m_cat}));
    QVERIFY(directed.context->outbox()->isHidden);
    // Undirected: the whole room receives it, naming the two as targets.
    QVERIFY(undirected.context->explicitRecipients.isEmpty());
    QCOMPARE(undirected.targets(), idsOf({m_bob, m_cat}));
    QCOMPARE(directed.targets(), idsOf({m_bob, m_cat}));
}

// A summary rewrites the start message at once; a start gets its text on
// its own outbox once sent.
void tst_ZemvoCallSend::startMessageRewrite()
{
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_cat});
    ZemvoInbox *start = ringFrom(convo, m_cat, QStringLiteral("rewrite"));
    QVERIFY(start);
    // Kept as the reference for the silent ring, which names this very message and so could find
    // it, but must leave its text and kind alone.
    const QString shownBefore = start->bodyText;

    const auto ring = ZemvoAudioVideoControlMessage::makeSilentRing(ZEMVO_AV_MSG_SILENTRING, start->getMsgID());
    QVERIFY(m_mgr->sendAVControlMessage(ring, nullptr, nullptr));
    QCOMPARE(start->bodyText, shownBefore); // a silent ring never rewrites
    QCOMPARE(ZemvoAudioVideoControlMessage::createFromMessageBody(start->getBody())->kind, int(ZEMVO_AV_MSG_STARTCALL));

    const auto summary =
        ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, "rewrite", start->getMsgID(), 12);
    QVERIFY(m_mgr->sendAVControlMessage(summary, nullptr, nullptr));
    // No callback has been fired at this point, which shows that a summary does not wait for its
    // own delivery before it changes the start message.
    QCOMPARE(start->bodyText, QStringLiteral("Call Ended"));
    const auto shown = ZemvoAudioVideoControlMessage::createFromMessageBody(start->getBody());
    QCOMPARE(shown->kind, int(ZEMVO_AV_MSG_COMPLETEDCALL));
    QCOMPARE(shown->callDuration, quint64(12));
    ZemvoOutbox *summaryOutbox = m_runtime.sends.last().context->outbox();
    // The summary's own outbox stays without text, so the rewritten start is the one message that
    // shows the call.
    QVERIFY(summaryOutbox->bodyText.isEmpty());

    const auto own = ZemvoAudioVideoControlMessage::makeStart(ZEMVO_AV_MSG_STARTCALL, "own", "k", "h", "", {}, "",
                                                              convo->vGroupID, std::nullopt, {}, false);
    int succeeded = 0;
    QVERIFY(m_mgr->sendAVMessage({m_cat}, convo, false, own, [&](ZemvoSendContext *) { ++succeeded; }, nullptr));
    ZemvoOutbox *startOutbox = m_runtime.sends.last().context->outbox();
    // Empty until the send succeeds, so a start that never goes out does not appear as an outgoing
    // call.
    QVERIFY(startOutbox->bodyText.isEmpty());
    // Firing this one callback does two things: the manager writes the text into the outbox and
    // also passes success on to the test's own callback.
    m_runtime.sends.last().onSuccess();
    QCOMPARE(succeeded, 1);
    QCOMPARE(startOutbox->bodyText, QStringLiteral("Outgoing Call"));
}

// A failure can come at once or later. With no current call the send is refused, returns false and
// reports the failure before returning; an accepted send returns true and fails only when the
// runtime says so. Both set the start error to 1.
void tst_ZemvoCallSend::failuresSetTheStartError()
{
    // No conversation for the call: nothing is sent.
    int failed = 0;
    const auto summary = ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, "c", "m", 0);
    QVERIFY(!m_mgr->sendAVControlMessage(summary, nullptr, [&] { ++failed; }));
    QCOMPARE(failed, 1);
    QCOMPARE(m_mgr->startError(), 1);
    QVERIFY(m_runtime.sends.isEmpty());

    // A send that fails on its way.
    m_mgr->setStartError(0);
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    QVERIFY(m_mgr->sendAVMessage({m_bob}, convo, false, summary, nullptr, [&] { ++failed; }));
    QCOMPARE(m_mgr->startError(), 0);
    m_runtime.sends.last().onFailure();
    QCOMPARE(failed, 2);
    QCOMPARE(m_mgr->startError(), 1);
}

// Invitations inside the room and through one-to-one conversations, and
// the host's hang-up that reaches everybody with the right start message.
void tst_ZemvoCallSend::invitationsAndTheHangUpThatFollows()
{
    ZemvoConvo *room = makeConvo(ZemvoConvo::Room, {m_bob, m_cat});
    QVERIFY(room);
    // Bob is the only participant besides the host. Cat belongs to the room but is not yet in the
    // call, which is why she can be invited.
    hostCall(room, QStringLiteral("meeting"), {m_bob});
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTED_OUTGOING);

    m_mgr->inviteUsersToCall({m_cat, m_dan}, room);
    QCOMPARE(m_runtime.sends.size(), 2);
    // Copies, because later sends are appended to the same list and these two are still needed at
    // the end.
    const ScriptedRuntime::Send inRoom = m_runtime.sends.at(0);
    const ScriptedRuntime::Send external = m_runtime.sends.at(1);
    QCOMPARE(inRoom.context->convo, room);
    QCOMPARE(idsOf(inRoom.context->explicitRecipients), idsOf({m_cat}));
    QVERIFY(inRoom.context->outbox()->isHidden);
    // The invitation points back to the call's start message, and its participants list holds only
    // the person being invited.
    QCOMPARE(inRoom.signal()->inviteMsgId, QStringLiteral("own-meeting"));
    QCOMPARE(inRoom.signal()->participants, QStringList{m_cat->getServerIDHash()});
    QCOMPARE(external.context->convo->convoType, int(ZemvoConvo::OneToOne));
    QVERIFY(external.context->convo->hasMember(m_dan));
    QCOMPARE(idsOf(external.context->explicitRecipients), idsOf({m_dan}));
    QCOMPARE(external.signal()->callId, QStringLiteral("meeting"));
    // The manager's lists of invitations are checked once both sends have been reported as
    // delivered.
    inRoom.onSuccess();
    external.onSuccess();
    QVERIFY(m_mgr->isGroupCall());
    QCOMPARE(m_mgr->inRoomInvites().size(), 1);
    QCOMPARE(m_mgr->inRoomInvites().first().inviteMsgId, inRoom.context->outbox()->getMsgID());
    QCOMPARE(m_mgr->externalInvites().users, QList<ZemvoUser *>{m_dan});
    const QString danInvite = external.context->outbox()->getMsgID();
    // Remembered by the ID of the message Dan received, as a summary would later have to name that
    // message.
    QCOMPARE(m_mgr->externalInvites().inviteMsgIds.value(m_dan), danInvite);

    // Invited again: sent again, recorded once.
    m_mgr->inviteUsersToCall({m_dan}, room);
    // The third message really goes out, but the list keeps one entry for Dan, and his recorded ID
    // stays that of the first invitation.
    QCOMPARE(m_runtime.sends.size(), 3);
    m_runtime.sends.last().onSuccess();
    QCOMPARE(m_mgr->externalInvites().users.size(), 1);
    QCOMPARE(m_mgr->externalInvites().inviteMsgIds.value(m_dan), danInvite);

    // The hub names Dan as invited: his invitation id is dropped.
    m_mgr->processCallingSystemInvites({m_dan});
    // The default "unset" tells two cases apart: Dan must still have an entry, and that entry must
    // be empty. A removed entry would return "unset" and fail.
    QCOMPARE(m_mgr->externalInvites().inviteMsgIds.value(m_dan, "unset"), QString());

    // 61500 ms is 61.5 seconds, and the summary below carries 61: the duration is cut to whole
    // seconds, not rounded up.
    m_clock.advance(61500);
    // Three sends exist by now, so mid(3) below leaves just those made by the hang-up.
    const int before = m_runtime.sends.size();
    m_mgr->stopAVSession(false);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QCOMPARE(m_media.stops.last(), true);
    QVERIFY(!room->currentCall.active);
    const QList<ScriptedRuntime::Send> sent = m_runtime.sends.mid(before);
    QCOMPARE(sent.size(), 3);
    // Step 1: the whole room, naming the members not invited later.
    QCOMPARE(sent.at(0).context->convo, room);
    // An empty recipient list means the whole room, so Cat receives this one too. She is not named
    // as a target because her own summary follows in step 3.
    QVERIFY(sent.at(0).context->explicitRecipients.isEmpty());
    QVERIFY(!sent.at(0).targets().contains(m_cat->getUserID()));
    QVERIFY(sent.at(0).targets().contains(m_bob->getUserID()));
    QCOMPARE(sent.at(0).signal()->startMsgId(), QStringLiteral("own-meeting"));
    QCOMPARE(sent.at(0).signal()->callDuration, quint64(61));
    // Step 2: Dan in his own conversation, for the hub's invitation.
    QCOMPARE(idsOf(sent.at(1).context->explicitRecipients), idsOf({m_dan}));
    // Empty because the ID of Dan's invitation was dropped above, when the hub was said to have
    // invited him.
    QCOMPARE(sent.at(1).signal()->startMsgId(), QString());
    // Step 3: Cat in the room, for her invitation.
    QCOMPARE(sent.at(2).context->convo, room);
    QCOMPARE(idsOf(sent.at(2).context->explicitRecipients), idsOf({m_cat}));
    // Names the message that invited Cat and not "own-meeting", so that her invitation is the one
    // this summary refers to.
    QCOMPARE(sent.at(2).signal()->startMsgId(), inRoom.context->outbox()->getMsgID());
    for (const ScriptedRuntime::Send &send : sent)
        QCOMPARE(send.signal()->kind, int(ZEMVO_AV_MSG_COMPLETEDCALL));
}

// Leaving a meeting as a participant ends nothing for the others: no summary is sent and the media
// side is told not to end the session. A host and a caller who is still ringing each send one
// summary and do end it.
void tst_ZemvoCallSend::hangUpByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("summaries");
    QTest::addColumn<bool>("endSession");
    QTest::newRow("meeting participant") << "participant" << 0 << false;
    QTest::newRow("caller still ringing the peer") << "calling" << 1 << true;
    QTest::newRow("meeting host") << "host" << 1 << true;
}

void tst_ZemvoCallSend::hangUpByRole()
{
    QFETCH(QString, role);
    QFETCH(int, summaries);
    QFETCH(bool, endSession);
    const QString callId = "role-" + role;
    if (role == "participant") {
        ZemvoConvo *room = makeConvo(ZemvoConvo::Room, {m_bob});
        QVERIFY(ringFrom(room, m_bob, callId));
        m_mgr->joinIncomingCall({}, QString(), nullptr, nullptr);
    } else if (role == "calling") {
        ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
        hostCall(convo, callId, {m_bob});
        // hostCall() leaves the manager connected, so the state is set by hand to that of a caller
        // whose peer has not answered yet.
        m_mgr->setState(Mgr::VV_FSM_CALLING);
    } else {
        hostCall(makeConvo(ZemvoConvo::Room, {m_bob}), callId, {m_bob});
    }
    // Clears what the setup may have sent, so that the count below covers the hang-up alone.
    m_runtime.discard();
    m_mgr->stopAVSession(false);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QCOMPARE(m_runtime.sends.size(), summaries);
    if (summaries) {
        const auto summary = m_runtime.sends.first().signal();
        QCOMPARE(summary->kind, int(ZEMVO_AV_MSG_COMPLETEDCALL));
        QCOMPARE(summary->callDuration, quint64(0)); // no time has passed
    }
    // The recorded value is whether the session is to end for everybody, which has to agree with
    // whether a summary went out.
    QCOMPARE(m_media.stops.last(), endSession);
}

// Checks which calls are worth asking about. A conversation without a call is skipped, and so is a
// running call with an empty group ID; neither leads to a request.
void tst_ZemvoCallSend::callStatusRequests()
{
    ZemvoConvo *idle = makeConvo(ZemvoConvo::OneToOne, {m_dan});
    QVERIFY(idle);
    idle->clearCallInfo();
    m_mgr->refreshCallStatus(idle);
    // Marked active on purpose, so that the missing group ID is the only reason left for skipping
    // it.
    ZemvoCallRecord noGroup;
    noGroup.callId = QStringLiteral("no-group");
    noGroup.active = true;
    idle->setCallInfo(noGroup, false);
    m_mgr->refreshCallStatus(idle);
    QVERIFY(m_runtime.requests.isEmpty());

    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_cat});
    ZemvoCallRecord current;
    current.callId = QStringLiteral("current");
    current.vGroupID = QStringLiteral("G-current");
    current.active = true;
    convo->setCallInfo(current, false);
    m_mgr->refreshCallStatus(convo);
    QCOMPARE(m_runtime.requests.size(), 1);
    auto *refresh = qobject_cast<ZemvoCallStatusContext *>(m_runtime.requests.first());
    QVERIFY(refresh);
    // The map's key is the conversation's own group ID, while the value starts with the group ID
    // stored in the call. They differ here, so mixing them up would fail.
    QCOMPARE(refresh->activeCalls.keys(), QStringList{convo->vGroupID});
    QCOMPARE(refresh->activeCalls.value(convo->vGroupID).first, QStringLiteral("G-current"));

    // Two running calls in one conversation: the one collected last.
    ZemvoCallRecord invitation = current;
    invitation.callId = QStringLiteral("invited");
    invitation.vGroupID = QStringLiteral("G-invited");
    invitation.isInvite = true;
    // Adds a second running call beside the current one. The request has one entry per
    // conversation, so "G-current" and "G-invited" compete for the same key and the latter is
    // left.
    convo->setCallInfoForCallId(invitation);
    // Switched on between the two requests, to show that the setting is read when a request is
    // made.
    m_environment->setFederatedCalling(true);
    m_mgr->checkActiveCallsStatus();
    QCOMPARE(m_runtime.requests.size(), 2);
    auto *check = qobject_cast<ZemvoCallStatusContext *>(m_runtime.requests.last());
    QVERIFY(check);
    QVERIFY(check->federatedCalling);
    QCOMPARE(check->activeCalls.value(convo->vGroupID).first, QStringLiteral("G-invited"));
    // The other conversation still has its active call without a group ID, so the check of all
    // conversations must skip it as the single refresh did.
    QVERIFY(!check->activeCalls.contains(idle->vGroupID));
    // The conversations outlast this test, so their calls are taken off again. The invited call
    // was added by its ID and is removed by it.
    idle->clearCallInfo();
    convo->clearCallInfo();
    convo->removeCallInfo(invitation.callId);
}

void tst_ZemvoCallSend::hubAddressChoice_data()
{
    QTest::addColumn<QString>("hub");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<bool>("federated");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("addressIPv6");
    QTest::addColumn<bool>("certificates");

    QTest::newRow("no proxy") << "10.0.0.1:443" << "" << false << "10.0.0.1:443" << "[::1]:9" << false;
    QTest::newRow("proxy takes the hub's port") << "10.0.0.1:443" << "vp.example" << false << "vp.example:443" << ""
                                                << false;
    QTest::newRow("hub without a port") << "10.0.0.1" << "vp.example" << false << "vp.example:" << "" << false;
    QTest::newRow("hub with two colons") << "a:b:443" << "vp.example" << false << "vp.example:" << "" << false;
    QTest::newRow("federated ignores the proxy") << "10.0.0.1:443" << "vp.example" << true << "10.0.0.1:443"
                                                 << "[::1]:9" << false;
    QTest::newRow("federated without proxy") << "10.0.0.1:443" << "" << true << "10.0.0.1:443" << "[::1]:9" << true;
}

void tst_ZemvoCallSend::hubAddressChoice()
{
    QFETCH(QString, hub);
    QFETCH(QString, proxy);
    QFETCH(bool, federated);
    QFETCH(QString, address);
    QFETCH(QString, addressIPv6);
    QFETCH(bool, certificates);
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    // The row's name is part of the call ID, since each row adds a start to the same store.
    QVERIFY(ringFrom(convo, m_bob, "hub-" + QString::fromLatin1(QTest::currentDataTag()), hub, federated));
    bool answered = false;
    m_mgr->joinIncomingCall({}, proxy, [&] { answered = true; }, nullptr);
    // The callback runs before joinIncomingCall() returns; no events are processed in between.
    QVERIFY(answered);
    const ZemvoRecordingAVSession::Start &start = m_media.starts.last();
    QCOMPARE(start.callURI, address);
    QCOMPARE(start.callURIIPv6, addressIPv6);
    QCOMPARE(start.args.value(ZemvoAudioVideoSessionManager::FederatedCall).toBool(), federated);
    // Tests whether the key is present at all: a call without certificates must leave the argument
    // out and not pass an empty list.
    QCOMPARE(start.args.contains(ZemvoAudioVideoSessionManager::CallCertificates), certificates);
    QCOMPARE(start.args.contains(ZemvoAudioVideoSessionManager::CallDomain), federated);
}

// Certificates in the answer make the start federated. The domain is set if there are certificates
// or if the network has federated calling on; it is the answered one, or else the part after the @
// in the self user's ID. With neither, as in the first row, no domain is set.
void tst_ZemvoCallSend::federatedStartTakesItsDomain_data()
{
    QTest::addColumn<bool>("federatedCalling");
    QTest::addColumn<bool>("answerCertificates");
    QTest::addColumn<bool>("answerDomain");
    QTest::addColumn<QVariant>("domain"); // invalid: unset
    QTest::addColumn<bool>("isFederated");

    QTest::newRow("plain answer") << false << false << false << QVariant() << false;
    QTest::newRow("answer with certificates") << false << true << true << QVariant("hub.example") << true;
    QTest::newRow("federated calling, no domain answered")
        << true << false << false << QVariant("example.org") << false;
    QTest::newRow("federated calling, domain answered") << true << false << true << QVariant("hub.example") << false;
}

// The call start request's answer, the network's setting and the self
// user's ID decide the start message's domain and certificates.
void tst_ZemvoCallSend::federatedStartTakesItsDomain()
{
    QFETCH(bool, federatedCalling);
    QFETCH(bool, answerCertificates);
    QFETCH(bool, answerDomain);
    QFETCH(QVariant, domain);
    QFETCH(bool, isFederated);
    m_environment->setFederatedCalling(federatedCalling);
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    // Stops at the start request, which the runtime keeps unanswered. The manager stays in the
    // connecting state until the test completes the request.
    m_mgr->createCall(convo, {}, {}, false, QString(), nullptr, nullptr);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CONNECTING);
    QCOMPARE(m_runtime.requests.size(), 1);
    auto *request = qobject_cast<ZemvoInitCallContext *>(m_runtime.requests.takeFirst());
    QVERIFY(request);
    QCOMPARE(request->participants, QStringList({m_bob->getServerIDHash(), getSelfUser()->getServerIDHash()}));
    request->result = 1;
    request->eventId = QStringLiteral("fed-call");
    request->roomUri = QStringLiteral("127.0.0.1:9");
    // True in each row, although two rows with federated calling and the plain one expect a start
    // that is not federated. The flag in the answer does not decide this; the certificates do.
    request->isFederated = true;
    // The domain text below is filled in for every row, so this flag alone says whether the answer
    // counts as naming one.
    request->hasDomain = answerDomain;
    request->domain = QStringLiteral("hub.example");
    // The repeated entry checks that duplicates are dropped: A, A, B becomes A, B, in the order of
    // first appearance.
    if (answerCertificates)
        request->certificates = QStringList{QStringLiteral("PEM-A"), QStringLiteral("PEM-A"), QStringLiteral("PEM-B")};
    // Plays the server's answer. QTRY_COMPARE then processes events until the start message is
    // sent, so it does not matter whether that happens within the emit or afterwards.
    emit request->signalRequestCompleted(request);
    QTRY_COMPARE(m_runtime.sends.size(), 1);

    const auto start = m_runtime.sends.first().signal();
    QCOMPARE(start->callId, QStringLiteral("fed-call"));
    // Compares presence first, because an unset domain and an empty one are different things in
    // the message.
    QCOMPARE(start->domain.has_value(), domain.isValid());
    if (domain.isValid())
        QCOMPARE(*start->domain, domain.toString());
    QCOMPARE(start->isFederated, isFederated);
    QCOMPARE(start->certificates,
             answerCertificates ? QStringList({QStringLiteral("PEM-A"), QStringLiteral("PEM-B")}) : QStringList());
    // Only now does the manager move on to calling and start the media session, which must get the
    // same domain as the message.
    m_runtime.sends.first().onSuccess();
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CALLING);
    // In the plain row both sides are empty strings, since an invalid QVariant converts to one.
    QCOMPARE(m_media.starts.last().args.value(ZemvoAudioVideoSessionManager::CallDomain).toString(),
             domain.toString());
    m_mgr->stopAVSession(true);
    // Carries out pending deleteLater() calls here, before cleanup() takes the manager away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The program quits while the call start message is on its way: the media
// side goes first, the start message's completion then ends the call (the
// peer is told) instead of starting a session on what is gone.
void tst_ZemvoCallSend::mediaSideGoneDuringTheStart()
{
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    int failed = 0;
    m_mgr->createCall(convo, {}, {}, false, QString(), nullptr, [&] { ++failed; });
    QCOMPARE(m_runtime.requests.size(), 1);
    auto *request = qobject_cast<ZemvoInitCallContext *>(m_runtime.requests.takeFirst());
    QVERIFY(request);
    request->result = 1;
    request->eventId = QStringLiteral("quit-call");
    request->roomUri = QStringLiteral("127.0.0.1:9");
    emit request->signalRequestCompleted(request);
    QTRY_COMPARE(m_runtime.sends.size(), 1);

    // Placed between the send and its success, the one moment in which the manager has announced
    // the call but not yet started a session.
    m_mgr->setSessionManager(nullptr);
    // The send succeeds, yet the caller gets the failure callback: the peer knows of the call, but
    // it cannot go on.
    m_runtime.sends.first().onSuccess();
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QCOMPARE(failed, 1);
    QCOMPARE(m_mgr->startError(), 1);
    // init() emptied the recording, so any entry here would come from this call.
    QVERIFY(m_media.starts.isEmpty());
    // The second send tells the peer that the call it was just told about is over.
    QCOMPARE(m_runtime.sends.size(), 2);
    const auto ended = m_runtime.sends.last().signal();
    QCOMPARE(ended->kind, ZEMVO_AV_MSG_COMPLETEDCALL);
    QCOMPARE(ended->callId, QStringLiteral("quit-call"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The caller's ring runs out: the missed-call summary goes out, and the
// conversation no longer shows the call as running (the caller never
// receives its own summary, so nothing else would clear it).
void tst_ZemvoCallSend::unansweredCallIsNoLongerCurrent()
{
    ZemvoConvo *convo = makeConvo(ZemvoConvo::OneToOne, {m_bob});
    int notAnswered = 0;
    // The failure callback also stands for a call that nobody answered, so the counter goes up
    // when the ring runs out.
    m_mgr->createCall(convo, {}, {}, false, QString(), nullptr, [&] { ++notAnswered; });
    QCOMPARE(m_runtime.requests.size(), 1);
    auto *request = qobject_cast<ZemvoInitCallContext *>(m_runtime.requests.takeFirst());
    QVERIFY(request);
    request->result = 1;
    request->eventId = QStringLiteral("unanswered");
    request->roomUri = QStringLiteral("127.0.0.1:9");
    emit request->signalRequestCompleted(request);
    QTRY_COMPARE(m_runtime.sends.size(), 1);
    m_runtime.sends.first().onSuccess();
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_CALLING);
    // Makes sure the conversation shows the call as running beforehand, as the last check would
    // otherwise prove nothing.
    QVERIFY(convo->currentCall.active);

    QCoreApplication::sendPostedEvents(); // the ring-back timer starts
    // Moves the manual clock past the end of the ring without real waiting. The timer must have
    // started first, or the step forward would have nothing to trigger.
    m_clock.advance(31000);
    QCOMPARE(m_mgr->state(), Mgr::VV_FSM_READY);
    QCOMPARE(notAnswered, 1);
    QCOMPARE(m_runtime.sends.size(), 2);
    // An unanswered call is reported as missed, in contrast to the caller who hangs up while
    // ringing and sends a completed summary.
    QCOMPARE(m_runtime.sends.last().signal()->kind, int(ZEMVO_AV_MSG_MISSEDCALL));
    QVERIFY(!convo->currentCall.active);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// These tests need event handling for posted events and deferred deletions but no windows, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_ZemvoCallSend)
#include "tst_zemvocallsend.moc"
