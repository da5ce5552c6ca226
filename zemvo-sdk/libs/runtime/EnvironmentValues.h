#pragma once

// The value groups EnvironmentMgr keeps under its lock. Plain values: the
// manager reads and writes them only with its mutex held.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QVariant>

// Who may start and join which calls, and how.
struct EnvironmentCallPermissions
{
    bool canStart11Call = false;
    bool canStartGroupCall = false;
    bool canStartRoomCall = false;
    bool canAddtoCall = false;
    bool canStartScreenShare = false;
    bool canVideoCall = false;
    bool forceTcpCall = false;
};

// Upload and download sizes, device lock-out, and the message time-to-live
// and burn-on-read limits with the choices they leave.
struct EnvironmentMessageLimits
{
    QVariant forceDeviceLockout;
    QVariant deviceLockoutFallback;
    QVariant maxUploadSize;
    QVariant maxAutoDownloadSize;
    QVariantList defaultTTLChoices;
    QVariantList defaultBORChoices;
    QVariantList availableEnvelopeTTL;
    QVariantList availableEnvelopeBOR;
    QVariant maxMessageTTL;
    QVariant maxMessageBOR;
};

// The password rules the server sets and the help text built from them.
struct EnvironmentPasswordRules
{
    QString regex;
    int minLength = 8;
    int uppercase = 0;
    int lowercase = 0;
    int numbers = 0;
    int symbols = 0;
    QString help;
};

// What the on-premises bootstrap document gave: the server, its keys,
// invitations and verification requirements.
struct EnvironmentBootstrapValues
{
    QString companyId;
    QString serviceHost;
    QString error;
    QStringList serverCerts;
    QStringList serverRegKeys;
    QString inviteUsername;
    QString inviteCode;
    bool requireEmailVerify = true;
    bool requirePhoneVerify = true;
    bool requireVideoVerify = true;
    bool needsUserNameModePatch = false;
};
