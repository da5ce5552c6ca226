// The session over a real store: a login answered by the server-role
// library, the login result it yields, the caches sealed to the device
// (read back by a second process), and the refusals that matter.
#include "CryptoIdentity.h"
#include "DeviceRecord.h"
#include "IdentityGeneration.h"
#include "SessionTestAccount.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoKeyCache.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoValueBridge.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using ZemvoCore::ZemvoAccount;
using ZemvoCore::ZemvoKeyCache;
using ZemvoCore::ZemvoLoginResult;
using Session = ZemvoCore::ZemvoSession;

namespace {

// Values are chosen to differ from the defaults, so that a field which was not read shows up:
// refreshInterval is 600 against 1800, loginValueA is 9 against -1. loginResultWithoutReceipt()
// checks those defaults.
const char *kReceipt =
    "{\"loginFlagA\":true,\"forceUpgrade\":true,\"serverTime\":1800000123,\"loginFlagB\":1,"
    "\"unlockState\":2,\"loginValue\":7,\"serverMessage\":\"Welcome back\",\"loginValueB\":8,\"unlockResult\":2,"
    "\"loginValueA\":9,\"sessionValueB\":\"sb\",\"sessionValueC\":\"push-token\",\"s3ValueA\":\"s3a\",\"s3ValueB\":\"s3b\","
    "\"s3ValueC\":\"s3c\",\"s3ValueD\":\"s3d\",\"s3_region\":\"eu-north-1\",\"suppressServerMessage\":true,"
    "\"sessionValueA\":\"network-42\",\"loginValueC\":12,\"verifyInfo\":\"AAECAw==\",\"userSettingsJson\":{\"theme\":\"dark\"},"
    "\"directoryServer\":\"https://dir.example.org\",\"ssoValue\":\"company\",\"ssoFlag\":true,\"ssoBlobA\":\"YWFh\","
    "\"ssoBlobB\":\"YmJi\",\"ssoOption\":true,\"loginValueD\":13,\"loginFlagC\":true,\"isAdmin\":true,\"refreshInterval\":600,"
    "\"fallbackKeyId\":100000,\"pending_actions\":[\"verify\"]}";

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mask drops the file type bits, so a regular file with mode 0100600 gives 0600. A failed stat
// gives -1, which no masked mode can equal.
int fileMode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The second process: opens the store from the key cache alone.
int runCacheChild(const QString &dataDir)
{
    // Has to come first: the cache files and the store are both looked up in the directory the
    // parent has filled.
    SessionTest::useDataDirectory(dataDir);
    const zemvo::SecretString key = ZemvoKeyCache::databaseKeyFromCachedKeys();
    // The exit code tells the parent how far the child came: 2 when there is no key or the store
    // does not open, 3 when the login fails.
    if (key.empty() || !ZemvoDBAdapter::initializeDB(key, nullptr))
        return 2;
    // No password is passed, so the login has to get the storage keys from the key cache.
    auto session = Session::login(new ZemvoAccount(1), QString(), ZemvoAppContext::getDeviceIdentifier(),
                                       5980401);
    if (session->hasError())
        return 3;
    // The parent compares this line with the account's name. The temporary stream flushes when the
    // statement ends, before the process exits.
    QTextStream(stdout) << session->userName() << "\n";
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
    return 0;
}

} // namespace

// Tests share one store on disk, created once in initTestCase(), and one account. init() opens
// that store and installs a new peer; cleanup() closes the session, removes the cache files and
// closes the store. The active session, the device secret, the base URL and the list of running
// services belong to the process, so a test that changes one of them must put it back. Tests sign
// in with signIn() and, where they need server session keys, go through loginThroughServer().
class tst_ZemvoSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginAnsweredByServerRole();
    void loginResultFields_data();
    void loginResultFields();
    void loginResultWithoutReceipt();
    void serverRefusesWrongDeviceOrPassword();
    void requestPayloadsAndAnswers();
    void secondLoginIsRefused();
    void wrongPasswordAndMissingInputs();
    void keyCacheOpensStoreInSecondProcess();
    void cachesRefuseAnotherDeviceOrSecret();
    void removingKeyCacheResetsTimeout();
    void registrationWrittenCacheReadsBack();
    void passwordCacheNeedsTypedPassword();
    void runningServices();

private:
    // The default is the account's own password; passing a null string means signing in without
    // one.
    Session::Ptr signIn(const QString &password = SessionTest::password);
    // apply: read the receipt as a sign-in does (processLoginResult).
    ZemvoLoginResult *loginThroughServer(Session &session, const QByteArray &receipt, int apiStatus = 0,
                                         bool apply = false);

    QTemporaryDir m_dir;
    SessionTest::Account m_account;
    SessionTest::ServerPeer *m_peer = nullptr;
    // The account is generated for this identifier, and every ordinary sign-in passes it again.
    QString m_deviceId;
};

