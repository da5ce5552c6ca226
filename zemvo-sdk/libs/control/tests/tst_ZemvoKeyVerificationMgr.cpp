// The key verification manager over a real SQLCipher store and a real core
// session: what each received message does to the conversation's state,
// the other user's status and the message's text; the fetch and the
// validation that lead to "ready to judge"; what approving and not now
// send and to whom; the user's own messages from another device; the
// rooms a verified user is added to again. Sends, fetches and validations
// are captured where they leave the manager.
#include "ConvoTestStart.h"

#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoInbox.h"
#include "ZemvoKeyVerificationMgr.h"
#include "ZemvoKeyVerifyContent.h"
#include "ZemvoMessageSender.h"
#include "ZemvoRoomMembership.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateSearch.h"
#include "ZemvoUserValidateUpdate.h"
#include "ZemvoVerificationDataGetContext.h"

#include "MessageBody.pb.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;
using Info = ZemvoKeyVerifyInfo;
using Mgr = ZemvoKeyVerificationMgr;

namespace {

// Keeps each context instead of sending it and reports success, so the manager carries on as after
// an accepted send. The test owns the contexts and deletes them in cleanup().
class Sender : public ZemvoMessageSender
{
public:
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        sent << context;
        return true;
    }
    QList<ZemvoSendContext *> sent;
};

// Writes each call down as one line of text, so a single list comparison checks the rooms, the
// arguments, the order and that nothing else was called.
class Rooms : public ZemvoRoomMembership
{
public:
    void reAddVerifiedMember(const QString &vGroupID, const QString &serverIDHash,
                             const QStringList &moderators) override
    {
        calls << vGroupID + " " + serverIDHash + " [" + moderators.join(',') + "]";
    }
    void removeModeratedMember(const QString &vGroupID, const QString &serverIDHash) override
    {
        // The prefix sets removals apart from additions, so an unexpected removal shows up in the
        // same list.
        calls << "remove " + vGroupID + " " + serverIDHash;
    }
    QStringList calls;
};

// A key-verify part with the fields a row names ("-" leaves one out).
MessageBody keyVerifyBody(const QString &fields)
{
    MessageBody body;
    // Creates the part even when no field follows, so the body always counts as a key-verify
    // message.
    MessageBody_KeyVerify *v = body.mutable_keyverify();
    for (const QString &field : fields.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // "emptykey" sets the field to nothing, which differs from leaving it out: "reply emptykey
        // hash" is still recognised as a request, while "reply accept" without any key is not
        // recognised at all.
        if (field == "key") v->set_key("peer-data-key");
        else if (field == "emptykey") v->set_key("");
        else if (field == "hash") v->set_videohash("peer-hash");
        else if (field == "reply") v->set_reply(true);
        else if (field == "noreply") v->set_reply(false);
        else if (field == "accept") v->set_accept(true);
        else if (field == "noaccept") v->set_accept(false);
        else if (field == "verified") v->set_verifiedkey("bob-new-key");
        else if (field == "postponed") v->set_postponedidhash("bob-hash");
        else if (field == "auto") v->set_manuallyunverified(false);
    }
    return body;
}

} // namespace

// Each test function and data row gets a new manager, but the users, the conversation and the
// store are shared by all of them. Whatever a row changes on those must be put back by init().
class tst_ZemvoKeyVerificationMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init() and cleanup() around every data row, not just around every test
    // function.
    void init();
    void cleanup();

    void receivedMessageSetsStateStatusAndText_data();
    void receivedMessageSetsStateStatusAndText();
    void onlyOneToOneConversationsTakePart();
    void fetchedVideoAndUserInfoMakeItReady_data();
    void fetchedVideoAndUserInfoMakeItReady();
    void approveAnswersTheLastMessage_data();
    void approveAnswersTheLastMessage();
    void requestAndNotNowSendToTheRightDevices();
    void ownMessagesFromAnotherDevice_data();
    void ownMessagesFromAnotherDevice();
    void verifiedUserIsAddedAgainWhereItsKeyIsOutOfDate();

