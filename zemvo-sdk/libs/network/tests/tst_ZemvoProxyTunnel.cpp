// The open-access proxy end to end (root only): the tunnel SDK's edge is
// wireguard-go in a network namespace of its own, the test server runs
// behind it, and this process runs in a second namespace. With the proxy
// started the client's server requests reach the server from the tunnel's
// address; once it is stopped they go direct again, from the link's.
#include "TaskServiceFixture.h"

#include "ZemvoGetQuickResponsesContext.h"
#include "ZemvoProxyMgr.h"
#include "ZemvoProxyStartContext.h"

#include <ruzi_proxy/ruzi.h>

#include <QJsonArray>
#include <QNetworkProxy>
#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace nettest;

namespace {

// A shell command's output and exit status.
QPair<QByteArray, int> run(const QString &command)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    shell.waitForFinished(120000);
    return {shell.readAll(), shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1};
}

QString field(const QByteArray &json, const char *name)
{
    return QJsonDocument::fromJson(json).object().value(QLatin1String(name)).toString();
}

const QString kServerAddress = QStringLiteral("10.77.0.1");
const QString kTunnelAddress = QStringLiteral("10.77.0.2");
const QString kLinkAddress = QStringLiteral("192.168.77.2");

} // namespace

class TestZemvoProxyTunnel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void serverTrafficFollowsTheProxy();
    void secondStartReplacesTheTunnel();

private:
    // The peer address the server logged for one quick-responses request.
    QString peerOfOneRequest();
    // Another local program (curl) is carried only with the login the
    // application proxy was given.
    void clientsNeedTheLogin(int port);
    QString tunnelConfiguration() const;

    bool m_root = false;
    QString m_tag;
    QString m_work;
    QString m_peerPublic;
    QString m_private;
    QString m_public;
    TaskServiceFixture m_fixture;
};

void TestZemvoProxyTunnel::initTestCase()
{
    m_root = ::geteuid() == 0;
    if (!m_root)
        QSKIP("needs root for network namespaces");
    m_tag = QStringLiteral("z%1").arg(::getpid() % 100000);
    m_work = QStringLiteral("/tmp/%1-zoa").arg(m_tag);
    QVERIFY(QDir().mkpath(m_work));
    const auto key = run("umask 077; wg genkey > " + m_work + "/peer.key && wg pubkey < " + m_work + "/peer.key");
    QCOMPARE(key.second, 0);
    m_peerPublic = QString::fromLatin1(key.first.trimmed());
    char *pair = ruzi_generate_key_pair();
    QVERIFY(pair);
    const QByteArray pairText(pair);
    std::free(pair);
    m_private = field(pairText, "priv_key");
    m_public = field(pairText, "pub_key");
    const auto up = run(QStringLiteral("sh %1/tunnel-netns.sh up %2 %3 %4/peer.key %4")
                            .arg(QStringLiteral(ZEMVO_TUNNEL_TESTS), m_tag, m_public, m_work));
    QVERIFY2(up.second == 0, up.first.constData());
    // A resolver that refuses at once, in a mount namespace of our own: the
    // tunnel's DNS64 probe then fails fast instead of timing out.
    QCOMPARE(::unshare(CLONE_NEWNS), 0);
    QCOMPARE(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    QVERIFY(run("echo 'nameserver 127.0.0.1' > " + m_work + "/resolv.conf").second == 0);
    QCOMPARE(::mount(QFile::encodeName(m_work + "/resolv.conf").constData(), "/etc/resolv.conf", nullptr, MS_BIND,
                     nullptr),
             0);
    const int ns = ::open(QFile::encodeName("/var/run/netns/" + m_tag + "u").constData(), O_RDONLY);
    QVERIFY(ns >= 0);
    QCOMPARE(::setns(ns, CLONE_NEWNET), 0); // the threads started from here on inherit it
    ::close(ns);
    TaskServiceOptions options;
    options.serverLauncher = QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_tag + "p"};
    options.serverAddress = kServerAddress;
    QString why;
    QVERIFY2(m_fixture.start(&why, options), qPrintable(why));
}

void TestZemvoProxyTunnel::cleanupTestCase()
{
    if (!m_root)
        return;
    m_fixture.stop();
    run(QStringLiteral("sh %1/tunnel-netns.sh down %2 %3").arg(QStringLiteral(ZEMVO_TUNNEL_TESTS), m_tag, m_work));
    QDir(m_work).removeRecursively();
}

void TestZemvoProxyTunnel::cleanup()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

