// The web-socket request context against the test server's push channel
// over real WSS: URL forms, the pin check, pings and inactivity,
// reconnection and abort.
#include "NetworkTestServer.h"
#include "PinnedEnvironment.h"

#include "EnvironmentMgr.h"
#include "ZemvoProcessValues.h"
#include "ZemvoSocket.h"
#include "ZemvoSocketRequestContext.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace nettest;

namespace {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return condition();
}

// A session on the push channel: the device's credentials in its headers;
// the first frame (the logon answer) opens the session.
class ChannelContext : public ZemvoSocketRequestContext
{
    Q_OBJECT
public:
    ChannelContext(const QString &url, const ClientSession &session, bool isAuthenticated = true)
        : ZemvoSocketRequestContext(url, ZemvoRequestType::None, 1, QStringLiteral("9.1.2"), isAuthenticated)
        , m_session(session)
    {
    }
    void buildSocketRequest() override
    {
        sessionRequest.setUrl(QUrl(socketUrl));
        addSessionHeaders();
    }
    void addSessionHeaders() override
    {
        sessionRequest.setRawHeader("zemvo-user", m_session.userIdHash().toLatin1());
        sessionRequest.setRawHeader("zemvo-appid", m_session.appId().toLatin1());
        sessionRequest.setRawHeader("zemvo-auth-token", m_session.authToken().toLatin1());
        sessionRequest.setRawHeader("zemvo-api-version", "2");
    }
    bool isRequestConfigured() override { return true; }
    void processResponse() override
    {
        ++reports;
        emit signalRequestCompleted(this);
    }
    void slotReceivedMsg(const QByteArray &) override
    {
        ++frames;
        socketState = SessionOpened;
        markActivity();
    }

    int frames = 0;
    int reports = 0;

signals:
    void signalRequestCompleted(ChannelContext *context);

private:
    const ClientSession &m_session;
};

} // namespace

class tst_ZemvoSocketRequestContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void urlForms_data();
    void urlForms();
    void anUnconnectedSocketNeverPassesThePinCheck();
    void opensTheSessionAndAbortsOnce();
    void silentSessionIsClosedForInactivity();
    void reconnectsThenReportsTheFailure();
    void firstFailureIsReportedAtOnce_data();
    void firstFailureIsReportedAtOnce();

private:
    int connections() { return m_server->switchboard(QJsonObject{{"op", "state"}}).value("connections").toArray().size(); }
    QString channelUrl() const { return m_server->origin() + QStringLiteral("/switchboard"); }

    std::unique_ptr<NetworkTestServer> m_server;
    std::unique_ptr<EnvironmentMgr> m_environment;
    std::unique_ptr<ClientSession> m_session;
};

void tst_ZemvoSocketRequestContext::initTestCase()
{
    ZemvoProcessValues::instance().requestCredential = basicCredential;
    m_server = std::make_unique<NetworkTestServer>(defaultAccounts());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    m_environment = pinnedEnvironment(*m_server);
    m_session = std::make_unique<ClientSession>(*m_server);
    QVERIFY(m_session->isOpen());
}

void tst_ZemvoSocketRequestContext::cleanupTestCase()
{
    m_session.reset();
    m_environment.reset();
    m_server.reset();
}

void tst_ZemvoSocketRequestContext::urlForms_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QString>("socketUrl");
    QTest::newRow("https in capitals") << "HTTPS://Host.Example/Path" << true << "wss://Host.Example/Path";
    QTest::newRow("wss kept") << "wss://host/p" << true << "wss://host/p";
    QTest::newRow("no scheme") << "host/p" << true << "wss://host/p";
    QTest::newRow("http, credentials") << "http://host/p" << true << "wss://host/p";
    QTest::newRow("ws, credentials") << "ws://host/p" << true << "wss://host/p";
    QTest::newRow("http, no credentials") << "http://host/p" << false << "ws://host/p";
    QTest::newRow("ws, no credentials") << "ws://host/p" << false << "ws://host/p";
}

void tst_ZemvoSocketRequestContext::urlForms()
{
    QFETCH(QString, serverUrl);
    QFETCH(bool, authenticated);
    QFETCH(QString, socketUrl);
    QCOMPARE(ZemvoSocketRequestContext::socketUrlFor(serverUrl, authenticated), socketUrl);
}

void tst_ZemvoSocketRequestContext::anUnconnectedSocketNeverPassesThePinCheck()
{
    ZemvoSocket socket;
    QVERIFY(!socket.peerPassesPinCheck(false));
    QVERIFY(!socket.peerPassesPinCheck(true)); // not even where pinning is bypassed
}

