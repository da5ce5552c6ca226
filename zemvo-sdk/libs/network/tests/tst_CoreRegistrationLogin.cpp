// Registration and login of the core library against a real test server
// process over TLS: a new user registers (salt, check, user), signs in
// with the password in two steps and from the packed storage keys; a
// second device joins the account with the password; wrong passwords and
// tampered answers are refused.
#include "CoreRegistrationSteps.h"
#include "NetworkTestServer.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreRegistration.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

#include <memory>

namespace {

using nettest::corestep::data;
using nettest::corestep::release;
using nettest::corestep::text;

// For values the caller owns: copies the bytes and gives up the reference, so `value` must not be
// used afterwards. Null gives an empty array.
QByteArray takeData(CFDataRef value)
{
    if (!value)
        return QByteArray();
    QByteArray out(reinterpret_cast<const char *>(CFDataGetBytePtr(value)), int(CFDataGetLength(value)));
    CFRelease(value);
    return out;
}

// For borrowed values, such as the members of a receipt: copies the bytes and leaves the reference
// count alone. Using takeData() there would release an object the receipt still owns.
QByteArray bytesOf(CFDataRef value)
{
    return value ? QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(value)), int(CFDataGetLength(value)))
                 : QByteArray();
}

QString takeText(CFStringRef value)
{
    return QString::fromUtf8(nettest::corestep::takeUtf8(value));
}

const QString kDeviceA = QStringLiteral("device-a-7d1f");
const QString kDeviceB = QStringLiteral("device-b-02c4");
const QString kPassword = QStringLiteral("correct horse battery");

// What an installation keeps of its registration, enough for open() to build a session later. The
// key file needs the password to be used, the packed keys do not. The members are plain copies, so
// they outlive the registration and its receipt.
struct Registered {
    QByteArray deviceSalt, keyFile, packedKeys;
    QByteArray userName, appID, refreshKey, ePrivateKey, userSigningKey;
};

}

// Drives the core library's registration and login calls by hand, carrying each request string to
// the server and each answer back. One server serves all test functions and keeps its accounts
// between them, so each function uses a user name of its own. registerUser() yields a Registered
// record, open() turns it into a session, and login() runs that session's two-step exchange.
class TestCoreRegistrationLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void newUserRegistersAndSignsIn();
    void secondDeviceJoinsWithPassword();
    void wrongPasswordAtCheckCountsAttempts();
    void tamperedAnswersAreRefused();
    void existingUserCannotRegisterAgain();

private:
    QByteArray post(const QString &path, const QByteArray &secure, const QByteArray &id);
    int32_t registerUser(const QString &user, const QString &device, bool newUser, const QString &password,
                         Registered *out, int32_t *checkStatus = nullptr);
    ZemvoSessionRef open(const Registered &account, const QString &device, const QString &password, int32_t *status);
    int32_t login(ZemvoSessionRef session, int32_t *unlockResult);

    std::unique_ptr<nettest::NetworkTestServer> m_server;
    QNetworkAccessManager m_manager;
};

void TestCoreRegistrationLogin::initTestCase()
{
    // Keeps a proxy configured on the machine from taking the requests meant for the local server.
    m_manager.setProxy(QNetworkProxy::NoProxy);
    m_server = std::make_unique<nettest::NetworkTestServer>(nettest::defaultAccounts());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    // Has to come before the first registration, since the core library seals what it sends to
    // this key.
    QVERIFY(m_server->installServerKey());
}

void TestCoreRegistrationLogin::cleanupTestCase()
{
    // The key is a setting of the whole process, so it is cleared along with the server it belongs
    // to. Qt Test calls this even after a failed initTestCase().
    zemvoCryptoSetServerKeys(nullptr);
    m_server.reset();
}

QByteArray TestCoreRegistrationLogin::post(const QString &path, const QByteArray &secure, const QByteArray &id)
{
    return nettest::corestep::post(m_manager, *m_server, path, secure, id);
}

