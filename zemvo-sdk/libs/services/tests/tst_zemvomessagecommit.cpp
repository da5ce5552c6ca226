// The commit worker on its own thread over a real SQLCipher store: what is
// kept, stored and announced, the bulk saves of the sign-in sync, rows the
// store refuses, the download jobs' order and the clearing of a stuck job.
#include "MessageTestSupport.h"
#include "ReceiveTestSupport.h"

#include "ZemvoDownloadJobContext.h"
#include "ZemvoDownloadJobQueue.h"
#include "ZemvoMessageCommitThread.h"
#include "TestMessageEnvironment.h"
#include "ZemvoMsgDownloadContext.h"
#include "ZemvoApp.h"
#include "ZemvoUser.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoConvoRecords.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace MessageTest;

namespace {

constexpr int kNormal = 0;
constexpr int kSync = 2;
constexpr int kSyncEnd = 3;

// Deletes the conversation of each room deletion it handles, as the room
// and one-to-one managers do when the deletion comes from the user's own
// other device.
class ConvoDeleter : public ZemvoMsgSubscriber
{
public:
    bool handlesMessageType(int, int type, bool) override { return type == 4005; }
    bool processControlMessage(ZemvoCore::ZemvoMessage *m) override
    {
        ZemvoCore::deleteConvoEverywhere(ZemvoCore::getConvoWithVGroupID(m->vGroupID),
                                         ZemvoCore::ZemvoConvo::OneToOneDeleted, false);
        return true;
    }
};

} // namespace

class TstZemvoMessageCommit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void liveMessagesAreKeptOrDropped_data();
    void liveMessagesAreKeptOrDropped();
    void signInSyncSavesInBulkAndEndsAtTheLastMessage();
    void parallelSyncStoresEveryMessageOnceInArrivalOrder_data();
    void parallelSyncStoresEveryMessageOnceInArrivalOrder();
    void copiesInASyncBatchAreDecodedAndStoredOnce();
    void messagesBehindAnotherSendersValidationAreOpenedEarly_data();
    void messagesBehindAnotherSendersValidationAreOpenedEarly();
    void copyOfThisDevicesSendIsNeverStored_data();
    void copyOfThisDevicesSendIsNeverStored();
    void refusedRowIsRetriedAndHoldsThePosition();
    void messageWithoutItsConversationIsHeldUntilItIsStored();
    void messageJoiningItsConversationIsAnnouncedOnce_data();
    void messageJoiningItsConversationIsAnnouncedOnce();
    void messageWhoseHandlerDeletesItsConversationIsReleased_data();
    void messageWhoseHandlerDeletesItsConversationIsReleased();
    void senderValidationHoldsLaterMessagesInArrivalOrder_data();
    void senderValidationHoldsLaterMessagesInArrivalOrder();
    void validationFromABusyThreadLivesUntilTheWorkerIsDone();
    void whatReachesALoggedOutWorkerIsReleasedUnstored_data();
    void whatReachesALoggedOutWorkerIsReleasedUnstored();
    void serverReportedRoomKeyChangeIsLeftUnverified_data();
    void serverReportedRoomKeyChangeIsLeftUnverified();
    void jobsCommitInJobOrderWhateverTheReplyOrder();
    void stuckJobGivesBackItsMissingMessagesAfterTheClearing();

private:
    // Runs a call on the worker's thread and waits for it.
    template <typename F>
    void onWorker(F &&f)
    {
        QMetaObject::invokeMethod(m_worker, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    ZemvoCore::ZemvoInbox *pushed(const QString &id, qint64 msn, const QByteArray &payload)
    {
        ZemvoCore::ZemvoInbox *m = inbox(m_store.convo, id, 1000 + int(msn), 0, msn, 1000);
        m->msgClass = ZemvoCore::MsgClass_Unsupported; // not read until decoded
        m->senderUser = &m_member;
        m->encryptedPayload = payload;
        m_created.append(m);
        return m;
    }
    void commit(int context, ZemvoCore::ZemvoInbox *m)
    {
        onWorker([=, this]() { m_worker->slotCommitMessage(context, m, nullptr); });
    }
    QStringList announced() const
    {
        QStringList ids;
        for (const QList<QVariant> &args : *m_added)
            ids << static_cast<ZemvoCore::ZemvoMessage *>(args.at(0).value<ZemvoDBObject *>())->msgID;
        return ids;
    }
    // A reply of a download job, as the download worker hands it over.
    void reply(ZemvoDownloadJobContext *job, int index, const QByteArray &body)
    {
        auto *context = new ZemvoMsgDownloadContext(job, job->messages.at(index), index);
        context->data = body;
        job->recordReply(index);
        onWorker([=, this]() { m_worker->slotCommitRequest(context); });
    }

    QTemporaryDir m_dir;
    Store m_store;
    ReceiveTest::Host m_host;
    ReceiveTest::Journal m_journal{"recall", {4011, 4012}};
    ConvoDeleter m_deleter;
    // The sender of every message: a member (and the creator) of the room
    // the store holds, as the commit step's rules ask.
    ZemvoCore::ZemvoUser m_member{-1};
    // Another member, whose device a test validates.
    ZemvoCore::ZemvoUser m_peer{-1};
    QThread m_thread;
    ZemvoMessageCommitThread *m_worker = nullptr;
    std::unique_ptr<QSignalSpy> m_added;
    std::function<void()> m_clearing;
    // Stored rows belong to their conversation's cache in the program; here
    // the test releases every message it made.
    QList<ZemvoCore::ZemvoMessage *> m_created;
};

void TstZemvoMessageCommit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    qRegisterMetaType<ZemvoDBObject *>("ZemvoDBObject*");
    m_host.subscribers.registerSubscriber(&m_journal);
    m_host.subscribers.registerSubscriber(&m_deleter);
    m_member.setPersist(false);
    m_member.userID = QStringLiteral("sam@example.test");
    m_member.userIDHash = QStringLiteral("user-hash");
    m_peer.setPersist(false);
    m_peer.userID = QStringLiteral("tia@example.test");
    m_peer.userIDHash = QStringLiteral("peer-hash");
    TestMessageEnvironment::shared().accountRow = [this]() { return m_store.account; };
}