private:
    ZemvoInbox *received(ZemvoUser *from, const MessageBody &body, ZemvoConvo *convo);
    // Picks the queued requests of one type, in the order they were queued. They stay in
    // m_requests, which keeps the ownership, and asking twice gives the same answer.
    template <class T> QList<T *> queued() const
    {
        QList<T *> found;
        for (ZemvoRequestContext *r : m_requests) {
            if (auto *t = qobject_cast<T *>(r))
                found << t;
        }
        return found;
    }

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
    ZemvoConvo *m_convo = nullptr;
    Sender m_sender;
    Rooms m_rooms;
    // Holds every request the manager hands out until cleanup() deletes it, except where a test
    // passes them back to the manager's slots.
    QList<ZemvoRequestContext *> m_requests;
    QList<ZemvoMessage *> m_messages;
    // Declared after the sender and the rooms it points to, so it would also be destroyed before
    // them.
    std::unique_ptr<Mgr> m_manager;
};

void tst_ZemvoKeyVerificationMgr::initTestCase()
{
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cat = ConvoTest::user(QStringLiteral("cat"));
    QVERIFY(m_bob && m_cat);
    // The member list holds only the other user. One member, bob, is what makes this a
    // conversation that verification accepts.
    m_convo = new ZemvoConvo(ZemvoConvo::generateVGroupID({m_bob}, 0), QString(), {m_bob}, 0, ZemvoConvo::OneToOne,
                             true, 0, true);
    m_convo->Save();
}

