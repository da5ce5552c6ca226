#include "RowTestSession.h"

#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoNotifyList.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"
#include "ZemvoValueBridge.h"

#include <zemvocrypto/crypto_ctx.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace RowTest {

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
QByteArray seal(const crypto_ctx *ctx, const char *column, const QByteArray &plain)
{
    const seal_place place{"Zemvo_Account", column, ZEMVO_SEAL_ACCOUNT_ROW};
    buffer *in = buffer_create_with_bytes(plain.constData(), uint64_t(plain.size()));
    cipher_result *result = crypto_ctx_cipher_local(ctx, in, &place);
    buffer_destroy_zero(&in);
    QByteArray out = takeBuffer(result ? cipher_result_serialize(result) : nullptr);
    cipher_result_destroy(&result);
    return out;
}

QString dataPath(const QString &name)
{
    return QFileInfo(ZemvoDBAdapter::databaseFilePath()).dir().filePath(name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

zemvo::SecretString databaseKeyFromFile(const QString &withPassword)
{
    CFStringRef pass = cfStringFromQString(withPassword);
    CFDataRef file = cfDataFromByteArray(readFile(ZemvoDBAdapter::databaseFilePath() + QStringLiteral(".zmv")));
    int32_t status = 0;
    zemvo::SecretString key = secretStringFromCFString(zemvoDataBaseKeyPasswordToDBKey(pass, file, &status), true);
    if (pass)
        CFRelease(pass);
    if (file)
        CFRelease(file);
    return key;
}

} // namespace

Account generateAccount(const QString &userName)
{
    const crypto_engine engine = crypto_engine_get_default();
    QByteArray id = deviceId.toUtf8();
    buffer *system = buffer_create_with_bytes(id.constData(), uint64_t(id.size()));
    dev_info *device = dev_info_generate(&engine, system);
    buffer_destroy(&system);
    Account account;
    account.deviceSalt = bytesOf(device->dev_salt);
    QByteArray repeated = userName.toUtf8().repeated(11759);
    QByteArray rootId = QCryptographicHash::hash(repeated, QCryptographicHash::Sha256);
    buffer *identifier = buffer_create_with_bytes(rootId.constData(), uint64_t(rootId.size()));
    crypto_ctx_gen_result *generated = crypto_ctx_gen(&engine, device, identifier);
    buffer_destroy(&identifier);
    dev_info_destroy(&device);
    const crypto_ctx *ctx = generated->ctx;
    account.appIdHex = QString::fromLatin1(bytesOf(ctx->id_chain->node->identifier).toHex());
    account.userName = seal(ctx, "userName", userName.toUtf8());
    account.appID = seal(ctx, "appID", account.appIdHex.toLatin1());
    account.ePrivateKey = seal(ctx, "ePrivateKey", bytesOf(ctx->id_chain->node->sig_key->pri_data));
    account.userSigningKey = seal(ctx, "userSigningKey", bytesOf(ctx->id_chain->root->sig_key->pri_data));
    account.refreshKey = takeBuffer(cipher_key_serialize(generated->recovery_key));
    QByteArray packed = takeBuffer(storage_keys_serialize(ctx->storage_keys));
    crypto_ctx_gen_result_destroy(&generated);
    CFDataRef plain = cfDataFromByteArray(packed);
    CFStringRef pass = cfStringFromQString(password);
    int32_t status = 0;
    account.keyFile = byteArrayFromCFData(zemvoProtectWithPassphrase(plain, pass, 1, &status), true);
    CFRelease(plain);
    CFRelease(pass);
    return account;
}

bool createStore(const Account &account)
{
    if (!writeFile(ZemvoDBAdapter::databaseFilePath() + QStringLiteral(".zmv"), account.keyFile)
        || !writeFile(dataPath(QStringLiteral("ds.zmv")), account.deviceSalt))
        return false;
    const zemvo::SecretString key = databaseKeyFromFile(password);
    if (key.empty() || !ZemvoDBAdapter::initializeDB(key, nullptr))
        return false;
    ZemvoCore::ZemvoAccount row(account.userName, account.appID, account.refreshKey, QByteArray(),
                                account.ePrivateKey, 0, account.userSigningKey, QByteArray(), -1);
    return row.Save() && row.id() == 1;
}

ZemvoSessionRef signIn(const QString &withPassword, int32_t *statusOut)
{
    if (!ZemvoDBAdapter::isOpen()) {
        const zemvo::SecretString key = databaseKeyFromFile(withPassword);
        if (key.empty() || !ZemvoDBAdapter::initializeDB(key, nullptr))
            return nullptr;
    }
    ZemvoCore::ZemvoAccount account(1);
    ZemvoSavedCtx *saved = nullptr;
    CFDataRef v[] = {cfDataFromByteArray(account.userName), cfDataFromByteArray(account.appID),
                     cfDataFromByteArray(account.refreshKey), cfDataFromByteArray(account.ePrivateKey),
                     cfDataFromByteArray(account.userSigningKey), cfDataFromByteArray(account.verifyInfo)};
    CFNumberRef lastAPID = cfNumberFromLongLong(account.lastAPID);
    initSavedCtxDisk(&saved, v[0], v[1], v[2], v[3], v[4], lastAPID, v[5], nullptr);
    CFNumberRef version = numberFromLong(5980401);
    CFStringRef id = cfStringFromQString(deviceId);
    CFDataRef salt = cfDataFromByteArray(readFile(dataPath(QStringLiteral("ds.zmv"))));
    CFStringRef pass = cfStringFromQString(withPassword);
    CFDataRef keyFile = cfDataFromByteArray(readFile(ZemvoDBAdapter::databaseFilePath() + QStringLiteral(".zmv")));
    int32_t status = 0;
    ZemvoSessionRef session =
        initSessionWithSavedCtxGenNewContext(saved, version, id, salt, pass, nullptr, keyFile, &status);
    freeSavedCtx(&saved);
    if (statusOut)
        *statusOut = status;
    for (CFTypeRef o : {CFTypeRef(lastAPID), CFTypeRef(version), CFTypeRef(id), CFTypeRef(salt), CFTypeRef(pass),
                        CFTypeRef(keyFile)})
        if (o)
            CFRelease(o);
    for (CFDataRef o : v)
        if (o)
            CFRelease(o);
    if (session)
        setActiveSession(session);
    return session;
}

void signOut()
{
    setActiveSession(nullptr);
    // Closing the store releases every listed user and device.
    ZemvoDBAdapter::closeDatabase();
}

} // namespace RowTest
