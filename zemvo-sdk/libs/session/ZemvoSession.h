#pragma once

#include "ZemvoLoginResult.h"
#include "ZemvoManager.h"

#include <zemvocore/ZemvoCore.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantHash>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <mutex>

class ZemvoAppClock;

namespace ZemvoCore {

class ZemvoAccount;

// The network-information request's record (owned by the caller).
struct ZemvoNetworkInfo
{
    QString networkName;
    qint32 networkVersion = 0;
    std::optional<QImage> networkImage;
    QStringList adminEmails;
};

// The signed-in session of the whole process, over the core library's
// session handle.
//
// Threads. The session is created and closed on the GUI thread; workers
// reach it only through activeSession(), which hands out a shared
// reference. closeSession() clears the process-wide reference and logs the
// core session out, but the object itself lives until the last worker
// drops its reference, so a worker that still holds one never touches
// freed memory; its core calls then report -6 (no session). The lazily
// filled caches are guarded by the session's own mutex; the time-out and
// default time-to-live are atomics.
class ZemvoSession : public ZemvoManager
{
public:
    using Ptr = std::shared_ptr<ZemvoSession>;
    static constexpr qint32 cachedKeysTimeout = -1000000;

    // The login: unlocks the core session for the account with the
    // password, or with the cached keys when the password is empty. Takes
    // the account. On status 1 the session is the active one.
    static Ptr login(ZemvoAccount *account, const QString &password, const QString &deviceIdentifier,
                     qint32 clientVersion);
    // The mock runtime's session: a default account, active at once.
    static Ptr createDefault();
    ~ZemvoSession() override;
    ZemvoSession(const ZemvoSession &) = delete;
    ZemvoSession &operator=(const ZemvoSession &) = delete;

    static Ptr activeSession();
    static bool isLoggingOut();
    // Without `immediate`, waits for the running services to leave, at most
    // the close wait; past it the session closes anyway and the services
    // still running are logged.
    static bool closeSession(bool immediate);
    static constexpr int defaultCloseWaitMilliseconds = 10000;
    static void setCloseWaitMilliseconds(int milliseconds);

    static void addRunningService(const QString &name);
    static void removeRunningService(const QString &name);
    static QStringList runningServices();

    ZemvoAccount *account() const { return m_account; }
    ZemvoSessionRef handle() const { return m_handle; }

    // Login result and timers.
    ZemvoLoginResult *processLoginResult(const QByteArray &response);
    ZemvoLoginResult *parseLoginResult(const QByteArray &response);
    void startTimers(qint32 serverTime, bool keepClock);
    ZemvoAppClock *appClock() const { return m_appClock; }
    // The login's queue of user key updates (a ZemvoUserKeyUpdateMan when
    // the runtime provides one); null otherwise.
    ZemvoManager *keyUpdateMan() const { return m_keyUpdateMan.get(); }
    // The login's contact manager (a ZemvoContactMan when the runtime
    // provides one); null otherwise.
    ZemvoManager *contactMan() const { return m_contactMan.get(); }
    QString loginString(const QString &gcmID, bool relogin, bool changePassword, const QString &code,
                        const QString &ssoAccess, const QString &ssoRefresh, const QString &ssoId);
    // The step that follows a login's (or migration's) handshake reply: its
    // secrets (the password token, the login texts, the migration seed)
    // under the new server session's keys.
    QString loginStepString();
    QVariantMap parseInitCallResult(const QByteArray &response, qint32 &status);

    // Values of the session.
    QString appID();
    QString userName();
    QString getActiveSessionAppID(qint32 *status);
    QString getActiveSessionUsername(qint32 *status);
    QString getActiveSessionCorrelationID() const;
    void setActiveSessionCorrelationID(const QString &id);
    QByteArray getActiveSessionSigningKey() const;
    QString accountOrSessionValue() const;
    QString loginResultValue() const { return networkId(); }
    QString authToken() const;
    void setAuthToken(const QString &token);
    QString networkId() const;
    void setNetworkId(const QString &id);
    qint32 networkVersion() const { return m_networkVersion.load(); }
    void setNetworkVersion(qint32 version) { m_networkVersion.store(version); }
    qint32 sessionTimeout();
    qint32 defaultTTL();
    void setSessionTimeout(qint32 seconds, qint32 *status);
    qint32 verifyPasswordWithActiveSession(const QString &password);

    // Request payloads and answers of the request contexts; empty (or
    // false) when the library reports an error.
    QString getNetworkInvitesString();
    QString getBotDirectoryString();
    QString getInviteUsersString(const QStringList &a, const QStringList &b);
    QString getJoinNetworkString(const QString &network, const QStringList &users);
    QString getRefuseNetworkString(const QStringList &users);
    QString getSetUserProfileString(const QByteArray &profile);
    QString getVerificationDataString(const QString &user);
    QString getPasswordChangeString(const QString &oldPassword, const QString &newPassword,
                                    const QByteArray &keyFile, const QByteArray &recovery);
    bool processSetUserProfileResponse(const QByteArray &response, qint32 &status);
    QByteArray encryptServerSessionBytes(const QByteArray &data, qint32 &status);
    QVariantHash decryptServerSessionHash(const QByteArray &data, qint32 &state, qint32 &code);
    ZemvoNetworkInfo *getNetworkInfoResult(const QByteArray &response, qint32 &status, qint32 &apiCode);
    QString getVerificationDataHash() const;
    QByteArray getVerificationDataKey() const;
    QString getDefaultServerHeaderString(qint32 &status);

    // Sign-in answers and the provisioning step of the sign-up flow.
    static bool parseIntResponse(const QByteArray &response, qint32 &status);
    static bool parseIntResponseWithValue(const QByteArray &response, qint32 &value, qint32 &status);
    static QByteArray encryptVerificationData(const QByteArray &data);
    static QByteArray decryptVerificationData(const QByteArray &data, const QByteArray &key, qint32 &value,
                                              qint32 &status);
    // "json_secure", "json_id", "json" (the plain request: never logged)
    // and "key" (opens the answer); empty for an empty map.
    static QVariantMap getProvisionUserString(const QVariantMap &values, const QByteArray &data);
    static QVariantMap processProvisionUserResult(const QByteArray &response, const QString &key, qint32 &status,
                                                  qint32 &apiStatus);

private:
    ZemvoSession();
    void loginWith(ZemvoAccount *account, const QString &password, const QString &deviceIdentifier,
                   qint32 clientVersion);
    void sealStoredRefreshKey();
    qint32 initCoreSession(const QString &password, const QString &databaseKey, const QByteArray &keyBytes,
                           const QString &deviceIdentifier, const QByteArray &deviceSalt, qint32 clientVersion);
    qint32 lazyNumber(std::atomic<qint32> &member, const QString &column, const QByteArray &sealed, qint32 fallback);

    ZemvoAccount *m_account = nullptr;
    ZemvoSessionRef m_handle = nullptr;
    ZemvoAppClock *m_appClock = nullptr;
    mutable std::mutex m_mutex; // guards the texts below
    QString m_appID, m_userName, m_authToken, m_networkId;
    std::atomic<qint32> m_networkVersion{0};
    std::atomic<qint32> m_sessionTimeout{0};
    std::atomic<qint32> m_defaultTTL{0};
    std::unique_ptr<ZemvoManager> m_contactMan;
    std::unique_ptr<ZemvoManager> m_keyUpdateMan;
};

} // namespace ZemvoCore
