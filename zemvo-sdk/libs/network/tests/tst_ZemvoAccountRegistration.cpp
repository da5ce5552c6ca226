// The account creation and reset of a provisioned sign-up, through the
// task service against a real test server over TLS, each installation in a
// data directory of its own: the server takes an account only for the
// transaction provisioned for that user, once; on status 0 the
// installation has a real SQLCipher store and signs in from its key cache
// as the account's device; a refusal or a store that cannot be set up
// leaves the documented status and text. A reset leaves the new
// installation the account's only device.
#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAppContext.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoCreateAccountContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLoginContext.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationDevice.h"
#include "ZemvoRegistrationECKey.h"
#include "ZemvoRegistrationUser.h"
#include "ZemvoResetAccountContext.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// This account is created once in initTestCase. The "create, user exists" row needs it to be there
// already, and the "reset" row needs it as the account to take over.
const QString kUser = QStringLiteral("rita.reset@example.org");
const QString kOther = QStringLiteral("otto.other@example.org");
constexpr int kVersion = 5980401;
constexpr int kWait = 60000;

enum class Kind { Create, Reset };

} // namespace

// QTest::addColumn and QFETCH carry values through the meta-type system, so the enum has to be
// declared to it. The macro specialises a Qt template and must therefore stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Kind)

class tst_ZemvoAccountRegistration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function and each data row, also when a check returned
    // early, so a session or open store never reaches the next row.
    void cleanup() { nettest::signOutAndCloseStore(); }
    void serverDecidesAndStoreFollows_data();
    void serverDecidesAndStoreFollows();
    void resetLeavesOnlyTheNewDevice();
    void requestBodies();

private:
    // The request contexts live only inside the branches of run(), so the three fields the tests
    // compare are copied into this struct.
    struct Outcome {
        // Stays -1000 when runOnce reports that the request did not complete. No row expects that
        // value, so such a run fails the status comparison instead of passing as some answer.
        int apiStatus = -1000;
        int result = 0;
        QString resultText;
    };
    // A fresh installation `name`; the registration made there.
    std::unique_ptr<ZemvoRegistrationContext> install(const QString &name, const QString &user,
                                                      const QString &transaction);
    Outcome run(Kind kind, ZemvoRegistrationContext &registration, const QString &user);
    int signInFromKeyCache(const QString &user);

    // Parent of the data directories of all installations. It is declared before the fixture and
    // so destroyed after it, which keeps the directories in place until the fixture is gone.
    QTemporaryDir m_root;
    nettest::TaskServiceFixture m_net;
};

void tst_ZemvoAccountRegistration::initTestCase()
{
    QVERIFY(m_root.isValid());
    QString why;
    QVERIFY2(m_net.start(&why, nettest::TaskServiceOptions::forSignIn(m_root.path())), qPrintable(why));
    // The reset rows need an account to reset.
    auto first = install("first", kUser, "tx-first");
    // The transaction has to be provisioned before run() sends it. If a check here fails, Qt Test
    // skips the test functions, which would have no existing account to work with.
    QVERIFY(m_net.server->provision(userIdHash(kUser), "tx-first"));
    QCOMPARE(run(Kind::Create, *first, kUser).apiStatus, 0);
}

void tst_ZemvoAccountRegistration::cleanupTestCase()
{
    nettest::signOutAndCloseStore();
    m_net.stop();
}

std::unique_ptr<ZemvoRegistrationContext> tst_ZemvoAccountRegistration::install(const QString &name,
                                                                                const QString &user,
                                                                                const QString &transaction)
{
    // The previous installation's session and store are closed while its directory is still the
    // current one; only then does the data directory move.
    nettest::signOutAndCloseStore();
    if (!nettest::useDataDirectory(m_root.path() + QLatin1Char('/') + name))
        return nullptr;
    auto registration = std::make_unique<ZemvoRegistrationContext>(user, transaction);
    // The chain stops at the first step that fails and the caller gets a null pointer. The device
    // identifier is asked for only after the directory switch, and the salt is written to a file
    // in the new installation after the keys are made.
    if (!registration->createDeviceRecord(ZemvoAppContext::getDeviceIdentifier(), QByteArray())
        || !registration->generateKeys(true)
        || !ZemvoRegistrationContext::writeDeviceSaltFile(registration->deviceSalt()))
        return nullptr;
    return registration;
}

