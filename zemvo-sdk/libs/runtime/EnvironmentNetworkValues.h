#pragma once

// What the network's documents say, as EnvironmentNetworkParser reads them:
// plain values, each optional one set only where the document names it.
// EnvironmentMgr takes them under its lock and announces what changed.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The open-access (censorship proxy) offer.
struct EnvironmentOpenAccess
{
    bool enable = false;
    bool force = false;
    std::optional<QString> config;
    std::optional<qint32> configTime;
};

// The compliance bot; `given` when the document names it, each text then
// as it stands (possibly empty).
struct EnvironmentComplianceBot
{
    bool given = false;
    QString name;
    QString key;
    QString uname;
};

// The secure-deletion (shredder) options; `given` when the document has
// the object.
struct EnvironmentShredderOptions
{
    bool given = false;
    std::optional<bool> canProcessManually;
    std::optional<bool> canProcessInBackground;
    std::optional<int> intensity;
};

// The call permissions of a user settings update.
struct EnvironmentCallSettings
{
    std::optional<bool> canStart11Call;
    std::optional<bool> canStartGroupCall;
    std::optional<bool> canStartRoomCall;
    std::optional<bool> canAddtoCall;
    std::optional<bool> canStartScreenShare;
    std::optional<bool> canVideoCall;
    std::optional<bool> forceTcpCall;
};

// One update of the server's user settings.
struct EnvironmentUserSettings
{
    quint32 stamp = 0;
    EnvironmentCallSettings calls;
    std::optional<int> forceDeviceLockout;
    std::optional<qlonglong> maxMessageTTL;
    std::optional<qlonglong> maxMessageBOR;
    std::optional<qlonglong> maxAutoDownloadSize;
    std::optional<qlonglong> maxUploadSize;
    std::optional<bool> canChangePassword;
    std::optional<bool> alwaysReauthenticate;
    std::optional<bool> canAddContact;
    std::optional<bool> canCreateRoom;
    std::optional<bool> roomsEnabled;
    std::optional<bool> friendFinder;
    std::optional<bool> canResetPassword;
    std::optional<QString> userNameRules;
    std::optional<bool> onlyShowInNetwork;
    std::optional<int> verificationMode;
    std::optional<int> inviteUser;
    std::optional<bool> locationEnabled;
    std::optional<bool> locationAllowMaps;
    std::optional<bool> presenceEnabled;
    std::optional<bool> enabled2FA;
    std::optional<bool> active2FA;
    std::optional<bool> showHomographWarning;
    std::optional<bool> randomizeDomains;
    std::optional<QStringList> quickResponses;
    std::optional<bool> filesEnabled;
    std::optional<bool> allowLinkPreview;
    std::optional<bool> certificatePinning;
    std::optional<bool> allowCombinedDashboard;
    std::optional<bool> checkForUpdates;
    std::optional<QJsonObject> passwordRules;
    EnvironmentOpenAccess openAccess;
    EnvironmentComplianceBot complianceBot;
    EnvironmentShredderOptions shredder;
};

// The on-premises bootstrap document.
struct EnvironmentBootstrapDocument
{
    // The user name mode, when the document gives a known one.
    std::optional<bool> emailAsUserId;
    std::optional<QString> inviteUsername;
    std::optional<QString> inviteCode;
    std::optional<bool> requireEmailVerify;
    std::optional<bool> requirePhoneVerify;
    std::optional<bool> requireVideoVerify;
    std::optional<bool> userManagedCredentials;
    QString serviceHost;
    std::optional<QStringList> serverCerts;
    // Wrapped as PEM public keys; empty entries dropped.
    std::optional<QStringList> serverRegKeys;
    QString networkToken;
    std::optional<QString> companyId;
    EnvironmentComplianceBot complianceBot;
    EnvironmentOpenAccess openAccess;
    std::optional<QJsonObject> passwordRules;
    std::optional<bool> randomizeDomains;
    std::optional<bool> certificatePinning;
    std::optional<bool> checkForUpdates;
};

// The network configuration store ("baseURL", "DefaultBaseURL", "certs",
// "keys", "networkToken", "emailAsUserId").
struct EnvironmentNetworkStore
{
    // The store has one of those keys at all; one that names the server
    // ("baseURL", "DefaultBaseURL", "certs").
    bool given = false;
    bool namesServer = false;
    QString defaultBaseUrl;
    QString baseUrl;
    QStringList certs;
    QStringList keys;
    QString networkToken;
    std::optional<bool> emailAsUserId;
};
