// EnvironmentMgr: what the enterprise bootstrap document, the server's user
// settings and the network configuration stores say (read by
// EnvironmentNetworkParser), taken under the lock and announced; and the
// settings snapshot.

#include "EnvironmentMgr.h"

#include "EnvironmentKeys.h"
#include "EnvironmentNetworkParser.h"
#include "ZemvoAddressChecks.h"
#include "ZemvoAppContext.h"
#include "ZemvoLogger.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QJsonArray>
#include <QSettings>

using namespace EnvironmentKeys;

namespace {

// Logs the optional as it arrived, so "not set" means the document or update did not name the
// option; the member may still hold an earlier value.
void logCheckForUpdates(const std::optional<bool> &checkForUpdates)
{
    if (checkForUpdates)
        qCInfo(lcRuntime).noquote() << kCheckForUpdates + ":" + (*checkForUpdates ? "true" : "false");
    else
        qCInfo(lcRuntime).noquote() << kCheckForUpdates + ": not set";
}

} // namespace

// Parses before update() so that the work under the lock stays short. The result is false only for
// an empty object, and then nothing but the bootstrap error text changes. QJsonDocument::object()
// is also empty when the document holds an array, so that case ends the same way.
bool EnvironmentMgr::applyBootstrapConfig(const QJsonDocument &document)
{
    const QJsonObject object = document.object();
    const EnvironmentBootstrapDocument doc = EnvironmentNetworkParser::bootstrapFrom(object);
    bool applied = false;
    update([&](Changes &changes) {
        if (object.isEmpty()) {
            m_bootstrap.error = bootstrapErrorText;
            return;
        }
        // A non-empty object is enough to mark the installation as on-premises; no particular key
        // is required.
        assign(m_isOnPrem, true, &EnvironmentMgr::signalHasConfigurationChanged, changes);
        // The three helpers need the lock held and share one Changes list, so their signals are
        // collected together.
        applyBootstrapIdentityLocked(doc, changes);
        applyBootstrapServerLocked(doc, changes);
        applyBootstrapOptionsLocked(doc, changes);
        applied = true;
    });
    return applied;
}

// Starts from defaults and then lays the document's values on top, so a second bootstrap does not
// inherit the first one's user id mode, call permissions or verification flags. The invite fields
// are the exception: they keep their old value when the document has none.
void EnvironmentMgr::applyBootstrapIdentityLocked(const EnvironmentBootstrapDocument &doc, Changes &c)
{
    setEmailAsUserIdModeLocked(false, c);
    resetCallPermissionsLocked(c);
    m_bootstrap.requirePhoneVerify = m_bootstrap.requireEmailVerify = m_bootstrap.requireVideoVerify = false;

    assign(m_limits.forceDeviceLockout, QVariant(5), &EnvironmentMgr::signalForceDeviceLockout, c);
    m_limits.deviceLockoutFallback = 5;

    // Runs after the reset to false above; in the other order the document's choice would be lost.
    if (doc.emailAsUserId)
        setEmailAsUserIdModeLocked(*doc.emailAsUserId, c);
    if (doc.inviteUsername) {
        m_bootstrap.inviteUsername = *doc.inviteUsername;
        // Queued whenever the document carries a username, even if it equals the stored one,
        // because this member is set directly and not through assign().
        c.append(&EnvironmentMgr::signalInviteUsernameChanged);
    }
    if (doc.inviteCode) {
        m_bootstrap.inviteCode = *doc.inviteCode;
        c.append(&EnvironmentMgr::signalInviteCodeChanged);
    }
    // The fallback is the member itself, which was set to false above, so an absent flag ends up
    // false. A document with only requireEmailVerify = true gives email true, phone false and
    // video false.
    m_bootstrap.requireEmailVerify = doc.requireEmailVerify.value_or(m_bootstrap.requireEmailVerify);
    m_bootstrap.requirePhoneVerify = doc.requirePhoneVerify.value_or(m_bootstrap.requirePhoneVerify);
    m_bootstrap.requireVideoVerify = doc.requireVideoVerify.value_or(m_bootstrap.requireVideoVerify);
    assignGiven(m_canChangePassword, doc.userManagedCredentials, &EnvironmentMgr::onCanChangePasswordChanged, c);
}

