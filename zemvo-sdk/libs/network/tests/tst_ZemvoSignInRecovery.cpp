// The sign-in's less travelled roads against a real test server over TLS
// with real SQLCipher stores: the registration check's server statuses,
// the move of an account from the older server interface before its login,
// the account-takeover update, the provisioning step of sign-up, and a
// password changed on one device that another device repairs. Every
// context completes exactly once.
#include "NetworkTestServer.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoEnvironmentAccount.h"
#include "ZemvoAccountTakeoverUpdateRequest.h"
#include "ZemvoAppContext.h"
#include "ZemvoChangePasswordContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoKeyCache.h"
#include "ZemvoLoginContext.h"
#include "ZemvoProvisionUserContext.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoTaskService.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using nettest::waitForCount;

namespace {

const QString kUser = QStringLiteral("marta@example.org");
const QString kPassword = QStringLiteral("first pass phrase");
const QString kNewPassword = QStringLiteral("second pass phrase");
constexpr int kVersion = 5980401;
constexpr int kWait = 60000;

bool opensWithSqlcipher(const zemvo::SecretString &key)
{
    if (key.size() != 64)
        return false;
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), ZemvoDBAdapter::databaseFilePath()});
    p.write(QByteArrayLiteral("PRAGMA key = \"x'") + QByteArray(key.data(), int(key.size()))
            + QByteArrayLiteral("'\";\nSELECT count(*) FROM Zemvo_Account;\n"));
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed() == "1";
}

} // namespace

class TestZemvoSignInRecovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void checkStatusesCompleteOnce();
    void seededAccountMigratesBeforeLogin();
    void accountTakeoverUpdate();
    void provisioningStep();
    void passwordChangedOnAnotherDevice();
    void signInRightAfterRegistration();
    void userSettingsKeptInAccount();
    void loginReceiptStoredSealedAndApplied();

private:
    ZemvoRegisterUserContext *check(const QString &password, bool rekey, bool sync = false, bool checkOnly = true,
                                    const QString &newPassword = QString());
    ZemvoLoginContext *signIn(const QString &password);
    template <class Context>
    bool run(Context *context);
    void signOut();
    void useDataDirectory(const QString &path);
    // Opens the store on this thread with the password's key.
    bool openStore(const QString &password);

    QTemporaryDir m_data;
    QList<QObject *> m_finished; // released after each test
    QString m_serverIdHash;
    QString m_password = kPassword; // the account's password of the moment
    ZemvoCore::ZemvoEnvironmentAccount m_environmentAccount; // outlives the fixture's environment
    nettest::TaskServiceFixture m_net;
};

void TestZemvoSignInRecovery::initTestCase()
{
    QVERIFY(m_data.isValid());
    auto options = nettest::TaskServiceOptions::forSignIn(m_data.path(), "a");
    // The environment's account and the store's settings source, as the
    // runtime installs them.
    options.account = &m_environmentAccount;
    ZemvoDBAdapter::setSignedInSettingsSource(&ZemvoCore::ZemvoEnvironmentAccount::signedInSettings);
    QString why;
    QVERIFY2(m_net.start(&why, options), qPrintable(why));

    // The account of these tests, on device "a".
    const ZemvoCore::RegistrationIdentity identity{kUser, QStringLiteral("UNUSED"), QString()};
    auto *registration =
        new ZemvoRegisterUserContext(kUser, kPassword, QString(), ZemvoAppContext::getDeviceIdentifier(),
                                     QStringLiteral("Desktop a"), true, false, false, false, identity, false, 0, false,
                                     QString());
    QVERIFY(run(registration));
    QCOMPARE(registration->apiStatus, 0);
    registration->deleteLater();
    signOut();
    ZemvoLoginContext *login = signIn(kPassword);
    QCOMPARE(login->apiStatus, 0);
    auto session = ZemvoCore::ZemvoSession::activeSession();
    QVERIFY(session);
    int32_t status = 0;
    m_serverIdHash = qStringFromCFString(
        zemvoContextGetUserHash(activeSessionGetActiveContext(session->handle(), &status)), true);
    QCOMPARE(m_serverIdHash.size(), 64);
    signOut();
}

