// The task worker's backup gates against a real test server over TLS, with
// a signed-in account in a real SQLCipher store and other users registered
// for real: a conversation backup first validates the members whose signing
// key is unknown and goes out only after that validation succeeded; backups
// that are not needed or held by the sign-in sync never reach the server and
// still complete once (or are released when they delete themselves). The
// conversation backup is the real upload; the contact backup a stand-in.
#include "CoreRegistrationClient.h"
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoBackupContext.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoNetworkPostContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskThread.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

using nettest::waitForCount;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoUser;

namespace {

const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
const QString kCarol = QStringLiteral("carol@example.org");
const QString kDave = QStringLiteral("dave@example.org");
const QByteArray kBackupPath = "/heartbeat.php"; // where the stand-in backup posts
const QByteArray kConvoBackupPath = "/setGroupBackup.php";
constexpr int kWait = 60000;

// The paths the server saw, in order, after the first `from` entries.
QStringList pathsSince(nettest::NetworkTestServer &server, int from)
{
    QStringList paths;
    const QJsonArray log = server.requests();
    for (int i = from; i < log.size(); ++i) {
        const QString target = log.at(i).toObject().value("target").toString();
        paths << target.mid(target.lastIndexOf('/'));
    }
    return paths;
}

// The completion signal every request context declares for its own class.
QMetaMethod completedSignal(const QObject *context)
{
    const QMetaObject *meta = context->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == "signalRequestCompleted")
            return meta->method(i);
    }
    return QMetaMethod();
}

} // namespace

class TestZemvoBackupDispatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void convoBackupValidatesMembersWithoutKeyFirst_data();
    void convoBackupValidatesMembersWithoutKeyFirst();
    void unsentBackupsNeverReachTheServer_data();
    void unsentBackupsNeverReachTheServer();
    // Last: the task thread ends.
    void validationUnderWayWhenTheTaskThreadEnds();

private:
    ZemvoUser *user(const QString &userId);
    // A conversation backup, or a stand-in of the contact backup (an empty
    // post the server logs).
    ZemvoRequestContext *backup(ZemvoRequestType type);
    void setHolds(bool hold);

    nettest::TaskServiceFixture m_net;
    std::unique_ptr<nettest::RegisteredClients> m_clients;
};

void TestZemvoBackupDispatch::initTestCase()
{
    QString why;
    QVERIFY2(m_net.start(&why, QJsonObject(), false, false), qPrintable(why));
    m_clients = std::make_unique<nettest::RegisteredClients>(*m_net.server, *m_net.service);
    const QString password = nettest::RegisteredClients::password;
    for (const QString &other : {kBob, kCarol, kDave})
        QCOMPARE(nettest::registerCoreDevice(*m_net.server, other, other.section('@', 0, 0) + "-laptop", true, password),
                 0);
    QVERIFY(m_clients->registerUser(kAnn, "ann"));
    QVERIFY(m_clients->signIn(kAnn, "ann"));
    ZemvoUser *self = ZemvoCore::getSelfUser();
    QVERIFY(self && !self->signingKey().isEmpty());
}

void TestZemvoBackupDispatch::cleanupTestCase()
{
    ZemvoConvo::releaseAllConvos();
    m_clients.reset();
    m_net.stop();
}

void TestZemvoBackupDispatch::init()
{
    QVERIFY(m_net.server->reset());
    setHolds(false);
}

void TestZemvoBackupDispatch::cleanup()
{
    ZemvoConvo::releaseAllConvos();
    ZemvoConvo::convoBackupNeeded = false;
    setHolds(false);
    if (auto session = ZemvoCore::ZemvoSession::activeSession())
        session->account()->needsBackup = false;
}

ZemvoUser *TestZemvoBackupDispatch::user(const QString &userId)
{
    if (ZemvoUser *known = ZemvoCore::getUserWithUserID(userId))
        return known;
    int status = 0;
    return ZemvoCore::createUserWithUsername(userId, status);
}

