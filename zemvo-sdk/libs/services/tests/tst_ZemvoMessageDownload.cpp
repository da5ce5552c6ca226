// Downloading messages by id for real: Ana, a registered user, sends texts
// to Ben through the message service (validated, encrypted to his device,
// posted); Ben, signed in from his own installation, hands the message rows
// to his message service, whose download worker fetches them from the test
// server over pinned TLS and whose commit worker opens them with the
// session library's decoder (after validating Ana's device) and stores them
// in his SQLCipher file. Jobs commit in job order whatever order the server
// answers in; a dropped answer aborts the job and its messages come again;
// a message that cannot be asked for does not hold its job.
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "StoreTestSupport.h"
#include "TaskServiceFixture.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoSessionMessageEnvironment.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoInbox.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageCommitThread.h"
#include "ZemvoMessageDownloadThread.h"
#include "ZemvoMessageService.h"
#include "ZemvoMsgDownloadContext.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QMutex>

#include <memory>

using namespace nettest;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoInbox;
using ZemvoCore::ZemvoMessage;
using ZemvoCore::ZemvoUser;

namespace {

const QString kAna = QStringLiteral("ana.recv@example.org");
const QString kBen = QStringLiteral("ben.recv@example.org");
constexpr int kSent = 11;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    return condition();
}

QString activeAppId()
{
    int32_t status = 0;
    ZemvoContextRef context = activeSessionGetActiveContext(getActiveSession(), &status);
    return context ? qStringFromCFString(zemvoContextGetAppID(context), true) : QString();
}

// The session's keyed hash of a server ID hash or app id, as the store
// keys users and devices.
QString localHash(CFStringRef (*hash)(ZemvoContextRef, CFStringRef), const QString &id)
{
    int32_t status = 0;
    ZemvoContextRef context = activeSessionGetActiveContext(getActiveSession(), &status);
    CFStringRef in = cfStringFromQString(id);
    const QString out = context ? qStringFromCFString(hash(context, in), true) : QString();
    CFRelease(in);
    return out;
}

} // namespace

class tst_ZemvoMessageDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void jobsCommitInJobOrderWhateverTheAnswerOrder();
    void droppedAnswerAbortsTheJobAndItsMessagesComeAgain();
    void messageThatCannotBeAskedForDoesNotHoldItsJob();
    void storedMessageIsNotStoredAgain();

private:
    ZemvoCore::ZemvoSessionMessageEnvironment m_sessionEnvironment;
    // Ana's texts, posted for Ben's device: the server's message ids.
    bool sendFromAna();
    bool startBensService();
    // Ben's rows for the waiting messages, as a requester hands them over.
    QList<ZemvoMessage *> rows(int first, int count);
    QStringList storedInInsertOrder();
    QString textOf(const QString &msgId);

    TaskServiceFixture m_net;
    std::unique_ptr<RegisteredClients> m_clients;
    std::unique_ptr<ZemvoMessageService> m_service;
    QString m_benApp;
    QString m_vGroupID;
    QJsonArray m_waiting; // Ben's mailbox, oldest first
    QMutex m_replyLock;
    QStringList m_replies; // message ids in the order their answers reached the download worker
    std::function<void()> m_clearing;
};

void tst_ZemvoMessageDownload::initTestCase()
{
    QString why;
    QVERIFY2(m_net.start(&why, QJsonObject(), false, false), qPrintable(why));
    m_clients = std::make_unique<RegisteredClients>(*m_net.server, *m_net.service);
    QVERIFY(m_clients->registerUser(kAna, "ana"));
    QVERIFY(m_clients->registerUser(kBen, "ben"));
    ZemvoCore::ZemvoMessageEnvironment::install(&m_sessionEnvironment);
    QVERIFY(sendFromAna());
    QVERIFY(startBensService());
}

