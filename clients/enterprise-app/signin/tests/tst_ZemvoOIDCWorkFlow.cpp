// Single sign-on through the company's identity provider, with the runtime
// started against a real test server over TLS and the tests' OpenID Connect
// provider (node, its own test authority) on loopback: the work flow asks
// the server for the provider, discovers it through the trust store the test
// points at, opens the sign-in page, and from the redirect on exchanges the
// code, checks the ID token, provisions and creates the account, which then
// signs in from its cached keys. Every answer that does not check is
// refused with a clear error and nothing is created, here or at the server.
#include "ZemvoOIDCWorkFlow.h"

#include "IdentityProvider.h"
#include "ProviderPageClient.h"
#include "RuntimeWithTestServer.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoLoginContext.h"
#include "ZemvoOIDCReauthContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoWallClock.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QUrlQuery>

#include <atomic>

using ZemvoCore::ZemvoRuntime;

namespace {

char g_program[] = "zemvo-desktop";
constexpr int kWait = 60000;
const QString kCompany = QStringLiteral("northwind");
const nettest::IdentityProvider::User kNora{QStringLiteral("nora"), QStringLiteral("nora-pass-1"),
                                            QStringLiteral("Nora.North@example.org")};
// A company whose provider signs with a key of its own (RS256).
const QString kKeyCompany = QStringLiteral("fabrikam");
const nettest::IdentityProvider::User kPia{QStringLiteral("pia"), QStringLiteral("pia-pass-3"),
                                           QStringLiteral("pia@fabrikam.example")};

std::atomic<qint64> g_clockShift{0};
qint64 shiftedClock()
{
    return QDateTime::currentSecsSinceEpoch() + g_clockShift.load();
}

// How many times the server was called at a path.
int callsTo(nettest::NetworkTestServer &server, const QString &path)
{
    int calls = 0;
    for (const QJsonValue &entry : server.requests())
        calls += entry.toObject().value("target").toString().endsWith(path) ? 1 : 0;
    return calls;
}

} // namespace

class tst_ZemvoOIDCWorkFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void newUserSignsOnAndSignsInAgainFromTheCache();
    void refusals_data();
    void refusals();
    void providerKeySignaturesAreChecked_data();
    void providerKeySignaturesAreChecked();
    void pageClosedBeforeTheRedirect();
    void signOutEndsTheSignOnSession();

private:
    struct Run {
        QStringList errors;
        QString user;
        QString accessToken;
    };
    // A sign-on of the company; the page is filled in by `person` unless a
    // refusal comes first, and the redirect goes through `alter`.
    Run signOn(const QString &company, const QString &name, const QString &password,
               const std::function<QUrl(QUrl)> &alter = {});
    bool useFreshInstallation(const QString &name);

    nettest::RuntimeTestBed m_bed;
    std::unique_ptr<nettest::IdentityProvider> m_provider;
    std::unique_ptr<nettest::IdentityProvider> m_keyProvider;
    nettest::IdentityProvider *m_pageProvider = nullptr; // whose page signOn fills in
    std::unique_ptr<ZemvoOIDCWorkFlow> m_flow;
};

void tst_ZemvoOIDCWorkFlow::initTestCase()
{
    m_provider = std::make_unique<nettest::IdentityProvider>(
        QList<nettest::IdentityProvider::User>{kNora, {"olaf", "olaf-pass-2", "olaf@example.org"}});
    QVERIFY2(m_provider->isRunning(), qPrintable(m_provider->error()));
    // The program checks the provider against the system trust store,
    // which the launcher made the provider's test authority.
    QVERIFY2(QSslConfiguration::systemCaCertificates().contains(m_provider->authority()),
             "run under tools/oidc-provider/with-test-trust-store");
    const QString error = m_bed.start(g_program);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(m_bed.server->configureSingleSignOn(m_provider->company(kCompany)));
    m_keyProvider = std::make_unique<nettest::IdentityProvider>(QList<nettest::IdentityProvider::User>{kPia},
                                                                QStringLiteral("RS256"));
    QVERIFY2(m_keyProvider->isRunning(), qPrintable(m_keyProvider->error()));
    QVERIFY(!m_keyProvider->jwks().value("keys").toArray().isEmpty());
    QVERIFY(m_bed.server->configureSingleSignOn(m_keyProvider->company(kKeyCompany)));
    m_pageProvider = m_provider.get();
    ZemvoWallClock::setSource(&shiftedClock);
}

