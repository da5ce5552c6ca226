// The network configuration fetched from the test server and applied to the
// environment manager and the stores; the server check.
#include "TaskServiceFixture.h"

#include "ZemvoGetNetworkConfigContext.h"
#include "ZemvoGetQuickResponsesContext.h"
#include "ZemvoServerCheckContext.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

using namespace nettest;

class TestZemvoNetworkConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { QVERIFY(m.server->reset()); }

    void configurationIsApplied();
    void bareStatusAppliesNothing();
    void serverCheck_data();
    void serverCheck();

private:
    template <class Context> void run(Context *context)
    {
        QSignalSpy spy(context, &Context::signalRequestCompleted);
        m.service->makeRequest(context, false, -1);
        QVERIFY(waitForCount(spy, 1));
    }

    TaskServiceFixture m;
    QTemporaryDir m_files;
    QByteArray m_networkPem; // the certificate the network configuration pins
};

void TestZemvoNetworkConfig::initTestCase()
{
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                              "-keyout", m_files.filePath("k.pem"), "-out", m_files.filePath("network.pem"), "-days",
                              "2", "-subj", "/O=Zemvo Network/CN=Network Root CA"});
    QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    QFile pem(m_files.filePath("network.pem"));
    QVERIFY(pem.open(QIODevice::ReadOnly));
    m_networkPem = pem.readAll();
    QString why;
    QVERIFY2(m.start(&why, defaultAccounts(m_networkPem)), qPrintable(why));
}

void TestZemvoNetworkConfig::cleanupTestCase()
{
    m.stop();
}

void TestZemvoNetworkConfig::configurationIsApplied()
{
    ZemvoGetNetworkConfigContext context(QStringLiteral("sg-2"), 1700000100, 1);
    run(&context);
    QCOMPARE(context.apiStatus, 0);
    QVERIFY(context.succeeded());
    QCOMPARE(context.hosts, QStringList({"https://chat.example.org", "https://"}));
    QCOMPARE(context.certificates, QStringList({QString::fromLatin1(m_networkPem)}));
    QCOMPARE(context.voiceVideoHosts, QStringList({"vv1.example.org"}));
    QCOMPARE(context.proxyConfigTime, 1700000000);
    QCOMPARE(context.proxyConfig, QStringLiteral("proxy-config-text"));

    QSettings bootstrap(m_files.filePath("bootstrap.ini"), QSettings::IniFormat);
    QSettings servers(m_files.filePath("servers.ini"), QSettings::IniFormat);
    QVERIFY(context.applyTo(*m.environment, bootstrap, servers)); // the proxy configuration is new
    QCOMPARE(bootstrap.value("servers").toStringList(), context.hosts);
    QCOMPARE(bootstrap.value("vvServers").toStringList(), context.voiceVideoHosts);
    QCOMPARE(bootstrap.value("certs").toStringList(), context.certificates);
    QCOMPARE(bootstrap.value("lastSecurityGroupId").toString(), QStringLiteral("sg-2"));
    QCOMPARE(bootstrap.value("lastModified").toInt(), 1700000100);
    QCOMPARE(servers.value("proxycfg").toString(), QStringLiteral("proxy-config-text"));
    QCOMPARE(servers.value("lastProxyModified").toInt(), 1700000000);
    QVERIFY(!context.applyTo(*m.environment, bootstrap, servers)); // unchanged the second time
    QCOMPARE(m.environment->pinnedCertificates(), QSslCertificate::fromData(m_networkPem));

    // The network's pins are in force: the test server does not chain to
    // them, so the next request is refused.
    m.service->resetNetwork();
    ZemvoGetQuickResponsesContext refused(2);
    run(&refused);
    QCOMPARE(refused.apiStatus, -100);
    QCOMPARE(refused.resultText, QStringLiteral("Server Certificate Not Trusted."));
    QCOMPARE(m.server->requests().size(), 1); // only the configuration request got through
    m.environment->loadPinnedCertificates({QString::fromLatin1(m.server->caPem())}, QStringLiteral("(test)"));
    m.service->resetNetwork();
}

void TestZemvoNetworkConfig::bareStatusAppliesNothing()
{
    QVERIFY(m.server->script(QJsonObject{{"path", "/getNetworkConfig.php"}, {"apiStatus", 3}}));
    ZemvoGetNetworkConfigContext context(QStringLiteral("sg-3"), 5, 3);
    run(&context);
    QCOMPARE(context.apiStatus, 3);
    QVERIFY(context.hosts.isEmpty());
    QSettings bootstrap(m_files.filePath("bootstrap-bare.ini"), QSettings::IniFormat);
    QSettings servers(m_files.filePath("servers-bare.ini"), QSettings::IniFormat);
    QVERIFY(!context.applyTo(*m.environment, bootstrap, servers));
    QVERIFY(bootstrap.allKeys().isEmpty());
}

void TestZemvoNetworkConfig::serverCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<bool>("failureText");
    QTest::newRow("200") << 200 << 0 << false;
    QTest::newRow("204") << 204 << -3 << true;
    QTest::newRow("503") << 503 << -100 << false;
}

void TestZemvoNetworkConfig::serverCheck()
{
    QFETCH(int, status);
    QFETCH(int, apiStatus);
    QFETCH(bool, failureText);
    if (status != 200)
        QVERIFY(m.server->script(QJsonObject{{"path", "/heartbeat.php"}, {"httpStatus", status}}));
    ZemvoServerCheckContext context(m.server->origin(), {QString::fromLatin1(m.server->caPem())}, 4);
    QCOMPARE(context.timeoutMs, 15000);
    QCOMPARE(context.pinnedCerts.size(), 1);
    run(&context);
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.httpStatus, status);
    if (failureText)
        QCOMPARE(context.resultText, QStringLiteral("Server check failed,  Host = %1, HTTP Status = %2")
                                         .arg(m.server->origin())
                                         .arg(status));
    else if (apiStatus == 0)
        QVERIFY(context.resultText.isNull());
    else
        QCOMPARE(context.resultText, QStringLiteral("Network Error Encountered."));
    const QJsonObject request = m.server->requests().first().toObject();
    QCOMPARE(request.value("target").toString(), QStringLiteral("/heartbeat.php"));
    QCOMPARE(request.value("parts").toArray().size(), 0);
}

QTEST_GUILESS_MAIN(TestZemvoNetworkConfig)
#include "tst_ZemvoNetworkConfig.moc"