QString TestZemvoProxyTunnel::tunnelConfiguration() const
{
    const QString id = QStringLiteral("\"67e55044-10b1-426f-9247-bb680e5fe0c8\"");
    return QStringLiteral("{\"secret_config\":{\"registration_id\":%1,\"api_token\":\"a3bb189e-8bf9-3888-9912-"
                          "ace4e6543002\",\"secret_key\":\"%2\",\"public_key\":\"%3\"},\"client_config\":{"
                          "\"own_public_key\":\"%3\",\"registration_id\":%1,\"interface\":{\"v4\":\"%4\",\"v6\":"
                          "\"fd01:5ca1:ab1e::2\"},\"endpoint\":{\"v4\":\"192.168.77.1\",\"v6\":\"fd77::1\"},"
                          "\"public_key\":\"%5\",\"routing_id\":[0,0,0]}}")
        .arg(id, m_private, m_public, kTunnelAddress, m_peerPublic);
}

QString TestZemvoProxyTunnel::peerOfOneRequest()
{
    if (!m_fixture.server->reset())
        return QStringLiteral("(no reset)");
    ZemvoGetQuickResponsesContext context(1);
    if (!runOnce(*m_fixture.service, context, 60000) || context.apiStatus != 0)
        return QStringLiteral("(request failed: %1)").arg(context.resultText);
    for (const QJsonValue &entry : m_fixture.server->requests()) {
        if (entry.toObject().value("target").toString().contains("getQuickResponses"))
            return entry.toObject().value("peer").toString();
    }
    return QStringLiteral("(not logged)");
}

void TestZemvoProxyTunnel::clientsNeedTheLogin(int port)
{
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QVERIFY(!proxy.user().isEmpty() && !proxy.password().isEmpty());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    const QString login = QStringLiteral(" --proxy-user %1:%2").arg(proxy.user(), proxy.password());
    const QString url = m_fixture.server->baseUrl();
    struct Case {
        QString option;
        bool carried;
    };
    const Case cases[] = {
        {"--socks5 " + address, false},
        {"--socks5 " + address + " --proxy-user " + proxy.user() + ":wrong", false},
        {"--socks4 " + address + login, false},
        {"--proxytunnel -x http://" + address, false},
        {"--socks5 " + address + login, true},
        {"--proxytunnel -x http://" + address + login, true},
    };
    for (const Case &c : cases) {
        // Any answer of the server's, whatever its status, means it was carried.
        const auto result = run("curl -sk --max-time 60 -o /dev/null -w '%{http_code}' " + c.option + " " + url);
        QVERIFY2((result.second == 0) == c.carried, qPrintable(c.option + ": " + result.first));
    }
}

void TestZemvoProxyTunnel::serverTrafficFollowsTheProxy()
{
    QCOMPARE(peerOfOneRequest(), kLinkAddress);
    ZemvoProxyMgr manager(true);
    // Started the way the controller starts it: the job on the task thread.
    ZemvoProxyStartContext job(tunnelConfiguration(), true, true, false);
    job.localJob = true;
    QSignalSpy status(&job, &ZemvoProxyStartContext::signalProxyStatus);
    QVERIFY(runOnce(*m_fixture.service, job, 70000));
    QCOMPARE(status.count(), 1);
    QVERIFY2(status.first().at(3).toBool(), qPrintable(status.first().at(4).toString()));
    QCOMPARE(status.first().at(4).toString(), QString());
    QVERIFY(manager.isRunning());
    QCOMPARE(manager.getResultCode(), 0);
    QVERIFY(manager.getSocksProxyPort() > 0);
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
    QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(manager.getSocksProxyPort()));
    QCOMPARE(peerOfOneRequest(), kTunnelAddress);
    clientsNeedTheLogin(manager.getSocksProxyPort());
    QVERIFY(manager.stopProxy(false));
    QVERIFY(!manager.isRunning());
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    QCOMPARE(peerOfOneRequest(), kLinkAddress);
}

void TestZemvoProxyTunnel::secondStartReplacesTheTunnel()
{
    ZemvoProxyMgr manager(true);
    QVERIFY2(manager.startProxy(tunnelConfiguration()), qPrintable(manager.getStatusText()));
    // The second start stops the first tunnel before it builds its own.
    QVERIFY2(manager.startProxy(tunnelConfiguration()), qPrintable(manager.getStatusText()));
    QVERIFY(manager.getSocksProxyPort() > 0);
    QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(manager.getSocksProxyPort()));
    QCOMPARE(peerOfOneRequest(), kTunnelAddress);
}

QTEST_GUILESS_MAIN(TestZemvoProxyTunnel)
#include "tst_ZemvoProxyTunnel.moc"