void tst_ZemvoSession::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The directory is set before the identifier is read and the store is created, so that both
    // belong to the temporary directory and not to the user's own data.
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    m_deviceId = ZemvoAppContext::getDeviceIdentifier();
    QVERIFY(!m_deviceId.isEmpty());
    m_account = SessionTest::generateAccount(QStringLiteral("Session.User@example.org"), m_deviceId);
    QVERIFY(SessionTest::createStore(m_account));
    // init() opens the store again before each test, with the key from m_account.
    ZemvoDBAdapter::closeDatabase();
}

void tst_ZemvoSession::init()
{
    m_peer = new SessionTest::ServerPeer;
    m_peer->install();
    QVERIFY(ZemvoDBAdapter::initializeDB(SessionTest::secret(m_account.databaseKey), nullptr));
}

void tst_ZemvoSession::cleanup()
{
    Session::closeSession(true);
    // Cache files left behind would let a later sign-in without a password succeed, which
    // wrongPasswordAndMissingInputs() expects to fail.
    ZemvoKeyCache::removeCachedKeyFiles();
    ZemvoKeyCache::removeCachedPasswordFiles();
    ZemvoDBAdapter::closeDatabase();
    delete m_peer;
    m_peer = nullptr;
}

Session::Ptr tst_ZemvoSession::signIn(const QString &password)
{
    // The new account object is handed to login() and no pointer is kept here, so nothing in the
    // test deletes it.
    return Session::login(new ZemvoAccount(1), password, m_deviceId, 5980401);
}

// The handshake opens the session; the login step then carries the
// secrets and is answered with the receipt (an API status other than 0
// refuses at the handshake, without a session).
ZemvoLoginResult *tst_ZemvoSession::loginThroughServer(Session &session, const QByteArray &receipt,
                                                      int apiStatus, bool apply)
{
    // An empty or unusual set of login options makes no difference to the steps below; the text is
    // base64 and the server role wants the raw envelope.
    const QByteArray request = QByteArray::fromBase64(
        session.loginString(QStringLiteral("gcm-1"), false, false, QString(), QString(), QString(), QString()).toLatin1());
    CFDataRef envelope = cfDataFromByteArray(request);
    CFDataRef json = nullptr;
    int32_t status = 0;
    // A new nonce memory for each call, so requests from earlier calls are unknown to it.
    // serverRefusesWrongDeviceOrPassword() keeps one memory to show the replay.
    ZemvoServerNonces *nonces = zemvoServerNoncesCreate();
    // The peer's key is the one installed; open with a handshake of our own.
    ZemvoServerHandshake *handshake = m_peer->openHandshake(envelope, nonces, &json, &status);
    CFRelease(envelope);
    if (json)
        CFRelease(json);
    ZemvoServerSession *accepted = nullptr;
    // With apiStatus 0 the first answer is ZEMVO_LOGIN_STEP_PENDING and a server session comes
    // back in accepted. With 1004 that code is the answer itself and accepted stays null.
    const int first = apiStatus == 0 ? int(ZEMVO_LOGIN_STEP_PENDING) : apiStatus;
    const QString reply = qStringFromCFString(zemvoServerLoginReply(handshake, first, &accepted), true);
    zemvoServerHandshakeFree(&handshake);
    zemvoServerNoncesFree(&nonces);
    // The client has to read this reply before it builds the login step, because the step is
    // sealed with the session keys agreed here.
    ZemvoLoginResult *opened = session.parseLoginResult(reply.toLatin1());
    if (!accepted)
        return opened;
    // The pending result is of no interest to the caller, who gets the one for the login step.
    delete opened;
    // From here on the peer opens and seals with this session. It is not freed in this function,
    // which still uses it for the final result.
    m_peer->adopt(accepted);
    const QByteArray step = QByteArray::fromBase64(session.loginStepString().toLatin1());
    // Opening the step proves that both sides hold the same keys; if it fails, the caller gets
    // null.
    if (m_peer->open(step).isEmpty())
        return nullptr;
    // A null array means no receipt at all, while "{}" is a receipt without fields. Hence the test
    // is isNull() and not isEmpty().
    CFStringRef receiptText = receipt.isNull() ? nullptr : cfStringFromQString(QString::fromUtf8(receipt));
    const QString done = qStringFromCFString(zemvoServerLoginResult(accepted, 0, receiptText), true);
    if (receiptText)
        CFRelease(receiptText);
    // Both calls return a result the caller must delete. Only processLoginResult() also applies
    // the receipt, such as the directory service it names.
    return apply ? session.processLoginResult(done.toLatin1()) : session.parseLoginResult(done.toLatin1());
}

