// The running program's user status refresh, with the runtime started
// against a real test server over TLS and a user registered and signed in
// through the runtime's own task service into a real SQLCipher store: a
// contact update on the real push channel asks the server for the signed-in
// user's status, and a member key entry made for a user without a key asks
// for that user's key. Also the channel's other request through the same
// task service: a network update fetches the network information.
#include "NetworkTestServer.h"
#include "QueuedSignalSpy.h"
#include "RegisteredClients.h"
#include "RuntimeWithTestServer.h"
#include "TaskServiceFixture.h"

#include "EnvironmentMgr.h"
#include "Switchboard.pb.h"
#include "ZemvoConvo.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserStatusRefreshMgr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoRuntime;
using ZemvoCore::ZemvoUser;
using Session = ZemvoCore::ZemvoSession;

namespace {
char g_program[] = "zemvo";
const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
const QString kCyd = QStringLiteral("cyd@example.org");
constexpr int kWait = 60000;

QStringList askedUserIds(const QJsonArray &asked)
{
    QStringList ids;
    for (const QJsonValue &entry : asked)
        ids.append(entry.toObject().value("userId").toString());
    return ids;
}
} // namespace

class TestZemvoRuntimeStatusRefresh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void contactUpdateOnThePushChannelRefreshesTheSignedInUser();
    void memberKeyEntryForAUserWithoutKeyAsksForTheKey();
    void changedProfileIsFetchedAndEndsTheInitialRefresh();
    void networkUpdateOnThePushChannelFetchesTheNetworkInfo();

private:
    bool waitConnected(const QString &appId);
    QJsonArray waitForStatusCalls(int count);

    QTemporaryDir m_dataDir;
    std::unique_ptr<nettest::NetworkTestServer> m_server;
    std::unique_ptr<nettest::RegisteredClients> m_clients;
    QString m_appId;
    QString m_userIdHash;
};

void TestZemvoRuntimeStatusRefresh::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    nettest::useLocalDeviceSecret(m_dataDir.path() + "/secrets");
    QJsonObject accounts = nettest::defaultAccounts();
    QJsonArray list = accounts.value("accounts").toArray();
    list.append(QJsonObject{{"userId", kAnn}, {"isActive", true}});
    list.append(QJsonObject{{"userId", kBob}, {"isActive", true}});
    list.append(QJsonObject{{"userId", kCyd}, {"isActive", true}, {"hasProfileChanged", true}});
    accounts.insert("accounts", list);
    m_server = std::make_unique<nettest::NetworkTestServer>(accounts);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    QVERIFY(nettest::startRuntimeWithServer(*m_server, g_program, m_dataDir.path() + "/runtime"));
    QVERIFY(ZemvoRuntime::getUserStatusRefreshMgr());
    m_clients = std::make_unique<nettest::RegisteredClients>(*m_server, *ZemvoRuntime::getTaskService());
    QVERIFY(m_clients->registerUser(kAnn, "ann"));
    QVERIFY(m_clients->signIn(kAnn, "ann"));

    // The push channel logs in as a signed-in client does.
    const Session::Ptr session = Session::activeSession();
    QVERIFY(session);
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    m_userIdHash = identity.value("uname").toString();
    m_appId = identity.value("appid").toString();
    QVERIFY(!m_userIdHash.isEmpty() && !m_appId.isEmpty() && !session->authToken().isEmpty());
    QVERIFY(ZemvoRuntime::loginSwitchboard(m_userIdHash, m_appId, session->authToken(), session->networkId(), true));
    QVERIFY(waitConnected(m_appId));
}

void TestZemvoRuntimeStatusRefresh::cleanupTestCase()
{
    ZemvoRuntime::logoutSwitchboard(false);
    m_clients.reset();
    ZemvoRuntime::shutdown();
    QCOMPARE(ZemvoRuntime::getUserStatusRefreshMgr(), nullptr);
    m_server.reset();
}