void tst_ZemvoKeyVerificationMgr::cleanupTestCase()
{
    // Signs out while the environment still exists, and deletes the environment last.
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

void tst_ZemvoKeyVerificationMgr::init()
{
    m_manager = std::make_unique<Mgr>();
    m_manager->setMessageSender(&m_sender);
    m_manager->setRoomMembership(&m_rooms);
    // Accepts each request but runs none, so no answer ever arrives by itself. Tests that need one
    // call the manager's slot with the captured request.
    m_manager->setRequestQueue([this](ZemvoRequestContext *r) {
        m_requests << r;
        return true;
    });
    // Stands for the session's own video: its data key and hash are what an outgoing request must
    // carry. Returning false would mean there is none.
    m_manager->setOwnInfo([](QByteArray *key, QString *hash) {
        *key = "ann-data-key";
        *hash = QStringLiteral("ann-video-hash");
        return true;
    });
    // The fields are written directly, so a new row starts from nothing asked, nothing to answer
    // and bob unverified, whatever the row before did.
    m_convo->guiVerificationState = 0;
    m_convo->keyVerLastMsgType = 0;
    m_bob->Verified = ZemvoUser::StateUnverified;
    // Puts bob's key back, since messages from the user's other device replace it with
    // "bob-new-key". The sealed form is passed back as it is.
    m_bob->holdSigningKey(m_bob->sealedSigningKey(), "bob-key");
}

void tst_ZemvoKeyVerificationMgr::cleanup()
{
    // The manager goes first, while the requests and contexts it was given still exist.
    m_manager.reset();
    // The stand-in queue took every request and runs none: they are ours.
    qDeleteAll(m_requests);
    m_requests.clear();
    qDeleteAll(m_sender.sent);
    m_sender.sent.clear();
    m_rooms.calls.clear();
    // Handed to deferredDelete and not deleted on the spot. Clearing the list afterwards also
    // starts the ids again at "kv-0", since received() numbers by the list's size.
    for (ZemvoMessage *m : std::as_const(m_messages))
        ZemvoDBObject::deferredDelete(m);
    m_messages.clear();
}

ZemvoInbox *tst_ZemvoKeyVerificationMgr::received(ZemvoUser *from, const MessageBody &body, ZemvoConvo *convo)
{
    // The id comes from the number of messages made so far in this row, so it is unique only until
    // cleanup() empties the list.
    auto *m = new ZemvoInbox(MsgState_Committed, false, QStringLiteral("kv-%1").arg(m_messages.size()),
                             convo->vGroupID, Mgr::messageType, 0, 1000, 0, QStringLiteral("app"),
                             from->userIDHash, 7, from);
    m->setPersist(false);
    m->setBodyData(QByteArray::fromStdString(body.SerializeAsString()), false, false);
    // Set by hand, as the message is built here and does not come out of a loaded conversation.
    m->convo = convo;
    m_messages << m;
    return m;
}

void tst_ZemvoKeyVerificationMgr::receivedMessageSetsStateStatusAndText_data()
{
    QTest::addColumn<QString>("fields");
    // The status matters as an input because a refusal treats a pending user and one with a
    // changed key differently.
    QTest::addColumn<int>("status");        // Bob's before
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("lastType");
    QTest::addColumn<int>("statusAfter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fetch");
    // Short names for the table: "failed" is the status after a key change, "pending" the one
    // after a request.
    const int unverified = ZemvoUser::StateUnverified, failed = ZemvoUser::StateKeyChanged;
    const int pending = ZemvoUser::StateRequested;
    // A full request moves the conversation to 7, where the video is being fetched, records 1 as
    // the message to answer and marks bob as pending.
    QTest::newRow("request") << "reply key hash" << unverified << true << 7 << 1 << pending
                             << "Identity verification request received from bob" << true;
    // The 0 and "unverified" in this row are not what is checked: the test recognises these fields
    // and expects state 6 and a pending bob instead. The last type and the text do come from the
    // row.
    QTest::newRow("request with an empty key") << "reply emptykey hash" << unverified << false << 0 << 1 << unverified << "Identity verification request received from bob"
                                         << false;
    // Differs from a request only by the accept flag. It also brings a key, so bob's video is
    // fetched, but his status does not move: the user still has to judge that video.
    QTest::newRow("acceptance") << "reply accept key hash" << unverified << true << 7 << 2 << unverified
                                << "bob has approved your verification video" << true;
    // Bob vouching for the user says nothing about bob, so he stays unverified. No key comes with
    // it and nothing is fetched.
    QTest::newRow("marked verified") << "noreply accept" << unverified << true << 4 << 3 << unverified
                                     << "bob has marked you as verified" << false;
    // A refusal ends the pending request and takes bob back to unverified.
    QTest::newRow("declined") << "noaccept" << pending << true << 5 << 4 << unverified
                              << "bob has declined your verification video" << false;
    // The same refusal must not hide that bob's key has changed, so this status stays as it was.
    QTest::newRow("declined keeps a changed key") << "noaccept" << failed << true << 5 << 4 << failed
                                                  << "bob has declined your verification video" << false;
    // Both unverified forms bring the conversation back to 0. Only the one marked as not done by
    // hand, in the next row, leaves the message without text.
    QTest::newRow("marked unverified") << "verified postponed" << unverified << true << 0 << 5 << unverified
                                       << "bob has marked you as unverified" << false;
    QTest::newRow("not now: no text") << "verified postponed auto" << unverified << true << 0 << 5 << unverified
                                      << "" << false;
    // Fits none of the known forms: the call fails and state, status, last type and text all stay
    // as they were.
    QTest::newRow("accept without key is unknown") << "reply accept" << unverified << false << 0 << 0
                                                   << unverified << "" << false;
}

void tst_ZemvoKeyVerificationMgr::receivedMessageSetsStateStatusAndText()
{
    QFETCH(QString, fields);
    QFETCH(int, status);
    QFETCH(bool, result);
    QFETCH(int, state);
    QFETCH(int, lastType);
    QFETCH(int, statusAfter);
    QFETCH(QString, text);
    QFETCH(bool, fetch);
    // Replaces the unverified status that init() has just set.
    m_bob->Verified = status;
    ZemvoInbox *m = received(m_bob, keyVerifyBody(fields), m_convo);
    // A request without its key still marks Bob pending and tells the user,
    // then fails: nothing can be fetched.
    const bool noKey = fields == "reply emptykey hash";
    QCOMPARE(m_manager->processControlMessage(m), result);
    QCOMPARE(m_convo->guiVerificationState, noKey ? 6 : state);
    QCOMPARE(m_convo->keyVerLastMsgType, lastType);
    QCOMPARE(m_bob->Verified, noKey ? int(ZemvoUser::StateRequested) : statusAfter);
    QCOMPARE(m->bodyText, text);
    const QList<ZemvoVerificationDataGetContext *> fetches = queued<ZemvoVerificationDataGetContext>();
    QCOMPARE(fetches.size(), fetch ? 1 : 0);
    if (fetch) {
        // Bob is addressed by his server ID hash, and the data key is the one from his message,
        // without which the video could not be requested.
        QCOMPARE(fetches.first()->targetUname, m_bob->getServerIDHash());
        QCOMPARE(fetches.first()->dataKey, QByteArray("peer-data-key"));
        QVERIFY(fetches.first()->saveToFiles);
        // The answer arrives later and on its own, so the request carries the conversation's id
        // for the manager to find its way back.
        QCOMPARE(fetches.first()->getArgument(Mgr::ArgVGroupID).toString(), m_convo->vGroupID);
    }
    // Receiving only updates state and fetches. An answer leaves only once the user has decided.
    QVERIFY(m_sender.sent.isEmpty());
}

// Verification is between two people: a room or a conversation whose
// members are not exactly the other user changes nothing.
void tst_ZemvoKeyVerificationMgr::onlyOneToOneConversationsTakePart()
{
    auto *room = new ZemvoConvo(QStringLiteral("S-kv"), QStringLiteral("Room"), {m_bob, m_cat}, 3600,
                                ZemvoConvo::Room, true, 0, true);
    room->Save();
    // The same fields that start a verification in the one-to-one conversation, so only the kind
    // of conversation can be the reason for the refusal.
    ZemvoInbox *m = received(m_bob, keyVerifyBody("reply key hash"), room);
    QVERIFY(!m_manager->processControlMessage(m));
    QCOMPARE(room->guiVerificationState, 0);
    QCOMPARE(m_bob->Verified, int(ZemvoUser::StateUnverified));
    // The sending side is closed to rooms as well, for a request and for not now, and neither
    // leaves a request or a send behind.
    QVERIFY(!m_manager->keyVerificationRequest(room));
    QVERIFY(!m_manager->keyVerificationNotNow(room, true));
    QVERIFY(m_requests.isEmpty() && m_sender.sent.isEmpty());
}

void tst_ZemvoKeyVerificationMgr::fetchedVideoAndUserInfoMakeItReady_data()
{
    QTest::addColumn<bool>("videoFetched");
    QTest::addColumn<bool>("userFound");
    QTest::addColumn<int>("state");
    // State 3 needs both steps to succeed. A failure in either one ends in 6, whichever it was.
    QTest::newRow("both") << true << true << 3;
    QTest::newRow("video fails") << false << true << 6;
    QTest::newRow("user info fails") << true << false << 6;
}

void tst_ZemvoKeyVerificationMgr::fetchedVideoAndUserInfoMakeItReady()
{
    QFETCH(bool, videoFetched);
    QFETCH(bool, userFound);
    QFETCH(int, state);
    QVERIFY(m_manager->processControlMessage(received(m_bob, keyVerifyBody("reply key hash"), m_convo)));
    QCOMPARE(m_convo->guiVerificationState, 7);
    // value(0) gives null for an empty list where first() would assert, so a missing fetch is
    // reported as a plain test failure.
    ZemvoVerificationDataGetContext *fetch = queued<ZemvoVerificationDataGetContext>().value(0);
    QVERIFY(fetch);
    if (!videoFetched)
        fetch->result = -19;
    // Plays the finished fetch by hand, as the queue runs nothing.
    m_manager->slotVideoUploadDone(fetch);
    const QList<ZemvoUserValidateSearch *> searches = queued<ZemvoUserValidateSearch>();
    // The user's info is looked up only after the video has arrived. A failed fetch stops there
    // and no search is queued.
    QCOMPARE(searches.size(), videoFetched ? 1 : 0);
    if (videoFetched) {
        // With the video here but the user not yet confirmed, the conversation is still at 7.
        QCOMPARE(m_convo->guiVerificationState, 7);
        // The search goes by user ID, unlike the fetch, which goes by server ID hash.
        QCOMPARE(searches.first()->searchName, m_bob->getUserID());
        if (!userFound)
            searches.first()->apiStatus = 2;
        m_manager->slotUserValidationDone(searches.first());
    }
    QCOMPARE(m_convo->guiVerificationState, state);
    // A late answer finds the conversation in another state and leaves it.
    Mgr::setKeyVerState(m_convo, 4);
    // Names the right conversation and has not failed, so it is the state alone that makes the
    // manager leave it.
    auto *late = new ZemvoVerificationDataGetContext(m_bob->getServerIDHash(), "k", true);
    late->setArgument(Mgr::ArgVGroupID, m_convo->vGroupID);
    m_manager->slotVideoUploadDone(late);
    QCOMPARE(m_convo->guiVerificationState, 4);
    QCOMPARE(queued<ZemvoUserValidateSearch>().size(), videoFetched ? 1 : 0);
    // Runs the deletions the manager has scheduled. Every request of this test has gone through a
    // slot by now, so cleanup() would delete them a second time if the list were not emptied here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_requests.clear(); // released by the manager
}

void tst_ZemvoKeyVerificationMgr::approveAnswersTheLastMessage_data()
{
    // The last received type decides what approving means: 1 is answered with an acceptance, 2
    // with a mark as verified, and 0 has no answer.
    QTest::addColumn<int>("lastType");
    QTest::addColumn<int>("sentKind");
    QTest::addColumn<bool>("selfOnly");
    QTest::newRow("a request: accept it") << 1 << int(Info::Acceptance) << false;
    // The only approval addressed to the user's own devices alone: an acceptance has no explicit
    // recipients.
    QTest::newRow("asked to mark verified") << 2 << int(Info::MarkVerified) << true;
    QTest::newRow("nothing to answer") << 0 << int(Info::None) << false;
}

void tst_ZemvoKeyVerificationMgr::approveAnswersTheLastMessage()
{
    QFETCH(int, lastType);
    QFETCH(int, sentKind);
    QFETCH(bool, selfOnly);
    // Sets the type directly instead of receiving a message, so no fetch is started and the state
    // is still 0.
    m_convo->setKeyVerLastMsgType(lastType);
    QCOMPARE(m_manager->keyVerificationApprove(m_convo), sentKind != Info::None);
    QCOMPARE(m_sender.sent.size(), sentKind != Info::None ? 1 : 0);
    if (sentKind == Info::None) {
        // An approval with nothing to answer must not verify bob either, and the call returns
        // false.
        QCOMPARE(m_bob->Verified, int(ZemvoUser::StateUnverified));
        return;
    }
    ZemvoSendContext *send = m_sender.sent.first();
    MessageBody body;
    // Reads the composed bytes back through the same reader used for received messages, so the
    // test covers what really leaves.
    QVERIFY(body.ParseFromString(send->compose->data().toStdString()));
    const Info info = ZemvoKeyVerifyContent::read(body);
    QCOMPARE(info.kind, sentKind);
    // The approval says which of bob's keys was judged. It is the one init() gave him.
    QCOMPARE(info.verifiedKey, QByteArray("bob-key"));
    QCOMPARE(send->explicitRecipients, selfOnly ? QList<ZemvoUser *>{getSelfUser()} : QList<ZemvoUser *>{});
    QCOMPARE(m_convo->guiVerificationState, 4);
    // Cleared once answered, so a second approval would find 0 and send nothing, as in the last
    // row of the table.
    QCOMPARE(m_convo->keyVerLastMsgType, 0);
    QCOMPARE(m_bob->Verified, int(ZemvoUser::StateVerified));
}

// A request goes to Bob and the user's own devices and leaves a changed
// key's status alone; not now goes to the user's own devices only and turns
// it into unverified.
void tst_ZemvoKeyVerificationMgr::requestAndNotNowSendToTheRightDevices()
{
    // Starts from a changed key because the two actions treat it differently: asking leaves the
    // warning in place, deciding not to verify now removes it.
    m_bob->Verified = ZemvoUser::StateKeyChanged;
    QVERIFY(m_manager->keyVerificationRequest(m_convo));
    QCOMPARE(m_convo->guiVerificationState, 1);
    QCOMPARE(m_bob->Verified, int(ZemvoUser::StateKeyChanged));
    QVERIFY(m_manager->keyVerificationNotNow(m_convo, false));
    QCOMPARE(m_convo->guiVerificationState, 0);
    QCOMPARE(m_bob->Verified, int(ZemvoUser::StateUnverified));
    // The request comes first and not now second, and the checks below rely on that order.
    QCOMPARE(m_sender.sent.size(), 2);
    QList<Info> sent;
    for (ZemvoSendContext *send : std::as_const(m_sender.sent)) {
        MessageBody body;
        QVERIFY(body.ParseFromString(send->compose->data().toStdString()));
        sent << ZemvoKeyVerifyContent::read(body);
    }
    QCOMPARE(sent[0].kind, int(Info::Request));
    // The user's own key and hash from init(), which the other side needs to fetch the video and
    // check it.
    QCOMPARE(sent[0].key, QByteArray("ann-data-key"));
    QCOMPARE(sent[0].videoHash, QStringLiteral("ann-video-hash"));
    QVERIFY(m_sender.sent[0]->explicitRecipients.isEmpty());
    QCOMPARE(sent[1].kind, int(Info::ManualMark));
    // Bob is named inside the message because it goes only to the user's own devices.
    QCOMPARE(sent[1].postponedIDHash, m_bob->getServerIDHash());
    // The false passed to keyVerificationNotNow travels in the message, so other devices can tell
    // not now from marking bob as unverified.
    QVERIFY(!sent[1].manuallyUnverified);
    QCOMPARE(m_sender.sent[1]->explicitRecipients, QList<ZemvoUser *>{getSelfUser()});
    QCOMPARE(m_sender.sent[1]->getArgument(Mgr::ArgDisplayText).toString(),
             QStringLiteral("You've approved bob without verifying bob's security code"));

    // Without the session's own video key and hash nothing is asked.
    m_manager->setOwnInfo([](QByteArray *, QString *) { return false; });
    QVERIFY(!m_manager->keyVerificationRequest(m_convo));
    QCOMPARE(m_sender.sent.size(), 2);
}

void tst_ZemvoKeyVerificationMgr::ownMessagesFromAnotherDevice_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("text");
    // Names the request that must follow: "search" looks bob up, "update" sends his new status on,
    // and empty means none.
    QTest::addColumn<QString>("followUp");
    // A request made on the other device leaves this one as if it had asked itself: state 1 and
    // bob pending. Nothing is fetched, as the video is the user's own.
    QTest::newRow("request") << "reply key hash" << 1 << int(ZemvoUser::StateRequested) << QByteArray("bob-key")
                             << "Identity verification request received from ann" << "";
    // The message brings the key that was judged, so this device takes over "bob-new-key" together
    // with the status.
    QTest::newRow("marked verified") << "noreply accept verified" << 4 << int(ZemvoUser::StateVerified)
                                     << QByteArray("bob-new-key") << "You marked bob as verified" << "search";
    // No key comes with a refusal, so bob keeps the one he had.
    QTest::newRow("declined") << "noaccept" << 5 << int(ZemvoUser::StateUnverified) << QByteArray("bob-key")
                              << "ann has declined your verification video" << "";
    // The key is taken over here too, although bob ends up unverified.
    QTest::newRow("marked unverified") << "verified postponed" << 0 << int(ZemvoUser::StateUnverified)
                                       << QByteArray("bob-new-key") << "You marked bob as not verified" << "update";
}

