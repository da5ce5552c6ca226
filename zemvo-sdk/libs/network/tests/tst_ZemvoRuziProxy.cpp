// The tunnel proxy client against a local tunnel service (a Python HTTP
// server on 127.0.0.1 that records what it is sent) and the real tunnel SDK:
// a stored configuration starts the SDK without asking the service, a
// missing one goes through the token and the pre-registration.
#include "ZemvoRuziProxy.h"

#include "QueuedSignalSpy.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoRuziConfigSeal.h"
#include "ZemvoSettings.h"

#include <ruzi_proxy/ruzi.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The tunnel service with fixed answers; requests() is what it recorded.
class TunnelService
{
public:
    TunnelService(const QString &location, const QJsonObject &registration)
    {
        m_process.start(QStringLiteral(ZEMVO_TEST_PYTHON3),
                        {QStringLiteral(ZEMVO_TUNNEL_SERVICE), location,
                         QString::fromUtf8(QJsonDocument(registration).toJson(QJsonDocument::Compact))});
        QDeadlineTimer deadline(15000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        if (m_process.canReadLine())
            m_port = m_process.readLine().trimmed().toUInt();
    }
    ~TunnelService()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QList<QJsonObject> requests()
    {
        while (m_process.canReadLine())
            m_seen.append(QJsonDocument::fromJson(m_process.readLine()).object());
        m_process.waitForReadyRead(10);
        while (m_process.canReadLine())
            m_seen.append(QJsonDocument::fromJson(m_process.readLine()).object());
        return m_seen;
    }
    int port() const { return int(m_port); }

private:
    QProcess m_process;
    uint m_port = 0;
    QList<QJsonObject> m_seen;
};

QString field(const QByteArray &json, const char *name)
{
    return QJsonDocument::fromJson(json).object().value(QLatin1String(name)).toString();
}

const QString kRegistrationId = QStringLiteral("67e55044-10b1-426f-9247-bb680e5fe0c8");

} // namespace

class TestZemvoRuziProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void storedConfigurationSkipsTheService();
    void missingRegistrationValuesLeaveTheClientIdle();
    void aConfigurationThatDoesNotOpenRegistersAgain();

private:
    void useService(TunnelService &service);

    QTemporaryDir m_dir;
    std::unique_ptr<ZemvoNetworkServers> m_store;
};

void TestZemvoRuziProxy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ZemvoDeviceSecret::setSecretServiceEnabled(false);
    ZemvoDeviceSecret::setFallbackDirectory(m_dir.path() + "/secrets");
    setupDataDirectories(m_dir.path() + "/data");
    m_store = std::make_unique<ZemvoNetworkServers>(m_dir.path() + "/data");
    m_store->setValue("ruziClientId", QString(32, QLatin1Char('a')) + ".access");
    m_store->setValue("ruziClientSecret", QString(64, QLatin1Char('b')));
    ZemvoRuziProxy::instance()->setServersStore(m_store.get());
}

void TestZemvoRuziProxy::cleanup() { ZemvoRuziProxy::instance()->stop(); }

void TestZemvoRuziProxy::useService(TunnelService &service)
{
    QVERIFY(service.port() != 0);
    m_store->setValue("ruziAccessUrl", service.url("/ruzi"));
    m_store->setValue("ruziRegistrationUrl", service.url("/v0/reg"));
}