bool TestZemvoRuntimeStatusRefresh::waitConnected(const QString &appId)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWait) {
        const QJsonArray connected = m_server->switchboard(QJsonObject{{"op", "state"}}).value("connected").toArray();
        if (connected.contains(appId))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// The status calls the server has seen once there are `count` of them, or
// what it has seen when the wait ends. A plain bounded poll: QTRY_ would
// wait twice as long again after a miss, each poll a round trip to the
// server, and a missing call outlasted the test's time limit instead of
// failing by name.
QJsonArray TestZemvoRuntimeStatusRefresh::waitForStatusCalls(int count)
{
    QElapsedTimer timer;
    timer.start();
    QJsonArray calls = m_server->userStatusRequests();
    while (calls.size() < count && timer.elapsed() < kWait) {
        QTest::qWait(20);
        calls = m_server->userStatusRequests();
    }
    return calls;
}

// Nothing of the frame's own fields is stored: it only makes the client ask
// for the signed-in user's status, without forcing the key.
void TestZemvoRuntimeStatusRefresh::contactUpdateOnThePushChannelRefreshesTheSignedInUser()
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    QVERIFY(self);
    // The signed-in user's row knows its server identity.
    QCOMPARE(self->getServerIDHash(), m_userIdHash);
    QVERIFY(!self->signingKey().isEmpty());
    const qint64 lastRefresh = self->profileRefreshTime;
    QVERIFY(m_server->reset());

    SwitchboardMessage frame;
    frame.mutable_contact_sync()->set_uname("someone-else");
    frame.mutable_contact_sync()->set_first_name("Not");
    frame.mutable_contact_sync()->set_status(1);
    const QByteArray bytes = QByteArray::fromStdString(frame.SerializeAsString());
    const QJsonObject sent = m_server->switchboard(QJsonObject{
        {"op", "event"}, {"app", m_appId}, {"kind", "raw"}, {"frame", QString::fromLatin1(bytes.toBase64())}});
    QCOMPARE(sent.value("ok").toBool(), true);

    QVERIFY2(!waitForStatusCalls(1).isEmpty(), "the contact update asked the server for no status");
    const QJsonArray calls = m_server->userStatusRequests();
    QCOMPARE(calls.size(), 1);
    const QJsonArray asked = calls.first().toArray();
    QVERIFY(!asked.isEmpty());
    for (const QJsonValue &entry : asked) {
        QCOMPARE(entry.toObject().value("userId").toString(), kAnn);
        QCOMPARE(qint64(entry.toObject().value("lastRefreshTime").toDouble()), lastRefresh);
    }
    QVERIFY(self->firstName != QStringLiteral("Not"));
}

// A room member entry made for a user whose own key is unknown asks for the
// key (forced), whatever the user's last refresh. Storing the room makes the
// entries of its members, so the call is queued while the room is built and
// may reach the server before the constructor returns: the calls are counted
// before the room exists.
void TestZemvoRuntimeStatusRefresh::memberKeyEntryForAUserWithoutKeyAsksForTheKey()
{
    int status = 0;
    ZemvoUser *bob = ZemvoCore::createUserWithUsername(kBob, status);
    QVERIFY(bob);
    QVERIFY(bob->signingKey().isEmpty());
    ZemvoUser *self = ZemvoCore::getSelfUser();
    const int before = m_server->userStatusRequests().size();
    // Listed once stored; signing out releases it.
    auto *room = new ZemvoCore::ZemvoConvo(QStringLiteral("R-status"), QStringLiteral("status room"), {self, bob},
                                           3600, ZemvoCore::ZemvoConvo::Room, true, 0, false);
    QVERIFY(room->getMemberSigningKeyEntry(bob));
    const QJsonArray calls = waitForStatusCalls(before + 1);
    QVERIFY2(calls.size() > before, "the member without a key was never asked for");
    const QJsonArray asked = calls.at(before).toArray();
    QCOMPARE(askedUserIds(asked).first(), kBob);
    QCOMPARE(asked.first().toObject().value("lastRefreshTime").toInt(), -1);
}

// The first refresh after sign-in ends when the profiles its answer named
// as changed have been fetched.
void TestZemvoRuntimeStatusRefresh::changedProfileIsFetchedAndEndsTheInitialRefresh()
{
    int status = 0;
    ZemvoUser *cyd = ZemvoCore::createUserWithUsername(kCyd, status);
    QVERIFY(cyd);
    cyd->setSigningKey("cyd's key", true); // only users with a key are fetched
    QVERIFY(m_server->reset());
    ZemvoUserStatusRefreshMgr *manager = ZemvoRuntime::getUserStatusRefreshMgr();
    QSignalSpy complete(manager, &ZemvoUserStatusRefreshMgr::signalInitialLoginUserStatusRefreshComplete);
    auto *context = new ZemvoGetUserStatusContext({cyd}, true, 0, false);
    context->setArgument(40, true);
    QVERIFY(ZemvoRuntime::makeRequest(context, true, 0));
    QVERIFY(nettest::waitForCount(complete, 1, kWait));
    bool fetched = false;
    for (const QJsonValue &entry : m_server->requests())
        fetched |= entry.toObject().value("target").toString().endsWith("/getUserProfile.php");
    QVERIFY(fetched);
}

void TestZemvoRuntimeStatusRefresh::networkUpdateOnThePushChannelFetchesTheNetworkInfo()
{
    QVERIFY(m_server->reset());
    QueuedSignalSpy updates(ZemvoRuntime::getSwitchboardService(), &ZemvoSwitchboardService::signalNetworkInfoUpdate);
    SwitchboardMessage frame;
    frame.mutable_network_update();
    const QByteArray bytes = QByteArray::fromStdString(frame.SerializeAsString());
    const QJsonObject sent = m_server->switchboard(QJsonObject{
        {"op", "event"}, {"app", m_appId}, {"kind", "raw"}, {"frame", QString::fromLatin1(bytes.toBase64())}});
    QCOMPARE(sent.value("ok").toBool(), true);
    QVERIFY(nettest::waitForCount(updates, 1, kWait));
    bool fetched = false;
    for (const QJsonValue &entry : m_server->requests())
        fetched |= entry.toObject().value("target").toString().endsWith("/getNetworkInfo.php");
    QVERIFY(fetched);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestZemvoRuntimeStatusRefresh test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoRuntimeStatusRefresh.moc"
