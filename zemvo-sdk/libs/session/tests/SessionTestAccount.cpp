/*
 * Sets up both ends of a server session for the tests: accounts, their stores and core sessions on
 * the client side, and ServerPeer acting as the server. joinServerSession carries one handshake
 * between them: the core session makes the envelope, the peer accepts it and answers, and the core
 * starts its session from the answer. ServerPeer::install has to come first, so that the client
 * holds the peer's key. The peer keeps one session at a time, which seal and open use.
 */
#include "SessionTestAccount.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoValueBridge.h"

#include <QDateTime>

namespace SessionTest {

namespace {

// Skips nulls, since CFRelease must not be given one; callers can pass whatever they managed to
// create.
void releaseAll(std::initializer_list<CFTypeRef> objects)
{
    for (CFTypeRef o : objects) {
        if (o)
            CFRelease(o);
    }
}

} // namespace

Account generateAccount(const QString &userName, const QString &deviceId, const QByteArray &rootKeys)
{
    return AccountFixture::generate(userName, deviceId, password, rootKeys);
}

// Builds the inputs from the account, opens the session and frees them again straight away. The
// session is the caller's to free, and the status is the one the core wrote.
ZemvoSessionRef openCoreSession(const Account &account, int32_t *status)
{
    ZemvoSavedCtx *saved = AccountFixture::savedContext(*AccountFixture::accountRow(account));
    CFNumberRef version = numberFromLong(5980401);
    CFStringRef id = cfStringFromQString(account.deviceId);
    CFDataRef salt = cfDataFromByteArray(account.deviceSalt);
    CFDataRef keys = cfDataFromByteArray(account.packedStorageKeys);
    ZemvoSessionRef session = initSessionWithStorageKeys(saved, version, id, salt, keys, status);
    freeSavedCtx(&saved);
    releaseAll({version, id, salt, keys});
    return session;
}

// The session stays null until acceptHandshake or adopt supplies one, so seal and open are of use
// only after either of them.
ServerPeer::ServerPeer() : m_key(zemvoServerKeyCreate()), m_nonces(zemvoServerNoncesCreate()) {}

ServerPeer::~ServerPeer()
{
    zemvoServerSessionFree(&m_session);
    zemvoServerNoncesFree(&m_nonces);
    zemvoServerKeyFree(&m_key);
}

QString ServerPeer::publicKey() const
{
    return qStringFromCFString(zemvoServerKeyPublic(m_key), true);
}

void ServerPeer::install() const
{
    CFMutableArrayRef keys = cfArrayFromStringList({publicKey()});
    zemvoCryptoSetServerKeys(keys);
    releaseCFArray(keys);
}

// Plays the server's part of the handshake. The peer's nonce memory is shared by all calls, so
// envelopes are judged against those it has already seen. When the handshake is refused the method
// returns before touching m_session, and an earlier session stays in use.
QByteArray ServerPeer::acceptHandshake(const QByteArray &envelope, QByteArray *requestJson,
                                       const QByteArray &extraJsonMembers)
{
    CFDataRef in = cfDataFromByteArray(envelope);
    CFDataRef json = nullptr;
    int32_t status = 0;
    ZemvoServerHandshake *handshake = zemvoServerOpenHandshake(
        m_key, in, QDateTime::currentSecsSinceEpoch(), m_nonces, &json, &status);
    CFRelease(in);
    // Copied before the handshake is tested, so a test that passes a pointer gets it written on a
    // refusal too.
    if (requestJson)
        *requestJson = byteArrayFromCFData(json, false);
    if (json)
        CFRelease(json);
    if (!handshake)
        return QByteArray();
    CFStringRef sid = nullptr, snonce = nullptr, sepk = nullptr;
    // The earlier session is freed here, so a pointer obtained from session() before this call
    // must not be used any more.
    zemvoServerSessionFree(&m_session);
    m_session = zemvoServerAcceptSession(handshake, &sid, &snonce, &sepk);
    QByteArray reply = "{\"status\":0,\"sid\":\"" + qStringFromCFString(sid, true).toLatin1() + "\",\"snonce\":\""
                       + qStringFromCFString(snonce, true).toLatin1() + "\",\"sepk\":\""
                       + qStringFromCFString(sepk, true).toLatin1() + "\"";
    // The extra text is pasted in as it is, so it must be bare members without braces or a leading
    // comma: "a":1 turns the end of the reply into ,"a":1}.
    if (!extraJsonMembers.isEmpty())
        reply += "," + extraJsonMembers;
    reply += "}";
    CFDataRef plain = cfDataFromByteArray(reply);
    QByteArray sealed = byteArrayFromCFData(zemvoServerSealReply(handshake, plain), true);
    CFRelease(plain);
    // Freed last, because sealing the reply still needs the handshake.
    zemvoServerHandshakeFree(&handshake);
    return sealed;
}

// Takes the nonce memory from the caller in place of the peer's own, so a test can choose which
// earlier envelopes are remembered. The peer's session is not changed.
ZemvoServerHandshake *ServerPeer::openHandshake(CFDataRef envelope, ZemvoServerNonces *nonces, CFDataRef *json,
                                                int32_t *status) const
{
    return zemvoServerOpenHandshake(m_key, envelope, QDateTime::currentSecsSinceEpoch(), nonces, json, status);
}

// Ownership passes to the peer, which frees the session on the next change or in its destructor.
// It must not be the session already held, as that one is freed first.
void ServerPeer::adopt(ZemvoServerSession *session)
{
    zemvoServerSessionFree(&m_session);
    m_session = session;
}

QByteArray ServerPeer::seal(const QByteArray &plain) const
{
    CFDataRef in = cfDataFromByteArray(plain);
    QByteArray out = byteArrayFromCFData(zemvoServerSessionSeal(m_session, in), true);
    if (in)
        CFRelease(in);
    return out;
}

QByteArray ServerPeer::open(const QByteArray &envelope) const
{
    CFDataRef in = cfDataFromByteArray(envelope);
    QByteArray out = byteArrayFromCFData(zemvoServerSessionOpen(m_session, in), true);
    if (in)
        CFRelease(in);
    return out;
}

void useDataDirectory(const QString &directory)
{
    setupDataDirectories(directory);
    ZemvoDeviceSecret::setSecretServiceEnabled(false);
    // Lies beside the data directory, not inside it: "/tmp/t/data" leads to "/tmp/t/secrets". Both
    // settings are made before install().
    ZemvoDeviceSecret::setFallbackDirectory(directory + QStringLiteral("/../secrets"));
    ZemvoDeviceSecret::install();
}

bool createStore(const Account &account)
{
    // The account row is not stored if writing the key files failed.
    return AccountFixture::writeKeyFiles(account) && AccountFixture::storeAccount(account, secret(account.databaseKey));
}

bool joinServerSession(ZemvoSessionRef session, ServerPeer &peer)
{
    CFDataRef json = cfDataFromByteArray("{\"op\":\"login\"}");
    int32_t status = 0;
    const QByteArray envelope = byteArrayFromCFData(activeSessionBeginServerHandshake(session, json, &status), true);
    CFRelease(json);
    const QByteArray reply = peer.acceptHandshake(envelope, nullptr);
    CFDataRef in = cfDataFromByteArray(reply);
    const QByteArray answer = byteArrayFromCFData(activeSessionOpenServerReply(session, in, &status), true);
    if (in)
        CFRelease(in);
    // Finds a text member without a JSON parser. In {"sid":"ab12"} the pattern "sid":" is found at
    // 1 and is 7 long, so the value starts at 8 and ends before the quote at 12, giving ab12. A
    // missing member gives an empty string. Values must not contain escaped quotes, and number
    // members are not matched.
    auto field = [&answer](const char *name) {
        const QByteArray key = QByteArray("\"") + name + "\":\"";
        const int at = answer.indexOf(key);
        if (at < 0)
            return QString();
        const int start = at + key.size();
        return QString::fromLatin1(answer.mid(start, answer.indexOf('"', start) - start));
    };
    CFStringRef sid = cfStringFromQString(field("sid")), snonce = cfStringFromQString(field("snonce")),
                sepk = cfStringFromQString(field("sepk"));
    // Overwrites the status of the earlier steps, so the result rests on whether the session could
    // be started from the three fields.
    status = activeSessionStartServerSession(session, sid, snonce, sepk);
    releaseAll({sid, snonce, sepk});
    return status == ZEMVO_STATUS_SUCCESS;
}

} // namespace SessionTest