void tst_ZemvoSession::loginAnsweredByServerRole()
{
    Session::Ptr session = signIn();
    QCOMPARE(session->status(), 1);
    QCOMPARE(Session::activeSession(), session);
    // The session gives the name in lower case, although the account was created with capitals.
    QCOMPARE(session->userName(), m_account.userName.toLower());
    QCOMPARE(session->appID(), m_account.appIdHex);

    ZemvoAppContext::setBaseURL(QStringLiteral("https://messaging.example.org/117/src"));
    QScopedPointer<ZemvoLoginResult> result(loginThroughServer(*session, kReceipt, 0, true));
    QCOMPARE(result->apiCode, 0);
    // The directory service the receipt names is where searches go, until a
    // later sign-in names none.
    QCOMPARE(ZemvoAppContext::getDirectorySearchURL(), QStringLiteral("https://dir.example.org/directory/search"));
    QCOMPARE(ZemvoAppContext::getDirectoryIndexURL(), QStringLiteral("https://dir.example.org/directory/index"));
    // A second login over the same client session, with an empty receipt, must forget the
    // directory service of the first.
    QScopedPointer<ZemvoLoginResult> again(loginThroughServer(*session, "{}", 0, true));
    QCOMPARE(again->apiCode, 0);
    // The fallback keeps the scheme and host of the base URL and drops its path, 117/src, before
    // adding the directory path.
    QCOMPARE(ZemvoAppContext::getDirectorySearchURL(), QStringLiteral("https://messaging.example.org/directory/search"));
    // The base URL is global, so it is cleared for the tests that follow.
    ZemvoAppContext::setBaseURL(QString());
    // The session keys agreed at login seal the next request.
    ZemvoServerSessionCodec codec;
    const QString sealed = codec.encryptServerSessionString(QStringLiteral("{\"op\":\"selfQuery\"}"));
    // The peer adopted the server session of the second login, so the request has to be sealed
    // with those newer keys.
    QCOMPARE(m_peer->open(QByteArray::fromBase64(sealed.toLatin1())), QByteArray("{\"op\":\"selfQuery\"}"));
}

// One login supplies all the rows: each holds a value read from the result and the value expected
// for it, and the test function just compares the two.
void tst_ZemvoSession::loginResultFields_data()
{
    QTest::addColumn<QVariant>("actual");
    QTest::addColumn<QVariant>("expected");
    // Data functions run before init(): set up and tear down here.
    init();
    Session::Ptr session = signIn();
    QVERIFY(!session->hasError());
    QScopedPointer<ZemvoLoginResult> r(loginThroughServer(*session, kReceipt));
    // The local reference goes before cleanup() closes the session and the store. The rows below
    // still read the result, which must therefore stand on its own.
    session.reset();
    cleanup();
    auto row = [](const char *name, const QVariant &a, const QVariant &e) { QTest::newRow(name) << a << e; };
    row("loginFlagA", r->loginFlagA, true);
    row("forceUpgrade", r->forceUpgrade, true);
    row("serverTime", r->serverTime, 1800000123);
    // The receipt has the number 1 here, not a JSON true, and it still counts as set.
    row("loginFlagB", r->loginFlagB, true);
    row("unlockState", r->unlockState, 2);
    row("loginValue", r->loginValue, 7);
    row("serverMessage", r->serverMessage, "Welcome back");
    row("apiCode", r->apiCode, 0);
    row("loginValueB", r->loginValueB, 8);
    // Neither this name nor deviceSuspended occurs in the receipt; both are worked out from other
    // values in it.
    row("unlockFailed", r->unlockFailed, false);
    row("deviceSuspended", r->deviceSuspended, true);
    row("loginValueA", r->loginValueA, 9);
    row("sessionValueB", r->sessionValueB, "sb");
    row("sessionValueC", r->sessionValueC, "push-token");
    row("s3ValueA", r->s3ValueA, "s3a");
    row("s3ValueB", r->s3ValueB, "s3b");
    row("s3ValueC", r->s3ValueC, "s3c");
    row("s3ValueD", r->s3ValueD, "s3d");
    row("s3Region", r->s3Region, "eu-north-1");
    row("suppressServerMessage", r->suppressServerMessage, true);
    row("sessionValueA", r->sessionValueA, "network-42");
    row("loginValueC", r->loginValueC, 12);
    // The length is given because the bytes start with a zero, at which a plain literal would end.
    row("verifyInfo", r->verifyInfo, QByteArray("\x00\x01\x02\x03", 4));
    // The receipt holds an object; the result keeps it as compact JSON text.
    row("userSettingsJson", r->userSettingsJson, "{\"theme\":\"dark\"}");
    row("directoryServer", r->directoryServer, "https://dir.example.org");
    row("ssoValue", r->ssoValue, "company");
    row("ssoFlag", r->ssoFlag, true);
    row("ssoBlobA", r->ssoBlobA, "YWFh");
    row("ssoBlobB", r->ssoBlobB, "YmJi");
    row("ssoOption", r->ssoOption, true);
    row("loginValueD", r->loginValueD, 13);
    row("loginFlagC", r->loginFlagC, true);
    row("isAdmin", r->isAdmin, true);
    row("refreshInterval", r->refreshInterval, 600);
    row("fallbackKeyId", r->fallbackKeyId, 100000);
    // An entry without a member of its own is still reachable through the whole receipt.
    row("loginJson", r->loginJson.object().value("pending_actions").toArray().first().toString(), "verify");
}