// Salt, check and user; the account's values land in out. Returns the
// registration's final API status (or the check's when it failed).
int32_t TestCoreRegistrationLogin::registerUser(const QString &user, const QString &device, bool newUser,
                                                const QString &password, Registered *out, int32_t *checkStatus)
{
    int32_t status = 0;
    ZemvoRegistrationRef reg = nettest::corestep::beginRegistration(user, device, newUser, password,
                                                                    QStringLiteral("Test desktop"), &status);
    // -100 stands for a failure before any answer was processed, which keeps it apart from the
    // statuses the tests expect.
    if (status != 1)
        return -100;
    int32_t api = -100;
    const QString salt = takeText(zemvoCheckRegistrationGetSaltString(reg, &status));
    const QString saltId = takeText(zemvoRegistrationGetPayloadId(reg));
    CFDataRef answer = data(post(QStringLiteral("/registerUserCheck.php"), salt.toUtf8(), saltId.toUtf8()));
    // The return value is not looked at: `api` alone decides whether the check is sent, so a
    // failure has to show up there.
    zemvoRegistrationCheckGetSaltProcessResult(reg, answer, &api);
    release(answer);
    if (api == 0) {
        // The password check follows only an accepted salt answer. The payload ID is read again
        // after each request string is built, not carried over from the salt step.
        const QString check = takeText(zemvoCheckRegistrationString(reg, &status));
        const QString id = takeText(zemvoRegistrationGetPayloadId(reg));
        answer = data(post(QStringLiteral("/registerUserCheck.php"), check.toUtf8(), id.toUtf8()));
        // An answer the library does not accept must not reach the commit, so -19 replaces
        // whatever `api` holds, even a 0.
        if (zemvoCheckRegistrationProcessResult(reg, answer, &api) != 1)
            api = -19;
        release(answer);
    }
    // Stored before the commit, so a caller can tell a refusal at the check from one at the user
    // step. After a wrong password `api` is 13 here, no receipt is made, and 13 is also the return
    // value.
    if (checkStatus)
        *checkStatus = api;
    ZemvoRegistrationReceipt *receipt = api == 0 ? zemvoCommitRegistration(reg, &status) : nullptr;
    if (receipt) {
        const QString id = takeText(zemvoRegistrationGetPayloadId(reg));
        // takeText() gives up a reference, while the request string belongs to the receipt; the
        // extra retain balances that.
        answer = data(post(QStringLiteral("/registerUser.php"), takeText(CFStringRef(CFRetain(receipt->requestString))).toUtf8(),
                           id.toUtf8()));
        // `out` is filled below whatever this status is, so callers must look at the returned
        // status before they use the record.
        api = zemvoRegistrationProcessResult(reg, answer);
        release(answer);
        CFStringRef pw = text(password);
        *out = Registered{takeData(zemvoRegistrationGetDeviceSalt(reg)),
                          takeData(zemvoRegistrationGetStorageKeysWithPassword(reg, pw)),
                          takeData(zemvoRegistrationGetStorageKeys(reg)),
                          bytesOf(receipt->userName),
                          bytesOf(receipt->appID),
                          bytesOf(receipt->refreshKey),
                          bytesOf(receipt->ePrivateKey),
                          bytesOf(receipt->userSigningKey)};
        release(pw);
        // Comes last because the record above is copied from the receipt's members.
        zemvoRegistrationReceiptFree(&receipt);
    } else if (api == 0) {
        // The check passed but no receipt was made: the commit's own status replaces the 0 left by
        // the check.
        api = status;
    }
    zemvoRegistrationFree(&reg);
    return api;
}