void tst_ZemvoKeyVerificationMgr::ownMessagesFromAnotherDevice()
{
    QFETCH(QString, fields);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, key);
    QFETCH(QString, text);
    QFETCH(QString, followUp);
    // Starts in the middle of a fetch with a request to answer, a state none of the rows expects
    // at the end, so each has to be reached by the message itself.
    Mgr::setKeyVerState(m_convo, 7);
    m_convo->setKeyVerLastMsgType(1);
    // The user is the sender, but the status and key checked below are bob's: an own message is
    // about the other member of the conversation.
    ZemvoInbox *m = received(getSelfUser(), keyVerifyBody(fields), m_convo);
    QVERIFY(m_manager->processControlMessage(m));
    QCOMPARE(m_convo->guiVerificationState, state);
    QCOMPARE(m_bob->Verified, status);
    QCOMPARE(m_bob->signingKey(), key);
    QCOMPARE(m->bodyText, text);
    // The two counts together also show that a row with another follow-up, or with none, did not
    // queue this one.
    QCOMPARE(queued<ZemvoUserValidateSearch>().size(), followUp == "search" ? 1 : 0);
    QCOMPARE(queued<ZemvoUserValidateUpdate>().size(), followUp == "update" ? 1 : 0);
    // The other device has already told everyone concerned, so this one only follows and sends
    // nothing.
    QVERIFY(m_sender.sent.isEmpty());
}