void tst_ZemvoOIDCWorkFlow::cleanupTestCase()
{
    ZemvoWallClock::setSource(nullptr);
    m_flow.reset();
    m_bed.stop();
    m_provider.reset();
    m_keyProvider.reset();
}

void tst_ZemvoOIDCWorkFlow::cleanup()
{
    g_clockShift = 0;
    m_pageProvider = m_provider.get();
    m_flow.reset();
    nettest::signOutAndCloseStore();
}

bool tst_ZemvoOIDCWorkFlow::useFreshInstallation(const QString &name)
{
    nettest::signOutAndCloseStore();
    return nettest::useDataDirectory(m_bed.dataDir.path() + QStringLiteral("/install-") + name)
        && !ZemvoDBAdapter::dbFileExists();
}

tst_ZemvoOIDCWorkFlow::Run tst_ZemvoOIDCWorkFlow::signOn(const QString &company, const QString &name,
                                                         const QString &password,
                                                         const std::function<QUrl(QUrl)> &alter)
{
    m_flow = std::make_unique<ZemvoOIDCWorkFlow>();
    Run run;
    bool ended = false;
    QObject::connect(m_flow.get(), &ZemvoOIDCWorkFlow::signalSSOError,
                     [&](const QString &, const QString &text) { run.errors << text, ended = true; });
    QObject::connect(m_flow.get(), &ZemvoOIDCWorkFlow::signalSSOLogin,
                     [&](const QString &, const QString &user, const QString &access, const QString &,
                         const QString &, bool) {
                         run.user = user, run.accessToken = access, ended = true;
                     });
    QObject::connect(m_flow.get(), &ZemvoOIDCWorkFlow::signalOpenUrl, [&](const QUrl &url, const QString &redirect) {
        nettest::ProviderPageClient person(m_pageProvider->authority());
        const QUrl reached = person.signIn(url, redirect, name, password);
        if (reached.isEmpty()) {
            run.errors << QStringLiteral("page: ") + person.error();
            ended = true;
            return;
        }
        if (!m_flow->redirectReached(alter ? alter(reached) : reached))
            run.errors << QStringLiteral("the redirect was not taken"), ended = true;
    });
    m_flow->slotSSOProvision(company);
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < kWait)
        QTest::qWait(10);
    if (!ended)
        run.errors << QStringLiteral("the sign-on did not end");
    return run;
}

// A new user: the page, the account, the sign-in; then a second start signs
// in from the cached keys alone.
void tst_ZemvoOIDCWorkFlow::newUserSignsOnAndSignsInAgainFromTheCache()
{
    QVERIFY(useFreshInstallation("nora"));
    const int created = callsTo(*m_bed.server, "/createAccount.php");
    const Run run = signOn(kCompany, kNora.name, kNora.password);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QCOMPARE(run.user, kNora.email.toLower());
    QVERIFY(!run.accessToken.isEmpty());
    QCOMPARE(callsTo(*m_bed.server, "/createAccount.php"), created + 1);
    QVERIFY(ZemvoDBAdapter::dbFileExists());

    for (int start = 0; start < 2; ++start) {
        nettest::signOutAndCloseStore();
        ZemvoLoginContext login(run.user, QString(), QString(), 1);
        QVERIFY(nettest::runOnce(*ZemvoRuntime::getTaskService(), login, kWait));
        QCOMPARE(login.apiStatus, 0);
        QCOMPARE(login.result, 1);
    }
}

