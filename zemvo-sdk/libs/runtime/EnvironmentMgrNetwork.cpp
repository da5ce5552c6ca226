// EnvironmentMgr: the enterprise bootstrap document, the server's user
// settings, the network configuration stores and the settings snapshot.

#include "EnvironmentMgr.h"

#include "EnvironmentKeys.h"
#include "ZemvoAddressChecks.h"
#include "ZemvoAppContext.h"
#include "ZemvoLogger.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>

using namespace EnvironmentKeys;

namespace {

const QString kPublicKeyHeader = QStringLiteral("-----BEGIN PUBLIC KEY-----");
const QString kPublicKeyFooter = QStringLiteral("-----END PUBLIC KEY-----");

QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array)
        list.append(entry.toString());
    return list;
}

QString jsonText(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

QString wrapPublicKey(const QString &key)
{
    if (key.contains(kPublicKeyHeader))
        return key;
    return kPublicKeyHeader + QLatin1Char('\n') + key + QLatin1Char('\n') + kPublicKeyFooter;
}

void logCheckForUpdates(const QJsonObject &object)
{
    if (object.contains(kCheckForUpdates))
        qCInfo(lcRuntime).noquote() << kCheckForUpdates + ":" + (object.value(kCheckForUpdates).toBool() ? "true" : "false");
    else
        qCInfo(lcRuntime).noquote() << kCheckForUpdates + ": not set";
}

} // namespace

bool EnvironmentMgr::applyBootstrapConfig(const QJsonDocument &document)
{
    bool applied = false;
    update([&](Changes &changes) {
        const QJsonObject doc = document.object();
        if (doc.isEmpty()) {
            m_bootstrap.error = bootstrapErrorText;
            return;
        }
        assign(m_isOnPrem, true, &EnvironmentMgr::signalHasConfigurationChanged, changes);
        applyBootstrapIdentityLocked(doc, changes);
        applyBootstrapServerLocked(doc, changes);
        applyBootstrapOptionsLocked(doc, changes);
        applied = true;
    });
    return applied;
}

void EnvironmentMgr::applyBootstrapIdentityLocked(const QJsonObject &doc, Changes &c)
{
    setEmailAsUserIdModeLocked(false, c);
    resetCallPermissionsLocked(c);
    m_bootstrap.requirePhoneVerify = m_bootstrap.requireEmailVerify = m_bootstrap.requireVideoVerify = false;

    assign(m_limits.forceDeviceLockout, QVariant(5), &EnvironmentMgr::signalForceDeviceLockout, c);
    m_limits.deviceLockoutFallback = 5;

    if (doc.contains("usernameMode")) {
        const int mode = doc.value("usernameMode").toInt();
        if (mode == 0 || mode == 1)
            setEmailAsUserIdModeLocked(mode == 1, c);
    }
    if (doc.contains("username")) {
        m_bootstrap.inviteUsername = doc.value("username").toString();
        c.append(&EnvironmentMgr::signalInviteUsernameChanged);
    }
    if (doc.contains("inviteCode")) {
        m_bootstrap.inviteCode = doc.value("inviteCode").toString();
        c.append(&EnvironmentMgr::signalInviteCodeChanged);
    }
    if (doc.contains("requireEmailVerification"))
        m_bootstrap.requireEmailVerify = doc.value("requireEmailVerification").toBool();
    if (doc.contains("requirePhoneVerification"))
        m_bootstrap.requirePhoneVerify = doc.value("requirePhoneVerification").toBool();
    if (doc.contains("requireVideoVerification"))
        m_bootstrap.requireVideoVerify = doc.value("requireVideoVerification").toBool();
    if (doc.contains("userManagedCredentials"))
        assign(m_canChangePassword, doc.value("userManagedCredentials").toBool(), &EnvironmentMgr::onCanChangePasswordChanged, c);
}