ZemvoSessionRef TestCoreRegistrationLogin::open(const Registered &a, const QString &device, const QString &password,
                                                int32_t *status)
{
    ZemvoSavedCtx *saved = nullptr;
    // Own references, created here and released at the end of the function, as are the numbers,
    // strings and keys below.
    CFDataRef values[] = {data(a.userName), data(a.appID), data(a.refreshKey), data(a.ePrivateKey),
                          data(a.userSigningKey)};
    CFNumberRef last = numberFromLong(1), version = numberFromLong(5980401);
    initSavedCtxDisk(&saved, values[0], values[1], values[2], values[3], values[4], last, nullptr, nullptr);
    CFStringRef d = text(device), p = text(password);
    CFDataRef salt = data(a.deviceSalt), keyFile = data(a.keyFile), packed = data(a.packedKeys);
    // An empty password selects the packed storage keys; any other goes with the key file.
    ZemvoSessionRef session =
        password.isEmpty() ? initSessionWithStorageKeys(saved, version, d, salt, packed, status)
                           : initSessionWithSavedCtxGenNewContext(saved, version, d, salt, p, nullptr, keyFile, status);
    freeSavedCtx(&saved);
    // Released only after the session is made and the saved context freed, so no call works on a
    // released object, whether or not it retains its input. The casts give the mixed types one
    // common type for the loop.
    for (CFTypeRef o : {CFTypeRef(values[0]), CFTypeRef(values[1]), CFTypeRef(values[2]), CFTypeRef(values[3]),
                        CFTypeRef(values[4]), CFTypeRef(last), CFTypeRef(version), CFTypeRef(d), CFTypeRef(p),
                        CFTypeRef(salt), CFTypeRef(keyFile), CFTypeRef(packed)})
        release(o);
    return session;
}

// The login handshake, then the step that carries its secrets (the password
// token with a password) and brings the receipt.
int32_t TestCoreRegistrationLogin::login(ZemvoSessionRef session, int32_t *unlockResult)
{
    int32_t status = 0, api = -100;
    const QString first = takeText(activeSessionLoginString(session, &status, nullptr, 0, 0, nullptr, nullptr,
                                                            nullptr, nullptr));
    CFDataRef answer = data(post(QStringLiteral("/doLogin.php"), first.toUtf8(), QByteArray("x")));
    ZemvoLoginReceipt *receipt = zemvoLoginProcessResult(session, answer, &api);
    release(answer);
    // The first answer has to say that a step is pending and bring no receipt. A login that ends
    // here with 0, or a pending status that comes with a receipt, is turned into -99 so that it
    // cannot pass for success; other statuses are returned as they are. `unlockResult` is not
    // written on this path.
    if (api != ZEMVO_LOGIN_STEP_PENDING || receipt) {
        freeZemvoLoginReceipt(&receipt);
        return api == 0 || api == ZEMVO_LOGIN_STEP_PENDING ? -99 : api;
    }
    const QString step = takeText(activeSessionLoginStepString(session, &status));
    answer = data(post(QStringLiteral("/doLogin.php"), step.toUtf8(), QByteArray("x")));
    // The same call reads both answers, but only this one should bring a receipt. Without it the
    // unlock result becomes -1, which fails a comparison with 0.
    receipt = zemvoLoginProcessResult(session, answer, &api);
    release(answer);
    *unlockResult = receipt ? receipt->unlockResult : -1;
    freeZemvoLoginReceipt(&receipt);
    return api;
}

void TestCoreRegistrationLogin::newUserRegistersAndSignsIn()
{
    Registered account;
    QCOMPARE(registerUser(QStringLiteral("Nadia@example.org"), kDeviceA, true, kPassword, &account), 0);
    QCOMPARE(account.deviceSalt.size(), 64);
    QVERIFY(!account.keyFile.isEmpty());

    // The same record signs in twice: first with the password and key file, then with an empty
    // password, which makes open() take the packed keys.
    for (bool withPassword : {true, false}) {
        int32_t status = 0, unlock = -1;
        ZemvoSessionRef session = open(account, kDeviceA, withPassword ? kPassword : QString(), &status);
        QCOMPARE(status, 1);
        QCOMPARE(login(session, &unlock), 0);
        QCOMPARE(unlock, 0);
        // Ends this session before the next round opens another from the same record.
        logoutActiveSession(session);
    }
}

void TestCoreRegistrationLogin::secondDeviceJoinsWithPassword()
{
    Registered first, second;
    QCOMPARE(registerUser(QStringLiteral("omar@example.org"), kDeviceA, true, kPassword, &first), 0);
    QCOMPARE(registerUser(QStringLiteral("omar@example.org"), kDeviceB, false, kPassword, &second), 0);
    // The same account (root key) on another device: other local keys.
    QVERIFY(second.packedKeys != first.packedKeys);
    // The key file used here was made on the second device, so this shows that joining gave that
    // device working keys of its own.
    int32_t status = 0, unlock = -1;
    ZemvoSessionRef session = open(second, kDeviceB, kPassword, &status);
    QCOMPARE(status, 1);
    QCOMPARE(login(session, &unlock), 0);
    QCOMPARE(unlock, 0);
    logoutActiveSession(session);
    // The first device still signs in.
    session = open(first, kDeviceA, QString(), &status);
    QCOMPARE(login(session, &unlock), 0);
    logoutActiveSession(session);
}