ZemvoRequestContext *TestZemvoBackupDispatch::backup(ZemvoRequestType type)
{
    if (type == ZemvoRequestType::ConvoBackup)
        return new ZemvoConvoBackupContext;
    auto *context = new ZemvoNetworkPostContext(m_net.server->origin() + QString::fromLatin1(kBackupPath), 0);
    context->requestType = type;
    return context;
}

void TestZemvoBackupDispatch::setHolds(bool hold)
{
    m_net.service->worker()->setConvoBackupHold(hold);
    m_net.service->worker()->setContactBackupHold(hold);
}

// Members without a signing key are validated first and have one by the
// time the backup is posted; once their keys are known (the row before)
// no validation is needed; a refused validation leaves the backup unsent,
// completed once with the validation's text, and the member without a key.
void TestZemvoBackupDispatch::convoBackupValidatesMembersWithoutKeyFirst_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<bool>("refuseValidation");
    QTest::addColumn<QStringList>("paths");
    const QString validation = QStringLiteral("/getUserInfo.php");
    QTest::newRow("two members without key")
        << QStringList{kBob, kCarol} << false << QStringList{validation, kConvoBackupPath};
    QTest::newRow("their keys known now") << QStringList{kBob, kCarol} << false << QStringList{kConvoBackupPath};
    QTest::newRow("validation refused") << QStringList{kDave} << true << QStringList{validation};
}

void TestZemvoBackupDispatch::convoBackupValidatesMembersWithoutKeyFirst()
{
    QFETCH(QStringList, members);
    QFETCH(bool, refuseValidation);
    QFETCH(QStringList, paths);
    QList<ZemvoUser *> users{ZemvoCore::getSelfUser()};
    for (const QString &member : members) {
        users << user(member);
        QVERIFY(users.last());
    }
    int status = 0;
    const QString vGroupID = ZemvoCore::ZemvoConvoStrings::coreGenerateVGroupID(users, false, status);
    new ZemvoConvo(vGroupID, QStringLiteral("team"), users, 0, ZemvoConvo::Group, true, 0, true);
    ZemvoConvo::convoBackupNeeded = true;
    if (refuseValidation)
        QVERIFY(m_net.server->script({{"path", "/getUserInfo.php"}, {"apiStatus", 16}}));

    std::unique_ptr<ZemvoConvoBackupContext> context(new ZemvoConvoBackupContext);
    // Read at the backup's completion: the members' keys at that moment.
    QVector<bool> keyed;
    connect(context.get(), &ZemvoConvoBackupContext::signalRequestCompleted, this, [&] {
        keyed.clear();
        for (const QString &member : members)
            keyed << !user(member)->signingKey().isEmpty();
    }, Qt::DirectConnection);
    QVERIFY(nettest::runOnce(*m_net.service, *context));
    QCOMPARE(pathsSince(*m_net.server, 0), paths);
    QCOMPARE(keyed, QVector<bool>(members.size(), !refuseValidation));
    if (refuseValidation) {
        QCOMPARE(context->apiStatus, -100);
        QVERIFY(!context->resultText.isEmpty());
    } else {
        QCOMPARE(context->apiStatus, 0);
        QCOMPARE(context->result, 1);
    }
}

// Not needed (no conversation changed, no contact changed) or held by the
// sign-in sync: nothing reaches the server; the backup completes once as
// not sent, or is released when it deletes itself.
void TestZemvoBackupDispatch::unsentBackupsNeverReachTheServer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("needed");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("autoDelete");
    QTest::addColumn<QString>("text");
    const int convo = int(ZemvoRequestType::ConvoBackup);
    const int contacts = int(ZemvoRequestType::ContactBackup);
    QTest::newRow("convo backup, nothing changed") << convo << false << false << false << "No Convo Backup Needed.";
    QTest::newRow("convo backup, held") << convo << true << true << false << "Backup Held During Sync.";
    QTest::newRow("convo backup, held, self-deleting") << convo << true << true << true << QString();
    QTest::newRow("contact backup, nothing changed")
        << contacts << false << false << false << "No Contact Backup Needed.";
    QTest::newRow("contact backup, held") << contacts << true << true << false << "Backup Held During Sync.";
    QTest::newRow("contact backup, not needed, self-deleting") << contacts << false << false << true << QString();
    QTest::newRow("contact backup, needed") << contacts << true << false << false << QString();
}