void EnvironmentMgr::applyBootstrapServerLocked(const QJsonObject &doc, Changes &c)
{
    const QString host = doc.value("serviceHost").toString();
    if (!host.isEmpty()) {
        m_bootstrap.serviceHost = host;
        const QString url = "https://" + host + apiVersionPath;
        ZemvoAppContext::setBaseURL(url);
        qCDebug(lcRuntime).noquote() << "*** BASE URL" << url;
    }
    if (doc.contains("serviceSSLKeys")) {
        qCDebug(lcRuntime).noquote() << "CERTS: " + jsonText(doc.value("serviceSSLKeys"));
        const QStringList certs = stringList(doc.value("serviceSSLKeys"));
        m_bootstrap.serverCerts.append(certs);
        m_pinning.load(certs, QStringLiteral("(bootstrap)"));
    }
    if (doc.contains("serviceRegKeys")) {
        qCDebug(lcRuntime).noquote() << "REG KEYS: " + jsonText(doc.value("serviceRegKeys"));
        for (const QString &key : stringList(doc.value("serviceRegKeys"))) {
            if (!key.isEmpty())
                m_bootstrap.serverRegKeys.append(wrapPublicKey(key));
        }
        if (!m_bootstrap.serverRegKeys.isEmpty() && m_account && !m_account->setServerKeys(m_bootstrap.serverRegKeys))
            qCDebug(lcRuntime).noquote() << "Failed to set Server Registration Keys!";
    }
    const QString token = doc.value("regToken").toString();
    if (!token.isEmpty())
        assign(m_networkToken, token, &EnvironmentMgr::signalNetworkTokenChanged, c);
    m_bootstrap.serverCerts.removeDuplicates();
    m_bootstrap.serverRegKeys.removeDuplicates();

    if (doc.contains("companyId")) {
        m_bootstrap.companyId = doc.value("companyId").toString();
    } else {
        m_bootstrap.companyId.clear();
        qCDebug(lcRuntime).noquote() << "SSO CONFIG: disabled from config.";
    }
    if (m_edition == Enterprise && doc.contains("compliance")) {
        const QJsonObject bot = doc.value("compliance").toObject();
        m_botName = bot.value("botName").toString();
        m_botKey = bot.value("pubKey").toString();
        m_botUname = bot.value("botUname").toString();
        if (complianceValidLocked())
            c.append(&EnvironmentMgr::signalComplianceConfigValidChanged);
    }
}

void EnvironmentMgr::applyBootstrapOptionsLocked(const QJsonObject &doc, Changes &c)
{
    applyOpenAccessLocked(doc, true, c);
    if (doc.contains(kPasswordRequirements)) {
        applyPasswordRulesLocked(doc.value(kPasswordRequirements).toObject(), c);
    } else {
        qCWarning(lcRuntime).noquote() << "PASSWORD COMPLEXITY: Server rules not specified, default rules applied (may not be "
                                "logged in yet).";
        rebuildPasswordHelpLocked(c);
    }
    if (doc.contains(kRandomizeDomains))
        assign(m_randomizeDomains, doc.value(kRandomizeDomains).toBool(), &EnvironmentMgr::onRandomizeDomainsChanged, c);
    if (doc.contains(kIsCertificatePinning) && m_edition == Enterprise) {
        m_pinning.setEnabled(doc.value(kIsCertificatePinning).toBool());
        qCInfo(lcRuntime).noquote() << "ENTERPRISE SSL CERTIFICATE PINNING: Pinning is " +
                                 QString(m_pinning.isEnabled() ? "ENABLED" : "DISABLED");
    }
    if (doc.contains(kCheckForUpdates))
        assign(m_checkForUpdates, doc.value(kCheckForUpdates).toBool(), &EnvironmentMgr::signalCheckForUpdatesChanged, c);
    logCheckForUpdates(doc);
}