void TestCoreRegistrationLogin::wrongPasswordAtCheckCountsAttempts()
{
    Registered account, unused;
    QCOMPARE(registerUser(QStringLiteral("lea@example.org"), kDeviceA, true, kPassword, &account), 0);
    // Both rounds must give 13 as the check status and as the final one: the refusal comes at the
    // check, and nothing is committed for the second device.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Starts at 0 so that the 13 compared below can only have been written by registerUser().
        int32_t check = 0;
        QCOMPARE(registerUser(QStringLiteral("lea@example.org"), kDeviceB, false, QStringLiteral("wrong"), &unused,
                              &check),
                 13);
        QCOMPARE(check, 13);
    }
    // The right password still works afterwards.
    QCOMPARE(registerUser(QStringLiteral("lea@example.org"), kDeviceB, false, kPassword, &unused), 0);
}

void TestCoreRegistrationLogin::tamperedAnswersAreRefused()
{
    // The steps are written out instead of using registerUser(), because the answer has to be
    // changed between its arrival and its processing.
    ZemvoRegistrationRef reg = nullptr;
    CFStringRef d = text(kDeviceA), u = text(QStringLiteral("ivo@example.org")), p = text(kPassword);
    QCOMPARE(zemvoInitEnterpriseRegistration(&reg, d, 1, nullptr, 0, 0, 0, u, nullptr, nullptr, nullptr), 1);
    zemvoUpdateRegistration(reg, u, p, 4, nullptr, nullptr, 0);
    int32_t status = 0, api = 0;
    const QString salt = takeText(zemvoCheckRegistrationGetSaltString(reg, &status));
    const QString id = takeText(zemvoRegistrationGetPayloadId(reg));
    QByteArray answer = post(QStringLiteral("/registerUserCheck.php"), salt.toUtf8(), id.toUtf8());
    // Decoded first, so that the change hits the sealed bytes and the result is still valid
    // Base64. Flipping the lowest bit of the last byte (0x41 becomes 0x40, for example) keeps the
    // length the same.
    QByteArray raw = QByteArray::fromBase64(answer);
    raw[raw.size() - 1] = char(raw.at(raw.size() - 1) ^ 1);
    CFDataRef tampered = data(raw.toBase64());
    QCOMPARE(zemvoRegistrationCheckGetSaltProcessResult(reg, tampered, &api), ZEMVO_STATUS_DECRYPT_INPUT);
    // `api` must have moved away from its initial 0 as well, since registerUser() goes by this
    // value alone after the salt step.
    QCOMPARE(api, -2);
    release(tampered);
    // Without an open channel nothing further can be built or committed.
    QVERIFY(!zemvoCheckRegistrationString(reg, &status));
    QVERIFY(!zemvoCommitRegistration(reg, &status));
    // Both calls above write `status`; the value compared is the commit's.
    QCOMPARE(status, ZEMVO_STATUS_VALIDATION);
    zemvoRegistrationFree(&reg);
    for (CFTypeRef o : {CFTypeRef(d), CFTypeRef(u), CFTypeRef(p)})
        release(o);
}

void TestCoreRegistrationLogin::existingUserCannotRegisterAgain()
{
    Registered account, again;
    QCOMPARE(registerUser(QStringLiteral("kai@example.org"), kDeviceA, true, kPassword, &account), 0);
    // Asking for a new account under a taken name is refused with the same 13 as a wrong password.
    // Only the final status is compared, so the test does not pin down which step refuses.
    QCOMPARE(registerUser(QStringLiteral("kai@example.org"), kDeviceB, true, QStringLiteral("other"), &again), 13);
}

// The application object made here needs no display, yet supplies the event loop that the network
// requests run on.
QTEST_GUILESS_MAIN(TestCoreRegistrationLogin)
#include "tst_CoreRegistrationLogin.moc"