// Treats absent values in two ways: without a host, certificates, keys or token the present ones
// stay, while a missing company id clears the stored one.
void EnvironmentMgr::applyBootstrapServerLocked(const EnvironmentBootstrapDocument &doc, Changes &c)
{
    if (!doc.serviceHost.isEmpty()) {
        m_bootstrap.serviceHost = doc.serviceHost;
        const QString url = "https://" + doc.serviceHost + apiVersionPath;
        ZemvoAppContext::setBaseURL(url);
        qCDebug(lcRuntime).noquote() << "*** BASE URL" << url;
    }
    if (doc.serverCerts) {
        // The bootstrap list accumulates over several documents and is what saveNetworkConfig()
        // writes out; the pinning object is handed just the certificates of this document.
        m_bootstrap.serverCerts.append(*doc.serverCerts);
        m_pinning.load(*doc.serverCerts, QStringLiteral("(bootstrap)"));
    }
    if (doc.serverRegKeys) {
        m_bootstrap.serverRegKeys.append(*doc.serverRegKeys);
        // The account gets the whole accumulated list, not just this document's keys. With no
        // account the keys simply wait in m_bootstrap. A refusal is logged and does not stop the
        // rest of the bootstrap.
        if (!m_bootstrap.serverRegKeys.isEmpty() && m_account && !m_account->setServerKeys(m_bootstrap.serverRegKeys))
            qCDebug(lcRuntime).noquote() << "Failed to set Server Registration Keys!";
    }
    if (!doc.networkToken.isEmpty())
        assign(m_networkToken, doc.networkToken, &EnvironmentMgr::signalNetworkTokenChanged, c);
    // Applying the same document twice appends its entries twice; this keeps the lists, and so the
    // saved store, from growing.
    m_bootstrap.serverCerts.removeDuplicates();
    m_bootstrap.serverRegKeys.removeDuplicates();

    if (doc.companyId) {
        m_bootstrap.companyId = *doc.companyId;
    } else {
        // Absence has a meaning here: a document without a company id turns single sign-on off,
        // even if an earlier one had turned it on.
        m_bootstrap.companyId.clear();
        qCDebug(lcRuntime).noquote() << "SSO CONFIG: disabled from config.";
    }
    // The bot is replaced as a whole, so a field that is empty in the document empties its member
    // too. applyUserComplianceLocked() differs: it skips empty values and prefers what is already
    // known.
    if (m_edition == Enterprise && doc.complianceBot.given) {
        m_botName = doc.complianceBot.name;
        m_botKey = doc.complianceBot.key;
        m_botUname = doc.complianceBot.uname;
        // The signal follows from the bot being valid now, not from a change, so listeners can
        // receive it again with the same values.
        if (complianceValidLocked())
            c.append(&EnvironmentMgr::signalComplianceConfigValidChanged);
    }
}

void EnvironmentMgr::applyBootstrapOptionsLocked(const EnvironmentBootstrapDocument &doc, Changes &c)
{
    // The true selects the bootstrap reading of the offer, in which forcing the option also
    // enables it.
    applyOpenAccessLocked(doc.openAccess, true, c);
    applyPasswordRulesOrDefaultsLocked(doc.passwordRules, c);
    assignGiven(m_randomizeDomains, doc.randomizeDomains, &EnvironmentMgr::onRandomizeDomainsChanged, c);
    // Other editions ignore the document's pinning choice and keep the present state.
    if (doc.certificatePinning && m_edition == Enterprise) {
        m_pinning.setEnabled(*doc.certificatePinning);
        // Reads the state back from the pinning object, so the log shows what is in effect and not
        // merely what was asked for.
        qCInfo(lcRuntime).noquote() << "ENTERPRISE SSL CERTIFICATE PINNING: Pinning is " +
                                 QString(m_pinning.isEnabled() ? "ENABLED" : "DISABLED");
    }
    assignGiven(m_checkForUpdates, doc.checkForUpdates, &EnvironmentMgr::signalCheckForUpdatesChanged, c);
    logCheckForUpdates(doc.checkForUpdates);
}

// Shared by the bootstrap and the user settings. Rules that are present are handed over whole;
// without them the help text is still rebuilt, so that it exists before the first login.
void EnvironmentMgr::applyPasswordRulesOrDefaultsLocked(const std::optional<QJsonObject> &rules, Changes &c)
{
    if (rules) {
        applyPasswordRulesLocked(*rules, c);
        return;
    }
    qCWarning(lcRuntime).noquote() << "PASSWORD COMPLEXITY: Server rules not specified, default rules applied (may not be "
                            "logged in yet).";
    rebuildPasswordHelpLocked(c);
}

