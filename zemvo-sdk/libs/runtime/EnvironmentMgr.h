/*
 * Keeps the effective options of one network in a single QObject and serves them to C++ and QML as
 * properties. Getters copy one member under the lock through read(). Ordinary setters go through
 * update(), which gathers pointers to the signals due in a Changes list and hands that list to
 * emitChanges() once the lock is released. Larger inputs such as the bootstrap document, the user
 * settings and the network stores have their own entry points, backed by helpers with names ending
 * in Locked that expect the lock to be held. Some getters also mix in the edition or the
 * production flag, so what they return can differ from what was stored.
 */
#pragma once

// The network's server-configured options and permissions.
//
// Locking: every member below the lock is guarded by m_mutex (recursive, so
// compound operations can call the locked helpers of simple ones). Workers
// (task, push channel, message, network) call into the object from their own
// threads while the GUI thread and QML read it. Change signals are collected
// while the lock is held and emitted only after it is released, on the
// calling thread; Qt queues them to receivers on other threads. So a receiver
// connected directly that reads a property never deadlocks, and no reader
// ever sees a half-written value.

#include "EnvironmentAccount.h"
#include "EnvironmentNetworkValues.h"
#include "EnvironmentPinning.h"
#include "EnvironmentValues.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

// These types appear here only as reference parameters, so forward declarations are enough. Code
// that calls those methods has to include the full headers itself.
class QNetworkRequest;
class QSettings;
class QWebSocket;

class EnvironmentMgr : public QObject
{
    Q_OBJECT
public:
    // Starts at 0, and m_verificationMode starts with that value, so the mode reads
    // VerificationRequired until something else is stored.
    enum VerificationMode { VerificationRequired = 0, VerificationOptional = 1, VerificationNone = 2 };
    // Registers the enum with the meta-object system, which lets QML use the names and lets the
    // verificationMode property carry the type. It has to come after the enum it names.
    Q_ENUM(VerificationMode)
    enum InviteUser { NoInvitesAllowed = 0, InvitesToMeAllowed = 1, InvitesToProAllowed = 2 };
    Q_ENUM(InviteUser)

    enum Edition { Messenger = 0, Professional = 1, Enterprise = 2, Plus = 3, Blackout = 4 };