void TstZemvoMessageCommit::init()
{
    QVERIFY(m_store.open(1, QStringLiteral("Oconvo")));
    m_store.account->setLastMsgId(1, true);
    ZemvoCore::ZemvoConvo *room = ZemvoCore::getConvoWithVGroupID(QStringLiteral("Oconvo"));
    QVERIFY(room);
    room->members.append(&m_member);
    room->members.append(&m_peer);
    room->createdBy = &m_member;
    m_worker = new ZemvoMessageCommitThread(&m_host);
    m_worker->setBodyDecoder(&ReceiveTest::plainDecode);
    m_worker->setScheduler([this](int ms, QObject *, std::function<void()> action) {
        QCOMPARE(ms, ZemvoMessageCommitThread::clearPendingJobsMs);
        m_clearing = std::move(action);
    });
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    onWorker([this]() { m_worker->slotLogin(); });
    m_added = std::make_unique<QSignalSpy>(&m_store.convo->messages, &ZemvoNotifyList::addedItem);
}

void TstZemvoMessageCommit::cleanup()
{
    onWorker([this]() {
        m_worker->slotLogout(1);
        delete m_worker;
    });
    m_worker = nullptr;
    m_thread.quit();
    m_thread.wait();
    m_added.reset();
    m_clearing = nullptr;
    qDeleteAll(ZemvoDownloadJobQueue::instance().takeAll());
    for (ZemvoCore::ZemvoMessage *m : std::as_const(m_created))
        ZemvoDBObject::deferredDelete(m);
    m_created.clear();
    ZemvoCore::ZemvoConvo::releaseAllConvos();
    m_store.close();
}

void TstZemvoMessageCommit::liveMessagesAreKeptOrDropped_data()
{
    QTest::addColumn<QString>("msgID");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("toSubscriber");
    QTest::newRow("text") << "M1" << QByteArray("1000") << true << false;
    QTest::newRow("recall") << "M2" << QByteArray("4011") << true << true;
    QTest::newRow("decoy") << "0" << QByteArray("4011") << false << false;
    QTest::newRow("does not open") << "M3" << QByteArray("fail") << false << false;
    QTest::newRow("unknown class") << "M4" << QByteArray("5555") << false << false;
}

void TstZemvoMessageCommit::liveMessagesAreKeptOrDropped()
{
    QFETCH(QString, msgID);
    QFETCH(QByteArray, payload);
    QFETCH(bool, stored);
    QFETCH(bool, toSubscriber);
    const QStringList before = m_journal.entries();
    commit(kNormal, pushed(msgID, 7, payload));
    // A live message is saved as it comes, not held for a bulk save.
    QCOMPARE(count(QStringLiteral("msgID = '%1'").arg(msgID)), stored ? 1 : 0);
    QCOMPARE(announced(), stored ? QStringList{msgID} : QStringList{});
    QCOMPARE(m_journal.entries().size() - before.size(), toSubscriber ? 1 : 0);
    // Dropped or stored, the position moves on to the message's number.
    QCOMPARE(m_store.account->lastMsgId(), qint64(7));
}

void TstZemvoMessageCommit::signInSyncSavesInBulkAndEndsAtTheLastMessage()
{
    QSignalSpy ended(m_worker, &ZemvoMessageCommitThread::signalDownloadAtLoginEnd);
    QSignalSpy started(m_worker, &ZemvoMessageCommitThread::signalDownloadAtLoginStart);
    const int total = 2500;
    for (int i = 1; i <= total; ++i) {
        // Every tenth message is a decoy: dropped, but its number counts.
        commit(kSync, pushed(i % 10 == 0 ? QStringLiteral("0") : QStringLiteral("S%1").arg(i), 1 + i, "1000"));
        if (i == 999 || i == 1999)
            QCOMPARE(count(), 0 + (i == 1999 ? 1000 : 0));
    }
    QCOMPARE(count(), 2000); // two bulk saves of 1000 kept rows
    onWorker([this]() { m_worker->slotCommitMessage(kSyncEnd, nullptr, nullptr); });
    QCOMPARE(count(), total - total / 10);
    QCOMPARE(m_store.account->lastMsgId(), qint64(1 + total));
    QCOMPARE(started.size(), 1);
    QCOMPARE(ended.size(), 1);
    QVERIFY(ended.at(0).at(0).toDouble() != 0);
    QCOMPARE(m_worker->lastSyncSummary(), QStringLiteral("2500 messages downloaded"));
}