void tst_ZemvoSession::loginResultFields()
{
    QFETCH(QVariant, actual);
    QFETCH(QVariant, expected);
    // Compared as text, so that the integer width of a field does not matter: 1800000123 matches
    // whether it is held in 32 or 64 bits.
    QCOMPARE(actual.toString(), expected.toString());
}

void tst_ZemvoSession::loginResultWithoutReceipt()
{
    Session::Ptr session = signIn();
    // A refusal without a receipt: defaults, and the server's code.
    QScopedPointer<ZemvoLoginResult> refused(loginThroughServer(*session, QByteArray(), 1004));
    // The server's own code comes through unchanged, unlike the -2 for an answer that cannot be
    // opened.
    QCOMPARE(refused->apiCode, 1004);
    QCOMPARE(refused->serverTime, -1);
    QCOMPARE(refused->refreshInterval, 1800);
    QCOMPARE(refused->userSettingsJson, QStringLiteral("{}"));
    QCOMPARE(refused->loginValueA, -1);
    QCOMPARE(refused->loginValueD, -1);
    // Null tells that no receipt came, which the default values alone would not.
    QVERIFY(refused->loginJson.isNull());
    // An answer that does not open for this login.
    QScopedPointer<ZemvoLoginResult> garbage(session->parseLoginResult("bm90IGFuIGVudmVsb3Bl"));
    QCOMPARE(garbage->apiCode, -2);
    // An empty receipt keeps every default too.
    QScopedPointer<ZemvoLoginResult> empty(loginThroughServer(*session, "{}"));
    // The login itself succeeded here, so the code is 0 although the fields hold the same defaults
    // as after a refusal.
    QCOMPARE(empty->apiCode, 0);
    QCOMPARE(empty->refreshInterval, 1800);
    QCOMPARE(empty->userSettingsJson, QStringLiteral("{}"));
}

void tst_ZemvoSession::requestPayloadsAndAnswers()
{
    Session::Ptr session = signIn();
    // The requests below are sealed with server session keys, which exist after this login and not
    // after signIn() alone.
    QScopedPointer<ZemvoLoginResult> login(loginThroughServer(*session, "{}"));
    QCOMPARE(login->apiCode, 0);
    // A request that the peer refuses turns into an empty object, so the comparison of its fields
    // fails. Each text can be opened once, as the peer refuses a repeat.
    auto opened = [this](const QString &text) {
        return QJsonDocument::fromJson(m_peer->open(QByteArray::fromBase64(text.toLatin1()))).object();
    };
    QCOMPARE(opened(session->getNetworkInvitesString()).value("op").toString(), QStringLiteral("networkInvites"));
    const QJsonObject invite = opened(session->getInviteUsersString({"ann", "", "bob"}, {"cy"}));
    // The empty name between "ann" and "bob" is dropped, so two of the three remain.
    QCOMPARE(invite.value("a").toArray(), (QJsonArray{"ann", "bob"}));
    QCOMPARE(invite.value("b").toArray(), (QJsonArray{"cy"}));
    const QJsonObject join = opened(session->getJoinNetworkString("net-1", {"ann"}));
    QCOMPARE(join.value("network").toString(), QStringLiteral("net-1"));
    QCOMPARE(opened(session->getRefuseNetworkString({"ann"})).value("op").toString(), QStringLiteral("refuseNetwork"));
    QCOMPARE(opened(session->getVerificationDataString("bob")).value("user").toString(), QStringLiteral("bob"));
    // The profile is sealed again inside, with a key the server never has.
    const QJsonObject profile = opened(session->getSetUserProfileString("my profile"));
    QVERIFY(!QByteArray::fromBase64(profile.value("profile").toString().toLatin1()).contains("my profile"));
    qint32 status = 0;
    QVERIFY(session->processSetUserProfileResponse(m_peer->seal("{\"status\":0}").toBase64(), status));
    // The answer opens properly in both cases; it is the status inside, 4 instead of 0, that makes
    // this one false.
    QVERIFY(!session->processSetUserProfileResponse(m_peer->seal("{\"status\":4}").toBase64(), status));

    // Raw bytes both ways, and a BSON answer read into a hash.
    const QByteArray sealed = session->encryptServerSessionBytes("raw", status);
    QCOMPARE(status, 1);
    QCOMPARE(m_peer->open(sealed), QByteArray("raw"));
    // The literal is split because "\x10a" would be read as one longer hex escape. The length 12
    // is needed because of the zero bytes inside.
    const QByteArray bson("\x0c\x00\x00\x00\x10" "a\x00\x05\x00\x00\x00\x00", 12);
    qint32 state = 0, code = 0;
    const QVariantHash hash = session->decryptServerSessionHash(m_peer->seal(bson), state, code);
    QCOMPARE(code, 0);
    QCOMPARE(hash.value("a").toInt(), 5);
    // Sealed anew before it is cut to 40 bytes, so that it fails for being incomplete and not for
    // being a replay.
    session->decryptServerSessionHash(m_peer->seal(bson).left(40), state, code);
    QCOMPARE(code, -2);

    // A password change carries tokens of both passwords, never the texts.
    const QJsonObject change =
        opened(session->getPasswordChangeString(SessionTest::password, "a new secret", "new key file", "recovery"));
    QCOMPARE(change.value("op").toString(), QStringLiteral("passwordChange"));
    QCOMPARE(QByteArray::fromBase64(change.value("keyFile").toString().toLatin1()), QByteArray("new key file"));
    // Different passwords must give different tokens under the same user name hash.
    QVERIFY(change.value("pwOld").toString() != change.value("pwNew").toString());
    QVERIFY(!change.contains("a new secret"));
    QProcess python;
    const QString idHash = ZemvoServerSessionCodec::activeSessionIdentityJson(true).value("zemvoHash").toString();
    // The script computes the verifier apart from the library, from the password and the name
    // hash. ZEMVO_PYTHON3 can name another interpreter.
    python.start(qEnvironmentVariable("ZEMVO_PYTHON3", "python3"),
                 {QFINDTESTDATA("password_token.py"), SessionTest::password, idHash});
    QVERIFY(python.waitForFinished(60000));
    // The request carries the token in hex, and the verifier is the SHA-256 of its raw bytes. The
    // token is therefore turned back into bytes before it is hashed.
    QCOMPARE(QCryptographicHash::hash(QByteArray::fromHex(change.value("pwOld").toString().toLatin1()),
                                      QCryptographicHash::Sha256).toHex(),
             python.readAllStandardOutput().trimmed());

    // Network information with its picture.
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QJsonObject info{{"status", 0}, {"name", "Acme"}, {"version", 7},
                           {"image", QString("data:image/png;base64,") + png.toBase64()},
                           {"admins", QJsonArray{"root@acme.example", "ops@acme.example"}}};
    // Starts at a value the call is not expected to give, so that the 0 checked below must have
    // been written by it.
    qint32 api = -9;
    QScopedPointer<ZemvoCore::ZemvoNetworkInfo> network(
        session->getNetworkInfoResult(m_peer->seal(QJsonDocument(info).toJson()).toBase64(), status, api));
    QVERIFY(network);
    QCOMPARE(api, 0);
    QCOMPARE(network->networkName, QStringLiteral("Acme"));
    QCOMPARE(network->networkVersion, 7);
    QVERIFY(network->networkImage.has_value());
    QCOMPARE(network->networkImage->size(), QSize(4, 3));
    QCOMPARE(network->adminEmails, (QStringList{"root@acme.example", "ops@acme.example"}));
    QJsonObject gif = info;
    gif.insert("image", "data:image/gif;base64,R0lG");
    // Has to be announced before the call that logs it. QtTest also fails the test when the
    // message does not come.
    QTest::ignoreMessage(QtWarningMsg, "network image is in unknown format");
    network.reset(session->getNetworkInfoResult(m_peer->seal(QJsonDocument(gif).toJson()).toBase64(), status, api));
    // A picture in another format costs just the picture; the rest of the answer is still
    // returned.
    QVERIFY(!network->networkImage.has_value());
}