// Where the user moderates a room that holds an older key of Bob, Bob is
// added again with his current key; not where the room's key is current,
// nor where someone else moderates.
void tst_ZemvoKeyVerificationMgr::verifiedUserIsAddedAgainWhereItsKeyIsOutOfDate()
{
    // The key is written after saving, so it is the room's own record of bob's key and can differ
    // from the key bob holds, which is "bob-key".
    auto room = [this](const QString &id, bool moderated, const QByteArray &storedKey) {
        auto *convo = new ZemvoConvo(id, id, {m_bob}, 3600, ZemvoConvo::Room, true, 0, true);
        convo->masterOfRoom = moderated;
        convo->Save();
        convo->updateMemberSigningKey(m_bob, storedKey);
        return convo;
    };
    // Only the first room meets both conditions. The second is moderated but current, the third is
    // out of date but moderated by someone else.
    ZemvoConvo *stale = room(QStringLiteral("S-stale"), true, "bob-old-key");
    room(QStringLiteral("S-current"), true, "bob-key");
    room(QStringLiteral("S-theirs"), false, "bob-old-key");
    // Any approval that verifies bob would do. Answering a request is the shortest way there.
    m_convo->setKeyVerLastMsgType(1);
    QVERIFY(m_manager->keyVerificationApprove(m_convo));
    // One line and nothing more: neither of the other rooms was touched and no removal came with
    // it. The empty brackets mean that no moderators were passed.
    QCOMPARE(m_rooms.calls, QStringList{"S-stale " + m_bob->getServerIDHash() + " []"});
    // The room's record is brought up to date as well, so the same room is no longer stale at the
    // next approval.
    QCOMPARE(stale->getMemberSigningKeyEntry(m_bob)->signingKey, QByteArray("bob-key"));
}

QTEST_GUILESS_MAIN(tst_ZemvoKeyVerificationMgr)
#include "tst_ZemvoKeyVerificationMgr.moc"
