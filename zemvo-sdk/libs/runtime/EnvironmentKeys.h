/*
 * Names the strings that configuration code looks up in the server's JSON, so that reader and
 * writer share one spelling. JSON keys are matched exactly, case included, so a text that looks
 * irregular has to stay as it is. The constants are inline variables, which gives the whole
 * program one copy of each, but they are QString objects built at start-up and should not be used
 * to initialise globals in other source files that might run earlier. The last entries are default
 * values and texts instead of keys.
 */
#pragma once

// JSON keys of the server's network configuration formats (bootstrap
// document, user settings, settings snapshot). Their texts are part of those
// formats and must not change.

#include <QString>

namespace EnvironmentKeys {

// Separate from enabled2FA below: EnvironmentMgr keeps the two flags in different fields with
// their own setters, and changing one leaves the other alone.
inline const QString kActive2FA = QStringLiteral("active2FA");
inline const QString kCanAddContact = QStringLiteral("canAddContact");
inline const QString kAllowCombinedDashboard = QStringLiteral("allowCombinedDashboard");
inline const QString kDestructOnRead = QStringLiteral("destructOnRead");
inline const QString kAvailableEnvelopeTTL = QStringLiteral("availableEnvelopeTTL");
inline const QString kCALLING = QStringLiteral("CALLING");
// The lower-case t is part of the text; writing canAddToCall here would look up a different key.
inline const QString kCanAddtoCall = QStringLiteral("canAddtoCall");
inline const QString kCanStart11Call = QStringLiteral("canStart11Call");
inline const QString kCanStartGroupCall = QStringLiteral("canStartGroupCall");
inline const QString kCanStartRoomCall = QStringLiteral("canStartRoomCall");
inline const QString kCanStartScreenShare = QStringLiteral("canStartScreenShare");
inline const QString kCanVideoCall = QStringLiteral("canVideoCall");
inline const QString kIsCertificatePinning = QStringLiteral("isCertificatePinning");
inline const QString kCanChangePassword = QStringLiteral("canChangePassword");
inline const QString kCheckForUpdates = QStringLiteral("checkForUpdates");
// EnvironmentMgr counts the compliance configuration as valid only when bot key, name and uname
// are all non-empty, so the three belong together.
inline const QString kComplianceBotKey = QStringLiteral("complianceBotKey");
inline const QString kComplianceBotName = QStringLiteral("complianceBotName");
inline const QString kComplianceBotUname = QStringLiteral("complianceBotUname");
inline const QString kCensorshipProxyConfigTimestamp = QStringLiteral("censorshipProxyConfigTimestamp");
inline const QString kCensorshipProxyConfig = QStringLiteral("censorshipProxyConfig");
inline const QString kCanCreateRoom = QStringLiteral("canCreateRoom");
inline const QString kForceDeviceLockout = QStringLiteral("forceDeviceLockout");
inline const QString kEnabled2FA = QStringLiteral("enabled2FA");
inline const QString kEnableOpenAccessOption = QStringLiteral("enableOpenAccessOption");
inline const QString kFilesEnabled = QStringLiteral("filesEnabled");
inline const QString kForceTcpCall = QStringLiteral("forceTcpCall");
inline const QString kForceOpenAccess = QStringLiteral("forceOpenAccess");
inline const QString kFriendFinder = QStringLiteral("friendFinder");
inline const QString kInviteUser = QStringLiteral("inviteUser");
inline const QString kIsLinkPreviewEnabled = QStringLiteral("isLinkPreviewEnabled");
inline const QString kLocationAllowMaps = QStringLiteral("locationAllowMaps");
inline const QString kLocationEnabled = QStringLiteral("locationEnabled");
inline const QString kMaxAutoDownloadSize = QStringLiteral("maxAutoDownloadSize");
// EnvironmentMgr treats a BOR maximum of 0 as no restriction on the choices, whereas a TTL maximum
// of 0 leaves no choice at all.
inline const QString kMaxBOR = QStringLiteral("maxBOR");
inline const QString kMaxTTL = QStringLiteral("maxTTL");
inline const QString kMaxUploadSize = QStringLiteral("maxUploadSize");
inline const QString kUserNameRules = QStringLiteral("userNameRules");
inline const QString kOnlyShowInNetwork = QStringLiteral("onlyShowInNetwork");
inline const QString kPasswordRequirements = QStringLiteral("passwordRequirements");
inline const QString kPermmod = QStringLiteral("permmod");
inline const QString kPresenceEnabled = QStringLiteral("presenceEnabled");
inline const QString kQuickResponses = QStringLiteral("quickResponses");
// A true value is not the last word: EnvironmentMgr::randomizeDomains() reports false for the
// Messenger and Professional editions whatever is stored.
inline const QString kRandomizeDomains = QStringLiteral("randomizeDomains");
inline const QString kAlwaysReauthenticate = QStringLiteral("alwaysReauthenticate");
inline const QString kCanResetPassword = QStringLiteral("canResetPassword");
inline const QString kRoomsEnabled = QStringLiteral("roomsEnabled");
inline const QString kShowHomographWarning = QStringLiteral("showHomographWarning");
inline const QString kShredder = QStringLiteral("shredder");
inline const QString kCanProcessInBackground = QStringLiteral("canProcessInBackground");
inline const QString kIntensity = QStringLiteral("intensity");
inline const QString kCanProcessManually = QStringLiteral("canProcessManually");
inline const QString kVerificationMode = QStringLiteral("verificationMode");

// The API path of this client version, appended to every server base URL.
inline const QString apiVersionPath = QStringLiteral("/117/src");
// One string of upper-case types, separated by commas without spaces or dots; a new entry should
// keep that form. EnvironmentMgr takes it over in its constructor and clear() does not put it
// back, so a list set later outlives a clear.
inline const QString defaultFilesBlackList = QStringLiteral("URL,EXE,SH,CMD,COMMAND,JS,PY,PYC,PYO,PYD,PKG,RB,BAT,MSI,NONE");
inline const QString bootstrapErrorText = QStringLiteral("Bootstrap Error - Incorrect credentials");
// Default user-name expression; the user-name check of the application context uses it too.
inline const QString defaultUserNameRules = QStringLiteral("^[\\p{L}\\p{M}\\p{N}][\\p{L}\\p{M}\\p{N}\\.\\-_]{0,126}[\\p{L}\\p{M}\\p{N}]$");

} // namespace EnvironmentKeys