// The bootstrap turns the option on when it is either offered or forced; the
// user settings take the offer as it stands.
void EnvironmentMgr::applyOpenAccessLocked(const EnvironmentOpenAccess &access, bool bootstrap, Changes &c)
{
    // Neither offered nor forced clears all four values, so a configuration text or time from an
    // earlier document cannot outlive the option.
    if (!access.enable && !access.force) {
        assign(m_enableZOA, false, &EnvironmentMgr::onEnableZOAChanged, c);
        assign(m_forceZOA, false, &EnvironmentMgr::onForceZOAChanged, c);
        assign(m_configZOA, QString(), &EnvironmentMgr::onConfigZOAChanged, c);
        assign(m_configTimeZOA, qint32(0), &EnvironmentMgr::onConfigTimeZOAChanged, c);
        return;
    }
    // With enable = false and force = true, the bootstrap ends with enabled and forced both true,
    // while the user settings end with enabled false and forced true.
    assign(m_enableZOA, bootstrap ? (access.enable || access.force) : access.enable, &EnvironmentMgr::onEnableZOAChanged, c);
    assign(m_forceZOA, access.force, &EnvironmentMgr::onForceZOAChanged, c);
    assignGiven(m_configZOA, access.config, &EnvironmentMgr::onConfigZOAChanged, c);
    assignGiven(m_configTimeZOA, access.configTime, &EnvironmentMgr::onConfigTimeZOAChanged, c);
}

// Text that is not valid JSON needs no check of its own: fromJson() then returns a null document,
// its object is empty, and applyUserSettings() returns false.
bool EnvironmentMgr::loadUserSettings(const QString &jsonText, bool save)
{
    if (jsonText.isEmpty())
        return false;
    return applyUserSettings(QJsonDocument::fromJson(jsonText.toUtf8()).object(), save);
}

// Applies one server update as a unit: the stamp check, the groups of values, then the snapshot.
// False means the object was empty or older than what is already applied, and no member has
// changed.
bool EnvironmentMgr::applyUserSettings(const QJsonObject &settings, bool save)
{
    if (settings.isEmpty())
        return false;
    const EnvironmentUserSettings values = EnvironmentNetworkParser::userSettingsFrom(settings);
    bool applied = false;
    update([&](Changes &changes) {
        // A last stamp of 0 means nothing has been applied yet, so the first update is accepted
        // whatever its stamp. After that only a strictly smaller stamp is dropped: with 100
        // applied, 99 is ignored while 100 and 101 are applied.
        if (m_lastSettingsStamp != 0 && m_lastSettingsStamp > values.stamp) {
            qCDebug(lcRuntime).noquote() << QStringLiteral("ENVIRONMENT MANAGER: Ignoring User Settings Update, same/older than "
                                                 "last update.(Last: %1 >= Update: %2)")
                                      .arg(m_lastSettingsStamp)
                                      .arg(values.stamp);
            return;
        }
        qCDebug(lcRuntime).noquote() << "ENVIRONMENT MANAGER: Applying User Settings Update, DATA = " +
                                  QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
        applyUserPermissionsLocked(values, changes);
        applyUserOptionsLocked(values, changes);
        applyPasswordRulesOrDefaultsLocked(values.passwordRules, changes);
        applyOpenAccessLocked(values.openAccess, false, changes);
        applyUserComplianceLocked(values.complianceBot, changes);
        applyShredderLocked(values.shredder, changes);
        assignGiven(m_checkForUpdates, values.checkForUpdates, &EnvironmentMgr::signalCheckForUpdatesChanged, changes);
        logCheckForUpdates(values.checkForUpdates);
        // Must come before the snapshot is built, because the snapshot records this stamp; it must
        // also come after the check above, which compares against the previous one.
        m_lastSettingsStamp = values.stamp;
        // Built from the members and not from the update, so it also holds values that this update
        // left out. That is why the apply steps have to be finished first.
        buildUserSettingsJsonLocked();
        // Only marks the snapshot as pending; flushSnapshot() does the writing. Callers that pass
        // save = false still get the rebuilt snapshot in memory.
        if (save && isSignedInLocked())
            saveSnapshotLocked();
        applied = true;
    });
    return applied;
}