// The bootstrap turns the option on when it is either offered or forced; the
// user settings take the offer as it stands.
void EnvironmentMgr::applyOpenAccessLocked(const QJsonObject &object, bool bootstrap, Changes &c)
{
    const bool enable = object.value(kEnableOpenAccessOption).toBool();
    const bool force = object.value(kForceOpenAccess).toBool();
    if (!enable && !force) {
        assign(m_enableZOA, false, &EnvironmentMgr::onEnableZOAChanged, c);
        assign(m_forceZOA, false, &EnvironmentMgr::onForceZOAChanged, c);
        assign(m_configZOA, QString(), &EnvironmentMgr::onConfigZOAChanged, c);
        assign(m_configTimeZOA, qint32(0), &EnvironmentMgr::onConfigTimeZOAChanged, c);
        return;
    }
    assign(m_enableZOA, bootstrap ? (enable || force) : enable, &EnvironmentMgr::onEnableZOAChanged, c);
    assign(m_forceZOA, force, &EnvironmentMgr::onForceZOAChanged, c);
    if (object.contains(kCensorshipProxyConfig))
        assign(m_configZOA, object.value(kCensorshipProxyConfig).toString(), &EnvironmentMgr::onConfigZOAChanged, c);
    if (object.contains(kCensorshipProxyConfigTimestamp)) {
        const qint32 stamp = qint32(object.value(kCensorshipProxyConfigTimestamp).toString().toLongLong());
        assign(m_configTimeZOA, stamp, &EnvironmentMgr::onConfigTimeZOAChanged, c);
    }
}

bool EnvironmentMgr::loadUserSettings(const QString &jsonText, bool save)
{
    if (jsonText.isEmpty())
        return false;
    return applyUserSettings(QJsonDocument::fromJson(jsonText.toUtf8()).object(), save);
}

bool EnvironmentMgr::applyUserSettings(const QJsonObject &settings, bool save)
{
    if (settings.isEmpty())
        return false;
    bool applied = false;
    update([&](Changes &changes) {
        const quint32 stamp = quint32(settings.value(kPermmod).toVariant().toLongLong());
        if (m_lastSettingsStamp != 0 && m_lastSettingsStamp > stamp) {
            qCDebug(lcRuntime).noquote() << QStringLiteral("ENVIRONMENT MANAGER: Ignoring User Settings Update, same/older than "
                                                 "last update.(Last: %1 >= Update: %2)")
                                      .arg(m_lastSettingsStamp)
                                      .arg(stamp);
            return;
        }
        qCDebug(lcRuntime).noquote() << "ENVIRONMENT MANAGER: Applying User Settings Update, DATA = " +
                                  QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
        applyUserPermissionsLocked(settings, changes);
        applyUserOptionsLocked(settings, changes);
        if (settings.contains(kPasswordRequirements))
            applyPasswordRulesLocked(settings.value(kPasswordRequirements).toObject(), changes);
        else {
            qCWarning(lcRuntime).noquote() << "PASSWORD COMPLEXITY: Server rules not specified, default rules applied (may "
                                    "not be logged in yet).";
            rebuildPasswordHelpLocked(changes);
        }
        applyOpenAccessLocked(settings, false, changes);
        applyUserComplianceLocked(settings, changes);
        applyShredderLocked(settings, changes);
        if (settings.contains(kCheckForUpdates))
            assign(m_checkForUpdates, settings.value(kCheckForUpdates).toBool(), &EnvironmentMgr::signalCheckForUpdatesChanged, changes);
        logCheckForUpdates(settings);
        m_lastSettingsStamp = stamp;
        buildUserSettingsJsonLocked();
        if (save && isSignedInLocked())
            saveSnapshotLocked();
        applied = true;
    });
    return applied;
}