    // Each NOTIFY name has to match a signal declared below, or moc rejects the class. Properties
    // marked CONSTANT are read once by a QML binding, so their getters may depend only on values
    // fixed at construction. The three require...Verify properties have neither NOTIFY nor
    // CONSTANT, so a binding on them is not refreshed by a later write. isOnPrem has no WRITE, so
    // QML can read it but not set it.
    Q_PROPERTY(bool isOnPrem READ isOnPrem NOTIFY signalHasConfigurationChanged)
    Q_PROPERTY(bool canStart11Call READ canStart11Call WRITE setCanStart11Call NOTIFY signalCanStart11CallChanged)
    Q_PROPERTY(bool canStartGroupCall READ canStartGroupCall WRITE setCanStartGroupCall NOTIFY signalCanStartGroupCallChanged)
    Q_PROPERTY(bool canStartRoomCall READ canStartRoomCall WRITE setCanStartRoomCall NOTIFY signalCanStartRoomCallChanged)
    Q_PROPERTY(bool canAddtoCall READ canAddtoCall WRITE setCanAddtoCall NOTIFY signalCanAddToCallChanged)
    Q_PROPERTY(bool canStartScreenShare READ canStartScreenShare WRITE setCanStartScreenShare NOTIFY signalCanStartScreenShareChanged)
    Q_PROPERTY(bool canVideoCall READ canVideoCall WRITE setCanVideoCall NOTIFY signalCanVideoCallChanged)
    Q_PROPERTY(bool forceTcpCall READ forceTcpCall WRITE setForceTcpCall NOTIFY signalForceTcpCallChanged)
    Q_PROPERTY(bool groupConvoSupported READ groupConvoSupported WRITE setGroupConvoSupported NOTIFY signalGroupConvoSupportedChanged)
    Q_PROPERTY(bool deleteRecallMsgSupported READ deleteRecallMsgSupported WRITE setDeleteRecallMsgSupported NOTIFY signalDeleteRecallMsgSupportedChanged)
    Q_PROPERTY(bool blockedUserSupported READ blockedUserSupported WRITE setBlockedUserSupported NOTIFY signalBlockedUserSupportedChanged)
    Q_PROPERTY(bool friendFinder READ friendFinder WRITE setFriendFinder NOTIFY signalFriendFinderChanged)
    Q_PROPERTY(QVariant forceDeviceLockout READ forceDeviceLockout WRITE setForceDeviceLockout NOTIFY signalForceDeviceLockout)
    Q_PROPERTY(QVariant maxUploadSize READ maxUploadSize WRITE setMaxUploadSize NOTIFY signalMaxUploadSizeChanged)
    Q_PROPERTY(QVariant maxAutoDownloadSize READ maxAutoDownloadSize WRITE setMaxAutoDownloadSize NOTIFY signalMaxAutoDownloadSizeChanged)
    Q_PROPERTY(QVariantList availableEnvelopeTTL READ availableEnvelopeTTL WRITE setAvailableEnvelopeTTL NOTIFY onAvailableEnvelopeTTLChanged)
    Q_PROPERTY(QVariantList availableEnvelopeBOR READ availableEnvelopeBOR WRITE setAvailableEnvelopeBOR NOTIFY onAvailableEnvelopeBORChanged)
    Q_PROPERTY(QVariant maxMessageTTL READ maxMessageTTL WRITE setMaxMessageTTL NOTIFY onMaxMessageTTLChanged)
    Q_PROPERTY(QVariant maxMessageBOR READ maxMessageBOR WRITE setMaxMessageBOR NOTIFY onMaxMessageBORChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize CONSTANT)
    Q_PROPERTY(int maxRoomMembers READ maxRoomMembers CONSTANT)
    Q_PROPERTY(int maxGroupMembers READ maxGroupMembers CONSTANT)
    Q_PROPERTY(bool isComplianceConfigValid READ isComplianceConfigValid NOTIFY signalComplianceConfigValidChanged)
    Q_PROPERTY(QString inviteUsername READ inviteUsername WRITE setInviteUsername NOTIFY signalInviteUsernameChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode WRITE setInviteCode NOTIFY signalInviteCodeChanged)
    Q_PROPERTY(bool requireEmailVerify READ requireEmailVerify WRITE setRequireEmailVerify)
    Q_PROPERTY(bool requirePhoneVerify READ requirePhoneVerify WRITE setRequirePhoneVerify)
    Q_PROPERTY(bool requireVideoVerify READ requireVideoVerify WRITE setRequireVideoVerify)
    Q_PROPERTY(VerificationMode verificationMode READ verificationMode WRITE setVerificationMode NOTIFY verificationModeChanged)
    Q_PROPERTY(bool canChangePassword READ canChangePassword WRITE setCanChangePassword NOTIFY onCanChangePasswordChanged)
    Q_PROPERTY(bool canResetPassword READ canResetPassword WRITE setCanResetPassword NOTIFY signalCanResetPasswordChanged)
    Q_PROPERTY(bool canCreateRoom READ canCreateRoom WRITE setCanCreateRoom NOTIFY signalCanCreateRoomChanged)
    Q_PROPERTY(bool roomsEnabled READ roomsEnabled WRITE setRoomsEnabled NOTIFY onRoomsEnabledChanged)
    Q_PROPERTY(bool canAddContact READ canAddContact WRITE setCanAddContact NOTIFY onCanAddContactChanged)
    Q_PROPERTY(bool alwaysReauthenticate READ alwaysReauthenticate WRITE setAlwaysReauthenticate NOTIFY signalAlwaysReauthenticateChanged)
    Q_PROPERTY(bool requireTransitiveTrust READ requireTransitiveTrust CONSTANT)
    Q_PROPERTY(QString userNameRules READ userNameRules WRITE setUserNameRules NOTIFY signalUserNameRulesChanged)
    Q_PROPERTY(bool onlyShowInNetwork READ onlyShowInNetwork WRITE setOnlyShowInNetwork NOTIFY signalOnlyShowInNetworkChanged)
    Q_PROPERTY(bool canLeaveNetwork READ canLeaveNetwork WRITE setCanLeaveNetwork NOTIFY onCanLeaveNetworkChanged)
    Q_PROPERTY(bool emailAsUserIdMode READ emailAsUserIdMode WRITE setEmailAsUserIdMode NOTIFY signalEmailAsUserIdModeChanged)
    Q_PROPERTY(QString networkToken READ networkToken WRITE setNetworkToken NOTIFY signalNetworkTokenChanged)
    Q_PROPERTY(bool enableCleanAttachments READ enableCleanAttachments WRITE setEnableCleanAttachments NOTIFY onEnableCleanAttachmentsChanged)
    Q_PROPERTY(QString filesBlackList READ filesBlackList WRITE setFilesBlackList NOTIFY onFilesBlackListChanged)
    Q_PROPERTY(InviteUser inviteUser READ inviteUser WRITE setInviteUser NOTIFY signalInviteUserChanged)
    Q_PROPERTY(bool locationEnabled READ locationEnabled WRITE setLocationEnabled NOTIFY onLocationEnabledChanged)
    Q_PROPERTY(bool locationAllowMaps READ locationAllowMaps WRITE setLocationAllowMaps NOTIFY onLocationAllowMapsChanged)
    Q_PROPERTY(bool presenceAllowed READ presenceAllowed WRITE setPresenceAllowed NOTIFY onPresenceAllowedChanged)
    Q_PROPERTY(bool enableZOA READ enableZOA WRITE setEnableZOA NOTIFY onEnableZOAChanged)
    Q_PROPERTY(bool forceZOA READ forceZOA WRITE setForceZOA NOTIFY onForceZOAChanged)
    Q_PROPERTY(QString configZOA READ configZOA WRITE setConfigZOA NOTIFY onConfigZOAChanged)
    Q_PROPERTY(long configTimeZOA READ configTimeZOA WRITE setConfigTimeZOA NOTIFY onConfigTimeZOAChanged)
    Q_PROPERTY(long showHomographWarning READ showHomographWarning WRITE setShowHomographWarning NOTIFY onShowHomographWarningChanged)
    Q_PROPERTY(QString passwordRegex READ passwordRegex WRITE setPasswordRegex NOTIFY onPasswordRegex)
    Q_PROPERTY(int passwordMinLen READ passwordMinLen WRITE setPasswordMinLen NOTIFY onPasswordMinLen)
    Q_PROPERTY(int passwordUppercase READ passwordUppercase WRITE setPasswordUppercase NOTIFY onPasswordUppercase)
    Q_PROPERTY(int passwordLowercase READ passwordLowercase WRITE setPasswordLowercase NOTIFY onPasswordLowercase)
    Q_PROPERTY(int passwordNumbers READ passwordNumbers WRITE setPasswordNumbers NOTIFY onPasswordNumbers)
    Q_PROPERTY(int passwordSymbols READ passwordSymbols WRITE setPasswordSymbols NOTIFY onPasswordSymbols)
    Q_PROPERTY(QString passwordHelp READ passwordHelp WRITE setPasswordHelp NOTIFY onPasswordHelp)
    Q_PROPERTY(bool randomizeDomains READ randomizeDomains WRITE setRandomizeDomains NOTIFY onRandomizeDomainsChanged)
    Q_PROPERTY(QStringList quickResponses READ quickResponses WRITE setQuickResponses NOTIFY onQuickResponsesChanged)
    Q_PROPERTY(bool filesEnabled READ filesEnabled WRITE setFilesEnabled NOTIFY onFilesEnabledChanged)
    Q_PROPERTY(bool msgUploadV2Enabled READ msgUploadV2Enabled WRITE setMsgUploadV2Enabled NOTIFY onMsgUploadV2EnabledChanged)
    Q_PROPERTY(bool shredderCanProcessManually READ shredderCanProcessManually WRITE setShredderCanProcessManually NOTIFY signalShredderCanProcessManuallyChanged)
    Q_PROPERTY(bool shredderCanProcessInBackground READ shredderCanProcessInBackground WRITE setShredderCanProcessInBackground NOTIFY signalShredderCanProcessInBackgroundChanged)
    Q_PROPERTY(int shredderIntensity READ shredderIntensity WRITE setShredderIntensity NOTIFY signalShredderIntensityChanged)
    Q_PROPERTY(bool allowLinkPreview READ allowLinkPreview WRITE setAllowLinkPreview NOTIFY signalAllowLinkPreviewChanged)
    Q_PROPERTY(bool certPinning READ certPinning WRITE setCertPinning NOTIFY signalCertPinningChanged)
    Q_PROPERTY(bool checkForUpdates READ checkForUpdates WRITE setCheckForUpdates NOTIFY signalCheckForUpdatesChanged)
    Q_PROPERTY(bool allowCombinedDashboard READ allowCombinedDashboard WRITE setAllowCombinedDashboard NOTIFY signalAllowCombinedDashboardChanged)
    Q_PROPERTY(bool federatedCalling READ federatedCalling WRITE setFederatedCalling NOTIFY signalFederatedCallingChanged)