namespace {

QMutex g_openedAheadLock;
QStringList g_openedAhead;

// The plain decoder split as the sync's decoder is: the step on a decoding
// thread waits a while of its own, so results come back out of order, and
// notes the message it opened.
// As the session's decoder, it opens on the worker's thread when it is
// given no key pairs to look up.
ZemvoMessageCommitThread::DecodeSteps scrambledPlainSteps(
    ZemvoCore::ZemvoMessage *m, const QByteArray &payload,
    const std::shared_ptr<const ZemvoCore::ZemvoKeyPairSnapshot> &keys)
{
    if (!keys)
        return {{}, [m, payload](QList<ZemvoCore::ZemvoKeyPair *> *) { return ReceiveTest::plainDecode(m, payload); }};
    const auto pause = std::chrono::microseconds(qHash(m->msgID) % 800);
    const QString id = m->msgID;
    return {[pause, id]() {
                std::this_thread::sleep_for(pause);
                QMutexLocker locker(&g_openedAheadLock);
                g_openedAhead << id;
            },
            [m, payload](QList<ZemvoCore::ZemvoKeyPair *> *) { return ReceiveTest::plainDecode(m, payload); }};
}

} // namespace

// A sync of a few hundred messages from two senders decoded ahead on four
// threads, one of the senders waiting for its validation halfway and two
// rows refused by the store: every message is announced once in arrival
// order and stored once, the position waits below the refused rows until
// they are stored, and ends at the last message. The messages held behind
// the validation are opened on the decoding threads too, not one by one on
// the worker's, whether the validation is answered before the sync's end
// or after it.
void TstZemvoMessageCommit::parallelSyncStoresEveryMessageOnceInArrivalOrder_data()
{
    QTest::addColumn<bool>("answeredAfterTheEnd");
    QTest::newRow("answered during the sync") << false;
    QTest::newRow("answered after the sync's end") << true;
}

void TstZemvoMessageCommit::parallelSyncStoresEveryMessageOnceInArrivalOrder()
{
    QFETCH(bool, answeredAfterTheEnd);
    g_openedAhead.clear();
    onWorker([this]() { m_worker->setAheadDecoder(&scrambledPlainSteps, 4); });
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE INSERT ON Zemvo_Message WHEN NEW.msgID IN ('P020', 'P250') "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END")).lastError().type() == QSqlError::NoError);
    ZemvoCore::ZemvoApp device(-1, &m_peer);
    device.appIDHash = QStringLiteral("app-hash");
    const auto forgetDevice = qScopeGuard([this]() { m_peer.apps.clear(); });
    const int total = 300, validatedAt = 150, answeredAt = answeredAfterTheEnd ? total + 1 : 200;
    const auto answer = [&]() {
        QCOMPARE(m_worker->validationQueueLength(), std::min(answeredAt, total) - validatedAt + 1);
        m_peer.apps.append(&device);
        auto *validation = new ReceiveTest::AnsweredValidation(&m_peer);
        onWorker([=, this]() { m_worker->slotCommitMessage(8, nullptr, validation); });
        QCOMPARE(m_worker->validationQueueLength(), 0);
    };
    QStringList ids;
    for (int i = 1; i <= total; ++i) {
        ids << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
        ZemvoCore::ZemvoInbox *m = pushed(ids.last(), 100 + i, "1000");
        if (i % 3 == 0)
            m->senderUser = &m_peer;
        if (i == validatedAt)
            m->senderValidationPending = m->senderValidationRequested = true;
        commit(kSync, m);
        if (i == answeredAt)
            answer();
    }
    onWorker([this]() { m_worker->slotCommitMessage(kSyncEnd, nullptr, nullptr); });
    if (answeredAfterTheEnd)
        answer();
    QCOMPARE(announced(), ids);
    QCOMPARE(count(), total - 2);
    g_openedAhead.sort();
    QCOMPARE(g_openedAhead, ids);
    QCOMPARE(m_store.account->lastMsgId(), qint64(100 + 20 - 1));

    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("DROP TRIGGER refuse")).lastError().type()
            == QSqlError::NoError);
    commit(kNormal, pushed("P-live", 100 + total + 1, "1000"));
    QCOMPARE(count(QStringLiteral("msgID LIKE 'P%'")), total + 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT msgID) FROM Zemvo_Message")).toInt(), total + 1);
    QCOMPARE(m_store.account->lastMsgId(), qint64(100 + total + 1));
    QCOMPARE(announced(), ids + QStringList{"P-live"});
}