void EnvironmentMgr::applyUserPermissionsLocked(const QJsonObject &s, Changes &c)
{
    if (s.contains(kCALLING)) {
        const QJsonObject calling = s.value(kCALLING).toObject();
        const auto take = [&](const QString &key, bool &field, Signal signal) {
            if (calling.contains(key))
                assign(field, calling.value(key).toBool(), signal, c);
        };
        take(kCanStart11Call, m_calls.canStart11Call, &EnvironmentMgr::signalCanStart11CallChanged);
        take(kCanStartGroupCall, m_calls.canStartGroupCall, &EnvironmentMgr::signalCanStartGroupCallChanged);
        take(kCanStartRoomCall, m_calls.canStartRoomCall, &EnvironmentMgr::signalCanStartRoomCallChanged);
        take(kCanAddtoCall, m_calls.canAddtoCall, &EnvironmentMgr::signalCanAddToCallChanged);
        take(kCanStartScreenShare, m_calls.canStartScreenShare, &EnvironmentMgr::signalCanStartScreenShareChanged);
        take(kCanVideoCall, m_calls.canVideoCall, &EnvironmentMgr::signalCanVideoCallChanged);
        take(kForceTcpCall, m_calls.forceTcpCall, &EnvironmentMgr::signalForceTcpCallChanged);
    }
    if (m_edition == Plus)
        return;
    const auto number = [&s](const QString &key) { return QVariant(qlonglong(s.value(key).toDouble())); };
    const auto flag = [&](const QString &key, bool &field, Signal signal) {
        if (s.contains(key))
            assign(field, s.value(key).toBool(), signal, c);
    };
    if (s.contains(kForceDeviceLockout))
        setForceDeviceLockoutLocked(QVariant(s.value(kForceDeviceLockout).toInt()), c);
    if (s.contains(kMaxTTL))
        setMaxMessageTTLLocked(number(kMaxTTL), c);
    if (s.contains(kMaxBOR))
        setMaxMessageBORLocked(number(kMaxBOR), c);
    flag(kCanChangePassword, m_canChangePassword, &EnvironmentMgr::onCanChangePasswordChanged);
    flag(kAlwaysReauthenticate, m_alwaysReauthenticate, &EnvironmentMgr::signalAlwaysReauthenticateChanged);
    flag(kCanAddContact, m_canAddContact, &EnvironmentMgr::onCanAddContactChanged);
    flag(kCanCreateRoom, m_canCreateRoom, &EnvironmentMgr::signalCanCreateRoomChanged);
    if (s.contains(kRoomsEnabled))
        setRoomsEnabledLocked(s.value(kRoomsEnabled).toBool(), c);
}

void EnvironmentMgr::applyUserOptionsLocked(const QJsonObject &s, Changes &c)
{
    const auto flag = [&](const QString &key, bool &field, Signal signal) {
        if (s.contains(key))
            assign(field, s.value(key).toBool(), signal, c);
    };
    const auto number = [&s](const QString &key) { return QVariant(qlonglong(s.value(key).toDouble())); };
    flag(kFriendFinder, m_friendFinder, &EnvironmentMgr::signalFriendFinderChanged);
    if (s.contains(kMaxAutoDownloadSize))
        assign(m_limits.maxAutoDownloadSize, number(kMaxAutoDownloadSize), &EnvironmentMgr::signalMaxAutoDownloadSizeChanged, c);
    if (s.contains(kMaxUploadSize))
        setMaxUploadSizeLocked(number(kMaxUploadSize), c);
    flag(kCanResetPassword, m_canResetPassword, &EnvironmentMgr::signalCanResetPasswordChanged);
    if (s.contains(kUserNameRules))
        assign(m_userNameRules, s.value(kUserNameRules).toString(), &EnvironmentMgr::signalUserNameRulesChanged, c);
    flag(kOnlyShowInNetwork, m_onlyShowInNetwork, &EnvironmentMgr::signalOnlyShowInNetworkChanged);
    if (s.contains(kVerificationMode))
        assign(m_verificationMode, VerificationMode(s.value(kVerificationMode).toInt()), &EnvironmentMgr::verificationModeChanged, c);
    if (s.contains(kInviteUser))
        assign(m_inviteUser, InviteUser(s.value(kInviteUser).toInt()), &EnvironmentMgr::signalInviteUserChanged, c);
    flag(kLocationEnabled, m_locationEnabled, &EnvironmentMgr::onLocationEnabledChanged);
    flag(kLocationAllowMaps, m_locationAllowMaps, &EnvironmentMgr::onLocationAllowMapsChanged);
    flag(kPresenceEnabled, m_presenceAllowed, &EnvironmentMgr::onPresenceAllowedChanged);
    flag(kEnabled2FA, m_enabled2FA, nullptr);
    flag(kActive2FA, m_active2FA, nullptr);
    flag(kShowHomographWarning, m_showHomographWarning, &EnvironmentMgr::onShowHomographWarningChanged);
    flag(kRandomizeDomains, m_randomizeDomains, &EnvironmentMgr::onRandomizeDomainsChanged);
    if (s.contains(kQuickResponses))
        assign(m_quickResponses, stringList(s.value(kQuickResponses)), &EnvironmentMgr::onQuickResponsesChanged, c);
    flag(kFilesEnabled, m_filesEnabled, &EnvironmentMgr::onFilesEnabledChanged);
    flag(kIsLinkPreviewEnabled, m_allowLinkPreview, &EnvironmentMgr::signalAllowLinkPreviewChanged);
    if (s.contains(kIsCertificatePinning))
        setCertPinningLocked(s.value(kIsCertificatePinning).toBool(), false, c);
    flag(kAllowCombinedDashboard, m_allowCombinedDashboard, &EnvironmentMgr::signalAllowCombinedDashboardChanged);
}