void tst_ZemvoMessageDownload::cleanupTestCase()
{
    m_service.reset();
    m_clients.reset();
    m_net.stop();
    ZemvoCore::ZemvoMessageEnvironment::install(nullptr);
}

void tst_ZemvoMessageDownload::init()
{
    QVERIFY(m_net.server->reset());
    QMutexLocker locker(&m_replyLock);
    m_replies.clear();
}

bool tst_ZemvoMessageDownload::sendFromAna()
{
    if (!m_clients->signIn(kBen, "ben"))
        return false;
    m_benApp = activeAppId();
    if (!m_clients->signIn(kAna, "ana"))
        return false;
    int status = 0;
    ZemvoUser *ben = ZemvoCore::createUserWithUsername(kBen, status);
    m_vGroupID = ZemvoCore::ZemvoConvoStrings::coreGenerateVGroupID({ben}, false, status);
    if (!ben || m_vGroupID.isEmpty())
        return false;
    auto *convo = new ZemvoConvo(m_vGroupID, QStringLiteral("Ben"), {ben}, 0, ZemvoConvo::OneToOne, true, 0, false);
    auto service = std::make_unique<ZemvoMessageService>();
    if (!service->login() || !waitUntil([&]() { return service->isLoggedIn(); }))
        return false;
    for (int i = 0; i < kSent; ++i) {
        auto *context = new ZemvoSendContext(
            1000, convo,
            ZemvoCore::buildTextMessageBody(QStringLiteral("text %1 for Ben").arg(i), convo, ZemvoMessageMetadata()),
            QString(), nullptr, {}, false);
        QSignalSpy done(context, &ZemvoSendContext::signalRequestCompleted);
        const bool sent = service->sendContext(context, false) && waitForCount(done, 1, 20000)
                          && context->result == 1 && context->apiStatus == 0;
        context->deleteLater();
        if (!sent)
            return false;
    }
    service.reset();
    m_clients->signOut();
    m_waiting = m_net.server->mailbox(m_benApp).value("messages").toArray();
    return m_waiting.size() == kSent;
}

bool tst_ZemvoMessageDownload::startBensService()
{
    if (!m_clients->signIn(kBen, "ben") || activeAppId() != m_benApp)
        return false;
    m_service = std::make_unique<ZemvoMessageService>();
    // The 20 s clearing of a stuck job never runs by itself here.
    m_service->commitWorker()->setScheduler([this](int, QObject *, std::function<void()> action) {
        m_clearing = std::move(action);
    });
    // The answers' order as the download worker sees them: noted before the
    // commit worker (which frees each context) is handed the reply.
    ZemvoMessageDownloadThread *download = m_service->downloadWorker();
    ZemvoMessageCommitThread *commit = m_service->commitWorker();
    disconnect(download, &ZemvoMessageDownloadThread::signalMessageCommit, commit,
               &ZemvoMessageCommitThread::slotCommitRequest);
    connect(download, &ZemvoMessageDownloadThread::signalMessageCommit, this,
            [this](ZemvoMsgDownloadContext *context) {
                QMutexLocker locker(&m_replyLock);
                m_replies.append(context->message->msgID);
            },
            Qt::DirectConnection);
    connect(download, &ZemvoMessageDownloadThread::signalMessageCommit, commit,
            &ZemvoMessageCommitThread::slotCommitRequest, Qt::QueuedConnection);
    return m_service->login() && waitUntil([this]() { return m_service->isLoggedIn(); });
}

QList<ZemvoMessage *> tst_ZemvoMessageDownload::rows(int first, int count)
{
    QList<ZemvoMessage *> list;
    for (int i = first; i < first + count; ++i) {
        const QJsonObject m = m_waiting.at(i).toObject();
        const QString senderHash = m.value("sender").toString();
        bool created = false;
        ZemvoUser *sender = ZemvoCore::getOrCreateSender(senderHash, &created);
        auto *inbox = new ZemvoInbox(ZemvoCore::MsgState_NotSet, true, m.value("msgID").toString(),
                                     m.value("vgroupid").toString(), m.value("msgType").toInt(), 0,
                                     int(m.value("seconds").toDouble()), m.value("usec").toInt(),
                                     localHash(zemvoContextLocalAppHash, m.value("senderAppId").toString()),
                                     localHash(zemvoContextLocalUserHash, senderHash),
                                     qint64(m.value("serverMsn").toDouble()), sender);
        inbox->senderIsNew = created ? 1 : 0;
        list.append(inbox);
    }
    return list;
}