namespace {

QMutex g_decodedLock;
QStringList g_decoded;
QStringList g_abandoned;

// The plain decoder split as the sync's, noting each message it opens and
// each open let go unfinished.
ZemvoMessageCommitThread::DecodeSteps countedPlainSteps(ZemvoCore::ZemvoMessage *m, const QByteArray &payload,
                                                        const std::shared_ptr<const ZemvoCore::ZemvoKeyPairSnapshot> &)
{
    const QString id = m->msgID;
    return {[id]() {
                QMutexLocker locker(&g_decodedLock);
                g_decoded << id;
            },
            [m, payload](QList<ZemvoCore::ZemvoKeyPair *> *) { return ReceiveTest::plainDecode(m, payload); },
            [id]() {
                QMutexLocker locker(&g_decodedLock);
                g_abandoned << id;
            }};
}

} // namespace

// Messages that reach the worker together are checked for copies together:
// a copy of a stored message, of one waiting for the sync's bulk save and of
// one earlier in the same batch is neither opened again (its key was used)
// nor stored or announced twice.
void TstZemvoMessageCommit::copiesInASyncBatchAreDecodedAndStoredOnce()
{
    g_decoded.clear();
    onWorker([this]() { m_worker->setAheadDecoder(&countedPlainSteps, 4); });
    commit(kNormal, pushed("C-stored", 10, "1000"));
    commit(kSync, pushed("C-first", 11, "1000"));
    // The worker waits while the burst is queued, so it takes it as one batch.
    QSemaphore gate;
    QMetaObject::invokeMethod(m_worker, [&gate]() { gate.acquire(); }, Qt::QueuedConnection);
    const QList<std::pair<QString, int>> burst = {{"C-stored", 12}, {"C-new", 13}, {"C-first", 14}, {"C-new", 15},
                                                  {"0", 16},        {"C-other", 17}, {"C-last", 18}};
    for (const auto &[id, msn] : burst) {
        ZemvoCore::ZemvoInbox *m = pushed(id, msn, "1000");
        QMetaObject::invokeMethod(m_worker, [=, this]() { m_worker->slotCommitMessage(kSync, m, nullptr); },
                                  Qt::QueuedConnection);
    }
    gate.release();
    onWorker([this]() { m_worker->slotCommitMessage(kSyncEnd, nullptr, nullptr); });
    const QStringList once = {"C-stored", "C-first", "C-new", "C-other", "C-last"};
    QCOMPARE(announced(), once);
    for (const QString &id : once)
        QCOMPARE(count(QStringLiteral("msgID = '%1'").arg(id)), 1);
    QCOMPARE(count(), once.size());
    g_decoded.sort();
    QCOMPARE(g_decoded, (QStringList{"C-first", "C-last", "C-new", "C-other"}));
    QCOMPARE(m_store.account->lastMsgId(), qint64(18));
}

namespace {

QStringList decodedSoFar()
{
    QMutexLocker locker(&g_decodedLock);
    QStringList ids = g_decoded;
    ids.sort();
    return ids;
}

} // namespace

void TstZemvoMessageCommit::messagesBehindAnotherSendersValidationAreOpenedEarly_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("the validation is answered") << true;
    QTest::newRow("a flush comes first") << false;
}

// In the sign-in sync, the messages of a sender who may go that wait behind
// another sender's validation are opened on the decoding threads while it
// is outstanding; none is stored or announced before its turn, and each is
// opened once. A flush lets the opened ones go unstored, their opens closed.
void TstZemvoMessageCommit::messagesBehindAnotherSendersValidationAreOpenedEarly()
{
    QFETCH(bool, answered);
    g_decoded.clear();
    g_abandoned.clear();
    onWorker([this]() { m_worker->setAheadDecoder(&countedPlainSteps, 4); });
    ZemvoCore::ZemvoApp device(-1, &m_peer);
    device.appIDHash = QStringLiteral("app-hash");
    const auto forgetDevice = qScopeGuard([this]() { m_peer.apps.clear(); });

    commit(kSync, pushed("E0", 30, "1000"));
    ZemvoCore::ZemvoInbox *head = pushed("E1", 31, "1000");
    head->senderUser = &m_peer;
    head->senderValidationPending = head->senderValidationRequested = true;
    commit(kSync, head);
    QStringList early;
    for (int i = 2; i <= 6; ++i) {
        ZemvoCore::ZemvoInbox *m = pushed(QStringLiteral("E%1").arg(i), 30 + i, "1000");
        if (i == 4) {
            m->senderUser = &m_peer; // waits for the same validation
            m->senderValidationPending = true;
        } else {
            early << m->msgID;
        }
        commit(kSync, m);
    }
    commit(kSync, pushed("E3", 40, "1000")); // a copy of a message opened early
    onWorker([this]() { m_worker->slotCommitMessage(kSyncEnd, nullptr, nullptr); });
    QTRY_COMPARE(decodedSoFar(), QStringList{"E0"} + early);
    QCOMPARE(m_worker->validationQueueLength(), 7);
    QCOMPARE(announced(), QStringList{"E0"});

    if (!answered) {
        onWorker([this]() { m_worker->slotCommitMessage(7, nullptr, nullptr); });
        QCOMPARE(announced(), QStringList{"E0"});
        g_abandoned.sort();
        QCOMPARE(g_abandoned, early);
        QCOMPARE(count(), 1);
        QCOMPARE(m_store.account->lastMsgId(), qint64(30));
        return;
    }
    m_peer.apps.append(&device);
    auto *validation = new ReceiveTest::AnsweredValidation(&m_peer);
    onWorker([=, this]() { m_worker->slotCommitMessage(8, nullptr, validation); });
    const QStringList all = {"E0", "E1", "E2", "E3", "E4", "E5", "E6"};
    QCOMPARE(announced(), all);
    QCOMPARE(count(), all.size());
    QCOMPARE(decodedSoFar(), all);
    QVERIFY(g_abandoned.isEmpty());
    QCOMPARE(m_worker->validationQueueLength(), 0);
}