// Walks through the login by hand instead of using loginThroughServer(), because the checks need
// the handshake, the opened JSON and the nonces in between.
void tst_ZemvoSession::serverRefusesWrongDeviceOrPassword()
{
    Session::Ptr session = signIn();
    const QByteArray request = QByteArray::fromBase64(
        session->loginString(QString(), false, false, QString(), QString(), QString(), QString()).toLatin1());
    CFDataRef envelope = cfDataFromByteArray(request);
    CFDataRef json = nullptr;
    int32_t status = 0;
    // Kept until the end of the test, since the replay check relies on this memory knowing the
    // first request.
    ZemvoServerNonces *nonces = zemvoServerNoncesCreate();
    ZemvoServerHandshake *handshake = m_peer->openHandshake(envelope, nonces, &json, &status);
    QCOMPARE(status, 1);
    // With false the JSON is left to the caller, who passes it to the verification below and
    // releases it at the end.
    const QJsonObject login = QJsonDocument::fromJson(byteArrayFromCFData(json, false)).object();
    // The password token never travels in the handshake: it follows under
    // the session keys.
    QVERIFY(!login.contains("pw"));
    QVERIFY(login.value("pwFollows").toBool());
    QCOMPARE(login.value("user").toString().size(), 64);

    CFDataRef nodeKey = cfDataFromByteArray(m_account.nodePublicKey);
    // An account for the same device identifier but with another key pair, so the refusal below
    // rests on the key.
    const SessionTest::Account other = SessionTest::generateAccount(QStringLiteral("someone.else"), m_deviceId);
    CFDataRef otherKey = cfDataFromByteArray(other.nodePublicKey);
    // The verifier as an independent implementation computes it.
    QProcess python;
    python.start(qEnvironmentVariable("ZEMVO_PYTHON3", "python3"),
                 {QFINDTESTDATA("password_token.py"), SessionTest::password, login.value("user").toString()});
    QVERIFY(python.waitForFinished(60000));
    CFDataRef verifier = cfDataFromByteArray(QByteArray::fromHex(python.readAllStandardOutput().trimmed()));
    // As long as a real verifier, the 32 bytes of a SHA-256, so it is refused for its value and
    // not its length.
    CFDataRef wrongVerifier = cfDataFromByteArray(QByteArray(32, 'x'));

    // The right device key does not complete the login; it says that the password is still to
    // come.
    QCOMPARE(zemvoServerVerifyLogin(handshake, json, nodeKey, 1), int(ZEMVO_SERVER_PASSWORD_FOLLOWS));
    QCOMPARE(zemvoServerVerifyLogin(handshake, json, otherKey, 1), int(ZEMVO_SERVER_BAD_DEVICE));
    ZemvoServerSession *accepted = nullptr;
    const QString pending = qStringFromCFString(
        zemvoServerLoginReply(handshake, ZEMVO_LOGIN_STEP_PENDING, &accepted), true);
    QVERIFY(accepted);
    // Must be read before the next step is built, as it gives the client its session keys.
    QScopedPointer<ZemvoLoginResult> first(session->parseLoginResult(pending.toLatin1()));
    QCOMPARE(first->apiCode, int(ZEMVO_LOGIN_STEP_PENDING));

    int32_t passwordStatus = 0;
    // Called on the core handle, because this form also reports a status.
    const QByteArray step = QByteArray::fromBase64(
        qStringFromCFString(activeSessionLoginStepString(session->handle(), &passwordStatus), true).toLatin1());
    QCOMPARE(passwordStatus, 1);
    CFDataRef stepData = cfDataFromByteArray(step);
    CFDataRef stepJson = zemvoServerSessionOpen(accepted, stepData);
    QVERIFY(stepJson);
    // The wrong verifier is tried first, which shows that a failed check does not use up the
    // opened step.
    QCOMPARE(zemvoServerVerifyLoginStep(stepJson, wrongVerifier), int(ZEMVO_STATUS_WRONG_PASSWORD));
    QCOMPARE(zemvoServerVerifyLoginStep(stepJson, verifier), 1);
    CFStringRef receiptText = cfStringFromQString(QString::fromUtf8(kReceipt));
    const QString done = qStringFromCFString(zemvoServerLoginResult(accepted, 0, receiptText), true);
    QScopedPointer<ZemvoLoginResult> result(session->parseLoginResult(done.toLatin1()));
    QCOMPARE(result->apiCode, 0);
    QCOMPARE(result->serverTime, 1800000123);
    // The token went with that step and is not sent twice.
    QCOMPARE(activeSessionLoginStepString(session->handle(), &passwordStatus), nullptr);
    for (CFTypeRef o : {CFTypeRef(json), CFTypeRef(nodeKey), CFTypeRef(otherKey), CFTypeRef(verifier),
                        CFTypeRef(wrongVerifier), CFTypeRef(stepData), CFTypeRef(stepJson), CFTypeRef(receiptText)})
        CFRelease(o);
    zemvoServerSessionFree(&accepted);
    zemvoServerHandshakeFree(&handshake);

    // The same request again is a replay.
    CFDataRef again = nullptr;
    // The handshake has been freed by now, so the memory of the request lies in the nonces alone.
    QVERIFY(!m_peer->openHandshake(envelope, nonces, &again, &status));
    QCOMPARE(status, int(ZEMVO_SERVER_REPLAYED));
    CFRelease(envelope);
    zemvoServerNoncesFree(&nonces);
}