tst_ZemvoAccountRegistration::Outcome tst_ZemvoAccountRegistration::run(Kind kind,
                                                                        ZemvoRegistrationContext &registration,
                                                                        const QString &user)
{
    auto *record = new ZemvoRegistrationUser(&registration, ZemvoProcessValues::instance().productType);
    auto *device = new ZemvoRegistrationDevice(&registration, QStringLiteral("Desktop test"));
    // The fallback key is attached by hand. requestBodies builds its devices without this step and
    // checks that the body then has no initialFallbackKey.
    device->fallbackKey = new ZemvoRegistrationECKey(registration.fallbackKeyPair.get(), device);
    Outcome outcome;
    // Takes the common base class, so the create and the reset branch share it. It is called only
    // after a completed request; otherwise the outcome keeps its initial values.
    auto take = [&outcome](ZemvoRegistrationRequestContext &context) {
        outcome = Outcome{context.apiStatus, context.result, context.resultText};
    };
    if (kind == Kind::Create) {
        ZemvoCreateAccountContext context(&registration, record, device, user);
        if (nettest::runOnce(*m_net.service, context, kWait))
            take(context);
    } else {
        ZemvoResetAccountContext context(&registration, record, device, user);
        if (nettest::runOnce(*m_net.service, context, kWait))
            take(context);
    }
    return outcome;
}

// Works on whichever installation the data directory points at, so a caller picks the installation
// with install() or useDataDirectory() beforehand. Signing out first ensures the login starts from
// what is on disk, and signing out afterwards leaves the store closed for the caller's next
// directory switch.
int tst_ZemvoAccountRegistration::signInFromKeyCache(const QString &user)
{
    nettest::signOutAndCloseStore();
    ZemvoLoginContext login(user, QString(), QString(), kVersion);
    const int status = nettest::runOnce(*m_net.service, login, kWait) ? login.apiStatus : -1000;
    nettest::signOutAndCloseStore();
    return status;
}

// What the server answers, and what the installation then holds.
void tst_ZemvoAccountRegistration::serverDecidesAndStoreFollows_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("provisioned");
    QTest::addColumn<QString>("reply");       // scripted bare reply; empty: the server decides
    QTest::addColumn<bool>("brokenStore");    // a file that is no store where the store goes
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signsIn");
    const QString createError = QStringLiteral("Registration - Create Account error");
    // Uses kOther because kUser already has an account by now.
    QTest::newRow("create") << Kind::Create << kOther << true << QString() << false << 0 << QString() << true;
    QTest::newRow("create, user exists") << Kind::Create << kUser << true << QString() << false << 6
                                         << ZemvoAPICodeStrings::stringForCode(6, QString()) << false;
    QTest::newRow("create, not provisioned") << Kind::Create << QStringLiteral("nina.none@example.org") << false
                                             << QString() << false << -43
                                             << ZemvoAPICodeStrings::stringForCode(-43, QString()) << false;
    // The transaction is provisioned, so the status can come only from the scripted reply: the
    // bare text "36" has to arrive as apiStatus 36.
    QTest::newRow("create, server refuses") << Kind::Create << QStringLiteral("sara.script@example.org") << true
                                            << QStringLiteral("36") << false << 36
                                            << ZemvoAPICodeStrings::stringForCode(36, QString()) << false;
    // Nothing on the server side stands in the way here: the user is new and provisioned and no
    // reply is scripted. The -2 and its text come from the installation failing to set up its
    // store.
    QTest::newRow("create, store cannot be made")
        << Kind::Create << QStringLiteral("bea.broken@example.org") << true << QString() << true << -2 << createError
        << false;
    QTest::newRow("reset") << Kind::Reset << kUser << true << QString() << false << 0 << QString() << true;
    QTest::newRow("reset, no such account") << Kind::Reset << QStringLiteral("una.unknown@example.org") << true
                                            << QString() << false << 2
                                            << ZemvoAPICodeStrings::stringForCode(2, QString()) << false;
    QTest::newRow("reset, not provisioned") << Kind::Reset << kUser << false << QString() << false << -43
                                            << ZemvoAPICodeStrings::stringForCode(-43, QString()) << false;
}