    // The endpoint table and the log redaction switch are this library's
    // (ZemvoAppContext, ZemvoLogger); the account and the server keys are
    // reached through `account`, which must outlive the manager (null: nobody
    // is ever signed in and no keys are set).
    EnvironmentMgr(int editionType, bool production, EnvironmentAccount *account = nullptr);
    ~EnvironmentMgr() override;

    // The live manager (the runtime object makes one), for the libraries
    // that read the network's options; null before it exists and after it
    // is deleted. Any thread.
    static EnvironmentMgr *instance();

    // Returned as a plain int, the form the constructor takes, and compared with the Edition
    // enumerators elsewhere in the class. The member is const, so no lock is needed.
    int editionType() const { return m_edition; }
    bool isProduction() const { return m_production; }

    // Simple accessors: READ returns the stored value, WRITE stores and
    // signals on change.
    bool isOnPrem() const { return read(m_isOnPrem); }
    // The pairs that follow share one pattern: the getter returns a copy taken under the lock, and
    // the setter names the member and the signal to emit if the value differs. The signal given
    // here has to be the one in the property's NOTIFY, otherwise bindings miss the change.
    bool canStart11Call() const { return read(m_calls.canStart11Call); }
    void setCanStart11Call(bool v) { write(m_calls.canStart11Call, v, &EnvironmentMgr::signalCanStart11CallChanged); }
    bool canStartGroupCall() const { return read(m_calls.canStartGroupCall); }
    void setCanStartGroupCall(bool v) { write(m_calls.canStartGroupCall, v, &EnvironmentMgr::signalCanStartGroupCallChanged); }
    bool canStartRoomCall() const { return read(m_calls.canStartRoomCall); }
    void setCanStartRoomCall(bool v) { write(m_calls.canStartRoomCall, v, &EnvironmentMgr::signalCanStartRoomCallChanged); }
    bool canAddtoCall() const { return read(m_calls.canAddtoCall); }
    // The signal is spelled with AddTo while the property and its accessors use Addto. Both
    // spellings are part of what QML sees, so renaming either one breaks bindings or handlers by
    // name.
    void setCanAddtoCall(bool v) { write(m_calls.canAddtoCall, v, &EnvironmentMgr::signalCanAddToCallChanged); }
    bool canStartScreenShare() const { return read(m_calls.canStartScreenShare); }
    void setCanStartScreenShare(bool v) { write(m_calls.canStartScreenShare, v, &EnvironmentMgr::signalCanStartScreenShareChanged); }
    bool canVideoCall() const { return read(m_calls.canVideoCall); }
    void setCanVideoCall(bool v) { write(m_calls.canVideoCall, v, &EnvironmentMgr::signalCanVideoCallChanged); }
    bool forceTcpCall() const { return read(m_calls.forceTcpCall); }
    void setForceTcpCall(bool v) { write(m_calls.forceTcpCall, v, &EnvironmentMgr::signalForceTcpCallChanged); }
    bool groupConvoSupported() const { return read(m_groupConvoSupported); }
    void setGroupConvoSupported(bool v) { write(m_groupConvoSupported, v, &EnvironmentMgr::signalGroupConvoSupportedChanged); }
    bool deleteRecallMsgSupported() const { return read(m_deleteRecallMsgSupported); }
    void setDeleteRecallMsgSupported(bool v) { write(m_deleteRecallMsgSupported, v, &EnvironmentMgr::signalDeleteRecallMsgSupportedChanged); }
    bool blockedUserSupported() const { return read(m_blockedUserSupported); }
    void setBlockedUserSupported(bool v) { write(m_blockedUserSupported, v, &EnvironmentMgr::signalBlockedUserSupportedChanged); }
    // Fixed at false and independent of m_friendFinder: whatever setFriendFinder() stores, the
    // property reads false.
    bool friendFinder() const { return false; }
    void setFriendFinder(bool v) { write(m_friendFinder, v, &EnvironmentMgr::signalFriendFinderChanged); }
    QVariant forceDeviceLockout() const;
    // Has a counterpart ending in Locked below, as do the setters for upload size, message TTL and
    // BOR, rooms, email mode and pinning. The counterpart takes the caller's change list, so a
    // batch can set this value inside its own lock and still emit after releasing it.
    void setForceDeviceLockout(const QVariant &value);
    QVariant maxUploadSize() const { return read(m_limits.maxUploadSize); }
    void setMaxUploadSize(const QVariant &value);
    QVariant maxAutoDownloadSize() const { return read(m_limits.maxAutoDownloadSize); }
    // QVariant's own equality decides whether this counts as a change, so nothing is stored or
    // signalled when the new variant compares equal to the old one.
    void setMaxAutoDownloadSize(const QVariant &v) { write(m_limits.maxAutoDownloadSize, v, &EnvironmentMgr::signalMaxAutoDownloadSizeChanged); }
    QVariantList availableEnvelopeTTL() const { return read(m_limits.availableEnvelopeTTL); }
    // Lists are compared element by element and in order, so the same entries in a different order
    // count as a change and emit the signal.
    void setAvailableEnvelopeTTL(const QVariantList &v) { write(m_limits.availableEnvelopeTTL, v, &EnvironmentMgr::onAvailableEnvelopeTTLChanged); }
    QVariantList availableEnvelopeBOR() const { return read(m_limits.availableEnvelopeBOR); }
    void setAvailableEnvelopeBOR(const QVariantList &v) { write(m_limits.availableEnvelopeBOR, v, &EnvironmentMgr::onAvailableEnvelopeBORChanged); }
    QVariant maxMessageTTL() const { return read(m_limits.maxMessageTTL); }
    void setMaxMessageTTL(const QVariant &value);
    QVariant maxMessageBOR() const { return read(m_limits.maxMessageBOR); }
    void setMaxMessageBOR(const QVariant &value);
    // A literal that never changes, which is what the CONSTANT property relies on; no lock is
    // taken.
    int maxMessageSize() const { return 10000; }
    // Only a Professional build outside production gets the higher limit. Edition 1 with
    // production false gives 1000, while edition 1 with production true, or edition 2 with
    // production false, gives 500. Both inputs are const members, so the answer cannot change
    // during the object's life and the property may be CONSTANT.
    int maxRoomMembers() const { return m_edition == Professional && !m_production ? 1000 : 500; }
    // Follows the room limit, so a change to that rule moves the group limit with it.
    int maxGroupMembers() const { return maxRoomMembers(); }
    bool isComplianceConfigValid() const;
    QString inviteUsername() const { return read(m_bootstrap.inviteUsername); }
    // Uses writeAlways(), so the signal fires even when the same name is set again. Receivers can
    // rely on one signal for each call, and must not write the value back from their handler
    // without a check of their own, since nothing here stops the loop.
    void setInviteUsername(const QString &v) { writeAlways(m_bootstrap.inviteUsername, v, &EnvironmentMgr::signalInviteUsernameChanged); }
    QString inviteCode() const { return read(m_bootstrap.inviteCode); }
    void setInviteCode(const QString &v) { writeAlways(m_bootstrap.inviteCode, v, &EnvironmentMgr::signalInviteCodeChanged); }
    bool requireEmailVerify() const { return read(m_bootstrap.requireEmailVerify); }
    // The null signal makes assign() store the value silently, in line with the property having no
    // NOTIFY. Code that depends on this flag has to read it when it needs it.
    void setRequireEmailVerify(bool v) { write(m_bootstrap.requireEmailVerify, v, nullptr); }
    bool requirePhoneVerify() const { return read(m_bootstrap.requirePhoneVerify); }
    void setRequirePhoneVerify(bool v) { write(m_bootstrap.requirePhoneVerify, v, nullptr); }
    bool requireVideoVerify() const { return read(m_bootstrap.requireVideoVerify); }
    void setRequireVideoVerify(bool v) { write(m_bootstrap.requireVideoVerify, v, nullptr); }
    VerificationMode verificationMode() const { return read(m_verificationMode); }
    void setVerificationMode(VerificationMode v) { write(m_verificationMode, v, &EnvironmentMgr::verificationModeChanged); }
    bool canChangePassword() const { return read(m_canChangePassword); }
    void setCanChangePassword(bool v) { write(m_canChangePassword, v, &EnvironmentMgr::onCanChangePasswordChanged); }
    bool canResetPassword() const { return read(m_canResetPassword); }
    void setCanResetPassword(bool v) { write(m_canResetPassword, v, &EnvironmentMgr::signalCanResetPasswordChanged); }
    bool canCreateRoom() const { return read(m_canCreateRoom); }
    void setCanCreateRoom(bool v) { write(m_canCreateRoom, v, &EnvironmentMgr::signalCanCreateRoomChanged); }
    bool roomsEnabled() const { return read(m_roomsEnabled); }
    void setRoomsEnabled(bool value);
    bool canAddContact() const { return read(m_canAddContact); }
    void setCanAddContact(bool v) { write(m_canAddContact, v, &EnvironmentMgr::onCanAddContactChanged); }
    bool alwaysReauthenticate() const { return read(m_alwaysReauthenticate); }
    void setAlwaysReauthenticate(bool v) { write(m_alwaysReauthenticate, v, &EnvironmentMgr::signalAlwaysReauthenticateChanged); }
    // The same for every network and edition: no member stands behind it and there is no setter.
    bool requireTransitiveTrust() const { return true; }
    QString userNameRules() const { return read(m_userNameRules); }
    void setUserNameRules(const QString &v) { write(m_userNameRules, v, &EnvironmentMgr::signalUserNameRulesChanged); }
    bool onlyShowInNetwork() const { return read(m_onlyShowInNetwork); }
    void setOnlyShowInNetwork(bool v) { write(m_onlyShowInNetwork, v, &EnvironmentMgr::signalOnlyShowInNetworkChanged); }
    bool canLeaveNetwork() const { return read(m_canLeaveNetwork); }
    void setCanLeaveNetwork(bool v) { write(m_canLeaveNetwork, v, &EnvironmentMgr::onCanLeaveNetworkChanged); }
    bool emailAsUserIdMode() const { return read(m_emailAsUserIdMode); }
    void setEmailAsUserIdMode(bool value);
    QString networkToken() const { return read(m_networkToken); }
    void setNetworkToken(const QString &v) { write(m_networkToken, v, &EnvironmentMgr::signalNetworkTokenChanged); }
    bool enableCleanAttachments() const { return read(m_enableCleanAttachments); }
    void setEnableCleanAttachments(bool v) { write(m_enableCleanAttachments, v, &EnvironmentMgr::onEnableCleanAttachmentsChanged); }
    QString filesBlackList() const { return read(m_filesBlackList); }
    void setFilesBlackList(const QString &v) { write(m_filesBlackList, v, &EnvironmentMgr::onFilesBlackListChanged); }
    InviteUser inviteUser() const { return read(m_inviteUser); }
    void setInviteUser(InviteUser v) { write(m_inviteUser, v, &EnvironmentMgr::signalInviteUserChanged); }
    bool locationEnabled() const { return read(m_locationEnabled); }
    void setLocationEnabled(bool v) { write(m_locationEnabled, v, &EnvironmentMgr::onLocationEnabledChanged); }
    bool locationAllowMaps() const { return read(m_locationAllowMaps); }
    void setLocationAllowMaps(bool v) { write(m_locationAllowMaps, v, &EnvironmentMgr::onLocationAllowMapsChanged); }
    bool presenceAllowed() const { return read(m_presenceAllowed); }
    void setPresenceAllowed(bool v) { write(m_presenceAllowed, v, &EnvironmentMgr::onPresenceAllowedChanged); }
    bool enableZOA() const { return read(m_enableZOA); }
    void setEnableZOA(bool v) { write(m_enableZOA, v, &EnvironmentMgr::onEnableZOAChanged); }
    // The Messenger edition hides the stored flag instead of refusing it. With edition 0,
    // setForceZOA(true) stores true and emits onForceZOAChanged, yet this still returns false;
    // with edition 2 the same call makes it return true. Other code in the class that reads
    // m_forceZOA directly does not get this masking.
    bool forceZOA() const { return m_edition == Messenger ? false : read(m_forceZOA); }
    void setForceZOA(bool v) { write(m_forceZOA, v, &EnvironmentMgr::onForceZOAChanged); }
    QString configZOA() const { return read(m_configZOA); }
    void setConfigZOA(const QString &v) { write(m_configZOA, v, &EnvironmentMgr::onConfigZOAChanged); }
    long configTimeZOA() const { return read(m_configTimeZOA); }
    // The cast gives both arguments the type qint32. Without it write() could not deduce a single
    // T from a qint32 field and a long value, and the call would not compile. The stored value is
    // 32 bits wide, so callers have to pass a time that fits.
    void setConfigTimeZOA(long v) { write(m_configTimeZOA, qint32(v), &EnvironmentMgr::onConfigTimeZOAChanged); }
    // The property is declared as long but the state is a bool, so readers only ever get 1 or 0.
    long showHomographWarning() const { return read(m_showHomographWarning) ? 1 : 0; }
    // Any nonzero number turns the flag on. Setting 5 stores true and reads back as 1; setting 7
    // afterwards compares true with true, so nothing is stored and no signal is sent.
    void setShowHomographWarning(long v) { write(m_showHomographWarning, v != 0, &EnvironmentMgr::onShowHomographWarningChanged); }
    QString passwordRegex() const { return read(m_password.regex); }
    void setPasswordRegex(const QString &v) { write(m_password.regex, v, &EnvironmentMgr::onPasswordRegex); }
    int passwordMinLen() const { return read(m_password.minLength); }
    // Changes this one number only. The help text is a separate stored string, so after setting
    // single rules by hand a caller has to use setPasswordHelp() to bring the text in line with
    // them. The same goes for the other password setters here.
    void setPasswordMinLen(int v) { write(m_password.minLength, v, &EnvironmentMgr::onPasswordMinLen); }
    int passwordUppercase() const { return read(m_password.uppercase); }
    void setPasswordUppercase(int v) { write(m_password.uppercase, v, &EnvironmentMgr::onPasswordUppercase); }
    int passwordLowercase() const { return read(m_password.lowercase); }
    void setPasswordLowercase(int v) { write(m_password.lowercase, v, &EnvironmentMgr::onPasswordLowercase); }
    int passwordNumbers() const { return read(m_password.numbers); }
    void setPasswordNumbers(int v) { write(m_password.numbers, v, &EnvironmentMgr::onPasswordNumbers); }
    int passwordSymbols() const { return read(m_password.symbols); }
    void setPasswordSymbols(int v) { write(m_password.symbols, v, &EnvironmentMgr::onPasswordSymbols); }
    QString passwordHelp() const { return read(m_password.help); }
    // Ignores its argument: the help text is always rebuilt from the rules.
    void setPasswordHelp(const QString &ignored = QString());
    bool randomizeDomains() const;
    void setRandomizeDomains(bool v) { write(m_randomizeDomains, v, &EnvironmentMgr::onRandomizeDomainsChanged); }
    QStringList quickResponses() const { return read(m_quickResponses); }
    // QStringList equality depends on order, so moving one response to another place counts as a
    // change.
    void setQuickResponses(const QStringList &v) { write(m_quickResponses, v, &EnvironmentMgr::onQuickResponsesChanged); }
    bool filesEnabled() const { return read(m_filesEnabled); }
    void setFilesEnabled(bool v) { write(m_filesEnabled, v, &EnvironmentMgr::onFilesEnabledChanged); }
    bool msgUploadV2Enabled() const { return read(m_msgUploadV2Enabled); }
    void setMsgUploadV2Enabled(bool value);
    bool shredderCanProcessManually() const { return read(m_shredderCanProcessManually); }
    void setShredderCanProcessManually(bool v) { write(m_shredderCanProcessManually, v, &EnvironmentMgr::signalShredderCanProcessManuallyChanged); }
    bool shredderCanProcessInBackground() const { return read(m_shredderCanProcessInBackground); }
    void setShredderCanProcessInBackground(bool v) { write(m_shredderCanProcessInBackground, v, &EnvironmentMgr::signalShredderCanProcessInBackgroundChanged); }
    int shredderIntensity() const { return read(m_shredderIntensity); }
    void setShredderIntensity(int v) { write(m_shredderIntensity, v, &EnvironmentMgr::signalShredderIntensityChanged); }
    bool allowLinkPreview() const { return read(m_allowLinkPreview); }
    void setAllowLinkPreview(bool v) { write(m_allowLinkPreview, v, &EnvironmentMgr::signalAllowLinkPreviewChanged); }
    // The edition is tested first, so every edition but Enterprise answers false without taking
    // the lock. For Enterprise, read() copies the whole pinning object under the lock and
    // isEnabled() then runs on that private copy.
    bool certPinning() const { return m_edition == Enterprise && read(m_pinning).isEnabled(); }
    // A write through the QML property passes one argument, so it always arrives with save as
    // false. Only a direct C++ call can ask for saving.
    void setCertPinning(bool value, bool save = false);
    bool checkForUpdates() const { return read(m_checkForUpdates); }
    void setCheckForUpdates(bool v) { write(m_checkForUpdates, v, &EnvironmentMgr::signalCheckForUpdatesChanged); }
    // Outside production the answer is true whatever is stored; in production the stored flag
    // decides. With the flag at its initial false, a test build returns true and a production
    // build returns false. The setter still stores and signals in both cases.
    bool allowCombinedDashboard() const { return !m_production || read(m_allowCombinedDashboard); }
    void setAllowCombinedDashboard(bool v) { write(m_allowCombinedDashboard, v, &EnvironmentMgr::signalAllowCombinedDashboardChanged); }
    bool federatedCalling() const { return read(m_federatedCalling); }
    void setFederatedCalling(bool v) { write(m_federatedCalling, v, &EnvironmentMgr::signalFederatedCallingChanged); }

    // The getters from here to the settings stamp have no property and no change signal, so
    // callers have to ask again when they need a current value. Each call takes the lock on its
    // own: an update on another thread can fall between two calls, so values read one after the
    // other need not come from the same document.
    QString bootstrapError() const { return read(m_bootstrap.error); }
    QString companyId() const { return read(m_bootstrap.companyId); }
    QString serviceHost() const { return read(m_bootstrap.serviceHost); }
    QStringList serverCertificates() const { return read(m_bootstrap.serverCerts); }
    QStringList serverRegKeys() const { return read(m_bootstrap.serverRegKeys); }
    QString complianceBotName() const { return read(m_botName); }
    QString complianceBotKey() const { return read(m_botKey); }
    QString complianceBotUname() const { return read(m_botUname); }
    quint32 lastSettingsStamp() const { return read(m_lastSettingsStamp); }
    // After a logout the next account's settings apply whatever their stamp.
    void resetLastSettingsStamp();
    // Returns a copy. QJsonObject shares its data until one side is modified, so the call is
    // cheap, and a caller that edits the result does not alter m_snapshot.
    QJsonObject userSettingsSnapshot() const { return read(m_snapshot); }

    // Defaults, limits and two-factor settings.
    void clear();
    // The enabled and active flags are stored separately and set by separate calls, so neither one
    // may be taken to imply the other. Neither has a property or a signal of its own, so user
    // interface code has to query them again after a change.
    void setEnabled2FA(bool value, bool save);
    void set2FAActive(bool value, bool save);
    bool is2FAEnabled() const { return read(m_enabled2FA); }
    bool is2FAActive() const { return read(m_active2FA); }
    void clearComplianceConfig();
    qint64 capMessageTTL(int value) const;
    qint64 capMessageBOR(int value) const;
    bool isMessageTTLAllowed(int value) const;
    bool isMessageBORAllowed(int value) const;