void tst_ZemvoSocketRequestContext::opensTheSessionAndAbortsOnce()
{
    const int before = connections();
    QPointer<ChannelContext> context = new ChannelContext(channelUrl(), *m_session);
    QSignalSpy acks(context.data(), &ZemvoSocketRequestContext::signalAbortAcknowledged);
    context->slotOpenSession();
    QVERIFY(waitUntil([&]() { return context->frames >= 1; }));
    QCOMPARE(context->socketState, int(ZemvoSocketRequestContext::SessionOpened));
    const QJsonObject headers =
        m_server->switchboard(QJsonObject{{"op", "state"}}).value("connections").toArray().at(before).toObject();
    QCOMPARE(headers.value("zemvo-platform-version").toString(), QStringLiteral("Win"));
    QCOMPARE(headers.value("zemvo-client-version").toString(), QStringLiteral("9.1.2"));
    context->slotAbortSession(false);
    context->slotAbortSession(false);
    QCOMPARE(acks.count(), 1);
    QVERIFY(waitUntil([&]() { return context.isNull(); }));

    QPointer<ChannelContext> cleanup = new ChannelContext(channelUrl(), *m_session);
    QSignalSpy none(cleanup.data(), &ZemvoSocketRequestContext::signalAbortAcknowledged);
    cleanup->slotOpenSession();
    cleanup->slotAbortSession(true);
    QCOMPARE(none.count(), 0);
    QVERIFY(waitUntil([&]() { return cleanup.isNull(); }));
}

void tst_ZemvoSocketRequestContext::silentSessionIsClosedForInactivity()
{
    ChannelContext context(channelUrl(), *m_session);
    context.statusIntervalMs = 40;
    context.slotOpenSession();
    QVERIFY(waitUntil([&]() { return context.frames >= 1; }));
    // A peer that answers pings keeps the session.
    QTest::qWait(200);
    QCOMPARE(context.reports, 0);
    QVERIFY(!m_server->switchboard(QJsonObject{{"op", "silence"}, {"app", m_session->appId()}, {"dropAfterMs", 5000}})
                 .isEmpty());
    QVERIFY(waitUntil([&]() { return context.reports == 1; }));
    QCOMPARE(context.result, -1);
    QCOMPARE(context.resultText, QStringLiteral("Network error, session disconnected from server."));
    QCOMPARE(context.socket->closeReason(), QStringLiteral("Inactivity Timeout"));
}

// Two reconnects are allowed; the server goes away after the first
// session, so both attempts fail and then the failure is reported.
void tst_ZemvoSocketRequestContext::reconnectsThenReportsTheFailure()
{
    auto server = std::make_unique<NetworkTestServer>(defaultAccounts());
    QVERIFY(server->isRunning());
    pinTo(*m_environment, *server);
    ClientSession session(*server, true);
    QVERIFY(session.isOpen());
    ChannelContext context(server->origin() + QStringLiteral("/switchboard"), session);
    context.maxReconnects = 2;
    context.reconnectDelayMs = 10;
    context.slotOpenSession();
    QVERIFY(waitUntil([&]() { return context.frames >= 1; }));
    QCOMPARE(context.reconnectsLeft, 2);
    // A drop while the server is up: reopened, and the count restored.
    server->switchboard(QJsonObject{{"op", "close"}, {"app", session.appId()}, {"code", 1001}});
    QVERIFY(waitUntil([&]() { return context.frames >= 2; }));
    QCOMPARE(context.reconnectsLeft, 2);
    QCOMPARE(context.reports, 0);
    // The server goes away: two more attempts fail, then the report.
    server.reset();
    QVERIFY(waitUntil([&]() { return context.reports == 1; }));
    QCOMPARE(context.reconnectsLeft, 0);
    QCOMPARE(context.result, -1);
    QCOMPARE(context.resultText, QStringLiteral("Network error, could not connect to server."));
}

void tst_ZemvoSocketRequestContext::firstFailureIsReportedAtOnce_data()
{
    QTest::addColumn<bool>("untrusted");
    QTest::newRow("nothing listens") << false;
    QTest::newRow("server of another authority") << true;
}

void tst_ZemvoSocketRequestContext::firstFailureIsReportedAtOnce()
{
    QFETCH(bool, untrusted);
    std::unique_ptr<NetworkTestServer> other;
    QString url = QStringLiteral("https://127.0.0.1:1/switchboard");
    if (untrusted) {
        other = std::make_unique<NetworkTestServer>(defaultAccounts());
        QVERIFY(other->isRunning());
        url = other->origin() + QStringLiteral("/switchboard");
    }
    ChannelContext context(url, *m_session);
    context.maxReconnects = 2;
    context.reconnectDelayMs = 10;
    context.slotOpenSession();
    QVERIFY(waitUntil([&]() { return context.reports == 1; }));
    QCOMPARE(context.resultText, QStringLiteral("Network error, could not connect to server."));
    if (other)
        QCOMPARE(other->switchboard(QJsonObject{{"op", "state"}}).value("connections").toArray().size(), 0);
}

QTEST_GUILESS_MAIN(tst_ZemvoSocketRequestContext)
#include "tst_ZemvoSocketRequestContext.moc"