void tst_ZemvoSession::secondLoginIsRefused()
{
    Session::Ptr first = signIn();
    QCOMPARE(first->status(), 1);
    Session::Ptr second = signIn();
    QCOMPARE(second->status(), int(ZEMVO_STATUS_SESSION_EXISTS));
    QVERIFY(second->hasError());
    // The refused session object exists so that its status can be read, but it holds no account.
    QVERIFY(!second->account());
    QCOMPARE(Session::activeSession(), first);
}

void tst_ZemvoSession::wrongPasswordAndMissingInputs()
{
    QCOMPARE(signIn(QStringLiteral("not the password"))->status(), int(ZEMVO_STATUS_WRONG_PASSWORD));
    // A failed login must leave no active session, or the next attempts would report
    // ZEMVO_STATUS_SESSION_EXISTS instead of their own error.
    QVERIFY(!Session::activeSession());
    // No password and no key cache: nothing to open with.
    QCOMPARE(signIn(QString())->status(), int(ZEMVO_STATUS_UNKNOWN));
    // A missing account and, below, an empty device identifier are refused even though the
    // password is right.
    QCOMPARE(Session::login(nullptr, SessionTest::password, m_deviceId, 1)->status(), int(ZEMVO_STATUS_UNKNOWN));
    QCOMPARE(Session::login(new ZemvoAccount(1), SessionTest::password, QString(), 1)->status(),
             int(ZEMVO_STATUS_UNKNOWN));
    QVERIFY(!Session::activeSession());
}