void TestZemvoSignInRecovery::cleanupTestCase()
{
    signOut();
    m_net.stop();
}

void TestZemvoSignInRecovery::cleanup()
{
    signOut();
    for (QObject *context : m_finished)
        context->deleteLater();
    m_finished.clear();
}

void TestZemvoSignInRecovery::useDataDirectory(const QString &path)
{
    signOut();
    QVERIFY(nettest::useDataDirectory(path));
}

ZemvoRegisterUserContext *TestZemvoSignInRecovery::check(const QString &password, bool rekey, bool sync,
                                                         bool checkOnly, const QString &newPassword)
{
    const ZemvoCore::RegistrationIdentity identity{kUser, QStringLiteral("UNUSED"), QString()};
    auto *context = new ZemvoRegisterUserContext(kUser, password, newPassword, ZemvoAppContext::getDeviceIdentifier(),
                                                 QStringLiteral("Desktop"), false, sync, rekey, false, identity,
                                                 checkOnly, 0, false, QString());
    context->clearKeyOnFailure = false;
    return context;
}

ZemvoLoginContext *TestZemvoSignInRecovery::signIn(const QString &password)
{
    auto *login = new ZemvoLoginContext(kUser, password, QString(), kVersion);
    m_finished.append(login);
    if (!run(login))
        qWarning() << "the sign-in did not complete exactly once";
    return login;
}

template <class Context>
bool TestZemvoSignInRecovery::run(Context *context)
{
    return nettest::runOnce(*m_net.service, *context, kWait);
}

void TestZemvoSignInRecovery::signOut()
{
    nettest::signOutAndCloseStore();
}

bool TestZemvoSignInRecovery::openStore(const QString &password)
{
    const zemvo::SecretString key = ZemvoDBAdapter::loadDBKey(password, ZemvoAppContext::getDeviceIdentifier(), 0);
    return !key.empty() && ZemvoDBAdapter::initializeDB(key, nullptr);
}

// The check's answer carries the account's keys; a script puts the status
// under test into it (the salt step before it ignores the merge).
void TestZemvoSignInRecovery::checkStatusesCompleteOnce()
{
    struct Case {
        const char *name;
        QJsonObject merge;
        bool rekey;
        int apiStatus;
        int result;
        int attemptsLeft;
        bool receipt;
        bool verificationRequired;
    };
    const QList<Case> cases{
        {"6 on a re-key is a success", {{"status", 6}}, true, 0, 1, -1, true, false},
        {"6 on another check is a refusal", {{"status", 6}}, false, 6, 1, -1, false, false},
        {"15 keeps its status and the receipt", {{"status", 15}}, false, 15, 1, -1, true, false},
        {"62 tells the attempts left", {{"status", 62}, {"attemptsLeft", 0}}, false, 62, 1, 0, false, false},
        {"1063 asks for a code", {{"status", 1063}, {"active_devices", 2}}, false, 1063, 1, -1, true, true},
    };
    for (const Case &c : cases) {
        QVERIFY(m_net.server->script({{"path", "/registerUserCheck.php"}, {"times", 2}, {"merge", c.merge}}));
        ZemvoRegisterUserContext *context = check(kPassword, c.rekey);
        QVERIFY2(run(context), c.name);
        QCOMPARE(context->apiStatus, c.apiStatus);
        QCOMPARE(context->result, c.result);
        QCOMPARE(context->attemptsLeft, c.attemptsLeft);
        QVERIFY2((context->receipt != nullptr) == c.receipt, c.name);
        QCOMPARE(context->verificationRequired, c.verificationRequired);
        if (c.verificationRequired) {
            QCOMPARE(context->serverUserId, m_serverIdHash);
            QCOMPARE(context->activeDevices.toInt(), 2);
        }
        // 15 is for the controller to ask the user about; the others are
        // refusals with their texts.
        QCOMPARE(context->resultText.isEmpty(), c.apiStatus == 0 || c.apiStatus == 15);
        delete context;
        QVERIFY(m_net.server->reset());
    }
}