void EnvironmentMgr::applyUserComplianceLocked(const QJsonObject &s, Changes &c)
{
    if (m_edition != Enterprise)
        return;
    if (isSignedInLocked()) {
        const auto fromAccount = [this](const QString &column, QString &member) {
            const QString value = QString::fromUtf8(m_account->accountValue(column));
            if (!value.isEmpty())
                member = value;
        };
        fromAccount(kComplianceBotName, m_botName);
        fromAccount(kComplianceBotUname, m_botUname);
        fromAccount(kComplianceBotKey, m_botKey);
    }
    if (m_botName.isEmpty() && m_botKey.isEmpty() && m_botUname.isEmpty() && s.contains(kComplianceBotName) &&
        s.contains(kComplianceBotKey) && s.contains(kComplianceBotUname)) {
        const auto take = [&s](const QString &key, QString &member) {
            const QString value = s.value(key).toString();
            if (!value.isEmpty())
                member = value;
        };
        take(kComplianceBotName, m_botName);
        take(kComplianceBotKey, m_botKey);
        take(kComplianceBotUname, m_botUname);
    }
    if (complianceValidLocked())
        c.append(&EnvironmentMgr::signalComplianceConfigValidChanged);
}

void EnvironmentMgr::applyShredderLocked(const QJsonObject &s, Changes &c)
{
    if (!s.contains(kShredder)) {
        assign(m_shredderCanProcessManually, false, &EnvironmentMgr::signalShredderCanProcessManuallyChanged, c);
        assign(m_shredderCanProcessInBackground, true, &EnvironmentMgr::signalShredderCanProcessInBackgroundChanged, c);
        assign(m_shredderIntensity, 10, &EnvironmentMgr::signalShredderIntensityChanged, c);
        return;
    }
    const QJsonObject shredder = s.value(kShredder).toObject();
    if (shredder.contains(kCanProcessManually))
        assign(m_shredderCanProcessManually, shredder.value(kCanProcessManually).toBool(), &EnvironmentMgr::signalShredderCanProcessManuallyChanged, c);
    if (shredder.contains(kCanProcessInBackground))
        assign(m_shredderCanProcessInBackground, shredder.value(kCanProcessInBackground).toBool(), &EnvironmentMgr::signalShredderCanProcessInBackgroundChanged, c);
    if (shredder.contains(kIntensity))
        assign(m_shredderIntensity, shredder.value(kIntensity).toInt(), &EnvironmentMgr::signalShredderIntensityChanged, c);
}

void EnvironmentMgr::buildUserSettingsJson()
{
    QMutexLocker lock(&m_mutex);
    buildUserSettingsJsonLocked();
}