void TestZemvoRuziProxy::storedConfigurationSkipsTheService()
{
    TunnelService service{QString(), QJsonObject()};
    useService(service);
    char *pair = ruzi_generate_key_pair();
    QVERIFY(pair);
    const QByteArray pairText(pair);
    std::free(pair);
    // An edge nobody answers at: the SDK keeps trying, the client waits.
    const QString configuration =
        QStringLiteral("{\"secret_config\":{\"registration_id\":\"%1\",\"api_token\":\"a3bb189e-8bf9-3888-9912-"
                       "ace4e6543002\",\"secret_key\":\"%2\",\"public_key\":\"%3\"},\"client_config\":{"
                       "\"own_public_key\":\"%3\",\"registration_id\":\"%1\",\"interface\":{\"v4\":\"10.77.0.2\","
                       "\"v6\":\"fd01:5ca1:ab1e::2\"},\"endpoint\":{\"v4\":\"127.0.0.1\",\"v6\":\"::1\"},"
                       "\"public_key\":\"%3\",\"routing_id\":[0,0,0]}}")
            .arg(kRegistrationId, field(pairText, "priv_key"), field(pairText, "pub_key"));
    ZemvoSettings::setRuziProxyConfig(*m_store, configuration);
    ZemvoSettings::setRuziProxyConfigVersion(*m_store, 1);
    QueuedSignalSpy connected(ZemvoRuziProxy::instance(), &ZemvoRuziProxy::proxyConnected);
    QVERIFY(ZemvoRuziProxy::instance()->start());
    QVERIFY(ZemvoRuziProxy::instance()->localPort() != 0);
    QTest::qWait(300);
    QVERIFY(service.requests().isEmpty());
    QCOMPARE(connected.count(), 0);
    QCOMPARE(ZemvoRuziProxy::instance()->reregistrations(), 0);
    // The plain configuration an older version kept is sealed now: the
    // settings file no longer holds the tunnel's private key.
    m_store->sync();
    QFile file(m_store->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    QVERIFY(!raw.contains(field(pairText, "priv_key").toLatin1()));
    QVERIFY(!raw.contains("a3bb189e"));
    const QString stored = ZemvoSettings::getRuziProxyConfig(*m_store);
    QVERIFY(ZemvoRuziConfigSeal::isSealed(stored));
    QCOMPARE(ZemvoRuziConfigSeal::open(stored), configuration.toUtf8());
}

void TestZemvoRuziProxy::aConfigurationThatDoesNotOpenRegistersAgain()
{
    TunnelService service(QStringLiteral("https://access.example/login"), QJsonObject{{"success", true}});
    useService(service);
    const QString sealed = ZemvoRuziConfigSeal::seal("{\"secret_config\":{}}");
    QVERIFY(ZemvoRuziConfigSeal::isSealed(sealed));
    QCOMPARE(ZemvoRuziConfigSeal::open(sealed), QByteArray("{\"secret_config\":{}}"));
    // One changed byte and it no longer opens.
    const int colon = sealed.indexOf(QLatin1Char(':')) + 1;
    QByteArray bytes = QByteArray::fromBase64(sealed.mid(colon).toLatin1());
    bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 1);
    const QString changed = sealed.left(colon) + QString::fromLatin1(bytes.toBase64());
    QVERIFY(ZemvoRuziConfigSeal::open(changed).isEmpty());
    ZemvoSettings::setRuziProxyConfig(*m_store, changed);
    ZemvoSettings::setRuziProxyConfigVersion(*m_store, 1);
    QTest::ignoreMessage(QtWarningMsg, "Unable to start the ruzi proxy due to missing config information.");
    QVERIFY(ZemvoRuziProxy::instance()->start());
    QTRY_COMPARE_WITH_TIMEOUT(service.requests().size(), 2, 10000);
    QCOMPARE(service.requests().at(0).value("path").toString(), QStringLiteral("/ruzi"));
}

void TestZemvoRuziProxy::missingRegistrationValuesLeaveTheClientIdle()
{
    // A redirect without "?" gives no token; a reply without "result" no
    // registration values.
    TunnelService service(QStringLiteral("https://access.example/login"), QJsonObject{{"success", true}});
    useService(service);
    ZemvoSettings::setRuziProxyConfigVersion(*m_store, 2);
    QTest::ignoreMessage(QtWarningMsg, "Unable to start the ruzi proxy due to missing config information.");
    QVERIFY(ZemvoRuziProxy::instance()->start());
    QTRY_COMPARE_WITH_TIMEOUT(service.requests().size(), 2, 10000);
    const QList<QJsonObject> requests = service.requests();
    QCOMPARE(requests.at(0).value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(requests.at(0).value("path").toString(), QStringLiteral("/ruzi"));
    const QJsonObject tokenHeaders = requests.at(0).value("headers").toObject();
    QCOMPARE(tokenHeaders.value("Cf-Access-Client-Id").toString(), QString(32, QLatin1Char('a')) + ".access");
    QCOMPARE(tokenHeaders.value("Cf-Access-Client-Secret").toString(), QString(64, QLatin1Char('b')));
    QCOMPARE(requests.at(1).value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(requests.at(1).value("path").toString(), QStringLiteral("/v0/reg"));
    const QJsonObject registrationHeaders = requests.at(1).value("headers").toObject();
    QCOMPARE(registrationHeaders.value("Cf-Access-Jwt-Assertion").toString(), QString());
    QCOMPARE(registrationHeaders.value("User-Agent").toString(), QStringLiteral("RUZI"));
    QTest::qWait(200);
    QCOMPARE(service.requests().size(), 2);
    QCOMPARE(ZemvoRuziProxy::instance()->reregistrations(), 0);
}

QTEST_GUILESS_MAIN(TestZemvoRuziProxy)
#include "tst_ZemvoRuziProxy.moc"