// Call permissions are taken in all editions; the rest of the function is skipped for Plus. A new
// permission therefore has to go above or below the edition check according to whether Plus should
// follow it.
void EnvironmentMgr::applyUserPermissionsLocked(const EnvironmentUserSettings &s, Changes &c)
{
    const EnvironmentCallSettings &calls = s.calls;
    assignGiven(m_calls.canStart11Call, calls.canStart11Call, &EnvironmentMgr::signalCanStart11CallChanged, c);
    assignGiven(m_calls.canStartGroupCall, calls.canStartGroupCall, &EnvironmentMgr::signalCanStartGroupCallChanged, c);
    assignGiven(m_calls.canStartRoomCall, calls.canStartRoomCall, &EnvironmentMgr::signalCanStartRoomCallChanged, c);
    assignGiven(m_calls.canAddtoCall, calls.canAddtoCall, &EnvironmentMgr::signalCanAddToCallChanged, c);
    assignGiven(m_calls.canStartScreenShare, calls.canStartScreenShare, &EnvironmentMgr::signalCanStartScreenShareChanged, c);
    assignGiven(m_calls.canVideoCall, calls.canVideoCall, &EnvironmentMgr::signalCanVideoCallChanged, c);
    assignGiven(m_calls.forceTcpCall, calls.forceTcpCall, &EnvironmentMgr::signalForceTcpCallChanged, c);
    if (m_edition == Plus)
        return;
    // This limit, the two message limits and the rooms switch go through their own setters instead
    // of a plain assignment, so use those setters when changing them elsewhere too.
    if (s.forceDeviceLockout)
        setForceDeviceLockoutLocked(QVariant(*s.forceDeviceLockout), c);
    if (s.maxMessageTTL)
        setMaxMessageTTLLocked(QVariant(*s.maxMessageTTL), c);
    if (s.maxMessageBOR)
        setMaxMessageBORLocked(QVariant(*s.maxMessageBOR), c);
    assignGiven(m_canChangePassword, s.canChangePassword, &EnvironmentMgr::onCanChangePasswordChanged, c);
    assignGiven(m_alwaysReauthenticate, s.alwaysReauthenticate, &EnvironmentMgr::signalAlwaysReauthenticateChanged, c);
    assignGiven(m_canAddContact, s.canAddContact, &EnvironmentMgr::onCanAddContactChanged, c);
    assignGiven(m_canCreateRoom, s.canCreateRoom, &EnvironmentMgr::signalCanCreateRoomChanged, c);
    if (s.roomsEnabled)
        setRoomsEnabledLocked(*s.roomsEnabled, c);
}