void EnvironmentMgr::buildUserSettingsJsonLocked()
{
    QJsonObject &j = m_snapshot;
    j[kPermmod] = qint64(m_lastSettingsStamp);
    j[kFriendFinder] = m_friendFinder;
    j[kForceDeviceLockout] = m_limits.forceDeviceLockout.toInt();
    j[kMaxAutoDownloadSize] = m_limits.maxAutoDownloadSize.toLongLong();
    j[kMaxUploadSize] = m_limits.maxUploadSize.toLongLong();
    j[kAvailableEnvelopeTTL] = QJsonArray::fromVariantList(m_limits.availableEnvelopeTTL);
    j[kDestructOnRead] = QJsonArray::fromVariantList(m_limits.availableEnvelopeBOR);
    j[kCanChangePassword] = m_canChangePassword;
    j[kCanResetPassword] = m_canResetPassword;
    j[kAlwaysReauthenticate] = m_alwaysReauthenticate;
    j[kUserNameRules] = m_userNameRules;
    j[kCanAddContact] = m_canAddContact;
    j[kOnlyShowInNetwork] = m_onlyShowInNetwork;
    j[kCanCreateRoom] = m_canCreateRoom;
    j[kRoomsEnabled] = m_roomsEnabled;
    j[kVerificationMode] = int(m_verificationMode);
    j[kEnabled2FA] = m_enabled2FA;
    j[kActive2FA] = m_active2FA;
    j[kIsCertificatePinning] = m_pinning.isEnabled();
    if (m_edition == Enterprise && complianceValidLocked()) {
        j[kComplianceBotName] = m_botName;
        j[kComplianceBotKey] = m_botKey;
        j[kComplianceBotUname] = m_botUname;
        if (isSignedInLocked()) {
            m_account->setAccountValue(kComplianceBotName, m_botName.toUtf8());
            m_account->setAccountValue(kComplianceBotUname, m_botUname.toUtf8());
            m_account->setAccountValue(kComplianceBotKey, m_botKey.toUtf8());
        }
    }
    j[kCALLING] = QJsonObject{{kCanStart11Call, m_calls.canStart11Call},         {kCanStartGroupCall, m_calls.canStartGroupCall},
                              {kCanStartRoomCall, m_calls.canStartRoomCall},     {kCanAddtoCall, m_calls.canAddtoCall},
                              {kCanStartScreenShare, m_calls.canStartScreenShare}, {kCanVideoCall, m_calls.canVideoCall},
                              {kForceTcpCall, m_calls.forceTcpCall}};
}

// The account row is saved after the lock is released: saving takes the
// database's lock, and the database thread calls in here while holding it.
void EnvironmentMgr::saveSnapshotLocked()
{
    m_snapshotPending = true;
}

void EnvironmentMgr::flushSnapshot()
{
    QByteArray text;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_snapshotPending)
            return;
        m_snapshotPending = false;
        text = QJsonDocument(m_snapshot).toJson(QJsonDocument::Indented);
    }
    if (m_account) {
        m_account->setAccountValue("envJson", text);
        m_account->saveAccount();
    }
}

bool EnvironmentMgr::loadNetworkConfig(QSettings &store)
{
    bool applied = false;
    update([&](Changes &changes) {
        const QStringList keys{"baseURL", "DefaultBaseURL", "certs", "keys", "networkToken"};
        if (std::none_of(keys.begin(), keys.end(), [&store](const QString &k) { return store.contains(k); }))
            return;
        const QString defaultUrl = store.value("DefaultBaseURL").toString();
        const QString url = store.value("baseURL").toString();
        if (!defaultUrl.isEmpty()) {
            qCDebug(lcRuntime).noquote() << "LOAD NETWORK CONFIG (init): Using defaultBaseURL: " + defaultUrl;
            applyBaseURLLocked(store, defaultUrl, true);
        } else if (!url.isEmpty()) {
            qCDebug(lcRuntime).noquote() << "LOAD NETWORK CONFIG (init): Using baseURL: " + url;
            applyBaseURLLocked(store, url, false);
        }
        m_pinning.load(store.value("certs").toStringList(), QStringLiteral("(init)"));
        applyServerRegKeysLocked(store.value("keys").toStringList());
        const QString token = store.value("networkToken").toString();
        if (!token.isEmpty())
            assign(m_networkToken, token, &EnvironmentMgr::signalNetworkTokenChanged, changes);
        if (store.contains("emailAsUserId")) {
            setEmailAsUserIdModeLocked(store.value("emailAsUserId").toBool(), changes);
            qCInfo(lcRuntime).noquote() << "LOAD NETWORK CONFIG (init): succesfully retrieved usernameMode flag from network config.";
        } else {
            m_bootstrap.needsUserNameModePatch = true;
            qCWarning(lcRuntime).noquote() << "LOAD NETWORK CONFIG (init): failed retrieval of usernameMode flag from network "
                                    "config. Will patch on first succssful login.";
        }
        applied = true;
    });
    return applied;
}