void TestZemvoSignInRecovery::seededAccountMigratesBeforeLogin()
{
    const QByteArray seed("seed of the older server interface");
    struct Case {
        const char *name;
        QByteArray serverSeed;
        int apiStatus;
        QString text;
    };
    for (const Case &c : {Case{"the server knows another seed", "another seed", -1, QStringLiteral("Migration failed!")},
                          Case{"the server knows this seed", seed, 0, QString()}}) {
        QVERIFY(openStore(kPassword));
        auto *account = new ZemvoCore::ZemvoAccount(1);
        const QByteArray refreshBefore = account->refreshKey;
        account->wsSeed = seed;
        account->setModified(true);
        account->Save();
        QVERIFY(!account->lastSaveFailed());
        ZemvoDBObject::deferredDelete(account);
        signOut();
        QVERIFY(m_net.server->setLegacySeed(m_serverIdHash, c.serverSeed));

        ZemvoLoginContext *login = signIn(kPassword);
        QVERIFY2(login->apiStatus == c.apiStatus, c.name);
        QCOMPARE(login->resultText.isEmpty(), c.text.isEmpty());
        if (!c.text.isEmpty())
            QCOMPARE(login->resultText, c.text);
        QCOMPARE(bool(ZemvoCore::ZemvoSession::activeSession()), c.apiStatus == 0);
        signOut();

        QVERIFY(openStore(kPassword));
        auto *after = new ZemvoCore::ZemvoAccount(1);
        // Refused: the seed stays for the next attempt. Accepted: the seed
        // is gone and the account holds the new refresh key.
        QCOMPARE(after->wsSeed.isEmpty(), c.apiStatus == 0);
        QVERIFY(after->refreshKey != refreshBefore);
        ZemvoDBObject::deferredDelete(after);
        signOut();
    }
    // Migrated: the next sign-in is an ordinary one, and the stored refresh
    // key is a seal of a 33-byte key at its column.
    ZemvoLoginContext *again = signIn(kPassword);
    QCOMPARE(again->apiStatus, 0);
    QCOMPARE(again->result, 1);
    auto *stored = new ZemvoCore::ZemvoAccount(1);
    int status = 0;
    const QByteArray opened = ZemvoSessionSeal::openBytes(
        ZemvoSealSite::account(ZemvoDBNames::Account::refreshKey), stored->refreshKey, &status);
    QCOMPARE(status, 1);
    QCOMPARE(opened.size(), 33);
    ZemvoDBObject::deferredDelete(stored);
}

void TestZemvoSignInRecovery::accountTakeoverUpdate()
{
    // What each mode asks for, without a session.
    struct Fields {
        int mode;
        const char *flag;
    };
    for (const Fields &f : {Fields{0, "generate_code"}, Fields{1, "block_add_device"}, Fields{2, "verify_by_email"},
                            Fields{3, nullptr}}) {
        ZemvoAccountTakeoverUpdateRequest request(f.mode, m_serverIdHash, QStringLiteral("0a0b"));
        QJsonObject json;
        QVERIFY(request.fillRequestJson(json));
        QStringList expected{"uname", "devid1", "platform", "type"};
        if (f.flag)
            expected << f.flag;
        QStringList keys = json.keys();
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(json.value("platform").toInt(), 4);
        QCOMPARE(json.value("type").toString(), QStringLiteral("Windows"));
    }

    struct Case {
        const char *name;
        QString user;
        QByteArray scriptedBody;
        int apiStatus;
        int result;
    };
    const QList<Case> cases{
        {"a registered user", m_serverIdHash, QByteArray(), 0, 1},
        {"an unknown user", QString(64, 'f'), QByteArray(), 2, 1},
        {"an answer longer than a status", m_serverIdHash, "000", 0, -1},
    };
    for (const Case &c : cases) {
        if (!c.scriptedBody.isEmpty())
            QVERIFY(m_net.server->script({{"path", "/atoUpdate.php"}, {"body", QString::fromLatin1(c.scriptedBody)}}));
        auto *request = new ZemvoAccountTakeoverUpdateRequest(ZemvoAccountTakeoverUpdateRequest::GenerateCode, c.user,
                                                              QStringLiteral("0a0b"));
        QVERIFY2(run(request), c.name);
        QCOMPARE(request->apiStatus, c.apiStatus);
        QCOMPARE(request->result, c.result);
        QCOMPARE(request->resultText.isEmpty(), c.apiStatus == 0 && c.result == 1);
        delete request;
    }
}

