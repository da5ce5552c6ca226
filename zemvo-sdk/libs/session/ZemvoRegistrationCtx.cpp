#include "ZemvoRegistrationCtx.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoKeyPair.h"
#include "ZemvoLogger.h"
#include "ZemvoSessionLog.h"
#include "ZemvoValueBridge.h"

#include <QRegularExpression>

namespace ZemvoCore {

namespace {

void release(CFTypeRef value)
{
    if (value)
        CFRelease(value);
}

bool looksLikeEmail(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return form.match(text).hasMatch();
}

} // namespace

RegistrationReceipt::~RegistrationReceipt()
{
    if (account)
        ZemvoDBObject::deferredDelete(account);
    if (keyPair)
        ZemvoDBObject::deferredDelete(keyPair);
}

ZemvoRegistrationCtx::ZemvoRegistrationCtx(const QString &deviceIdentifier, bool newUser,
                                           const QByteArray &deviceSaltFile, bool sync, bool isRekey, bool isSSO,
                                           const RegistrationIdentity &identity)
    : m_deviceSaltFile(deviceSaltFile)
    , m_newUser(newUser)
    , m_sync(sync)
    , m_isRekey(isRekey)
    , m_isSSO(isSSO)
{
    CFStringRef device = cfStringFromQString(deviceIdentifier), user = cfStringFromQString(identity.userId),
                tx = cfStringFromQString(identity.transactionId), third = cfStringFromQString(identity.third);
    CFDataRef salt = cfDataFromByteArray(deviceSaltFile);
    setStatus(zemvoInitEnterpriseRegistration(&m_handle, device, newUser, salt, sync, isRekey, isSSO, user, tx,
                                              third, nullptr));
    for (CFTypeRef o : {CFTypeRef(device), CFTypeRef(user), CFTypeRef(tx), CFTypeRef(third), CFTypeRef(salt)})
        release(o);
}

ZemvoRegistrationCtx::~ZemvoRegistrationCtx()
{
    delete m_receipt;
    zemvoRegistrationFree(&m_handle);
    m_password.fill(QChar(0));
}

bool ZemvoRegistrationCtx::setUserName(const QString &name)
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment)
        return false;
    const QString lower = name.toLower();
    const bool emailMode = environment->emailAsUserIdMode();
    const bool valid = emailMode ? looksLikeEmail(lower) : ZemvoAppContext::isValidUserName(lower);
    if (!valid) {
        qCCritical(lcSession).noquote() << (emailMode ? "SET USERNAME: failed username as email validation. Username = "
                                                      : "SET USERNAME: failed username as userId validation. Username = ")
                                        << ZemvoLogger::redacted(lower)
                                        << ", emailAsUserIdMode = " << (emailMode ? "true" : "false");
        return false;
    }
    m_userName = lower;
    return true;
}

bool ZemvoRegistrationCtx::setPassword(const QString &password)
{
    if (password.size() <= 3)
        return false;
    m_password = password;
    return true;
}

int ZemvoRegistrationCtx::update()
{
    CFStringRef name = cfStringFromQString(m_userName), pass = cfStringFromQString(m_password),
                label = cfStringFromQString(m_deviceLabel), ato = cfStringFromQString(m_atoCode);
    const int status = zemvoUpdateRegistration(m_handle, name, pass, ZemvoAppContext::platformId(), label, ato,
                                               m_passwordChange);
    for (CFTypeRef o : {CFTypeRef(name), CFTypeRef(pass), CFTypeRef(label), CFTypeRef(ato)})
        release(o);
    setStatus(status);
    return status;
}

QMap<QString, QString> ZemvoRegistrationCtx::requestStrings(CFStringRef secure, int32_t status, int *statusOut)
{
    const QString text = qStringFromCFString(secure, true);
    setStatus(status);
    if (statusOut)
        *statusOut = status;
    if (status != ZEMVO_STATUS_SUCCESS)
        return {};
    return {{QStringLiteral("json_secure"), text},
            {QStringLiteral("json_id"), qStringFromCFString(zemvoRegistrationGetPayloadId(m_handle), true)}};
}

QMap<QString, QString> ZemvoRegistrationCtx::checkGetSaltStrings(int *status)
{
    int32_t s = ZEMVO_STATUS_VALIDATION;
    CFStringRef secure = zemvoCheckRegistrationGetSaltString(m_handle, &s);
    return requestStrings(secure, s, status);
}

QMap<QString, QString> ZemvoRegistrationCtx::checkStrings(int *status)
{
    int32_t s = ZEMVO_STATUS_VALIDATION;
    CFStringRef secure = zemvoCheckRegistrationString(m_handle, &s);
    return requestStrings(secure, s, status);
}