// The rows of Ben's SQLCipher file as Debian's sqlcipher reads them, in the
// order they were written.
QStringList tst_ZemvoMessageDownload::storedInInsertOrder()
{
    const QString key = StoreTest::text(ZemvoDBAdapter::loadDBKey(RegisteredClients::password, QString(), 0));
    const QString out = StoreTest::runCli(QStringLiteral("sqlcipher"), ZemvoDBAdapter::databaseFilePath(),
                                          QStringLiteral("SELECT msgID FROM Zemvo_Message WHERE class = 1 ORDER BY _id;"),
                                          key)
                            .out.trimmed();
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QString tst_ZemvoMessageDownload::textOf(const QString &msgId)
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(m_vGroupID);
    ZemvoMessage *m = convo ? dynamic_cast<ZemvoMessage *>(convo->messages.getItem(msgId)) : nullptr;
    return m ? QString::fromStdString(m->body.text().text()) : QString();
}

void tst_ZemvoMessageDownload::jobsCommitInJobOrderWhateverTheAnswerOrder()
{
    // The first answer the server gives is held back: the second job's
    // answers arrive before the first job's last one.
    QVERIFY(m_net.server->script({{"path", "/downloadMessage.php"}, {"pass", true}, {"delayMs", 1500}}));
    const QList<ZemvoMessage *> first = rows(0, 3);
    const QList<ZemvoMessage *> second = rows(3, 2);
    QCOMPARE(m_service->requestMessageDownload(first, 0), 3);
    auto downloadsSeen = [this]() {
        int n = 0;
        for (const QJsonValue &r : m_net.server->requests())
            n += r.toObject().value("target").toString().endsWith("/downloadMessage.php") ? 1 : 0;
        return n;
    };
    // The first job validated Ana's device and asked for its three.
    QVERIFY(waitUntil([&]() { return downloadsSeen() == 3; }));
    QCOMPARE(m_service->requestMessageDownload(second, 0), 2);
    QVERIFY(waitUntil([this]() { return storedInInsertOrder().size() == 5; }));

    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << m_waiting.at(i).toObject().value("msgID").toString();
    {
        QMutexLocker locker(&m_replyLock);
        QCOMPARE(m_replies.size(), 5);
        QVERIFY2(m_replies != expected, "the server answered in job order");
    }
    QCOMPARE(storedInInsertOrder(), expected);
    // The conversation came with the first message; each text opened.
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(m_vGroupID);
    QVERIFY(convo);
    QCOMPARE(convo->convoType, int(ZemvoConvo::OneToOne));
    QCOMPARE(convo->members.size(), 1);
    QCOMPARE(convo->members.first()->getServerIDHash(), m_waiting.at(0).toObject().value("sender").toString());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(textOf(expected.at(i)), QStringLiteral("text %1 for Ben").arg(i));
}