void TstZemvoMessageCommit::copyOfThisDevicesSendIsNeverStored_data()
{
    QTest::addColumn<bool>("sync");
    QTest::newRow("live") << false;
    QTest::newRow("sign-in sync, decoded ahead") << true;
}

// The server's copy of a send of this device can come before the send's
// confirmation gives the outbox row its id (or after the row was deleted):
// no row has its id, yet it is not stored as received. A message of the
// same user from another device is.
void TstZemvoMessageCommit::copyOfThisDevicesSendIsNeverStored()
{
    QFETCH(bool, sync);
    g_decoded.clear();
    onWorker([=, this]() {
        m_worker->setThisDeviceAlias(QStringLiteral("this-app"));
        if (sync)
            m_worker->setAheadDecoder(&countedPlainSteps, 4);
    });
    ZemvoCore::ZemvoInbox *own = pushed("T-own", 20, "1000");
    own->senderAppID = QStringLiteral("this-app");
    ZemvoCore::ZemvoInbox *other = pushed("T-other", 21, "1000");
    other->senderAppID = QStringLiteral("other-app");
    commit(sync ? kSync : kNormal, own);
    commit(sync ? kSync : kNormal, other);
    if (sync)
        onWorker([this]() { m_worker->slotCommitMessage(kSyncEnd, nullptr, nullptr); });
    QCOMPARE(count(QStringLiteral("msgID = 'T-own'")), 0);
    QCOMPARE(count(QStringLiteral("msgID = 'T-other'")), 1);
    QCOMPARE(announced(), QStringList{"T-other"});
    QCOMPARE(m_store.account->lastMsgId(), qint64(21));
}

void TstZemvoMessageCommit::refusedRowIsRetriedAndHoldsThePosition()
{
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE INSERT ON Zemvo_Message WHEN NEW.msgID = 'M-refused' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END")).lastError().type() == QSqlError::NoError);
    commit(kNormal, pushed("M-ok1", 10, "1000"));
    commit(kNormal, pushed("M-refused", 11, "1000"));
    commit(kNormal, pushed("M-ok2", 12, "1000"));
    commit(kNormal, pushed("0", 13, "1000")); // a dropped decoy after it
    QCOMPARE(count(QStringLiteral("msgID = 'M-refused'")), 0);
    QCOMPARE(count(QStringLiteral("msgID = 'M-ok2'")), 1);
    // Nothing moves the position to or past the refused row.
    QCOMPARE(m_store.account->lastMsgId(), qint64(10));
    QCOMPARE(m_worker->pendingSaveCount(), 1);

    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("DROP TRIGGER refuse")).lastError().type()
            == QSqlError::NoError);
    commit(kNormal, pushed("M-ok3", 14, "1000"));
    QCOMPARE(count(QStringLiteral("msgID = 'M-refused'")), 1);
    QCOMPARE(m_store.account->lastMsgId(), qint64(14));
    QCOMPARE(m_worker->pendingSaveCount(), 0);
}

namespace {

QStringList g_held;

void countHeld(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QLatin1String("Held until its conversation is stored")))
        g_held << text;
}

} // namespace

// A received message whose conversation cannot be made (nobody to make it
// with) is neither stored without it nor settled: logged once, it waits
// while later ones are stored, and joins its conversation with the first
// save after that conversation is in the store.
void TstZemvoMessageCommit::messageWithoutItsConversationIsHeldUntilItIsStored()
{
    g_held.clear();
    const QtMessageHandler previous = qInstallMessageHandler(countHeld);
    auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    ZemvoCore::ZemvoInbox *held = pushed("M-held", 20, "1000");
    held->convo = nullptr;
    held->vGroupID = QStringLiteral("Oelsewhere");
    held->senderUser = nullptr; // not known yet: nobody to make its conversation with
    commit(kNormal, held);
    commit(kNormal, pushed("M-later", 21, "1000"));
    QCOMPARE(count(QStringLiteral("msgID = 'M-held'")), 0);
    QCOMPARE(count(QStringLiteral("msgID = 'M-later'")), 1);
    QVERIFY(m_store.account->lastMsgId() < 20);
    commit(kNormal, pushed("M-later2", 22, "1000"));
    QCOMPARE(count(QStringLiteral("msgID = 'M-held'")), 0);
    QCOMPARE(g_held.size(), 1);
    QVERIFY2(g_held.first().endsWith(QLatin1String("SrvMsgID = M-held: No participants for a new conversation.")),
             qPrintable(g_held.first()));

    // Its conversation reaches the store (another device's restore, say);
    // nothing lists it yet: the look-up finds the stored row.
    QVERIFY(ZemvoDBAdapter::execQuery(QStringLiteral("INSERT INTO Zemvo_Convo(_id, vGroupID, account, convoType) "
                                                     "VALUES(2, 'Oelsewhere', 1, 0)"))
                .lastError()
                .type()
            == QSqlError::NoError);
    ZemvoCore::ZemvoConvo *elsewhere = ZemvoCore::getConvoWithVGroupID(QStringLiteral("Oelsewhere"));
    QVERIFY(elsewhere);
    elsewhere->members.append(&m_member);
    held->senderUser = &m_member; // known since, with the conversation
    commit(kNormal, pushed("M-later3", 23, "1000"));
    QCOMPARE(count(QStringLiteral("msgID = 'M-held' AND convo = 2")), 1);
    QCOMPARE(count(QStringLiteral("convo IS NULL")), 0);
    QCOMPARE(m_store.account->lastMsgId(), qint64(23));
    QCOMPARE(g_held.size(), 1);
    ZemvoCore::ZemvoConvo::releaseAllConvos();
}