// Each answer that does not check ends the sign-on with its error before
// anything is provisioned or created.
void tst_ZemvoOIDCWorkFlow::refusals_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QJsonObject>("tamper");
    QTest::addColumn<QString>("alterRedirect"); // "state", "iss", "" none
    QTest::addColumn<qint64>("clockShift");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("provisionCalled");

    const QJsonObject none;
    QTest::newRow("unknown company") << "nobody-inc" << none << "" << qint64(0) << "Invalid Company ID" << false;
    QTest::newRow("state of another sign-in")
        << kCompany << none << "state" << qint64(0) << "does not belong to this sign-in" << false;
    QTest::newRow("redirect names another issuer")
        << kCompany << none << "iss" << qint64(0) << "comes from another issuer" << false;
    QTest::newRow("ID token of another issuer")
        << kCompany << QJsonObject{{"iss", "https://127.0.0.1:1"}} << "" << qint64(0) << "comes from another issuer"
        << false;
    QTest::newRow("ID token for another client")
        << kCompany << QJsonObject{{"aud", "someone-else"}} << "" << qint64(0) << "issued to another program" << false;
    QTest::newRow("ID token with another nonce")
        << kCompany << QJsonObject{{"nonce", "replayed"}} << "" << qint64(0) << "does not belong to this sign-in"
        << false;
    QTest::newRow("ID token expired")
        << kCompany << QJsonObject{{"expiresIn", -3600}} << "" << qint64(0) << "has expired" << false;
    QTest::newRow("clock past the token's life")
        << kCompany << none << "" << qint64(2 * 3600) << "has expired" << false;
    QTest::newRow("ID token signed with another key")
        << kCompany << QJsonObject{{"secret", "not-the-client-secret"}} << "" << qint64(0) << "not signed for this"
        << false;
}

