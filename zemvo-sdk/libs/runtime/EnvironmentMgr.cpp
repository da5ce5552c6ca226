/*
 * Holds the settings and permissions of a network behind a mutex and tells listeners what changed.
 * Setters such as setRoomsEnabled() hand a lambda to update(); functions ending in Locked alter
 * the fields and record signals in a Changes list, which emitChanges() sends. clearLocked() puts
 * starting values back, partly chosen by edition, for both the constructor and clear(). Limits for
 * TTL, BOR and upload size are adjusted on the way in, while password and file type rules come
 * from EnvironmentRules and certificate checks from EnvironmentPinning. A Locked function expects
 * m_mutex to be held by its caller.
 */
#include "EnvironmentMgr.h"

#include "EnvironmentKeys.h"
#include "EnvironmentRules.h"
#include "ZemvoAppContext.h"
#include "ZemvoLogger.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

#include <atomic>

namespace {

// Atomic because instance() reads it without taking a lock, possibly from another thread.
std::atomic<EnvironmentMgr *> g_instance{nullptr};

// Upper bound for the Messenger and Plus editions, applied to the BOR maximum as well as the TTL
// maximum.
constexpr qint64 kMessengerMaxTTL = 518400;
// Only the starting TTL maximum of the editions other than Messenger, not a ceiling:
// setMaxMessageTTL() may go above it.
constexpr qint64 kDefaultMaxTTL = 2592000;

QVariantList toVariantList(std::initializer_list<int> values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

// A choice list narrowed to the choices not above the given maximum; with
// zeroTakesAll a maximum of 0 keeps every choice.
QVariantList choicesUpTo(const QVariantList &choices, qint64 maximum, bool zeroTakesAll)
{
    QVariantList list;
    for (const QVariant &choice : choices) {
        // Stopping at the first choice that is too large is enough only because the default lists
        // are in ascending order; a list out of order would lose valid choices. With 5, 60, 1800,
        // 86400 and a maximum of 100 the result is 5, 60.
        if (!(zeroTakesAll && maximum == 0) && maximum < choice.toLongLong())
            break;
        list.append(choice);
    }
    return list;
}

// A maximum below 1, which includes a null QVariant, means no limit and the value passes
// unchanged, even if negative. Under a real limit a value below 1 becomes the maximum and not 1:
// with 518400, an input of 60 stays 60, while 0 and 600000 both give 518400.
qint64 capTo(const QVariant &maximumValue, int value)
{
    const qint64 maximum = maximumValue.toLongLong();
    if (maximum < 1 || (value >= 1 && value <= maximum))
        return value;
    return maximum;
}

// Uses the same range as capTo(), so a value is allowed exactly when capTo() would return it
// unchanged. Under a maximum of 1800, 1800 is allowed but 0 and 1801 are not.
bool allowedBy(const QVariant &maximumValue, int value)
{
    const qint64 maximum = maximumValue.toLongLong();
    return maximum < 1 || (value >= 1 && value <= maximum);
}

} // namespace

// Pinning starts enabled for the Enterprise edition alone. The starting values come from
// clearLocked(), so a new manager and a cleared one share their defaults; the recorded changes are
// dropped, since nobody can be connected to an object still under construction. The instance is
// published last, so that instance() does not hand out a half-filled manager, and a later manager
// replaces an earlier one.
EnvironmentMgr::EnvironmentMgr(int editionType, bool production, EnvironmentAccount *account)
    : m_edition(editionType), m_production(production), m_account(account), m_pinning(editionType == Enterprise)
{
    m_filesBlackList = EnvironmentKeys::defaultFilesBlackList;
    Changes ignored;
    QMutexLocker lock(&m_mutex);
    clearLocked(ignored);
    if (m_edition == Messenger)
        rebuildPasswordHelpLocked(ignored);
    m_checkForUpdates = false;
    g_instance.store(this);
}

EnvironmentMgr::~EnvironmentMgr()
{
    // The exchange clears the pointer only if it still names this manager, so destroying an old
    // one does not unregister its successor. The local copy is needed because a failed exchange
    // overwrites its expected value.
    EnvironmentMgr *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

EnvironmentMgr *EnvironmentMgr::instance()
{
    return g_instance.load();
}

void EnvironmentMgr::emitChanges(const Changes &changes)
{
    // The snapshot is flushed before any slot runs. Signals then go out in the order they were
    // recorded, and one recorded twice is emitted twice.
    flushSnapshot();
    for (Signal signal : changes)
        emit(this->*signal)();
}

void EnvironmentMgr::clear()
{
    update([&](Changes &changes) { clearLocked(changes); });
}

// The order matters in places, because later steps override defaults set earlier. Fields written
// directly instead of through assign() add no signal to the list. The account's setServerKeys() is
// called from here with the mutex held.
void EnvironmentMgr::clearLocked(Changes &c)
{
    assign(m_isOnPrem, false, &EnvironmentMgr::signalHasConfigurationChanged, c);
    m_lastSettingsStamp = 0;
    m_bootstrap.serverCerts.clear();
    m_bootstrap.serviceHost.clear();
    m_bootstrap.serverRegKeys.clear();
    m_networkToken.clear();
    m_pinning.clearCertificates();
    // The null also makes the Messenger upload limit further down count as new; if the old
    // converted number stayed, an equal input would be skipped.
    m_limits.maxUploadSize = QVariant();
    m_limits.maxAutoDownloadSize = QVariant();
    ZemvoAppContext::setBaseURL(QString());
    // A manager without an account has no keys to reset. A failure is only logged, and the rest of
    // the clear goes on.
    if (m_account && !m_account->setServerKeys(QStringList()))
        qCDebug(lcRuntime).noquote() << "Failed to reset Server Registration Keys!";

    assign(m_friendFinder, false, &EnvironmentMgr::signalFriendFinderChanged, c);
    assign(m_groupConvoSupported, true, &EnvironmentMgr::signalGroupConvoSupportedChanged, c);
    assign(m_deleteRecallMsgSupported, true, &EnvironmentMgr::signalDeleteRecallMsgSupportedChanged, c);
    assign(m_blockedUserSupported, true, &EnvironmentMgr::signalBlockedUserSupportedChanged, c);
    assign(m_canChangePassword, true, &EnvironmentMgr::onCanChangePasswordChanged, c);
    assign(m_canCreateRoom, true, &EnvironmentMgr::signalCanCreateRoomChanged, c);
    assign(m_canAddContact, true, &EnvironmentMgr::onCanAddContactChanged, c);
    assign(m_alwaysReauthenticate, false, &EnvironmentMgr::signalAlwaysReauthenticateChanged, c);
    m_bootstrap.requirePhoneVerify = m_bootstrap.requireEmailVerify = m_bootstrap.requireVideoVerify = true;
    m_enabled2FA = false;
    assign(m_randomizeDomains, false, &EnvironmentMgr::onRandomizeDomainsChanged, c);
    assign(m_quickResponses, QStringList(), &EnvironmentMgr::onQuickResponsesChanged, c);

    resetCallPermissionsLocked(c);

    // True for editions such as Professional and Plus. Blackout is excluded here but not from the
    // e-mail mode below, so it uses e-mail addresses as user ids and still may not leave the
    // network.
    const bool open = m_edition != Messenger && m_edition != Enterprise && m_edition != Blackout;
    assign(m_canLeaveNetwork, open, &EnvironmentMgr::onCanLeaveNetworkChanged, c);
    assign(m_canResetPassword, open, &EnvironmentMgr::signalCanResetPasswordChanged, c);
    // The default expression wants a letter, mark or digit at each end and allows up to 126
    // characters between them, so names have 2 to 128 characters: "a" fails, "a1" passes.
    assign(m_userNameRules, EnvironmentKeys::defaultUserNameRules, &EnvironmentMgr::signalUserNameRulesChanged, c);

    // Has to come after the contact defaults above: for Messenger and Enterprise the mode is off,
    // which turns canAddContact from true back to false. Set the other way round, contacts could
    // be added there.
    setEmailAsUserIdModeLocked(m_edition != Messenger && m_edition != Enterprise, c);
    setRoomsEnabledLocked(true, c);
    if (m_edition == Messenger)
        setMaxUploadSizeLocked(qlonglong(10485760), c);

    // Both default lists must stay ascending, since choicesUpTo() stops at the first choice above
    // the maximum.
    m_limits.defaultBORChoices = toVariantList({5, 60, 1800, 86400});
    m_limits.defaultTTLChoices = m_edition == Messenger ? toVariantList({43200, 86400, 172800, 345600, 518400})
                                                 : toVariantList({28800, 86400, 2592000, 15552000, 31536000});
    m_limits.availableEnvelopeBOR = m_limits.defaultBORChoices;
    m_limits.availableEnvelopeTTL = m_limits.defaultTTLChoices;
    m_limits.maxMessageBOR = qlonglong(0);
    m_limits.maxMessageTTL = qlonglong(m_edition == Messenger ? kMessengerMaxTTL : kDefaultMaxTTL);
    assign(m_allowLinkPreview, false, &EnvironmentMgr::signalAllowLinkPreviewChanged, c);
}

// Unlike the room and contact permissions, which clearLocked() first sets to true, the call
// permissions start denied and have to be granted.
void EnvironmentMgr::resetCallPermissionsLocked(Changes &c)
{
    assign(m_calls.canStart11Call, false, &EnvironmentMgr::signalCanStart11CallChanged, c);
    assign(m_calls.canStartGroupCall, false, &EnvironmentMgr::signalCanStartGroupCallChanged, c);
    assign(m_calls.canStartRoomCall, false, &EnvironmentMgr::signalCanStartRoomCallChanged, c);
    assign(m_calls.canAddtoCall, false, &EnvironmentMgr::signalCanAddToCallChanged, c);
    assign(m_calls.canStartScreenShare, false, &EnvironmentMgr::signalCanStartScreenShareChanged, c);
    assign(m_calls.canVideoCall, false, &EnvironmentMgr::signalCanVideoCallChanged, c);
    assign(m_calls.forceTcpCall, false, &EnvironmentMgr::signalForceTcpCallChanged, c);
}

// A lockout count that was never set, or was stored as null, reads as 0, so callers always get a
// value.
QVariant EnvironmentMgr::forceDeviceLockout() const
{
    const QVariant value = read(m_limits.forceDeviceLockout);
    return value.isNull() ? QVariant(0) : value;
}

void EnvironmentMgr::setForceDeviceLockout(const QVariant &value)
{
    update([&](Changes &changes) { setForceDeviceLockoutLocked(value, changes); });
}

// A null or non-numeric value converts to 0, passes the test and is stored as given;
// forceDeviceLockout() turns a stored null into 0 on reading.
void EnvironmentMgr::setForceDeviceLockoutLocked(const QVariant &value, Changes &changes)
{
    // Negative counts select the fallback, which the bootstrap sets to 5.
    const QVariant candidate = value.toInt() >= 0 ? value : m_limits.deviceLockoutFallback;
    assign(m_limits.forceDeviceLockout, candidate, &EnvironmentMgr::signalForceDeviceLockout, changes);
}

void EnvironmentMgr::setMaxUploadSize(const QVariant &value)
{
    update([&](Changes &changes) { setMaxUploadSizeLocked(value, changes); });
}

void EnvironmentMgr::setMaxUploadSizeLocked(const QVariant &value, Changes &changes)
{
    // The stored number is already converted, so passing the current limit back in ends here and
    // is not scaled a second time. A null value is accepted and removes the limit's number.
    if (m_limits.maxUploadSize == value)
        return;
    m_limits.maxUploadSize = value;
    if (!value.isNull()) {
        // The server counts in powers of 1000, the client in powers of 1024.
        double x = value.toDouble();
        // One factor of 1.024 is applied for each threshold exceeded, so 10,000,000 passes 1e6 and
        // 1e3 and becomes 10,240,000 and then 10,485,760. Going from the largest down keeps the
        // growth from triggering a higher step: 999,999 grows past 1e6 only after that test is
        // over. The comparison is strict, so exactly 1000 stays 1000.
        for (double threshold : {1e12, 1e9, 1e6, 1e3}) {
            if (x > threshold)
                x = x * 1024 / 1000;
        }
        m_limits.maxUploadSize = qlonglong(x);
    }
    changes.append(&EnvironmentMgr::signalMaxUploadSizeChanged);
}

void EnvironmentMgr::setMaxMessageTTL(const QVariant &value)
{
    update([&](Changes &changes) { setMaxMessageTTLLocked(value, changes); });
}

void EnvironmentMgr::setMaxMessageTTLLocked(const QVariant &value, Changes &changes)
{
    if (m_limits.maxMessageTTL == value)
        return;
    m_limits.maxMessageTTL = value;
    if ((m_edition == Messenger || m_edition == Plus) && value.toLongLong() > kMessengerMaxTTL)
        m_limits.maxMessageTTL = kMessengerMaxTTL;
    // The choices are always cut from the full default list, not from the current one, so raising
    // the maximum brings back choices removed before. With the non-Messenger defaults, 100000
    // leaves 28800 and 86400.
    m_limits.availableEnvelopeTTL = choicesUpTo(m_limits.defaultTTLChoices, value.toLongLong(), false);
    changes.append(&EnvironmentMgr::onAvailableEnvelopeTTLChanged);
    changes.append(&EnvironmentMgr::onMaxMessageTTLChanged);
}

void EnvironmentMgr::setMaxMessageBOR(const QVariant &value)
{
    update([&](Changes &changes) { setMaxMessageBORLocked(value, changes); });
}

void EnvironmentMgr::setMaxMessageBORLocked(const QVariant &value, Changes &changes)
{
    if (m_limits.maxMessageBOR == value)
        return;
    m_limits.maxMessageBOR = value;
    if ((m_edition == Messenger || m_edition == Plus) && value.toLongLong() > kMessengerMaxTTL)
        m_limits.maxMessageBOR = kMessengerMaxTTL;
    // Here 0 means unlimited and keeps all four defaults, while 1800 leaves 5, 60 and 1800. The
    // choices are announced through assign(), the maximum itself on every call that gets this far.
    const QVariantList choices = choicesUpTo(m_limits.defaultBORChoices, value.toLongLong(), true);
    assign(m_limits.availableEnvelopeBOR, choices, &EnvironmentMgr::onAvailableEnvelopeBORChanged, changes);
    changes.append(&EnvironmentMgr::onMaxMessageBORChanged);
}

bool EnvironmentMgr::isComplianceConfigValid() const
{
    QMutexLocker lock(&m_mutex);
    return complianceValidLocked();
}

bool EnvironmentMgr::complianceValidLocked() const
{
    return !m_botName.isEmpty() && !m_botKey.isEmpty() && !m_botUname.isEmpty();
}

void EnvironmentMgr::setRoomsEnabled(bool value)
{
    update([&](Changes &changes) { setRoomsEnabledLocked(value, changes); });
}

// Disabling rooms also withdraws the right to create them. Enabling them again does not give it
// back; canCreateRoom has to be set separately.
void EnvironmentMgr::setRoomsEnabledLocked(bool value, Changes &changes)
{
    assign(m_roomsEnabled, value, &EnvironmentMgr::onRoomsEnabledChanged, changes);
    if (!m_roomsEnabled)
        assign(m_canCreateRoom, false, &EnvironmentMgr::signalCanCreateRoomChanged, changes);
}

void EnvironmentMgr::setEmailAsUserIdMode(bool value)
{
    update([&](Changes &changes) { setEmailAsUserIdModeLocked(value, changes); });
}

// The contact restrictions below are applied whenever the mode ends up off, even if it was off
// before, because clearLocked() has just reset canAddContact to true and relies on this. Turning
// the mode on lifts none of them.
void EnvironmentMgr::setEmailAsUserIdModeLocked(bool value, Changes &changes)
{
    if (m_emailAsUserIdMode != value) {
        qCInfo(lcRuntime).noquote() << "SET EMAIL-AS-USERID = " + QString(value ? "true" : "false");
        assign(m_emailAsUserIdMode, value, &EnvironmentMgr::signalEmailAsUserIdModeChanged, changes);
    }
    // Networks that do not use e-mail addresses as user ids keep contacts
    // inside the network.
    if (!m_emailAsUserIdMode) {
        assign(m_onlyShowInNetwork, true, &EnvironmentMgr::signalOnlyShowInNetworkChanged, changes);
        assign(m_friendFinder, false, &EnvironmentMgr::signalFriendFinderChanged, changes);
        assign(m_canAddContact, false, &EnvironmentMgr::onCanAddContactChanged, changes);
    }
}

// The edition is checked at reading time, so the stored value may be true and is still reported as
// false for these two editions.
bool EnvironmentMgr::randomizeDomains() const
{
    if (m_edition == Messenger || m_edition == Professional)
        return false;
    return read(m_randomizeDomains);
}

void EnvironmentMgr::setMsgUploadV2Enabled(bool value)
{
    update([&](Changes &changes) {
        assign(m_msgUploadV2Enabled, value, &EnvironmentMgr::onMsgUploadV2EnabledChanged, changes);
    });
}

void EnvironmentMgr::setCertPinning(bool value, bool save)
{
    update([&](Changes &changes) { setCertPinningLocked(value, save, changes); });
}

// Ignored outside Enterprise, where pinning keeps the disabled state given by the constructor. A
// save is made even when the value is the same, but the signal is recorded only for a real change,
// which is why the old state is compared before it is overwritten.
void EnvironmentMgr::setCertPinningLocked(bool value, bool save, Changes &changes)
{
    if (m_edition != Enterprise)
        return;
    const bool changed = m_pinning.isEnabled() != value;
    m_pinning.setEnabled(value);
    if (save && isSignedInLocked()) {
        buildUserSettingsJsonLocked();
        saveSnapshotLocked();
    }
    if (changed)
        changes.append(&EnvironmentMgr::signalCertPinningChanged);
    qCInfo(lcRuntime).noquote() << "ENTERPRISE SSL CERTIFICATE PINNING: Pinning is " + QString(value ? "ENABLED" : "DISABLED");
}

// The inner block ends the lock before flushSnapshot() runs, and the settings are rebuilt only
// after the new value is in place. An unchanged value returns early, without saving even if save
// is true. No signal is sent.
void EnvironmentMgr::setEnabled2FA(bool value, bool save)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_enabled2FA == value)
            return;
        m_enabled2FA = value;
        if (save && isSignedInLocked()) {
            buildUserSettingsJsonLocked();
            saveSnapshotLocked();
        }
    }
    flushSnapshot();
}