void TstZemvoMessageCommit::messageJoiningItsConversationIsAnnouncedOnce_data()
{
    QTest::addColumn<bool>("signInSync");
    QTest::newRow("live") << false;
    QTest::newRow("sign-in sync") << true;
}

// A received message comes without its conversation, which the worker finds
// by the vGroupID: the message joins the conversation's list and is
// announced there once, when it is queued for its save.
void TstZemvoMessageCommit::messageJoiningItsConversationIsAnnouncedOnce()
{
    QFETCH(bool, signInSync);
    auto release = qScopeGuard([] { ZemvoCore::ZemvoConvo::releaseAllConvos(); });
    ZemvoCore::ZemvoConvo *listed = ZemvoCore::getConvoWithVGroupID(m_store.convo->convoVGroupID());
    QVERIFY(listed);
    QSignalSpy added(&listed->messages, &ZemvoNotifyList::addedItem);
    QStringList ids;
    for (int i = 1; i <= 3; ++i) {
        ids << QStringLiteral("M-joins%1").arg(i);
        ZemvoCore::ZemvoInbox *m = pushed(ids.last(), 30 + i, "1000");
        m->convo = nullptr;
        commit(signInSync ? kSync : kNormal, m);
    }
    if (signInSync)
        onWorker([this]() { m_worker->slotCommitMessage(kSyncEnd, nullptr, nullptr); });
    QCOMPARE(count(QStringLiteral("msgID LIKE 'M-joins%'")), 3);
    QStringList announcedIds;
    for (const QList<QVariant> &args : added)
        announcedIds << static_cast<ZemvoCore::ZemvoMessage *>(args.at(0).value<ZemvoDBObject *>())->msgID;
    QCOMPARE(announcedIds, ids);
}

void TstZemvoMessageCommit::messageWhoseHandlerDeletesItsConversationIsReleased_data()
{
    QTest::addColumn<bool>("signInSync");
    QTest::newRow("live") << false;
    QTest::newRow("sign-in sync") << true;
}

// The deletion takes the conversation, with the message that deleted it,
// while the commit step still handles that message: it is released (not
// left behind), stored nowhere, and its number settles.
void TstZemvoMessageCommit::messageWhoseHandlerDeletesItsConversationIsReleased()
{
    QFETCH(bool, signInSync);
    // Received messages come without their conversation: the commit step
    // finds it by the vGroupID.
    ZemvoCore::ZemvoInbox *text = pushed("M-text", 39, "1000");
    ZemvoCore::ZemvoInbox *recall = pushed("M-recall", 40, "4011");
    ZemvoCore::ZemvoInbox *deletion = pushed("M-delete", 41, "4005");
    for (ZemvoCore::ZemvoInbox *m : {text, recall, deletion}) {
        m->convo = nullptr;
        commit(signInSync ? kSync : kNormal, m);
    }
    commit(signInSync ? kSync : kNormal, pushed("M-after", 42, "0")); // a decoy after it
    if (signInSync)
        onWorker([this]() { m_worker->slotCommitMessage(kSyncEnd, nullptr, nullptr); });
    QVERIFY(!ZemvoCore::getConvoWithVGroupID(m_store.convo->convoVGroupID()));
    for (ZemvoCore::ZemvoInbox *m : {text, recall, deletion})
        QVERIFY2(m->releaseTime() != 0, qPrintable(m->msgID + QStringLiteral(" was never released")));
    QCOMPARE(count(QStringLiteral("msgID = 'M-delete'")), 0);
    QCOMPARE(m_store.account->lastMsgId(), qint64(42));
    QCOMPARE(m_worker->pendingSaveCount(), 0);
}

namespace {

// A finished sender validation as the push channel hands it over.

} // namespace

void TstZemvoMessageCommit::senderValidationHoldsLaterMessagesInArrivalOrder_data()
{
    QTest::addColumn<bool>("deviceFound");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("sender's device now known") << true << QStringList{"V1", "V2", "V3"};
    QTest::newRow("sender's device still unknown") << false << QStringList{"V2"};
}