void tst_ZemvoOIDCWorkFlow::refusals()
{
    QFETCH(QString, company);
    QFETCH(QJsonObject, tamper);
    QFETCH(QString, alterRedirect);
    QFETCH(qint64, clockShift);
    QFETCH(QString, error);
    QFETCH(bool, provisionCalled);

    QVERIFY(useFreshInstallation(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    if (!tamper.isEmpty())
        QVERIFY(m_provider->tamperNextIdToken(tamper));
    g_clockShift = clockShift;
    const int provisions = callsTo(*m_bed.server, "/provisionSSOUser.php");
    const int created = callsTo(*m_bed.server, "/createAccount.php");
    const Run run = signOn(company, "olaf", "olaf-pass-2", [alterRedirect](QUrl url) {
        QUrlQuery query(url);
        const QString item = alterRedirect;
        if (!item.isEmpty()) {
            query.removeAllQueryItems(item);
            query.addQueryItem(item, item == "iss" ? "https://127.0.0.1:2" : "a-state-of-another-sign-in");
        }
        url.setQuery(query);
        return url;
    });
    if (!tamper.isEmpty())
        QVERIFY(m_provider->tamperNextIdToken(QJsonObject())); // no tamper left for the next case
    QVERIFY(run.user.isEmpty());
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors.first().contains(error), qPrintable(run.errors.first()));
    QCOMPARE(callsTo(*m_bed.server, "/provisionSSOUser.php") > provisions, provisionCalled);
    QCOMPARE(callsTo(*m_bed.server, "/createAccount.php"), created);
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
}

// A provider that signs with its own key: the program checks the token
// under the key the provider publishes, the server as well; a token signed
// with another key under the same key id is refused before provisioning.
void tst_ZemvoOIDCWorkFlow::providerKeySignaturesAreChecked_data()
{
    QTest::addColumn<QJsonObject>("tamper");
    QTest::addColumn<QString>("error"); // empty: signed on
    QTest::newRow("another key") << QJsonObject{{"otherKey", true}} << "not signed for this";
    QTest::newRow("another nonce, resigned") << QJsonObject{{"nonce", "replayed"}} << "does not belong to this sign-in";
    QTest::newRow("the published key") << QJsonObject() << "";
}

void tst_ZemvoOIDCWorkFlow::providerKeySignaturesAreChecked()
{
    QFETCH(QJsonObject, tamper);
    QFETCH(QString, error);
    QVERIFY(useFreshInstallation(QStringLiteral("rs256-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    m_pageProvider = m_keyProvider.get();
    if (!tamper.isEmpty())
        QVERIFY(m_keyProvider->tamperNextIdToken(tamper));
    const int provisions = callsTo(*m_bed.server, "/provisionSSOUser.php");
    const int created = callsTo(*m_bed.server, "/createAccount.php");
    const Run run = signOn(kKeyCompany, kPia.name, kPia.password);
    if (!tamper.isEmpty())
        QVERIFY(m_keyProvider->tamperNextIdToken(QJsonObject()));
    if (!error.isEmpty()) {
        QVERIFY(run.user.isEmpty());
        QCOMPARE(run.errors.size(), 1);
        QVERIFY2(run.errors.first().contains(error), qPrintable(run.errors.first()));
        QCOMPARE(callsTo(*m_bed.server, "/provisionSSOUser.php"), provisions);
        QCOMPARE(callsTo(*m_bed.server, "/createAccount.php"), created);
        QVERIFY(!ZemvoDBAdapter::dbFileExists());
        return;
    }
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QCOMPARE(run.user, kPia.email);
    QCOMPARE(callsTo(*m_bed.server, "/createAccount.php"), created + 1);
    QVERIFY(ZemvoDBAdapter::dbFileExists());
}

// A page closed before the redirect: a late redirect is not taken.
void tst_ZemvoOIDCWorkFlow::pageClosedBeforeTheRedirect()
{
    QVERIFY(useFreshInstallation("closed"));
    m_flow = std::make_unique<ZemvoOIDCWorkFlow>();
    QSignalSpy opened(m_flow.get(), &ZemvoOIDCWorkFlow::signalOpenUrl);
    QSignalSpy login(m_flow.get(), &ZemvoOIDCWorkFlow::signalSSOLogin);
    m_flow->slotSSOProvision(kCompany);
    QVERIFY(nettest::waitForCount(opened, 1, kWait));
    const QUrl url = opened.first().at(0).toUrl();
    nettest::ProviderPageClient person(m_provider->authority());
    const QUrl reached = person.signIn(url, opened.first().at(1).toString(), "olaf", "olaf-pass-2");
    QVERIFY2(!reached.isEmpty(), qPrintable(person.error()));
    m_flow->slotSSOCancel();
    QVERIFY(!m_flow->redirectReached(reached));
    QVERIFY(!m_flow->isSigningOn());
    QCOMPARE(login.count(), 0);
}

// Sign-out ends the sign-on session at the server: afterwards the server
// asks for a new sign-on (status 57).
void tst_ZemvoOIDCWorkFlow::signOutEndsTheSignOnSession()
{
    QVERIFY(useFreshInstallation("olaf-out"));
    const Run run = signOn(kCompany, "olaf", "olaf-pass-2");
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    ZemvoLoginContext login(run.user, QString(), QString(), 1);
    QVERIFY(nettest::runOnce(*ZemvoRuntime::getTaskService(), login, kWait));
    QCOMPARE(login.apiStatus, 0);

    ZemvoOIDCReauthContext before;
    QVERIFY(nettest::runOnce(*ZemvoRuntime::getTaskService(), before, kWait));
    QCOMPARE(before.apiStatus, 0);

    const int logouts = callsTo(*m_bed.server, "/doSSOLogout.php");
    m_flow->ssoLogout();
    QTRY_COMPARE_WITH_TIMEOUT(callsTo(*m_bed.server, "/doSSOLogout.php"), logouts + 1, kWait);

    ZemvoOIDCReauthContext after;
    QVERIFY(nettest::runOnce(*ZemvoRuntime::getTaskService(), after, kWait));
    QCOMPARE(after.apiStatus, 57);
}

QTEST_MAIN(tst_ZemvoOIDCWorkFlow)
#include "tst_ZemvoOIDCWorkFlow.moc"
