#pragma once

#include "ZemvoRequestContext.h"
#include "zemvoDBEvent.h"

#include <functional>
#include <memory>

namespace ZemvoCore {
class ZemvoSession;
struct ZemvoLoginResult;
}
class ZemvoRegisterUserContext;
class ZemvoMigrate117Context;

// The sign-in (USER LOGIN): opens and keys the local store, creates the
// session, repairs the local keys when the password was changed on another
// device, posts the login and takes its result apart. Also the relogin of
// an open session. The task worker drives it through its states each time
// it is queued (runLocalStep); it completes exactly once.
class ZemvoLoginContext : public ZemvoRequestContext, public zemvoDBEvent
{
    Q_OBJECT
public:
    enum LoginState { FAILED = 0, INIT, MIGRATE_117, PASSWORD_CHANGE, CHANGE_PASSWORD_LOGIN, LOGIN };
    using BootTimeSource = std::function<qint64()>;

    // Sign-in; resets the process-wide pending actions.
    ZemvoLoginContext(const QString &userName, const QString &password, const QString &code, int appVersion);
    // Relogin of the open session.
    ZemvoLoginContext();
    ~ZemvoLoginContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool runLocalStep() override;
    void dbDownloadStarted(bool value) override { emit signalDbDownloadStarted(value); }

    int loginInit();
    bool startChangePasswordRegistration();
    bool migrateTo117();
    void checkBootTime();

    // The system's boot time in Unix seconds (injectable for tests).
    static void setBootTimeSource(BootTimeSource source);
    static qint64 systemBootTime();

    int loginState = INIT;
    bool isRelogin = false;
    bool sameBootSession = false;
    bool loginFlagA = false, forceUpgrade = false, loginFlagB = false, unlockFailed = false, deviceSuspended = false;
    int suppressServerMessage = 0;
    QString userName, password, code, deviceIdentifier;
    int appVersion = 0;
    QString sessionValueA, serverMessage, userSettingsJson, sessionValueB, sessionValueC;
    QString s3ValueA, s3ValueB, s3ValueC, s3ValueD, s3Region;
    int s3Locale = -1;
    int unlockState = 0;
    int loginValueA = 0, loginValueB = 0, loginValueC = 0;
    qint64 bootTime = 0;
    qint64 accountBootTime = 0;
    int attemptsLeft = -1;
    QString changePasswordPassword;
    bool resetPassword = false;
    QByteArray storageKeys, deviceSalt;
    bool isMigration = false;
    QString ssoAccessToken, ssoRefreshToken, ssoIdToken;
    bool ssoFlag = false;
    QString ssoValue;
    QByteArray ssoBlobA, ssoBlobB;
    bool ssoOption = false;
    int loginValueD = -1;
    bool loginFlagC = false, isAdmin = false;
    int refreshInterval = 1800;
    int fallbackKeyId = 0;
    QString securityGroupId;
    bool allowNetworkInvites = false;
    int callApiVersion = 0;
    int fileApiVersion = 1;

    // Process-wide pending actions of the last login (read by the
    // controller after the completion signal).
    static bool deviceSyncPending, acceptMessageBackup, atoRequestPending, atoHideRequest;
    static QString atoCode;

signals:
    void signalDbDownloadStarted(bool value);
    void signalRequestCompleted(ZemvoLoginContext *context);

private slots:
    void onChangePasswordCheckDone(ZemvoRegisterUserContext *check);
    void onMigrationDone(ZemvoMigrate117Context *migration);

private:
    std::shared_ptr<ZemvoCore::ZemvoSession> createSession();
    ZemvoHttpRequest *buildLoginRequest();
    ZemvoHttpRequest *buildChangePasswordLoginRequest();
    ZemvoHttpRequest *buildLoginStepRequest();
    ZemvoHttpRequest *finishLoginRequest(const std::shared_ptr<ZemvoCore::ZemvoSession> &session, bool changePassword,
                                         const char *failureLog);
    void applyLoginResult(const ZemvoCore::ZemvoLoginResult &result);
    bool fail(const QString &text, int api, const char *log, bool closeStore);
    void closeStore();
    void requeue();
    void completeSignIn(const ZemvoCore::ZemvoLoginResult &result);

    bool m_loginStep = false; // the handshake reply asked for the login step
};