void TestZemvoBackupDispatch::unsentBackupsNeverReachTheServer()
{
    QFETCH(int, type);
    QFETCH(bool, needed);
    QFETCH(bool, held);
    QFETCH(bool, autoDelete);
    QFETCH(QString, text);
    const bool sent = needed && !held;
    ZemvoConvo::convoBackupNeeded = needed && type == int(ZemvoRequestType::ConvoBackup);
    ZemvoCore::ZemvoSession::activeSession()->account()->needsBackup =
        needed && type == int(ZemvoRequestType::ContactBackup);
    setHolds(held);

    QPointer<ZemvoRequestContext> context = backup(ZemvoRequestType(type));
    QSignalSpy done(context.data(), completedSignal(context.data()));
    m_net.service->makeRequest(context, autoDelete, 0);
    if (autoDelete) {
        QTRY_VERIFY_WITH_TIMEOUT(context.isNull(), kWait);
    } else {
        QVERIFY(waitForCount(done, 1, kWait));
        QTest::qWait(50);
        QCOMPARE(done.count(), 1);
        QCOMPARE(context->apiStatus, sent ? 0 : -100);
        QCOMPARE(context->resultText, text);
        delete context;
    }
    const QString path = type == int(ZemvoRequestType::ConvoBackup) ? kConvoBackupPath : kBackupPath;
    QCOMPARE(pathsSince(*m_net.server, 0), sent ? QStringList{path} : QStringList{});
}

// The task thread ends right after the validation's answer was taken in,
// while the members' devices are still being processed (their results
// come back to the task thread, which no longer runs): the validation is
// cut short and the backup it carries completes once, unsent, with the
// reason.
void TestZemvoBackupDispatch::validationUnderWayWhenTheTaskThreadEnds()
{
    // Dave's key is still unknown (his validation was refused before).
    // A conversation of its own, so not one an earlier case listed.
    QList<ZemvoUser *> users{ZemvoCore::getSelfUser(), user(kCarol), user(kDave)};
    QVERIFY(users.last() && users.last()->signingKey().isEmpty());
    int status = 0;
    const QString vGroupID = ZemvoCore::ZemvoConvoStrings::coreGenerateVGroupID(users, false, status);
    new ZemvoConvo(vGroupID, QStringLiteral("trio"), users, 0, ZemvoConvo::Group, true, 0, true);
    ZemvoConvo::convoBackupNeeded = true;

    ZemvoTaskThread *worker = m_net.service->worker();
    QThread *taskThread = worker->thread();
    std::atomic<bool> ended{false};
    // Emitted on the task thread once an answer has been processed.
    connect(worker, &ZemvoTaskThread::signalNetworkStatus, worker, [&ended](bool ok) {
        if (ok && !ended.exchange(true))
            QThread::currentThread()->quit();
    }, Qt::DirectConnection);
    std::unique_ptr<ZemvoConvoBackupContext> context(new ZemvoConvoBackupContext);
    std::atomic<int> completions{0};
    QString seenText;
    connect(context.get(), &ZemvoConvoBackupContext::signalRequestCompleted, context.get(), [&]() {
        seenText = context->resultText;
        ++completions;
    }, Qt::DirectConnection);
    m_net.service->makeRequest(context.get(), false, 0);
    QVERIFY(taskThread->wait(kWait));
    QVERIFY(ended);
    QCOMPARE(completions.load(), 1);
    QCOMPARE(context->apiStatus, -100);
    QCOMPARE(seenText, QStringLiteral("Cancelled At Shutdown."));
    QCOMPARE(pathsSince(*m_net.server, 0), QStringList{QStringLiteral("/getUserInfo.php")});
    // The ended thread took its worker along: the cleanup's holds go to a
    // running service (no registration or sign-in follows).
    m_net.service = std::make_unique<ZemvoTaskService>();
}

QTEST_GUILESS_MAIN(TestZemvoBackupDispatch)
#include "tst_ZemvoBackupDispatch.moc"