    // Password rules, expiry texts and blocked file types (EnvironmentRules).
    void applyPasswordRules(const QJsonObject &rules);
    // Marked Q_INVOKABLE because these methods take an argument and so cannot be properties. QML
    // evaluates such a call when the binding around it runs; no NOTIFY signal belongs to its
    // result.
    Q_INVOKABLE QString getRemainingStringFromTTL(int ttl) const;
    Q_INVOKABLE QString getShortStringFromTTL(int ttl) const;
    Q_INVOKABLE bool isFileTypeBlacklisted(const QString &fileType) const;

    // Bootstrap document, server user settings and network stores.
    bool applyBootstrapConfig(const QJsonDocument &document);
    // Takes settings that are already parsed, while loadUserSettings() takes the JSON text. Both
    // return a bool and both let the caller choose whether to save.
    bool applyUserSettings(const QJsonObject &settings, bool save);
    bool loadUserSettings(const QString &jsonText, bool save);
    // The store is borrowed for the length of the call. The caller creates it, picks the file or
    // scope behind it and keeps ownership; the manager has no member that would hold on to it.
    bool loadNetworkConfig(QSettings &store);
    bool refreshNetworkConfig(QSettings &store);
    void saveNetworkConfig(QSettings &store);
    bool patchUserNameMode(const QString &userId, QSettings &bootstrapStore, QSettings &defaultStore);
    void buildUserSettingsJson();
    // This and applyDefaultBaseURL() take the same arguments and differ in which address is meant.
    // One helper, applyBaseURLLocked(), covers both cases through its isDefault flag.
    void applyBaseURL(QSettings &store, const QString &url);
    void applyDefaultBaseURL(QSettings &store, const QString &url);
    void applyServerRegKeys(const QStringList &keys);