void TestZemvoSignInRecovery::provisioningStep()
{
    struct Case {
        const char *name;
        QVariantMap values;
        QJsonObject script; // how the server's answer differs from the endpoint's
        int apiStatus;
        int result;
        int nextStep;
        bool invalidEmailDomain;
    };
    const QVariantMap values{{"email", "new.user@example.org"}, {"step", 1}, {"tags", QStringList{"ignored"}}};
    const QList<Case> cases{
        {"the next step", values, {}, 0, 1, 2, false},
        {"no next step in the answer", values, {{"merge", QJsonObject{{"next_step", "later"}}}}, 0, 1, -1, false},
        {"an e-mail domain the network refuses", {{"email", "new.user@localhost"}}, {}, 29, 1, -1, true},
        {"an empty answer", values, {{"body", ""}}, 0, -1, -1, false},
        {"a tampered answer", values, {{"body", "AAAAdGFtcGVyZWQ="}}, -2, -19, -1, false},
    };
    for (const Case &c : cases) {
        if (!c.script.isEmpty()) {
            QJsonObject entry = c.script;
            entry.insert("path", "/provisionUser.php");
            QVERIFY(m_net.server->script(entry));
        }
        auto *step = new ZemvoProvisionUserContext(c.values, QByteArray(), 7);
        QVERIFY2(run(step), c.name);
        QVERIFY2(step->apiStatus == c.apiStatus, c.name);
        QVERIFY2(step->result == c.result, c.name);
        QCOMPARE(step->nextStep, c.nextStep);
        QCOMPARE(step->invalidEmailDomain, c.invalidEmailDomain);
        QCOMPARE(step->resultText.isEmpty(), c.apiStatus == 0 && c.result == 1);
        delete step;
    }

    // Verification data is sealed with the session's verification key: no
    // session, no request.
    const QByteArray document("a photo of a document");
    auto *unsealed = new ZemvoProvisionUserContext(values, document, 8);
    QVERIFY(run(unsealed));
    QVERIFY(unsealed->apiStatus != 0 || unsealed->result != 1);
    delete unsealed;

    // An account with a verification key (sealed in its row, as the login
    // result delivers it).
    QCOMPARE(signIn(kPassword)->apiStatus, 0);
    {
        auto session = ZemvoCore::ZemvoSession::activeSession();
        int32_t status = 0;
        CFDataRef key = zemvoStreamCryptoGenKey();
        const ZemvoSealPlace place{"Zemvo_Account", "verifyInfo", ZEMVO_SEAL_ACCOUNT_ROW};
        const QByteArray sealed =
            byteArrayFromCFData(activeSessionEncryptBytes(session->handle(), &place, key, &status), true);
        CFRelease(key);
        QCOMPARE(status, 1);
        session->account()->verifyInfo = sealed;
        session->account()->setModified(true);
        session->account()->Save();
    }
    signOut();
    QCOMPARE(signIn(kPassword)->apiStatus, 0);
    auto session = ZemvoCore::ZemvoSession::activeSession();
    const QByteArray verificationKey = session->getVerificationDataKey();
    QCOMPARE(verificationKey.size(), 33);
    auto *withData = new ZemvoProvisionUserContext(values, document, 9);
    QVERIFY(run(withData));
    QCOMPARE(withData->apiStatus, 0);
    QCOMPARE(withData->nextStep, 2);
    delete withData;

    const QByteArray sealed = ZemvoCore::ZemvoSession::encryptVerificationData(document);
    QVERIFY(!sealed.isEmpty() && !sealed.contains(document));
    qint32 value = 0, status = 0;
    QCOMPARE(ZemvoCore::ZemvoSession::decryptVerificationData(sealed, verificationKey, value, status), document);
    QCOMPARE(value, 1);
    QCOMPARE(status, 1);
    CFDataRef other = zemvoStreamCryptoGenKey();
    const QByteArray otherKey = byteArrayFromCFData(other, true);
    QVERIFY(ZemvoCore::ZemvoSession::decryptVerificationData(sealed, otherKey, value, status).isEmpty());
    QCOMPARE(status, -19);
    // The stored verification key stays for the later tests' sign-ins; it
    // changes nothing else.
}