void tst_ZemvoAccountRegistration::serverDecidesAndStoreFollows()
{
    QFETCH(Kind, kind);
    QFETCH(QString, user);
    QFETCH(bool, provisioned);
    QFETCH(QString, reply);
    QFETCH(bool, brokenStore);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, signsIn);
    // The row's tag makes the name unique, for example "create, user exists" becomes
    // "tx-create,-user-exists". It serves both as directory name and as transaction, so no row
    // meets another's files or uses up another's transaction.
    const QString transaction = QStringLiteral("tx-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    auto registration = install(transaction, user, transaction);
    QVERIFY(registration);
    if (provisioned)
        QVERIFY(m_net.server->provision(userIdHash(user), transaction));
    if (!reply.isEmpty()) {
        const char *path = kind == Kind::Create ? "/createAccount.php" : "/resetAccount.php";
        QVERIFY(m_net.server->script(QJsonObject{{"path", path}, {"body", reply}}));
    }
    // Must follow install(), which selects the directory that databaseFilePath() refers to. The
    // file is closed at the end of this block, so its 4096 bytes are on disk before run() tries to
    // make the store.
    if (brokenStore) {
        QFile junk(ZemvoDBAdapter::databaseFilePath());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    const Outcome outcome = run(kind, *registration, user);
    QCOMPARE(outcome.apiStatus, status);
    // The result is 1 in every row, refusals and the failed store included; only apiStatus and the
    // text tell the cases apart.
    QCOMPARE(outcome.result, 1);
    QCOMPARE(outcome.resultText, text);
    nettest::signOutAndCloseStore();
    // A refused request must not leave a store behind. In the broken-store row the file that
    // exists is the one written above.
    QCOMPARE(ZemvoDBAdapter::dbFileExists(), status == 0 || brokenStore);
    // Has to come before the repeat below, whose install() moves to another directory.
    if (signsIn)
        QCOMPARE(signInFromKeyCache(user), 0);
    // The transaction served once.
    if (status == 0)
        QCOMPARE(run(Kind::Reset, *install(transaction + "-again", user, transaction), user).apiStatus, -43);
}

// The reset's installation is the account's device; the one before is not.
void tst_ZemvoAccountRegistration::resetLeavesOnlyTheNewDevice()
{
    // A user of its own keeps this test independent of the rows above and of the order in which
    // they run.
    const QString user = QStringLiteral("rene.replaced@example.org");
    auto before = install("replaced-before", user, "tx-replaced-1");
    QVERIFY(before && m_net.server->provision(userIdHash(user), "tx-replaced-1"));
    QCOMPARE(run(Kind::Create, *before, user).apiStatus, 0);
    auto after = install("replaced-after", user, "tx-replaced-2");
    QVERIFY(after && m_net.server->provision(userIdHash(user), "tx-replaced-2"));
    QCOMPARE(run(Kind::Reset, *after, user).apiStatus, 0);
    QCOMPARE(signInFromKeyCache(user), 0);
    // Goes back to the first installation, whose files are untouched since its own sign-up. The
    // refusal therefore comes from what the reset changed at the server.
    QVERIFY(nettest::useDataDirectory(m_root.path() + "/replaced-before"));
    QCOMPARE(signInFromKeyCache(user), -43);
}

// Keys in the order written; an empty challenge is left out.
void tst_ZemvoAccountRegistration::requestBodies()
{
    auto registration = install("bodies", kUser, "tx-bodies");
    QVERIFY(registration);
    // One round with a null challenge and one with "c-123", to see the key left out and present.
    // The bodies are filled directly and no request is sent.
    for (const QString &challenge : {QString(), QStringLiteral("c-123")}) {
        auto *record = new ZemvoRegistrationUser(registration.get(), 7);
        ZemvoCreateAccountContext create(registration.get(), record,
                                         new ZemvoRegistrationDevice(registration.get(), "Desktop test"), kUser,
                                         challenge);
        QJsonObject json;
        QVERIFY(create.fillRequestJson(json));
        QCOMPARE(json.value("transactionID").toString(), QStringLiteral("tx-bodies"));
        QCOMPARE(json.contains("challenge"), !challenge.isEmpty());
        const QJsonObject user = json.value("user").toObject();
        // The body names the user by the same hash that the other tests pass to provision().
        QCOMPARE(user.value("zemvoHash").toString(), userIdHash(kUser));
        QCOMPARE(user.value("product").toInt(), 7);
        QVERIFY(!user.contains("passwordAuth"));
        QVERIFY(!user.value("recoveryData").toString().isEmpty());
        QVERIFY(!json.value("initialDevice").toObject().contains("initialFallbackKey"));
    }
    // Without keys there is nothing to send.
    ZemvoRegistrationContext empty(kUser, "tx-empty");
    // This registration never went through createDeviceRecord or generateKeys, the steps install()
    // performs, so filling the body has to fail.
    ZemvoResetAccountContext reset(&empty, new ZemvoRegistrationUser(&empty, 7),
                                   new ZemvoRegistrationDevice(&empty, "Desktop test"), kUser);
    QJsonObject json;
    QVERIFY(!reset.fillRequestJson(json));
}

QTEST_GUILESS_MAIN(tst_ZemvoAccountRegistration)
#include "tst_ZemvoAccountRegistration.moc"