void TstZemvoMessageCommit::senderValidationHoldsLaterMessagesInArrivalOrder()
{
    QFETCH(bool, deviceFound);
    QFETCH(QStringList, stored);
    ZemvoCore::ZemvoUser &sender = m_peer;

    ZemvoCore::ZemvoInbox *first = pushed("V1", 20, "1000");
    first->senderUser = &sender;
    first->senderValidationPending = first->senderValidationRequested = true;
    ZemvoCore::ZemvoInbox *second = pushed("V2", 21, "1000");
    ZemvoCore::ZemvoInbox *third = pushed("V3", 22, "1000");
    third->senderUser = &sender;
    third->senderValidationPending = true; // waits for the same validation
    for (ZemvoCore::ZemvoInbox *m : {first, second, third})
        commit(kNormal, m);
    QCOMPARE(count(), 0);
    QCOMPARE(m_worker->validationQueueLength(), 3);

    ZemvoCore::ZemvoApp device(-1, &sender);
    device.appIDHash = QStringLiteral("app-hash");
    if (deviceFound)
        sender.apps.append(&device);
    auto *validation = new ReceiveTest::AnsweredValidation(&sender);
    onWorker([=, this]() { m_worker->slotCommitMessage(8, nullptr, validation); });
    sender.apps.clear();
    QStringList ids = announced();
    QCOMPARE(ids, stored);
    QCOMPARE(count(), stored.size());
    QCOMPARE(m_worker->validationQueueLength(), 0);
}

// The push channel's thread keeps running its event loop while the commit
// worker reads the validation it handed over: a delete posted to that loop
// before the worker is done would free it under the worker.
void TstZemvoMessageCommit::validationFromABusyThreadLivesUntilTheWorkerIsDone()
{
    ZemvoCore::ZemvoUser &sender = m_peer;
    ZemvoCore::ZemvoApp device(-1, &sender);
    device.appIDHash = QStringLiteral("app-hash");
    sender.apps.append(&device);
    QThread channel;
    QObject onChannel;
    onChannel.moveToThread(&channel);
    channel.start();
    const auto stopChannel = qScopeGuard([&channel]() {
        channel.quit();
        channel.wait();
    });
    auto *validation = new ReceiveTest::AnsweredValidation(&sender);
    validation->moveToThread(&channel);
    QPointer<QObject> alive(validation);
    // Whatever the channel's thread was asked before this returns, it has done.
    auto drainChannel = [&onChannel]() {
        QVERIFY(QMetaObject::invokeMethod(&onChannel, []() {}, Qt::BlockingQueuedConnection));
    };
    bool aliveWhileRead = false;
    validation->onRead = [&]() -> ZemvoCore::ZemvoUser * {
        drainChannel();
        aliveWhileRead = !alive.isNull();
        return aliveWhileRead ? &sender : nullptr;
    };

    ZemvoCore::ZemvoInbox *held = pushed("V1", 20, "1000");
    held->senderUser = &sender;
    held->senderValidationPending = held->senderValidationRequested = true;
    commit(kNormal, held);
    QCOMPARE(m_worker->validationQueueLength(), 1);
    onWorker([=, this]() { m_worker->slotCommitMessage(8, nullptr, validation); });
    QVERIFY(aliveWhileRead);
    QCOMPARE(announced(), QStringList{"V1"});
    // Once the worker is done it is released all the same.
    drainChannel();
    QVERIFY(alive.isNull());

    sender.apps.clear();
}

void TstZemvoMessageCommit::whatReachesALoggedOutWorkerIsReleasedUnstored_data()
{
    QTest::addColumn<bool>("serviceDown");
    // Logged out before the message arrives, or logging out because the
    // service went down as it arrives.
    QTest::newRow("logged out") << false;
    QTest::newRow("service down") << true;
}

void TstZemvoMessageCommit::whatReachesALoggedOutWorkerIsReleasedUnstored()
{
    QFETCH(bool, serviceDown);
    if (serviceDown)
        m_host.state = 0;
    else
        onWorker([this]() { m_worker->slotLogout(1); });
    const auto restore = qScopeGuard([this]() { m_host.state = 2; });
    QThread channel;
    channel.start();
    const auto stopChannel = qScopeGuard([&channel]() {
        channel.quit();
        channel.wait();
    });
    auto *validation = new ReceiveTest::AnsweredValidation(&m_peer);
    validation->moveToThread(&channel);
    QPointer<QObject> alive(validation);

    ZemvoCore::ZemvoInbox *late = pushed("L1", 30, "1000");
    commit(kSync, late);
    onWorker([=, this]() { m_worker->slotCommitMessage(8, nullptr, validation); });
    QVERIFY(late->isReleased());
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(count(QStringLiteral("msgID = 'L1'")), 0);
    QCOMPARE(announced(), QStringList{});
    // Its number stays outstanding: the next logon asks for it again.
    QCOMPARE(m_store.account->lastMsgId(), qint64(1));
}