void tst_ZemvoSession::keyCacheOpensStoreInSecondProcess()
{
    Session::Ptr session = signIn();
    QCOMPARE(SessionTest::text(ZemvoKeyCache::createCachedKeys(*session)), m_account.databaseKey);
    // Writing the key cache also switches the session to the time-out that belongs to the cache.
    QCOMPARE(session->sessionTimeout(), Session::cachedKeysTimeout);
    for (const char *name : {"skc.zmv", "skd.zmv"}) {
        QCOMPARE(fileMode(getDataFilePath(name)), 0600);
        // Looks for the first 16 bytes of the packed storage keys, so neither half may hold them
        // in the clear.
        QVERIFY(!readFile(getDataFilePath(name)).contains(m_account.packedStorageKeys.left(16)));
    }
    QCOMPARE(fileMode(ZemvoDeviceSecret::fallbackFilePath()), 0600);
    // Session and store are closed first, so that the child starts from the files alone.
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();

    QProcess child;
    // Starts this same program again; main() sees the flag and calls runCacheChild() instead of
    // the tests.
    child.start(QCoreApplication::applicationFilePath(), {"--cache-child", m_dir.path() + "/data"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), m_account.userName.toLower());
}

void tst_ZemvoSession::cachesRefuseAnotherDeviceOrSecret()
{
    Session::Ptr session = signIn();
    ZemvoKeyCache::createCachedKeys(*session);
    QVERIFY(ZemvoKeyCache::createPasswordCache(m_account.databaseKey, SessionTest::password));
    // Read into memory so that the two halves can be passed with a wrong identifier or in the
    // wrong order without touching the files.
    const QByteArray dkc = readFile(getDataFilePath("dkc.zmv")), dkd = readFile(getDataFilePath("dkd.zmv"));
    qint32 status = 0;
    QCOMPARE(ZemvoKeyCache::getPasswordWithCache(m_deviceId, dkc, dkd, status), m_account.databaseKey);
    QCOMPARE(status, 1);
    // One added character in the device identifier is enough to make the cache unreadable.
    QCOMPARE(ZemvoKeyCache::getPasswordWithCache(m_deviceId + "x", dkc, dkd, status), QString());
    QCOMPARE(status, int(ZEMVO_STATUS_DECRYPT_INPUT));
    // The c and d halves swapped, and a file from another installation.
    QCOMPARE(ZemvoKeyCache::getPasswordWithCache(m_deviceId, dkd, dkc, status), QString());

    // The same files with another device secret (another user, or the
    // files copied to another machine) do not open.
    CFDataRef other = cfDataFromByteArray(QByteArray(32, '\x5a'));
    zemvoSetDeviceSecret(other);
    CFRelease(other);
    QVERIFY(ZemvoKeyCache::readCachedKeys().isEmpty());
    // Both caches are on disk at this point, so an empty key shows that each of them depends on
    // the device secret.
    QVERIFY(ZemvoKeyCache::databaseKeyFromCachedKeys().empty());
    // Puts the real secret back, which later tests need too. The same files then open again, so
    // the refusals have not damaged them.
    ZemvoDeviceSecret::install();
    QCOMPARE(SessionTest::text(ZemvoKeyCache::databaseKeyFromCachedKeys()), m_account.databaseKey);

    // Only the key cache gone: the database-key cache still answers.
    QFile::remove(getDataFilePath("skd.zmv"));
    QVERIFY(ZemvoKeyCache::readCachedKeys().isEmpty());
    // readCachedKeys() needs both skc.zmv and skd.zmv, but the database key can also come from
    // dkc.zmv and dkd.zmv, which are still there.
    QCOMPARE(SessionTest::text(ZemvoKeyCache::databaseKeyFromCachedKeys()), m_account.databaseKey);
}

void tst_ZemvoSession::removingKeyCacheResetsTimeout()
{
    Session::Ptr session = signIn();
    ZemvoKeyCache::createCachedKeys(*session);
    QCOMPARE(session->sessionTimeout(), Session::cachedKeysTimeout);
    ZemvoKeyCache::removeCachedKeyFiles();
    QVERIFY(!QFile::exists(getDataFilePath("skc.zmv")));
    QVERIFY(!QFile::exists(getDataFilePath("skd.zmv")));
    QCOMPARE(session->sessionTimeout(), 3600);
    // Stored, not only remembered.
    ZemvoAccount stored(1);
    int status = 0;
    QCOMPARE(ZemvoSessionSeal::openNumber(ZemvoSealSite::account(QStringLiteral("sessionTimeout")), stored.sessionTimeout,
                                          0, &status),
             3600);

    // A time-out that is not the cache's stays as it is.
    qint32 s = 0;
    session->setSessionTimeout(900, &s);
    QCOMPARE(s, 1);
    // The time-out goes from 900 to the cache's value, back to 900, and stays there. Removing the
    // cache resets it to 3600 only while it still has the cache's value.
    ZemvoKeyCache::createCachedKeys(*session);
    session->setSessionTimeout(900, &s);
    QVERIFY(!QFile::exists(getDataFilePath("skc.zmv"))); // leaving the cache's value removes it
    ZemvoKeyCache::removeCachedKeyFiles();
    QCOMPARE(session->sessionTimeout(), 900);
}