int ZemvoRegistrationCtx::processGetSaltResult(const QByteArray &response)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t api = ZEMVO_STATUS_VALIDATION;
    setStatus(zemvoRegistrationCheckGetSaltProcessResult(m_handle, data, &api));
    release(data);
    return api;
}

int ZemvoRegistrationCtx::processCheckResult(const QByteArray &response)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t api = ZEMVO_STATUS_VALIDATION;
    setStatus(zemvoCheckRegistrationProcessResult(m_handle, data, &api));
    release(data);
    return api;
}

int ZemvoRegistrationCtx::processResult(const QByteArray &response)
{
    CFDataRef data = cfDataFromByteArray(response);
    const int api = zemvoRegistrationProcessResult(m_handle, data);
    release(data);
    return api;
}

RegistrationReceipt *ZemvoRegistrationCtx::commitRegistration(int *status)
{
    int32_t s = ZEMVO_STATUS_VALIDATION;
    ZemvoRegistrationReceipt *made = zemvoCommitRegistration(m_handle, &s);
    setStatus(s);
    if (status)
        *status = s;
    if (!made)
        return nullptr;
    auto *receipt = new RegistrationReceipt;
    receipt->account = new ZemvoAccount(byteArrayFromCFData(made->userName, false), byteArrayFromCFData(made->appID, false),
                                        byteArrayFromCFData(made->refreshKey, false),
                                        byteArrayFromCFData(made->rootKeys, false),
                                        byteArrayFromCFData(made->ePrivateKey, false), int(made->lastAPID),
                                        byteArrayFromCFData(made->userSigningKey, false),
                                        byteArrayFromCFData(made->verifyInfo, false), -1);
    receipt->strings.insert(QStringLiteral("json_secure"), qStringFromCFString(made->requestString, false));
    receipt->strings.insert(QStringLiteral("json_id"), qStringFromCFString(zemvoRegistrationGetPayloadId(m_handle), true));
    if (made->keyPrivate && made->keyPublic)
        receipt->keyPair = new ZemvoKeyPair(true, 0, made->keyId, byteArrayFromCFData(made->keyPrivate, false),
                                            byteArrayFromCFData(made->keyPublic, false), 0);
    zemvoRegistrationReceiptFree(&made);
    return receipt;
}

RegistrationReceipt *ZemvoRegistrationCtx::takeReceipt()
{
    delete m_receipt;
    m_receipt = commitRegistration(nullptr);
    if (m_receipt && m_sync) {
        m_receipt->account->isNewUser = false;
        m_receipt->account->wasSynced = true;
        m_receipt->account->setModified(true);
    }
    return m_receipt;
}

QVariant ZemvoRegistrationCtx::activeDevices() const
{
    return m_handle ? QVariant(zemvoRegistrationActiveDevices(m_handle)) : QVariant();
}

int ZemvoRegistrationCtx::attemptsLeft() const
{
    return zemvoRegistrationAttemptsLeft(m_handle);
}

QString ZemvoRegistrationCtx::serverUserId() const
{
    return qStringFromCFString(zemvoRegistrationServerUserId(m_handle), true);
}

QString ZemvoRegistrationCtx::deviceIdHex() const
{
    return qStringFromCFString(zemvoRegistrationDeviceIdHex(m_handle), true);
}

QByteArray ZemvoRegistrationCtx::deviceSalt() const
{
    return byteArrayFromCFData(zemvoRegistrationGetDeviceSalt(m_handle), true);
}

QByteArray ZemvoRegistrationCtx::storageKeysWithPassword(const QString &password) const
{
    CFStringRef pass = cfStringFromQString(password);
    const QByteArray keyFile = byteArrayFromCFData(zemvoRegistrationGetStorageKeysWithPassword(m_handle, pass), true);
    release(pass);
    return keyFile;
}

QByteArray ZemvoRegistrationCtx::recoveryWithPassword(const QString &password) const
{
    CFStringRef pass = cfStringFromQString(password);
    const QByteArray recovery = byteArrayFromCFData(zemvoRegistrationGetRecoveryWithPassword(m_handle, pass), true);
    release(pass);
    return recovery;
}

QByteArray ZemvoRegistrationCtx::storageKeys() const
{
    return byteArrayFromCFData(zemvoRegistrationGetStorageKeys(m_handle), true);
}

void ZemvoRegistrationCtx::close()
{
    // The channel and password go; the read-outs of what was learnt stay.
    setStatus(ZEMVO_STATUS_UNKNOWN);
}

} // namespace ZemvoCore
