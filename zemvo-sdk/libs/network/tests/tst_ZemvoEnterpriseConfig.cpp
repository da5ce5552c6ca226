// The enterprise configuration request against the test server's
// configuration service: the address, the body, the answers and the pins.
#include "TaskServiceFixture.h"

#include "ZemvoGetEnterpriseConfigContext.h"

using namespace nettest;

class TestZemvoEnterpriseConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { QVERIFY(m.server->reset()); }

    void configurationAddress();
    void answers_data();
    void answers();
    void otherStatusKeepsTheBaseOutcome();
    void certificates();

private:
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m.server->port()); }
    QStringList serverPins() const { return {QString::fromLatin1(m.server->caPem())}; }

    TaskServiceFixture m;
    const QJsonObject m_config{{"servers", QJsonArray{"chat.example.org"}}, {"companyId", "acme"}};
};

void TestZemvoEnterpriseConfig::initTestCase()
{
    QString why;
    QVERIFY2(m.start(&why), qPrintable(why));
    QVERIFY(m.server->handOutRegistrationToken({{"token", "open-token"}, {"config", m_config}}));
    QVERIFY(m.server->handOutRegistrationToken({{"token", "locked-token"}, {"password", "s3cret"}, {"config", m_config}}));
    QVERIFY(m.server->handOutRegistrationToken({{"token", "old-token"}, {"expired", true}, {"config", m_config}}));
}

void TestZemvoEnterpriseConfig::cleanupTestCase()
{
    m.stop();
}

void TestZemvoEnterpriseConfig::configurationAddress()
{
    ZemvoGetEnterpriseConfigContext byDefault(QStringLiteral("config.example.org:8443"), "t", QString(), QString(), {}, 1);
    QCOMPARE(byDefault.configUrl, QStringLiteral("https://config.example.org:8443/admin-api/client-management/config"));
    ZemvoGetEnterpriseConfigContext given(QStringLiteral("config.example.org"), "t", QString(), "/v2/config", {}, 1);
    QCOMPARE(given.configUrl, QStringLiteral("https://config.example.org/v2/config"));
}

void TestZemvoEnterpriseConfig::answers_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("bodyKeys");
    QTest::newRow("open token") << "open-token" << "" << 0 << "" << QStringList{"token"};
    QTest::newRow("with its password") << "locked-token" << "s3cret" << 0 << "" << QStringList{"password", "token"};
    QTest::newRow("password missing") << "locked-token" << "" << -2 << "Invalid/Missing Password."
                                      << QStringList{"token"};
    QTest::newRow("wrong password") << "locked-token" << "guess" << -2 << "Invalid/Missing Password."
                                    << QStringList{"password", "token"};
    QTest::newRow("unknown token") << "no-such-token" << "" << -2 << "Invalid/Missing Registration Token."
                                   << QStringList{"token"};
    QTest::newRow("expired token") << "old-token" << "" << -2 << "Registration Token has expired."
                                   << QStringList{"token"};
}

void TestZemvoEnterpriseConfig::answers()
{
    QFETCH(QString, token);
    QFETCH(QString, password);
    QFETCH(int, apiStatus);
    QFETCH(QString, text);
    QFETCH(QStringList, bodyKeys);
    const int before = m.server->enterpriseConfigRequests().size();
    ZemvoGetEnterpriseConfigContext context(host(), token, password, QString(), serverPins(), 3);
    QVERIFY(!context.externalRequest);
    QVERIFY(!context.badCertificates);
    QVERIFY(runOnce(*m.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.succeeded(), apiStatus == 0);
    if (apiStatus == 0) {
        QCOMPARE(context.config.object(), m_config);
    } else {
        QCOMPARE(context.resultText, text);
        QVERIFY(context.config.object().isEmpty());
    }
    const QJsonArray bodies = m.server->enterpriseConfigRequests();
    QCOMPARE(bodies.size(), before + 1);
    QStringList keys;
    for (const QJsonValue &key : bodies.last().toArray())
        keys.append(key.toString());
    QCOMPARE(keys, bodyKeys);
}

void TestZemvoEnterpriseConfig::otherStatusKeepsTheBaseOutcome()
{
    QVERIFY(m.server->script(QJsonObject{{"path", "/admin-api/client-management/config"}, {"httpStatus", 403}}));
    ZemvoGetEnterpriseConfigContext context(host(), "open-token", QString(), QString(), serverPins(), 4);
    QVERIFY(runOnce(*m.service, context));
    QCOMPARE(context.httpStatus, 403);
    QCOMPARE(context.apiStatus, -100);
    QCOMPARE(context.resultText, QStringLiteral("Network Error Encountered."));
    QVERIFY(context.config.isNull());
}

void TestZemvoEnterpriseConfig::certificates()
{
    ZemvoGetEnterpriseConfigContext none(host(), "open-token", QString(), QString(), {}, 5);
    QVERIFY(none.externalRequest);
    QVERIFY(none.pinnedCerts.isEmpty());
    // Against the system trust store the test authority is not trusted.
    QVERIFY(runOnce(*m.service, none));
    QVERIFY(!none.succeeded());

    ZemvoGetEnterpriseConfigContext malformed(host(), "open-token", QString(), QString(), {"not a certificate"}, 6);
    QVERIFY(malformed.badCertificates);
    QCOMPARE(m.environment->pinnedCertificates(), QSslCertificate::fromData(m.server->caPem()));

    // The given pins become the environment's once the request succeeded,
    // not before, and not after a refusal.
    m.environment->setPinnedCertificates({});
    QVERIFY(m.environment->pinnedCertificates().isEmpty());
    ZemvoGetEnterpriseConfigContext refused(host(), "no-such-token", QString(), QString(), serverPins(), 7);
    QVERIFY(runOnce(*m.service, refused));
    QCOMPARE(refused.apiStatus, -2);
    QVERIFY(m.environment->pinnedCertificates().isEmpty());
    ZemvoGetEnterpriseConfigContext pinned(host(), "open-token", QString(), QString(), serverPins(), 8);
    QVERIFY(!pinned.externalRequest);
    QVERIFY(!pinned.badCertificates);
    QCOMPARE(pinned.pinnedCerts, QSslCertificate::fromData(m.server->caPem()));
    QVERIFY(m.environment->pinnedCertificates().isEmpty());
    QVERIFY(runOnce(*m.service, pinned));
    QVERIFY(pinned.succeeded());
    QCOMPARE(m.environment->pinnedCertificates(), QSslCertificate::fromData(m.server->caPem()));
}

QTEST_GUILESS_MAIN(TestZemvoEnterpriseConfig)
#include "tst_ZemvoEnterpriseConfig.moc"