void EnvironmentMgr::set2FAActive(bool value, bool save)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_active2FA == value)
            return;
        m_active2FA = value;
        if (save && isSignedInLocked()) {
            // The JSON must be rebuilt before the snapshot is saved, or the saved settings would
            // lack the new flag.
            buildUserSettingsJsonLocked();
            saveSnapshotLocked();
        }
    }
    flushSnapshot();
}

void EnvironmentMgr::resetLastSettingsStamp()
{
    QMutexLocker lock(&m_mutex);
    m_lastSettingsStamp = 0;
}

void EnvironmentMgr::clearComplianceConfig()
{
    {
        QMutexLocker lock(&m_mutex);
        m_botName.clear();
        m_botKey.clear();
        m_botUname.clear();
    }
    // Emitted after the lock is released, because a slot is likely to call
    // isComplianceConfigValid(), which takes the same mutex. It is sent even if the three values
    // were already empty.
    emit signalComplianceConfigValidChanged();
}

qint64 EnvironmentMgr::capMessageTTL(int value) const
{
    return capTo(maxMessageTTL(), value);
}

// After a clear the BOR maximum is 0, which means no cap, so 90000 comes back as 90000 until a
// maximum is set.
qint64 EnvironmentMgr::capMessageBOR(int value) const
{
    return capTo(maxMessageBOR(), value);
}