void TstZemvoMessageCommit::serverReportedRoomKeyChangeIsLeftUnverified_data()
{
    QTest::addColumn<QByteArray>("roomKey");
    QTest::addColumn<bool>("roomValidity");
    QTest::addColumn<int>("verification");
    QTest::newRow("changed key") << QByteArray("old-key") << true << int(ZemvoCore::ZemvoUser::StateKeyChanged);
    QTest::newRow("same key") << QByteArray("new-key") << true << int(ZemvoCore::ZemvoUser::StateVerified);
    QTest::newRow("no room update asked") << QByteArray("old-key") << false
                                          << int(ZemvoCore::ZemvoUser::StateVerified);
}

void TstZemvoMessageCommit::serverReportedRoomKeyChangeIsLeftUnverified()
{
    QFETCH(QByteArray, roomKey);
    QFETCH(bool, roomValidity);
    QFETCH(int, verification);
    ZemvoCore::ZemvoUser sender(-1);
    sender.setPersist(false);
    sender.holdSigningKey(sender.sealedSigningKey(), "new-key");
    sender.serverIDHash = QStringLiteral("hash");
    sender.Verified = ZemvoCore::ZemvoUser::StateVerified;
    auto *room = new ZemvoCore::ZemvoConvo;
    room->setPersist(false);
    room->vGroupID = QStringLiteral("S-room-key");
    room->convoType = 1;
    room->members.append(&sender);
    room->memberKeyEntries.append(new ZemvoMemberKeyEntry{-1, QStringLiteral("hash"), roomKey, false});
    ZemvoConvoList::instance().insertItem(room->vGroupID, room);

    auto *validation = new ReceiveTest::AnsweredValidation(&sender);
    validation->setArgument(34, roomValidity);
    onWorker([=, this]() { m_worker->slotCommitMessage(8, nullptr, validation); });
    // The room keeps the key the user accepted; the change waits for the user.
    QCOMPARE(room->memberKeyEntries.first()->signingKey, roomKey);
    QCOMPARE(sender.Verified, verification);

    ZemvoConvoList::instance().removeItem(room->vGroupID);
    room->members.clear();
    ZemvoDBObject::deferredDelete(room);
}

void TstZemvoMessageCommit::jobsCommitInJobOrderWhateverTheReplyOrder()
{
    auto makeJob = [this](int number, const QStringList &ids) {
        QList<ZemvoCore::ZemvoMessage *> messages;
        for (const QString &id : ids)
            messages << pushed(id, 0, QByteArray());
        auto *job = new ZemvoDownloadJobContext(number, 0, messages);
        ZemvoDownloadJobQueue::instance().enqueueJob(job);
        return job;
    };
    ZemvoDownloadJobContext *first = makeJob(0, {"A1", "A2", "A3"});
    ZemvoDownloadJobContext *second = makeJob(1, {"B1", "B2"});

    reply(second, 1, "4011");
    reply(second, 0, "1000");
    reply(first, 2, "1000");
    reply(first, 0, "4011");
    QCOMPARE(announced(), QStringList{"A1"});
    QVERIFY(m_clearing); // a later job's result arrived first: armed once
    reply(first, 1, "fail"); // dropped, but the job completes
    QCOMPARE(announced(), (QStringList{"A1", "A3", "B1", "B2"}));
    QCOMPARE(count(), 4);
    QCOMPARE(m_journal.entries().mid(m_journal.entries().size() - 2), (QStringList{"recall:A1", "recall:B2"}));
    QCOMPARE(ZemvoDownloadJobQueue::instance().size(), 0);
}

void TstZemvoMessageCommit::stuckJobGivesBackItsMissingMessagesAfterTheClearing()
{
    QList<ZemvoCore::ZemvoMessage *> messages{pushed("C1", 0, {}), pushed("C2", 0, {}), pushed("C3", 0, {})};
    auto *stuck = new ZemvoDownloadJobContext(0, 0, messages);
    auto *later = new ZemvoDownloadJobContext(1, 0, {pushed("D1", 0, {})});
    ZemvoDownloadJobQueue::instance().enqueueJob(stuck);
    ZemvoDownloadJobQueue::instance().enqueueJob(later);
    stuck->retain(); // read again below, after it finished

    reply(stuck, 0, "1000");
    reply(stuck, 2, "1000");
    reply(later, 0, "1000");
    QCOMPARE(announced(), QStringList{"C1"});
    QVERIFY(m_clearing);
    onWorker([this]() { m_clearing(); });
    // C2 never answered: it goes back for another download; everything that
    // did arrive is stored, in order.
    QCOMPARE(m_host.requeuedMessages(), QList<ZemvoCore::ZemvoMessage *>{messages.at(1)});
    QCOMPARE(announced(), (QStringList{"C1", "C3", "D1"}));
    QCOMPARE(count(), 3);
    // A late reply for the message given back is left unread.
    reply(stuck, 1, "1000");
    QCOMPARE(count(QStringLiteral("msgID = 'C2'")), 0);
    stuck->release();
}

QTEST_GUILESS_MAIN(TstZemvoMessageCommit)
#include "tst_zemvomessagecommit.moc"
