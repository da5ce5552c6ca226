// The single sign-on requests against the test server over real TLS: what
// the provider settings, provisioning, logout and re-authentication replies
// leave in their contexts, answers the server gives and scripted ones.
#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"
#include "ZemvoOIDCGetInfoContext.h"
#include "ZemvoOIDCLogoutContext.h"
#include "ZemvoOIDCProvisionUserContext.h"
#include "ZemvoOIDCReauthContext.h"

using namespace nettest;

namespace {

const QString kCompany = QStringLiteral("initech");
const QJsonObject kSettings{{"company", kCompany},        {"issuer", "https://idp.example.org"},
                            {"clientId", "desktop-app"}, {"clientSecret", "s3cret"},
                            {"redirect", "zemvoent://sso/callback"}};

} // namespace

class TestZemvoOIDCRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_fixture.start(&why), qPrintable(why));
    }
    void cleanupTestCase() { m_fixture.stop(); }
    void init()
    {
        QVERIFY(m_fixture.server->reset());
        QVERIFY(m_fixture.server->configureSingleSignOn(kSettings));
    }
    void providerSettings_data();
    void providerSettings();
    void provisioningRefusals_data();
    void provisioningRefusals();
    void sessionRequests_data();
    void sessionRequests();

private:
    TaskServiceFixture m_fixture;
};

void TestZemvoOIDCRequests::providerSettings_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("resultText"); // empty: not compared
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("usernameField");

    const QJsonObject none;
    QTest::newRow("known company") << kCompany << none << 0 << "" << "desktop-app" << "email";
    QTest::newRow("unknown company") << "nobody" << none << 9 << "Invalid Company ID" << "" << "";
    QTest::newRow("no client id") << kCompany << QJsonObject{{"merge", QJsonObject{{"clientId", ""}}}} << 9 << ""
                                  << "" << "email";
    QTest::newRow("no user name field means e-mail")
        << kCompany << QJsonObject{{"merge", QJsonObject{{"usernameField", ""}}}} << 0 << "" << "desktop-app"
        << "email";
    QTest::newRow("another bare status keeps its text") << kCompany << QJsonObject{{"apiStatus", 5}} << 5 << "" << ""
                                                        << "";
}

void TestZemvoOIDCRequests::providerSettings()
{
    QFETCH(QString, company);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(QString, resultText);
    QFETCH(QString, clientId);
    QFETCH(QString, usernameField);
    if (!script.isEmpty()) {
        script.insert("path", "/getOpenIdConnectInfo.php");
        QVERIFY(m_fixture.server->script(script));
    }
    ZemvoOIDCGetInfoContext context(company, QStringLiteral("network-token"));
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    if (!resultText.isEmpty())
        QCOMPARE(context.resultText, resultText);
    if (apiStatus != 0 && resultText.isEmpty())
        QVERIFY(!context.resultText.isEmpty() && context.resultText != QLatin1String("Invalid Company ID"));
    QCOMPARE(context.clientId, clientId);
    QCOMPARE(context.usernameField, usernameField);
    if (apiStatus == 0) {
        QCOMPARE(context.issuer, kSettings.value("issuer").toString());
        QCOMPARE(context.clientSecret, kSettings.value("clientSecret").toString());
        QCOMPARE(context.redirect, kSettings.value("redirect").toString());
    }
}

// Tokens the server cannot check, and replies that carry no account.
void TestZemvoOIDCRequests::provisioningRefusals_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("textEnd");

    QTest::newRow("tokens that do not check") << QJsonObject() << 57 << "";
    QTest::newRow("empty reply") << QJsonObject{{"body", ""}} << -2 << ", invalid server response (zero bytes).";
    QTest::newRow("bare failure") << QJsonObject{{"apiStatus", 55}} << 55 << "";
}

void TestZemvoOIDCRequests::provisioningRefusals()
{
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(QString, textEnd);
    if (!script.isEmpty()) {
        script.insert("path", "/provisionSSOUser.php");
        QVERIFY(m_fixture.server->script(script));
    }
    ZemvoOIDCProvisionUserContext context(false, "access", "refresh", "not.a.token", kCompany, "network-token");
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.outcome, int(ZemvoOIDCProvisionUserContext::Failed));
    QVERIFY(!context.resultText.isEmpty());
    if (!textEnd.isEmpty())
        QVERIFY2(context.resultText.endsWith(textEnd), qPrintable(context.resultText));
    QVERIFY(context.username.isEmpty());
    QCOMPARE(context.transactionId, qint64(0));
}

void TestZemvoOIDCRequests::sessionRequests_data()
{
    QTest::addColumn<bool>("logout");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<bool>("hasText");

    for (bool logout : {true, false}) {
        const char *kind = logout ? "logout" : "re-authentication";
        QTest::addRow("%s, bare 0", kind) << logout << QJsonObject{{"apiStatus", 0}} << 0 << false;
        QTest::addRow("%s, bare 57", kind) << logout << QJsonObject{{"apiStatus", 57}} << 57 << true;
        QTest::addRow("%s, longer reply untouched", kind) << logout << QJsonObject{{"body", "not a status"}} << 0
                                                          << false;
    }
    // No sign-on session for the fixture's account: it must sign on again.
    QTest::newRow("re-authentication without a sign-on session") << false << QJsonObject() << 57 << true;
}

void TestZemvoOIDCRequests::sessionRequests()
{
    QFETCH(bool, logout);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(bool, hasText);
    if (!script.isEmpty()) {
        script.insert("path", logout ? "/doSSOLogout.php" : "/doSSOReauth.php");
        QVERIFY(m_fixture.server->script(script));
    }
    int status = -1000, result = -1000;
    QString text;
    if (logout) {
        ZemvoOIDCLogoutContext context;
        QCOMPARE(context.timeoutMs, 10000);
        QVERIFY(runOnce(*m_fixture.service, context));
        status = context.apiStatus, result = context.result, text = context.resultText;
    } else {
        ZemvoOIDCReauthContext context;
        QCOMPARE(context.timeoutMs, 10000);
        QVERIFY(runOnce(*m_fixture.service, context));
        status = context.apiStatus, result = context.result, text = context.resultText;
    }
    QCOMPARE(status, apiStatus);
    QCOMPARE(result, 1);
    QCOMPARE(!text.isEmpty(), hasText);
}

QTEST_GUILESS_MAIN(TestZemvoOIDCRequests)
#include "tst_ZemvoOIDCRequests.moc"