void tst_ZemvoSession::registrationWrittenCacheReadsBack()
{
    // Device set-up writes the key cache through the crypto layer; the
    // session's reader must open it, and only with this device's secret.
    DeviceRecord device(m_deviceId, m_account.deviceSalt);
    auto generation = IdentityGeneration::generate(device, QString(64, QLatin1Char('a')));
    QVERIFY(generation && generation->hasResult());
    auto exported = generation->identity->exportStorageKeys();
    QVERIFY(exported.has_value());
    // The pair comes in the opposite order to the file names: second goes to skc.zmv and first to
    // skd.zmv.
    QFile c(getDataFilePath("skc.zmv")), d(getDataFilePath("skd.zmv"));
    QVERIFY(c.open(QIODevice::WriteOnly) && c.write(exported->second) == exported->second.size());
    QVERIFY(d.open(QIODevice::WriteOnly) && d.write(exported->first) == exported->first.size());
    // Closed before reading, so that buffered bytes have reached the files.
    c.close();
    d.close();
    const QByteArray keys = ZemvoKeyCache::readCachedKeys();
    QVERIFY(!keys.isEmpty());
    // Only the length can be compared, because the keys are those of the newly generated identity
    // and not of m_account.
    QCOMPARE(int(ZemvoKeyCache::databaseKeyFromCachedKeys().size()), m_account.databaseKey.size());
    CFDataRef other = cfDataFromByteArray(QByteArray(32, '\x11'));
    zemvoSetDeviceSecret(other);
    CFRelease(other);
    QVERIFY(ZemvoKeyCache::readCachedKeys().isEmpty());
    // The secret is global to the process, so the device's own is installed again for the tests
    // after this one.
    ZemvoDeviceSecret::install();
}

void tst_ZemvoSession::passwordCacheNeedsTypedPassword()
{
    Session::Ptr session = signIn();
    // Without a typed password nothing is written, and the call says so by returning false.
    QVERIFY(!ZemvoKeyCache::createPasswordCache(m_account.databaseKey, QString()));
    QVERIFY(!QFile::exists(getDataFilePath("dkc.zmv")));
    QVERIFY(ZemvoKeyCache::createPasswordCache(m_account.databaseKey, SessionTest::password));
    QVERIFY(!readFile(getDataFilePath("dkd.zmv")).contains(SessionTest::password.toUtf8()));
    QVERIFY(!readFile(getDataFilePath("dkd.zmv")).contains(m_account.databaseKey.toLatin1()));
    ZemvoKeyCache::removeCachedPasswordFiles();
    QVERIFY(!QFile::exists(getDataFilePath("dkd.zmv")));
    QCOMPARE(ZemvoKeyCache::readCachedDatabaseKey(), QString());
}

void tst_ZemvoSession::runningServices()
{
    Session::addRunningService("MessageService");
    // Added twice but listed once, so a single removal is enough further down.
    Session::addRunningService("MessageService");
    Session::addRunningService("FileTransferService");
    QCOMPARE(Session::runningServices(), (QStringList{"MessageService", "FileTransferService"}));
    Session::removeRunningService("Absent");
    QCOMPARE(Session::runningServices().size(), 2);
    Session::Ptr session = signIn();
    // closeSession(false) waits until both services have left.
    QTimer::singleShot(0, [] { Session::removeRunningService("MessageService"); });
    QTimer::singleShot(5, [] { Session::removeRunningService("FileTransferService"); });
    QVERIFY(Session::closeSession(false));
    QVERIFY(Session::runningServices().isEmpty());
    QVERIFY(!Session::activeSession());
    // The core library's active session must be gone as well, not just the C++ object.
    QVERIFY(!getActiveSession());
    // False because there is no session left to close.
    QVERIFY(!Session::closeSession(true));

    // A service that never leaves holds the sign-out only for the close wait.
    Session::addRunningService("StuckService");
    session = signIn();
    // Shortens the wait to 50 ms so that the test need not sit through the default one.
    Session::setCloseWaitMilliseconds(50);
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("services still running after .*StuckService"));
    QVERIFY(Session::closeSession(false));
    // Less than the default wait has passed, so the value set above was the one used.
    QVERIFY(timer.elapsed() < Session::defaultCloseWaitMilliseconds);
    Session::setCloseWaitMilliseconds(Session::defaultCloseWaitMilliseconds);
    QVERIFY(!Session::activeSession());
    QVERIFY(!Session::isLoggingOut());
    // Running out of time does not take the service off the list, so it is removed here.
    Session::removeRunningService("StuckService");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Checked before a test object exists, so the child does nothing but read the cache. Other
    // arguments go on to QtTest as usual.
    if (argc == 3 && QByteArray(argv[1]) == "--cache-child")
        return runCacheChild(QString::fromLocal8Bit(argv[2]));
    tst_ZemvoSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoSession.moc"