// Unlike the permissions, these options have no edition check here and are taken for Plus as well.
void EnvironmentMgr::applyUserOptionsLocked(const EnvironmentUserSettings &s, Changes &c)
{
    assignGiven(m_friendFinder, s.friendFinder, &EnvironmentMgr::signalFriendFinderChanged, c);
    if (s.maxAutoDownloadSize)
        assign(m_limits.maxAutoDownloadSize, QVariant(*s.maxAutoDownloadSize), &EnvironmentMgr::signalMaxAutoDownloadSizeChanged, c);
    if (s.maxUploadSize)
        setMaxUploadSizeLocked(QVariant(*s.maxUploadSize), c);
    assignGiven(m_canResetPassword, s.canResetPassword, &EnvironmentMgr::signalCanResetPasswordChanged, c);
    assignGiven(m_userNameRules, s.userNameRules, &EnvironmentMgr::signalUserNameRulesChanged, c);
    assignGiven(m_onlyShowInNetwork, s.onlyShowInNetwork, &EnvironmentMgr::signalOnlyShowInNetworkChanged, c);
    // The update carries a plain number, which is converted to the enumeration before it is
    // compared and stored.
    if (s.verificationMode)
        assign(m_verificationMode, VerificationMode(*s.verificationMode), &EnvironmentMgr::verificationModeChanged, c);
    if (s.inviteUser)
        assign(m_inviteUser, InviteUser(*s.inviteUser), &EnvironmentMgr::signalInviteUserChanged, c);
    assignGiven(m_locationEnabled, s.locationEnabled, &EnvironmentMgr::onLocationEnabledChanged, c);
    assignGiven(m_locationAllowMaps, s.locationAllowMaps, &EnvironmentMgr::onLocationAllowMapsChanged, c);
    assignGiven(m_presenceAllowed, s.presenceEnabled, &EnvironmentMgr::onPresenceAllowedChanged, c);
    // The two 2FA values are passed without a signal, so code that shows them has to read them
    // again to notice a change.
    assignGiven(m_enabled2FA, s.enabled2FA, nullptr, c);
    assignGiven(m_active2FA, s.active2FA, nullptr, c);
    assignGiven(m_showHomographWarning, s.showHomographWarning, &EnvironmentMgr::onShowHomographWarningChanged, c);
    assignGiven(m_randomizeDomains, s.randomizeDomains, &EnvironmentMgr::onRandomizeDomainsChanged, c);
    assignGiven(m_quickResponses, s.quickResponses, &EnvironmentMgr::onQuickResponsesChanged, c);
    assignGiven(m_filesEnabled, s.filesEnabled, &EnvironmentMgr::onFilesEnabledChanged, c);
    assignGiven(m_allowLinkPreview, s.allowLinkPreview, &EnvironmentMgr::signalAllowLinkPreviewChanged, c);
    if (s.certificatePinning)
        setCertPinningLocked(*s.certificatePinning, false, c);
    assignGiven(m_allowCombinedDashboard, s.allowCombinedDashboard, &EnvironmentMgr::signalAllowCombinedDashboardChanged, c);
}

// The signed-in account's stored bot wins; the update's bot is taken only
// when none is known.
void EnvironmentMgr::applyUserComplianceLocked(const EnvironmentComplianceBot &bot, Changes &c)
{
    if (m_edition != Enterprise)
        return;
    if (isSignedInLocked()) {
        // An empty column leaves the member alone, so a partly filled account row overrides just
        // the fields it has.
        const auto fromAccount = [this](const QString &column, QString &member) {
            const QString value = QString::fromUtf8(m_account->accountValue(column));
            if (!value.isEmpty())
                member = value;
        };
        fromAccount(kComplianceBotName, m_botName);
        fromAccount(kComplianceBotUname, m_botUname);
        fromAccount(kComplianceBotKey, m_botKey);
    }
    // All three must be empty before the update's bot is considered. If the account supplied only
    // a name, the update's key and uname are not mixed in, which keeps fields of two different
    // bots apart.
    if (m_botName.isEmpty() && m_botKey.isEmpty() && m_botUname.isEmpty() && bot.given) {
        const auto take = [](const QString &value, QString &member) {
            if (!value.isEmpty())
                member = value;
        };
        take(bot.name, m_botName);
        take(bot.key, m_botKey);
        take(bot.uname, m_botUname);
    }
    // Checked on the final values, wherever they came from, and queued even if they did not
    // change.
    if (complianceValidLocked())
        c.append(&EnvironmentMgr::signalComplianceConfigValidChanged);
}

// Without the options the defaults hold: background deletion only, at 10.
void EnvironmentMgr::applyShredderLocked(const EnvironmentShredderOptions &shredder, Changes &c)
{
    if (!shredder.given) {
        assign(m_shredderCanProcessManually, false, &EnvironmentMgr::signalShredderCanProcessManuallyChanged, c);
        assign(m_shredderCanProcessInBackground, true, &EnvironmentMgr::signalShredderCanProcessInBackgroundChanged, c);
        assign(m_shredderIntensity, 10, &EnvironmentMgr::signalShredderIntensityChanged, c);
        return;
    }
    // Once options are given, one that is missing from them is passed on as an empty optional; the
    // defaults above are not filled in for it.
    assignGiven(m_shredderCanProcessManually, shredder.canProcessManually, &EnvironmentMgr::signalShredderCanProcessManuallyChanged, c);
    assignGiven(m_shredderCanProcessInBackground, shredder.canProcessInBackground, &EnvironmentMgr::signalShredderCanProcessInBackgroundChanged, c);
    assignGiven(m_shredderIntensity, shredder.intensity, &EnvironmentMgr::signalShredderIntensityChanged, c);
}