// What a login receipt names is kept as the session reads it: a changed
// verification key sealed in the account row (the next sign-in opens it),
// and the directory service as the base address of directory requests.
void TestZemvoSignInRecovery::loginReceiptStoredSealedAndApplied()
{
    const QByteArray first = byteArrayFromCFData(zemvoStreamCryptoGenKey(), true);
    const QByteArray second = byteArrayFromCFData(zemvoStreamCryptoGenKey(), true);
    const ZemvoSealSite site = ZemvoSealSite::account(ZemvoDBNames::Account::verifyInfo);
    QCOMPARE(signIn(m_password)->apiStatus, 0);
    {
        auto session = ZemvoCore::ZemvoSession::activeSession();
        session->account()->verifyInfo = ZemvoSessionSeal::sealBytes(site, first);
        session->account()->setModified(true);
        session->account()->Save();
    }
    signOut();
    QVERIFY(m_net.server->setLoginReceiptMembers(
        m_serverIdHash, QJsonObject{{"verifyInfo", QString::fromLatin1(second.toBase64())},
                                    {"directoryServer", QStringLiteral("https://directory.example.org")}}));
    const auto restore = qScopeGuard([this] {
        m_net.server->setLoginReceiptMembers(m_serverIdHash, QJsonObject());
        ZemvoAppContext::setDirectoryBaseURL(QString());
    });
    QCOMPARE(signIn(m_password)->apiStatus, 0);
    QCOMPARE(ZemvoAppContext::getDirectorySearchURL(),
             QStringLiteral("https://directory.example.org/directory/search"));
    signOut();
    ZemvoLoginContext *again = signIn(m_password);
    QCOMPARE(again->apiStatus, 0);
    auto session = ZemvoCore::ZemvoSession::activeSession();
    QVERIFY(session);
    QCOMPARE(session->getVerificationDataKey(), second);
    int status = 0;
    QCOMPARE(ZemvoSessionSeal::openBytes(site, session->account()->verifyInfo, &status), second);
    QCOMPARE(status, 1);
}