    // Certificate pinning (EnvironmentPinning), called from network worker
    // threads.
    void loadPinnedCertificates(const QStringList &texts, const QString &tag);
    void setPinnedCertificates(const QList<QSslCertificate> &certificates);
    // The pinning object is copied under the lock and the list is taken from the copy, so the
    // caller may walk the result while another thread replaces the certificates.
    QList<QSslCertificate> pinnedCertificates() const { return read(m_pinning).certificates(); }
    // Works on the caller's request object and leaves the manager unchanged. Call it before
    // handing the request to the network access manager, which works from its own copy. Likewise a
    // web socket has to be prepared before it is opened, since the TLS settings are used while
    // connecting.
    void applyCertificatePinning(QNetworkRequest &request, bool bypass) const;
    void prepareSslConfiguration(QWebSocket &socket, bool bypass) const;
    bool isPinned(const QList<QSslCertificate> &peerChain, bool bypass) const;

signals:
    // No signal carries a value, so a receiver calls the getter. With a queued delivery another
    // write may have happened by then, and the getter returns the newest value, not the one that
    // caused the signal. New signals used with write() must also take no arguments and return
    // void, because the Signal type points to members of exactly that form.
    void signalHasConfigurationChanged();
    void signalCanStart11CallChanged();
    void signalCanStartGroupCallChanged();
    void signalCanStartRoomCallChanged();
    void signalCanAddToCallChanged();
    void signalCanStartScreenShareChanged();
    void signalCanVideoCallChanged();
    void signalForceTcpCallChanged();
    void signalGroupConvoSupportedChanged();
    void signalDeleteRecallMsgSupportedChanged();
    void signalBlockedUserSupportedChanged();
    void signalFriendFinderChanged();
    void signalForceDeviceLockout();
    void signalMaxUploadSizeChanged();
    void signalMaxAutoDownloadSizeChanged();
    // For signals whose own name starts with "on", QML puts another "on" in front of the handler
    // name, so this one is handled by onOnAvailableEnvelopeTTLChanged. The names are used by the
    // NOTIFY entries and by QML, so rename them only together.
    void onAvailableEnvelopeTTLChanged();
    void onAvailableEnvelopeBORChanged();
    void onMaxMessageTTLChanged();
    void onMaxMessageBORChanged();
    void signalComplianceConfigValidChanged();
    void signalInviteUsernameChanged();
    void signalInviteCodeChanged();
    void verificationModeChanged();
    void onCanChangePasswordChanged();
    void signalCanResetPasswordChanged();
    void signalCanCreateRoomChanged();
    void onRoomsEnabledChanged();
    void onCanAddContactChanged();
    void signalAlwaysReauthenticateChanged();
    void signalUserNameRulesChanged();
    void signalOnlyShowInNetworkChanged();
    void onCanLeaveNetworkChanged();
    void signalEmailAsUserIdModeChanged();
    void signalNetworkTokenChanged();
    void onEnableCleanAttachmentsChanged();
    void onFilesBlackListChanged();
    void signalInviteUserChanged();
    void onLocationEnabledChanged();
    void onLocationAllowMapsChanged();
    void onPresenceAllowedChanged();
    void onEnableZOAChanged();
    void onForceZOAChanged();
    void onConfigZOAChanged();
    void onConfigTimeZOAChanged();
    void onShowHomographWarningChanged();
    void onPasswordRegex();
    void onPasswordMinLen();
    void onPasswordUppercase();
    void onPasswordLowercase();
    void onPasswordNumbers();
    void onPasswordSymbols();
    void onPasswordHelp();
    void onRandomizeDomainsChanged();
    void onQuickResponsesChanged();
    void onFilesEnabledChanged();
    void onMsgUploadV2EnabledChanged();
    void signalShredderCanProcessManuallyChanged();
    void signalShredderCanProcessInBackgroundChanged();
    void signalShredderIntensityChanged();
    void signalAllowLinkPreviewChanged();
    void signalCertPinningChanged();
    void signalCheckForUpdatesChanged();
    void signalAllowCombinedDashboardChanged();
    void signalFederatedCallingChanged();
    // Declared for QML bindings of other editions; never emitted.
    void signalAutoUpdateUrlChanged();
    void onUseDirectorySearchChanged();
    void onSSOEnabledChanged();
    void signalChaosBuildChanged();

private:
    using Signal = void (EnvironmentMgr::*)();
    using Changes = QVector<Signal>;