bool EnvironmentMgr::refreshNetworkConfig(QSettings &store)
{
    QMutexLocker lock(&m_mutex);
    if (!store.contains("baseURL") && !store.contains("DefaultBaseURL") && !store.contains("certs"))
        return false;
    const QString defaultUrl = store.value("DefaultBaseURL").toString();
    const QString url = store.value("baseURL").toString();
    if (!defaultUrl.isEmpty()) {
        qCDebug(lcRuntime).noquote() << "LOAD NETWORK CONFIG (refresh): Using defaultBaseURL: " + defaultUrl;
        applyBaseURLLocked(store, defaultUrl, true);
    } else if (!url.isEmpty()) {
        qCDebug(lcRuntime).noquote() << "LOAD NETWORK CONFIG (refresh): Using baseURL: " + url;
        applyBaseURLLocked(store, url, false);
    }
    m_pinning.load(store.value("certs").toStringList(), QStringLiteral("(refresh)"));
    return true;
}

void EnvironmentMgr::applyBaseURL(QSettings &store, const QString &url)
{
    QMutexLocker lock(&m_mutex);
    applyBaseURLLocked(store, url, false);
}

void EnvironmentMgr::applyDefaultBaseURL(QSettings &store, const QString &url)
{
    QMutexLocker lock(&m_mutex);
    applyBaseURLLocked(store, url, true);
}

// A store written by a client of another API version is rewritten once; the
// current version's path is always the one used.
void EnvironmentMgr::applyBaseURLLocked(QSettings &store, const QString &url, bool isDefault)
{
    static const QRegularExpression apiPath(QStringLiteral("/\\d{3,3}/src$"));
    QString stripped = url;
    const QRegularExpressionMatch match = apiPath.match(url);
    if (match.hasMatch()) {
        stripped.chop(match.capturedLength());
        store.setValue(isDefault ? "DefaultBaseURL" : "baseURL", stripped);
    }
    const QString full = stripped + apiVersionPath;
    if (isDefault) {
        ZemvoAppContext::setDefaultBaseURLs(full, full);
    } else {
        ZemvoAppContext::setBaseURL(full);
    }
}

void EnvironmentMgr::applyServerRegKeys(const QStringList &keys)
{
    QMutexLocker lock(&m_mutex);
    applyServerRegKeysLocked(keys);
}

void EnvironmentMgr::applyServerRegKeysLocked(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    if (m_account && !m_account->setServerKeys(keys))
        qCDebug(lcRuntime).noquote() << "Failed to set Server Registration Keys!";
}

void EnvironmentMgr::saveNetworkConfig(QSettings &store)
{
    QMutexLocker lock(&m_mutex);
    QString url = ZemvoAppContext::baseURL();
    if (url.isEmpty())
        url = ZemvoAppContext::defaultBaseURL();
    store.setValue("baseURL", url);
    store.setValue("certs", m_bootstrap.serverCerts);
    store.setValue("keys", m_bootstrap.serverRegKeys);
    store.setValue("networkToken", m_networkToken);
    store.setValue("emailAsUserId", m_emailAsUserIdMode);
    store.setValue("isCertificatePinning", m_pinning.isEnabled());
    store.sync();
}

bool EnvironmentMgr::patchUserNameMode(const QString &userId, QSettings &bootstrapStore, QSettings &defaultStore)
{
    bool applied = false;
    update([&](Changes &changes) {
        if (!m_bootstrap.needsUserNameModePatch)
            return;
        const bool mode = isValidEmailAddress(userId.toLower());
        setEmailAsUserIdModeLocked(mode, changes);
        bootstrapStore.setValue("emailAsUserId", mode);
        defaultStore.setValue("emailAsUserId", mode);
        const bool redact = ZemvoLogger::isRedactLogs();
        qCWarning(lcRuntime).noquote() << "LOAD NETWORK CONFIG (login): successfully patched userNameMode(emailAsUserId) flag "
                                "for network config.\n\tUserId = " +
                                    (redact ? QStringLiteral("<redacted>") : userId) +
                                    ", emailAsUserIdMode = " + (mode ? "true" : "false");
        m_bootstrap.needsUserNameModePatch = false;
        applied = true;
    });
    return applied;
}