void tst_ZemvoMessageDownload::droppedAnswerAbortsTheJobAndItsMessagesComeAgain()
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(m_vGroupID);
    QVERIFY(convo);
    QSignalSpy added(&convo->messages, &ZemvoNotifyList::addedItem);
    QVERIFY(m_net.server->script({{"path", "/downloadMessage.php"}, {"drop", true}}));
    QCOMPARE(m_service->requestMessageDownload(rows(5, 3), 0), 3);
    QStringList expected;
    for (int i = 5; i < 8; ++i)
        expected << m_waiting.at(i).toObject().value("msgID").toString();
    QVERIFY(waitUntil([&]() { return storedInInsertOrder().size() == 8; }));
    QTest::qWait(200); // nothing more comes
    QStringList stored = storedInInsertOrder().mid(5);
    stored.sort();
    QStringList announced;
    for (const QList<QVariant> &args : added)
        announced << static_cast<ZemvoMessage *>(args.at(0).value<ZemvoDBObject *>())->getMsgID();
    QStringList sortedAnnounced = announced;
    sortedAnnounced.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(sortedAnnounced, sortedExpected); // each once
    QCOMPARE(stored, sortedExpected);
    // The dropped message was asked for again in a job of its own.
    int asked = 0;
    for (const QJsonValue &r : m_net.server->requests())
        asked += r.toObject().value("target").toString().endsWith("/downloadMessage.php") ? 1 : 0;
    QVERIFY2(asked > 3, qPrintable(QString::number(asked)));
    for (int i = 5; i < 8; ++i)
        QCOMPARE(textOf(m_waiting.at(i).toObject().value("msgID").toString()), QStringLiteral("text %1 for Ben").arg(i));
}

void tst_ZemvoMessageDownload::messageThatCannotBeAskedForDoesNotHoldItsJob()
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(m_vGroupID);
    QVERIFY(convo);
    QSignalSpy added(&convo->messages, &ZemvoNotifyList::addedItem);
    QList<ZemvoMessage *> job = rows(8, 2);
    job.first()->destructTime = 0; // an expiry of its own: not asked for
    QCOMPARE(m_service->requestMessageDownload(job, 0), 2);
    QVERIFY(waitUntil([&]() { return added.size() == 1; }));
    // The next job is not held behind the first.
    QCOMPARE(m_service->requestMessageDownload(rows(10, 1), 0), 1);
    QVERIFY(waitUntil([&]() { return added.size() == 2; }));
    QStringList announced;
    for (const QList<QVariant> &args : added)
        announced << static_cast<ZemvoMessage *>(args.at(0).value<ZemvoDBObject *>())->getMsgID();
    QCOMPARE(announced, (QStringList{m_waiting.at(9).toObject().value("msgID").toString(),
                                     m_waiting.at(10).toObject().value("msgID").toString()}));
    QVERIFY(!storedInInsertOrder().contains(m_waiting.at(8).toObject().value("msgID").toString()));
    // Never asked for, never stored: still the requester's row.
    ZemvoDBObject::deferredDelete(job.first());
}

// A message asked for again after it was stored (the push channel can name
// it again) is dropped before it is decoded: one row, one announcement.
void tst_ZemvoMessageDownload::storedMessageIsNotStoredAgain()
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(m_vGroupID);
    QVERIFY(convo);
    QSignalSpy added(&convo->messages, &ZemvoNotifyList::addedItem);
    const QString stored = m_waiting.at(0).toObject().value("msgID").toString();
    const QString fresh = m_waiting.at(8).toObject().value("msgID").toString();
    QVERIFY(storedInInsertOrder().contains(stored));
    QCOMPARE(m_service->requestMessageDownload(rows(0, 1) + rows(8, 1), 0), 2);
    // Messages commit in list order: once the second is stored, the first
    // was handled.
    QVERIFY(waitUntil([&]() { return storedInInsertOrder().contains(fresh); }));
    QCOMPARE(storedInInsertOrder().count(stored), 1);
    QStringList announced;
    for (const QList<QVariant> &args : added)
        announced << static_cast<ZemvoMessage *>(args.at(0).value<ZemvoDBObject *>())->getMsgID();
    QCOMPARE(announced, QStringList{fresh});
    QCOMPARE(textOf(stored), QStringLiteral("text 0 for Ben"));
}

QTEST_GUILESS_MAIN(tst_ZemvoMessageDownload)
#include "tst_ZemvoMessageDownload.moc"
