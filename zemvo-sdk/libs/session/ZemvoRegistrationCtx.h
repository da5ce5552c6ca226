#pragma once

#include "ZemvoManager.h"

#include <zemvocore/ZemvoCoreRegistration.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace ZemvoCore {

class ZemvoAccount;
class ZemvoKeyPair;

// The final registration request, the new account row and its first key
// pair, none of them saved yet. Owned by whoever took it; the rows go
// through the row base's deferred delete.
struct RegistrationReceipt {
    QMap<QString, QString> strings; // "json_secure", "json_id"
    ZemvoAccount *account = nullptr;
    ZemvoKeyPair *keyPair = nullptr;
    ~RegistrationReceipt();
};

// Who registers: the user id, a transaction id and an optional third text.
struct RegistrationIdentity {
    QString userId;
    QString transactionId;
    QString third;
};

// One registration run of the core library: a new user, this device added
// to an account, a re-key or a password check. Used by one request context
// at a time; no lock.
class ZemvoRegistrationCtx : public ZemvoManager
{
public:
    ZemvoRegistrationCtx(const QString &deviceIdentifier, bool newUser, const QByteArray &deviceSaltFile, bool sync,
                         bool isRekey, bool isSSO, const RegistrationIdentity &identity);
    ~ZemvoRegistrationCtx() override;
    ZemvoRegistrationCtx(const ZemvoRegistrationCtx &) = delete;
    ZemvoRegistrationCtx &operator=(const ZemvoRegistrationCtx &) = delete;

    bool setUserName(const QString &name);
    bool setPassword(const QString &password);
    void setAtoCode(const QString &code) { m_atoCode = code; }
    void setPasswordChange(bool change) { m_passwordChange = change; }
    void setPlatform(const QString &platform) { m_platform = platform; }
    void setDeviceLabel(const QString &label) { m_deviceLabel = label; }

    int update();
    QMap<QString, QString> checkGetSaltStrings(int *status);
    QMap<QString, QString> checkStrings(int *status);
    int processGetSaltResult(const QByteArray &response);
    int processCheckResult(const QByteArray &response);
    int processResult(const QByteArray &response);
    RegistrationReceipt *commitRegistration(int *status);
    RegistrationReceipt *takeReceipt();

    QVariant activeDevices() const;
    int attemptsLeft() const;
    QString serverUserId() const;
    QString deviceIdHex() const;
    QByteArray deviceSalt() const;
    QByteArray storageKeysWithPassword(const QString &password) const;
    // The recovery key under another password (a password change).
    QByteArray recoveryWithPassword(const QString &password) const;
    QByteArray storageKeys() const;
    void close();

    QString userName() const { return m_userName; }
    QString password() const { return m_password; }
    bool isRekey() const { return m_isRekey; }
    bool isNewUser() const { return m_newUser; }
    bool isSync() const { return m_sync; }
    RegistrationReceipt *receipt() const { return m_receipt; }

private:
    // The step's "json_secure" (taken) and "json_id"; empty on failure.
    QMap<QString, QString> requestStrings(CFStringRef secure, int32_t status, int *statusOut);

    QString m_userName, m_password, m_platform, m_deviceLabel, m_atoCode;
    QByteArray m_deviceSaltFile;
    bool m_newUser, m_sync, m_isRekey, m_isSSO;
    bool m_passwordChange = false;
    RegistrationReceipt *m_receipt = nullptr;
    ZemvoRegistrationRef m_handle = nullptr;
};

} // namespace ZemvoCore