// For callers that do not hold m_mutex; code already running inside update() uses the Locked form.
void EnvironmentMgr::buildUserSettingsJson()
{
    QMutexLocker lock(&m_mutex);
    buildUserSettingsJsonLocked();
}

// Updates m_snapshot in place through a reference. Keys not written in this pass keep their
// earlier value, which matters for the bot fields, as they are written only under a condition.
// Besides filling the JSON, it can also set values on the account.
void EnvironmentMgr::buildUserSettingsJsonLocked()
{
    QJsonObject &j = m_snapshot;
    // The cast selects QJsonValue's 64-bit integer constructor explicitly.
    j[kPermmod] = qint64(m_lastSettingsStamp);
    j[kFriendFinder] = m_friendFinder;
    // The limits are QVariants, and an invalid one converts to 0, so a limit that was never set
    // appears in the snapshot as 0 and not as a missing key.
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
        // Puts the bot back into the same columns that applyUserComplianceLocked() reads first. A
        // bot taken from one update is thereby the known one at the next update and wins over what
        // that update offers.
        if (isSignedInLocked()) {
            m_account->setAccountValue(kComplianceBotName, m_botName.toUtf8());
            m_account->setAccountValue(kComplianceBotUname, m_botUname.toUtf8());
            m_account->setAccountValue(kComplianceBotKey, m_botKey.toUtf8());
        }
    }
    // The call permissions form a nested object that is replaced as a whole, so unlike the top
    // level no old key can remain in it.
    j[kCALLING] = QJsonObject{{kCanStart11Call, m_calls.canStart11Call},         {kCanStartGroupCall, m_calls.canStartGroupCall},
                              {kCanStartRoomCall, m_calls.canStartRoomCall},     {kCanAddtoCall, m_calls.canAddtoCall},
                              {kCanStartScreenShare, m_calls.canStartScreenShare}, {kCanVideoCall, m_calls.canVideoCall},
                              {kForceTcpCall, m_calls.forceTcpCall}};
}

// The account row is saved after the lock is released: saving takes the
// database's lock, and the database thread calls in here while holding it.
void EnvironmentMgr::saveSnapshotLocked()
{
    // A flag is enough because the text is produced at flush time; several requests before a flush
    // lead to a single write of the latest state.
    m_snapshotPending = true;
}

// Writes the pending snapshot in two steps: text is made under the lock, then stored without it.
// Call it with m_mutex released; calling it with nothing pending costs only the check.
void EnvironmentMgr::flushSnapshot()
{
    QByteArray text;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_snapshotPending)
            return;
        // Cleared together with taking the text, before the slow save. A request that comes in
        // during the save sets the flag again and is written by the next flush; clearing it
        // afterwards would lose that request.
        m_snapshotPending = false;
        text = QJsonDocument(m_snapshot).toJson(QJsonDocument::Indented);
    }
    if (m_account) {
        m_account->setAccountValue("envJson", text);
        m_account->saveAccount();
    }
}