bool EnvironmentMgr::isMessageTTLAllowed(int value) const
{
    return allowedBy(maxMessageTTL(), value);
}

bool EnvironmentMgr::isMessageBORAllowed(int value) const
{
    return allowedBy(maxMessageBOR(), value);
}

bool EnvironmentMgr::isSignedInLocked() const
{
    return m_account && m_account->isSignedIn();
}

// ---- rules (EnvironmentRules) ----

void EnvironmentMgr::applyPasswordRules(const QJsonObject &rules)
{
    update([&](Changes &changes) { applyPasswordRulesLocked(rules, changes); });
}

// The current rules are handed to the parser along with the new JSON. The help text is rebuilt
// last because it is made from m_password, which the assignments before it update.
void EnvironmentMgr::applyPasswordRulesLocked(const QJsonObject &rules, Changes &c)
{
    const EnvironmentPasswordRules read = EnvironmentRules::passwordRulesFrom(rules, m_password);
    assign(m_password.regex, read.regex, &EnvironmentMgr::onPasswordRegex, c);
    assign(m_password.minLength, read.minLength, &EnvironmentMgr::onPasswordMinLen, c);
    assign(m_password.uppercase, read.uppercase, &EnvironmentMgr::onPasswordUppercase, c);
    assign(m_password.lowercase, read.lowercase, &EnvironmentMgr::onPasswordLowercase, c);
    assign(m_password.numbers, read.numbers, &EnvironmentMgr::onPasswordNumbers, c);
    assign(m_password.symbols, read.symbols, &EnvironmentMgr::onPasswordSymbols, c);
    rebuildPasswordHelpLocked(c);
}

