#include "SessionTestAccount.h"

#include "CoreAccountFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoValueBridge.h"

#include <QFile>

#include <QDateTime>

namespace SessionTest {

namespace {

QByteArray qBytes(const coretest::ByteVector &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

void releaseAll(std::initializer_list<CFTypeRef> objects)
{
    for (CFTypeRef o : objects) {
        if (o)
            CFRelease(o);
    }
}

} // namespace

// The shared core fixture makes the account; user names are the lower-case
// form the core library keys them by.
Account generateAccount(const QString &userName, const QString &deviceId, const QByteArray &rootKeys)
{
    const std::string name = userName.toLower().toStdString();
    const std::string device = deviceId.toStdString();
    coretest::TestAccount made;
    if (rootKeys.isEmpty()) {
        made = coretest::makeAccount(name, device, password.toStdString());
    } else {
        coretest::TestAccount owner;
        owner.userName = name;
        owner.rootKeys.assign(rootKeys.constData(), rootKeys.constData() + rootKeys.size());
        made = coretest::makeOtherDevice(owner, device, password.toStdString());
    }
    Account account;
    account.userName = userName;
    account.deviceId = deviceId;
    account.sealedUserName = qBytes(made.sealedUserName);
    account.sealedAppID = qBytes(made.sealedAppId);
    account.ePrivateKey = qBytes(made.sealedNodeKey);
    account.userSigningKey = qBytes(made.sealedRootKey);
    account.refreshKey = qBytes(made.refreshKey);
    account.nodePublicKey = qBytes(made.nodePublicKey);
    account.keyFile = qBytes(made.keyFile);
    account.deviceSalt = qBytes(made.deviceSalt);
    account.packedStorageKeys = qBytes(made.packedStorageKeys);
    account.appIdHex = QString::fromStdString(made.appIdHex);
    account.databaseKey = QString::fromStdString(made.databaseKey);
    account.rootKeys = qBytes(made.rootKeys);
    return account;
}

ZemvoSessionRef openCoreSession(const Account &account, int32_t *status)
{
    ZemvoSavedCtx *saved = nullptr;
    CFDataRef v[] = {cfDataFromByteArray(account.sealedUserName), cfDataFromByteArray(account.sealedAppID),
                     cfDataFromByteArray(account.refreshKey), cfDataFromByteArray(account.ePrivateKey),
                     cfDataFromByteArray(account.userSigningKey)};
    CFNumberRef lastAPID = numberFromLong(0);
    initSavedCtxDisk(&saved, v[0], v[1], v[2], v[3], v[4], lastAPID, nullptr, nullptr);
    CFNumberRef version = numberFromLong(5980401);
    CFStringRef id = cfStringFromQString(account.deviceId);
    CFDataRef salt = cfDataFromByteArray(account.deviceSalt);
    CFDataRef keys = cfDataFromByteArray(account.packedStorageKeys);
    ZemvoSessionRef session = initSessionWithStorageKeys(saved, version, id, salt, keys, status);
    freeSavedCtx(&saved);
    releaseAll({lastAPID, version, id, salt, keys, v[0], v[1], v[2], v[3], v[4]});
    return session;
}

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

QByteArray ServerPeer::acceptHandshake(const QByteArray &envelope, QByteArray *requestJson,
                                       const QByteArray &extraJsonMembers)
{
    CFDataRef in = cfDataFromByteArray(envelope);
    CFDataRef json = nullptr;
    int32_t status = 0;
    ZemvoServerHandshake *handshake = zemvoServerOpenHandshake(
        m_key, in, QDateTime::currentSecsSinceEpoch(), m_nonces, &json, &status);
    CFRelease(in);
    if (requestJson)
        *requestJson = byteArrayFromCFData(json, false);
    if (json)
        CFRelease(json);
    if (!handshake)
        return QByteArray();
    CFStringRef sid = nullptr, snonce = nullptr, sepk = nullptr;
    zemvoServerSessionFree(&m_session);
    m_session = zemvoServerAcceptSession(handshake, &sid, &snonce, &sepk);
    QByteArray reply = "{\"status\":0,\"sid\":\"" + qStringFromCFString(sid, true).toLatin1() + "\",\"snonce\":\""
                       + qStringFromCFString(snonce, true).toLatin1() + "\",\"sepk\":\""
                       + qStringFromCFString(sepk, true).toLatin1() + "\"";
    if (!extraJsonMembers.isEmpty())
        reply += "," + extraJsonMembers;
    reply += "}";
    CFDataRef plain = cfDataFromByteArray(reply);
    QByteArray sealed = byteArrayFromCFData(zemvoServerSealReply(handshake, plain), true);
    CFRelease(plain);
    zemvoServerHandshakeFree(&handshake);
    return sealed;
}

ZemvoServerHandshake *ServerPeer::openHandshake(CFDataRef envelope, ZemvoServerNonces *nonces, CFDataRef *json,
                                                int32_t *status) const
{
    return zemvoServerOpenHandshake(m_key, envelope, QDateTime::currentSecsSinceEpoch(), nonces, json, status);
}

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
    ZemvoDeviceSecret::setFallbackDirectory(directory + QStringLiteral("/../secrets"));
    ZemvoDeviceSecret::install();
}

bool createStore(const Account &account)
{
    QFile keyFile(ZemvoDBAdapter::keyFilePath());
    QFile salt(getDataFilePath(QStringLiteral("ds.zmv")));
    if (!keyFile.open(QIODevice::WriteOnly) || keyFile.write(account.keyFile) != account.keyFile.size()
        || !salt.open(QIODevice::WriteOnly) || salt.write(account.deviceSalt) != account.deviceSalt.size())
        return false;
    keyFile.close();
    salt.close();
    if (!ZemvoDBAdapter::initializeDB(secret(account.databaseKey), nullptr))
        return false;
    ZemvoCore::ZemvoAccount row(account.sealedUserName, account.sealedAppID, account.refreshKey, QByteArray(),
                                account.ePrivateKey, 0, account.userSigningKey, QByteArray(), -1);
    return row.Save() && row.id() == 1;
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
    status = activeSessionStartServerSession(session, sid, snonce, sepk);
    releaseAll({sid, snonce, sepk});
    return status == ZEMVO_STATUS_SUCCESS;
}

} // namespace SessionTest