// Takes everything the store offers: address, certificates, registration keys, token and user id
// mode. It returns false, changing nothing, when the parser finds no network configuration in the
// store.
bool EnvironmentMgr::loadNetworkConfig(QSettings &store)
{
    const EnvironmentNetworkStore network = EnvironmentNetworkParser::networkStoreFrom(store);
    bool applied = false;
    update([&](Changes &changes) {
        if (!network.given)
            return;
        applyNetworkServerLocked(store, network, QStringLiteral("init"));
        applyServerRegKeysLocked(network.keys);
        if (!network.networkToken.isEmpty())
            assign(m_networkToken, network.networkToken, &EnvironmentMgr::signalNetworkTokenChanged, changes);
        // An absent flag is not the same as false. The mode is then left as it is, and the patch
        // flag lets patchUserNameMode() derive it from the user id later.
        if (network.emailAsUserId) {
            setEmailAsUserIdModeLocked(*network.emailAsUserId, changes);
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

// A narrower counterpart of loadNetworkConfig(): it renews just the server address and
// certificates, leaving keys, token and user id mode alone. It takes the lock directly instead of
// going through update(), as it has no signals to queue.
bool EnvironmentMgr::refreshNetworkConfig(QSettings &store)
{
    const EnvironmentNetworkStore network = EnvironmentNetworkParser::networkStoreFrom(store);
    QMutexLocker lock(&m_mutex);
    if (!network.namesServer)
        return false;
    applyNetworkServerLocked(store, network, QStringLiteral("refresh"));
    return true;
}

// The stored server address (the default one first) and its certificates.
void EnvironmentMgr::applyNetworkServerLocked(QSettings &store, const EnvironmentNetworkStore &network, const QString &when)
{
    // Only one address is applied. If the store has both, the default one is used and baseURL is
    // not looked at; if it has neither, the present address stays.
    if (!network.defaultBaseUrl.isEmpty()) {
        qCDebug(lcRuntime).noquote() << "LOAD NETWORK CONFIG (" + when + "): Using defaultBaseURL: " + network.defaultBaseUrl;
        applyBaseURLLocked(store, network.defaultBaseUrl, true);
    } else if (!network.baseUrl.isEmpty()) {
        qCDebug(lcRuntime).noquote() << "LOAD NETWORK CONFIG (" + when + "): Using baseURL: " + network.baseUrl;
        applyBaseURLLocked(store, network.baseUrl, false);
    }
    // Runs whichever address was chosen, and also when there was none.
    m_pinning.load(network.certs, "(" + when + ")");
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
    // A stored address that ends in a version path is stripped and written back to the key it came
    // from. The next load then finds it without a version and leaves the store alone, while the
    // path appended below still matches this client.
    bool versioned = false;
    const QString stripped = EnvironmentNetworkParser::unversionedBaseUrl(url, &versioned);
    if (versioned)
        store.setValue(isDefault ? "DefaultBaseURL" : "baseURL", stripped);
    const QString full = stripped + apiVersionPath;
    if (isDefault) {
        // Both defaults receive the same address.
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
    // An empty list means the store had no keys, not that the account's keys should be removed.
    if (keys.isEmpty())
        return;
    // The keys go to the account only; m_bootstrap.serverRegKeys, which saveNetworkConfig()
    // writes, is not changed here.
    if (m_account && !m_account->setServerKeys(keys))
        qCDebug(lcRuntime).noquote() << "Failed to set Server Registration Keys!";
}

void EnvironmentMgr::saveNetworkConfig(QSettings &store)
{
    QMutexLocker lock(&m_mutex);
    // The address in use wins over the default. Whichever is found is stored as "baseURL", so
    // "DefaultBaseURL" is never written here.
    QString url = ZemvoAppContext::baseURL();
    if (url.isEmpty())
        url = ZemvoAppContext::defaultBaseURL();
    store.setValue("baseURL", url);
    // Certificates and keys come from the bootstrap lists, not from the pinning object or the
    // account.
    store.setValue("certs", m_bootstrap.serverCerts);
    store.setValue("keys", m_bootstrap.serverRegKeys);
    store.setValue("networkToken", m_networkToken);
    store.setValue("emailAsUserId", m_emailAsUserIdMode);
    store.setValue("isCertificatePinning", m_pinning.isEnabled());
    // Writes the values to permanent storage now instead of leaving it to QSettings' own schedule.
    store.sync();
}

// Completes a load that found no user id mode, using the id the user signs in with. Without a
// patch outstanding it returns false and touches neither store.
bool EnvironmentMgr::patchUserNameMode(const QString &userId, QSettings &bootstrapStore, QSettings &defaultStore)
{
    bool applied = false;
    update([&](Changes &changes) {
        if (!m_bootstrap.needsUserNameModePatch)
            return;
        const bool mode = isValidEmailAddress(userId.toLower());
        setEmailAsUserIdModeLocked(mode, changes);
        // Both stores get the flag, under the key saveNetworkConfig() also uses, so they agree
        // with the mode now in memory.
        bootstrapStore.setValue("emailAsUserId", mode);
        defaultStore.setValue("emailAsUserId", mode);
        const bool redact = ZemvoLogger::isRedactLogs();
        qCWarning(lcRuntime).noquote() << "LOAD NETWORK CONFIG (login): successfully patched userNameMode(emailAsUserId) flag "
                                "for network config.\n\tUserId = " +
                                    (redact ? QStringLiteral("<redacted>") : userId) +
                                    ", emailAsUserIdMode = " + (mode ? "true" : "false");
        // Makes the patch a one-time step: later logins do not derive the mode again unless
        // another load finds the flag missing.
        m_bootstrap.needsUserNameModePatch = false;
        applied = true;
    });
    return applied;
}