// The argument is not used: the help text is always derived from the current password rules, and
// calling this only rebuilds and announces it.
void EnvironmentMgr::setPasswordHelp(const QString &)
{
    update([&](Changes &changes) { rebuildPasswordHelpLocked(changes); });
}

void EnvironmentMgr::rebuildPasswordHelpLocked(Changes &changes)
{
    m_password.help = EnvironmentRules::passwordHelp(m_password);
    // The help text is announced on every rebuild, changed or not.
    changes.append(&EnvironmentMgr::onPasswordHelp);
}

QString EnvironmentMgr::getRemainingStringFromTTL(int ttl) const
{
    return EnvironmentRules::remainingTextForTTL(ttl);
}

QString EnvironmentMgr::getShortStringFromTTL(int ttl) const
{
    return EnvironmentRules::shortTextForTTL(ttl);
}

bool EnvironmentMgr::isFileTypeBlacklisted(const QString &fileType) const
{
    return EnvironmentRules::isFileTypeListed(filesBlackList(), fileType);
}

// ---- pinning (EnvironmentPinning), called from network worker threads ----

void EnvironmentMgr::loadPinnedCertificates(const QStringList &texts, const QString &tag)
{
    QMutexLocker lock(&m_mutex);
    m_pinning.load(texts, tag);
}

void EnvironmentMgr::setPinnedCertificates(const QList<QSslCertificate> &certificates)
{
    QMutexLocker lock(&m_mutex);
    m_pinning.setCertificates(certificates);
}

void EnvironmentMgr::applyCertificatePinning(QNetworkRequest &request, bool bypass) const
{
    // This replaces the request's whole SSL configuration, so any other SSL setting must be made
    // on the request afterwards or it is lost.
    request.setSslConfiguration(read(m_pinning).sslConfiguration(bypass));
}

void EnvironmentMgr::prepareSslConfiguration(QWebSocket &socket, bool bypass) const
{
    socket.setSslConfiguration(read(m_pinning).sslConfiguration(bypass));
}

bool EnvironmentMgr::isPinned(const QList<QSslCertificate> &peerChain, bool bypass) const
{
    // Works on one copy, so the decision whether pinning applies and the certificates compared
    // belong to the same state, even if another thread replaces the pins meanwhile.
    const EnvironmentPinning pinning = read(m_pinning);
    // True means the connection is acceptable, not that a pin was found: when pinning does not
    // apply, the peer chain is not looked at.
    return !pinning.applies(bypass) || EnvironmentPinning::chainShowsPin(peerChain, pinning.certificates());
}