    // Returns by value on purpose of the locking: the result is copied before the local locker is
    // destroyed, so the copy is complete when the lock opens. Returning a reference instead would
    // let the caller read the member unlocked. Qt strings, lists and JSON objects share their
    // data, so copying them is cheap.
    template <typename T> T read(const T &field) const
    {
        QMutexLocker lock(&m_mutex);
        return field;
    }
    // Expects the lock to be held and takes none itself. It is static because it touches nothing
    // but the field and the list it is given. T needs an equality operator, and field and value
    // have to be of exactly the same type.
    template <typename T> static void assign(T &field, const T &value, Signal signal, Changes &changes)
    {
        // An equal value ends the call before anything is queued. This is what stops a loop in
        // which a receiver writes back the value it has just read.
        if (field == value)
            return;
        field = value;
        // The signal is only noted here, since emitting it now would run direct receivers with the
        // lock held. Entries are not merged: a batch that sets a field from false to true and back
        // to false queues the same signal twice.
        if (signal)
            changes.append(signal);
    }
    // Assigns only a value the document gave.
    template <typename T, typename V>
    static void assignGiven(T &field, const std::optional<V> &value, Signal signal, Changes &changes)
    {
        // An empty optional leaves the field as it is, so a key absent from a document never
        // resets an option. The conversion T(*value) allows the parsed type to differ from the
        // member's: an int 2 given for an InviteUser field becomes InvitesToProAllowed.
        if (value)
            assign(field, T(*value), signal, changes);
    }
    // The one way to change state: runs `change` under the lock, where it
    // queues the signals of what it changed, then saves a snapshot marked
    // for saving and emits them unlocked.
    template <typename Change> void update(Change change)
    {
        // Local to this call, so updates running on different threads never mix their signals.
        Changes changes;
        {
            // The inner braces end the lock before the signals go out. The mutex is recursive, so
            // an update() nested inside another one on the same thread would release only its own
            // level and emit while the outer lock is still held. Code that runs inside `change`
            // should therefore use the Locked helpers and pass on the same list.
            QMutexLocker lock(&m_mutex);
            change(changes);
        }
        // Runs even when the list is empty, so a snapshot marked for saving is dealt with although
        // no signal is due.
        emitChanges(changes);
    }
    // The field is passed as a reference, which reads nothing yet; the first access to its value
    // happens inside update(), under the lock. T is deduced from both the field and the value, so
    // their types have to match exactly.
    template <typename T> void write(T &field, const T &value, Signal signal)
    {
        // With m_canCreateRoom at true, setCanCreateRoom(false) stores false, queues
        // signalCanCreateRoomChanged, unlocks and emits. A second call with false queues nothing.
        // Capturing by reference is fine because update() runs the lambda before it returns.
        update([&](Changes &changes) { assign(field, value, signal, changes); });
    }
    // Skips both the comparison and the change list. The signal must not be null here, because it
    // is called without the test that assign() makes.
    template <typename T> void writeAlways(T &field, const T &value, Signal signal)
    {
        {
            // The block limits the lock to the store, so the signal below is emitted unlocked, as
            // in update(). This path does not go through emitChanges(), so it does not save a
            // pending snapshot either.
            QMutexLocker lock(&m_mutex);
            field = value;
        }
        emit(this->*signal)();
    }
    // Saves a snapshot marked for saving, then emits; called unlocked.
    void emitChanges(const Changes &changes);
    void flushSnapshot();