// Device "b" of the same account; device "a" changes the password. The
// server refuses the old one from then on; "b" signs in with the new one,
// which its key file does not know: the sign-in repairs it, and the key
// file is then under the new password only.
void TestZemvoSignInRecovery::passwordChangedOnAnotherDevice()
{
    const QString a = m_data.path() + "/a", b = m_data.path() + "/b";
    const auto back = qScopeGuard([this, a] { useDataDirectory(a); });
    useDataDirectory(b);
    ZemvoRegisterUserContext *second = check(kPassword, false, true, false);
    QVERIFY(run(second));
    QCOMPARE(second->apiStatus, 0);
    QCOMPARE(second->result, 1);
    delete second;
    signOut();
    QVERIFY(openStore(kPassword));
    signOut();

    // Device "a" changes the password, as the controller does: a check with
    // both passwords, the new key file kept, then the change itself.
    useDataDirectory(a);
    ZemvoCore::ZemvoKeyCache::removeCachedKeyFiles();
    QCOMPARE(signIn(kPassword)->apiStatus, 0);
    ZemvoRegisterUserContext *passwordCheck = check(kPassword, false, false, true, kNewPassword);
    QVERIFY(run(passwordCheck));
    QCOMPARE(passwordCheck->apiStatus, 0);
    const QByteArray keyFile = passwordCheck->registration->storageKeysWithPassword(kNewPassword);
    const QByteArray recovery = passwordCheck->registration->recoveryWithPassword(kNewPassword);
    QVERIFY(!keyFile.isEmpty() && !recovery.isEmpty());
    delete passwordCheck;
    auto *change = new ZemvoChangePasswordContext(kPassword, kNewPassword, keyFile, recovery, 0);
    QVERIFY(run(change));
    QCOMPARE(change->apiStatus, 0);
    delete change;
    QVERIFY(!ZemvoDBAdapter::writeDBKeyFile(keyFile, kNewPassword).empty());
    ZemvoCore::ZemvoKeyCache::removeCachedKeyFiles();
    signOut();

    // On "a" only the new password signs in now.
    ZemvoLoginContext *old = signIn(kPassword);
    QCOMPARE(old->resultText, QStringLiteral("Invalid password"));
    QVERIFY(!ZemvoCore::ZemvoSession::activeSession());
    QCOMPARE(signIn(kNewPassword)->apiStatus, 0);
    m_password = kNewPassword;
    signOut();

    // "b" still has the key file of the old password.
    useDataDirectory(b);
    const QString device = ZemvoAppContext::getDeviceIdentifier();
    const zemvo::SecretString oldKey = ZemvoDBAdapter::loadDBKey(kPassword, device, 0);
    QVERIFY(opensWithSqlcipher(oldKey));
    ZemvoLoginContext *repaired = signIn(kNewPassword);
    QCOMPARE(repaired->apiStatus, 0);
    QCOMPARE(repaired->result, 1);
    QVERIFY(ZemvoCore::ZemvoSession::activeSession());
    signOut();
    QVERIFY(ZemvoDBAdapter::loadDBKey(kPassword, device, 0).empty());
    QVERIFY(ZemvoDBAdapter::loadDBKey(kPassword, device, 1).empty());
    QVERIFY(opensWithSqlcipher(ZemvoDBAdapter::loadDBKey(kNewPassword, device, 0)));
}

// The registration leaves its new store open for the sign-in that follows
// in the same process.
void TestZemvoSignInRecovery::signInRightAfterRegistration()
{
    const auto back = qScopeGuard([this] { useDataDirectory(m_data.path() + "/a"); });
    useDataDirectory(m_data.path() + "/c");
    const QString user = QStringLiteral("lena@example.org");
    const ZemvoCore::RegistrationIdentity identity{user, QStringLiteral("UNUSED"), QString()};
    auto *registration =
        new ZemvoRegisterUserContext(user, kPassword, QString(), ZemvoAppContext::getDeviceIdentifier(),
                                     QStringLiteral("Desktop c"), true, false, false, false, identity, false, 0, false,
                                     QString());
    m_finished.append(registration);
    QVERIFY(run(registration));
    QCOMPARE(registration->apiStatus, 0);
    auto *login = new ZemvoLoginContext(user, kPassword, QString(), kVersion);
    m_finished.append(login);
    QVERIFY(run(login));
    QCOMPARE(login->apiStatus, 0);
    QCOMPARE(login->result, 1);
    QVERIFY(ZemvoCore::ZemvoSession::activeSession());
}

// The network's settings for the signed-in user are kept in its account row,
// and each opening of the store hands them back to the environment.
void TestZemvoSignInRecovery::userSettingsKeptInAccount()
{
    QCOMPARE(signIn(m_password)->apiStatus, 0);
    m_net.environment->setEnabled2FA(true, true);
    m_net.environment->setEnabled2FA(false, false);
    QVERIFY(!m_net.environment->is2FAEnabled());
    // A new opening on this thread: the store comes back with the settings.
    ZemvoDBAdapter::closeThreadDatabase();
    QVERIFY(openStore(m_password));
    QVERIFY(m_net.environment->is2FAEnabled());
    auto *account = new ZemvoCore::ZemvoAccount(1);
    const QJsonObject stored = QJsonDocument::fromJson(account->envJson).object();
    ZemvoDBObject::deferredDelete(account);
    QVERIFY(stored.value("enabled2FA").toBool());
    signOut();
    m_net.environment->setEnabled2FA(false, false);
}

QTEST_GUILESS_MAIN(TestZemvoSignInRecovery)
#include "tst_ZemvoSignInRecovery.moc"
