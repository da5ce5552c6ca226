#include "SessionTestAccount.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoValueBridge.h"

#include <QFile>

#include <zemvocrypto/crypto_ctx.h>

#include <QCryptographicHash>
#include <QDateTime>

namespace SessionTest {

namespace {

QByteArray bytesOf(const buffer *b)
{
    return b ? QByteArray(reinterpret_cast<const char *>(b->bytes), int(b->length)) : QByteArray();
}

QByteArray takeBuffer(buffer *b)
{
    QByteArray out = bytesOf(b);
    buffer_destroy_zero(&b);
    return out;
}

// A value of the account row, sealed for its column.
QByteArray sealLocal(const crypto_ctx *ctx, const char *column, const QByteArray &plain)
{
    const seal_place place{"Zemvo_Account", column, ZEMVO_SEAL_ACCOUNT_ROW};
    buffer *in = buffer_create_with_bytes(plain.constData(), uint64_t(plain.size()));
    cipher_result *result = crypto_ctx_cipher_local(ctx, in, &place);
    buffer_destroy_zero(&in);
    QByteArray out = takeBuffer(result ? cipher_result_serialize(result) : nullptr);
    cipher_result_destroy(&result);
    return out;
}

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
    const crypto_engine engine = crypto_engine_get_default();
    Account account;
    account.userName = userName;
    account.deviceId = deviceId;
    const QByteArray id = deviceId.toUtf8();
    buffer *system = buffer_create_with_bytes(id.constData(), uint64_t(id.size()));
    dev_info *device = dev_info_generate(&engine, system);
    buffer_destroy(&system);
    account.deviceSalt = bytesOf(device->dev_salt);
    const QByteArray rootId = QCryptographicHash::hash(userName.toLower().toUtf8().repeated(11759),
                                                       QCryptographicHash::Sha256);
    buffer *identifier = buffer_create_with_bytes(rootId.constData(), uint64_t(rootId.size()));
    crypto_ctx_gen_result *generated = nullptr;
    if (rootKeys.isEmpty()) {
        generated = crypto_ctx_gen(&engine, device, identifier);
    } else {
        buffer *packed = buffer_create_with_bytes(rootKeys.constData(), uint64_t(rootKeys.size()));
        root_keys *keys = root_keys_from_buffer(&engine, packed);
        buffer_destroy_zero(&packed);
        generated = crypto_ctx_gen_with_root_keys(&engine, device, keys, identifier);
        root_keys_destroy(&keys);
    }
    buffer_destroy(&identifier);
    dev_info_destroy(&device);
    const crypto_ctx *ctx = generated->ctx;
    account.appIdHex = QString::fromLatin1(bytesOf(ctx->id_chain->node->identifier).toHex());
    account.sealedUserName = sealLocal(ctx, "userName", userName.toLower().toUtf8());
    account.sealedAppID = sealLocal(ctx, "appID", account.appIdHex.toLatin1());
    account.ePrivateKey = sealLocal(ctx, "ePrivateKey", bytesOf(ctx->id_chain->node->sig_key->pri_data));
    account.nodePublicKey = bytesOf(ctx->id_chain->node->sig_key->pub_data);
    account.userSigningKey = sealLocal(ctx, "userSigningKey", bytesOf(ctx->id_chain->root->sig_key->pri_data));
    account.refreshKey = takeBuffer(cipher_key_serialize(generated->recovery_key));
    account.packedStorageKeys = takeBuffer(storage_keys_serialize(ctx->storage_keys));
    account.rootKeys = takeBuffer(root_keys_serialize(generated->root_keys));
    crypto_ctx_gen_result_destroy(&generated);

    CFDataRef plain = cfDataFromByteArray(account.packedStorageKeys);
    CFStringRef pass = cfStringFromQString(password);
    int32_t status = 0;
    account.keyFile = byteArrayFromCFData(zemvoProtectWithPassphrase(plain, pass, 1, &status), true);
    account.databaseKey = qStringFromCFString(zemvoDataBaseCachedKeysToDBKey(plain, &status), true);
    releaseAll({plain, pass});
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