    // Helpers that expect m_mutex held; they queue their signals in changes.
    void clearLocked(Changes &changes);
    // Every call permission off: on clear and for a bootstrapped network.
    void resetCallPermissionsLocked(Changes &changes);
    // Helpers that take a change list must be given the list of the update() they run in. That way
    // a setting changed as a side effect of another one is announced together with the rest, after
    // the lock is released.
    void setEmailAsUserIdModeLocked(bool value, Changes &changes);
    void setRoomsEnabledLocked(bool value, Changes &changes);
    void setForceDeviceLockoutLocked(const QVariant &value, Changes &changes);
    void setMaxUploadSizeLocked(const QVariant &value, Changes &changes);
    void setMaxMessageTTLLocked(const QVariant &value, Changes &changes);
    void setMaxMessageBORLocked(const QVariant &value, Changes &changes);
    void setCertPinningLocked(bool value, bool save, Changes &changes);
    void applyPasswordRulesLocked(const QJsonObject &rules, Changes &changes);
    void rebuildPasswordHelpLocked(Changes &changes);
    // Without rules from the server the default rules' help is rebuilt.
    void applyPasswordRulesOrDefaultsLocked(const std::optional<QJsonObject> &rules, Changes &changes);
    void applyOpenAccessLocked(const EnvironmentOpenAccess &access, bool bootstrap, Changes &changes);
    // The bootstrap document is applied by three helpers that take the same parsed document and
    // the same list. Called within one update(), they all run under one lock, so no reader sees
    // the identity of a new network next to the options of the old one.
    void applyBootstrapIdentityLocked(const EnvironmentBootstrapDocument &doc, Changes &changes);
    void applyBootstrapServerLocked(const EnvironmentBootstrapDocument &doc, Changes &changes);
    void applyBootstrapOptionsLocked(const EnvironmentBootstrapDocument &doc, Changes &changes);
    // The user settings are split in the same way as the bootstrap document. The compliance bot
    // and the shredder options have helpers that take only their own part of the settings.
    void applyUserPermissionsLocked(const EnvironmentUserSettings &settings, Changes &changes);
    void applyUserOptionsLocked(const EnvironmentUserSettings &settings, Changes &changes);
    void applyUserComplianceLocked(const EnvironmentComplianceBot &bot, Changes &changes);
    void applyShredderLocked(const EnvironmentShredderOptions &shredder, Changes &changes);
    // This helper and the ones for the addresses, the server keys and the snapshot take no change
    // list, so they cannot queue a signal. A caller that changes something visible to QML by way
    // of them has to queue the signal itself.
    void applyNetworkServerLocked(QSettings &store, const EnvironmentNetworkStore &network, const QString &when);
    void applyBaseURLLocked(QSettings &store, const QString &url, bool isDefault);
    void applyServerRegKeysLocked(const QStringList &keys);
    void buildUserSettingsJsonLocked();
    void saveSnapshotLocked();
    // The two const checks are for code that already holds the lock and needs the answer in the
    // middle of an update.
    bool complianceValidLocked() const;
    bool isSignedInLocked() const;

    // Const and set in the constructor, so getters such as maxRoomMembers() and forceZOA() may
    // test the edition before or without locking. Making either of these two members changeable
    // would break that, and the CONSTANT properties as well.
    const int m_edition;
    const bool m_production;
    // Fixed at construction, so readable from any thread.
    EnvironmentAccount *const m_account;

    // Mutable because const getters have to lock it too. It is declared before the state it
    // guards, so it is constructed before those members and destroyed after them.
    mutable QRecursiveMutex m_mutex;
    // Everything below is guarded by m_mutex.
    EnvironmentCallPermissions m_calls;
    // These grouped values are plain members, so the setters above write one field inside a group
    // and compare only that field, not the whole group.
    EnvironmentMessageLimits m_limits;
    EnvironmentPasswordRules m_password;
    EnvironmentPinning m_pinning;
    EnvironmentBootstrapValues m_bootstrap;
    // The initializers from here on give the starting values, and they are not all off: changing
    // the password and creating rooms start allowed, while leaving the network starts denied.
    // Since assignGiven() skips absent values, a starting value can stay in force after a document
    // has been applied.
    bool m_isOnPrem = false;
    bool m_groupConvoSupported = true;
    bool m_deleteRecallMsgSupported = true;
    bool m_blockedUserSupported = true;
    bool m_friendFinder = false;
    VerificationMode m_verificationMode = VerificationRequired;
    bool m_canChangePassword = true;
    bool m_canResetPassword = false;
    bool m_canCreateRoom = true;
    bool m_roomsEnabled = true;
    bool m_canAddContact = true;
    bool m_alwaysReauthenticate = false;
    QString m_userNameRules;
    bool m_onlyShowInNetwork = false;
    bool m_canLeaveNetwork = false;
    bool m_emailAsUserIdMode = true;
    QString m_networkToken;
    bool m_enableCleanAttachments = false;
    QString m_filesBlackList;
    // Starts at 1, not at the zero value, so a network that says nothing about invites does not
    // begin with NoInvitesAllowed.
    InviteUser m_inviteUser = InvitesToMeAllowed;
    bool m_locationEnabled = false;
    bool m_locationAllowMaps = false;
    bool m_presenceAllowed = false;
    bool m_enableZOA = false;
    bool m_forceZOA = false;
    QString m_configZOA;
    // Fixed at 32 bits although the property is a long, whose width differs between platforms: 32
    // bits on Windows, 64 on 64-bit Linux and macOS.
    qint32 m_configTimeZOA = 0;
    bool m_showHomographWarning = false;
    bool m_randomizeDomains = false;
    QStringList m_quickResponses;
    bool m_filesEnabled = true;
    bool m_msgUploadV2Enabled = false;
    bool m_shredderCanProcessManually = false;
    bool m_shredderCanProcessInBackground = false;
    int m_shredderIntensity = 0;
    bool m_allowLinkPreview = false;
    bool m_checkForUpdates = false;
    bool m_allowCombinedDashboard = false;
    bool m_federatedCalling = false;

    // Unsigned and starting at 0. It belongs to the settings of the account in use, so it has to
    // be reset when the account changes.
    quint32 m_lastSettingsStamp = 0;
    bool m_enabled2FA = false;
    bool m_active2FA = false;
    // Guarded like the rest, so it may be set only while the lock is held. It stays with the
    // object and not with one update() call, so a mark left by one call can be picked up by a
    // later one.
    bool m_snapshotPending = false;
    // The name, key and user name of the compliance bot are read through three separate getters,
    // so change them together within one locked step.
    QString m_botName;
    QString m_botKey;
    QString m_botUname;
    // Replace or edit this only under the lock; callers outside the class get copies through
    // userSettingsSnapshot().
    QJsonObject m_snapshot;
};
