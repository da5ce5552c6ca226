/*
 * Turns JSON documents and a settings store into plain value structs, without keeping any state
 * between calls. The small helpers in the unnamed namespace return an empty optional for a missing
 * key, so a caller can tell "not mentioned" from "set to false, 0 or empty". The bootstrap and
 * user settings readers are built from these helpers and share the open-access reader, which looks
 * for its keys at the top level of either document. A value of the wrong JSON type is not
 * reported: it becomes the default of the type that was asked for.
 */
#include "EnvironmentNetworkParser.h"

#include "EnvironmentKeys.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>

using namespace EnvironmentKeys;

namespace {

// The header is both what wrapPublicKey() adds and what it looks for to recognise a key that is
// already wrapped.
const QString kPublicKeyHeader = QStringLiteral("-----BEGIN PUBLIC KEY-----");
const QString kPublicKeyFooter = QStringLiteral("-----END PUBLIC KEY-----");

// A value that is not an array gives an empty list. An entry that is not a string becomes an empty
// string, so the list keeps the array's length and callers must expect empty entries.
QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array)
        list.append(entry.toString());
    return list;
}

// Used for log lines. QJsonDocument takes an array or an object as its root, so any other value is
// printed as "{}".
QString jsonText(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The value under `key`, read by `read`, when the object has it.
template <typename Read>
auto given(const QJsonObject &object, const QString &key, Read read) -> std::optional<decltype(read(QJsonValue()))>
{
    // Tests for the key, not for a usable value: a key holding JSON null counts as present and
    // yields the default of `read`, such as false or 0.
    if (!object.contains(key))
        return std::nullopt;
    return read(object.value(key));
}

// toBool() accepts JSON booleans alone, so the number 1 or the text "true" gives a set optional
// holding false.
std::optional<bool> flag(const QJsonObject &object, const QString &key)
{
    return given(object, key, [](const QJsonValue &v) { return v.toBool(); });
}

// toInt() gives 0 for a value that is not a whole number within the range of int; larger values
// need number().
std::optional<int> integer(const QJsonObject &object, const QString &key)
{
    return given(object, key, [](const QJsonValue &v) { return v.toInt(); });
}

// Sizes and times come as JSON numbers of any size.
std::optional<qlonglong> number(const QJsonObject &object, const QString &key)
{
    // Reading through double avoids the int limit: 5368709120 comes through intact, where toInt()
    // would give 0. Whole numbers are exact up to 2^53, and a fraction is cut off.
    return given(object, key, [](const QJsonValue &v) { return qlonglong(v.toDouble()); });
}

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    return given(object, key, [](const QJsonValue &v) { return v.toString(); });
}

std::optional<QJsonObject> object(const QJsonObject &parent, const QString &key)
{
    return given(parent, key, [](const QJsonValue &v) { return v.toObject(); });
}

} // namespace

EnvironmentBootstrapDocument EnvironmentNetworkParser::bootstrapFrom(const QJsonObject &doc)
{
    EnvironmentBootstrapDocument d;
    // Mode 1 gives true and 0 gives false; a mode such as 2 leaves the field unset, just like a
    // missing key.
    if (const std::optional<int> mode = integer(doc, "usernameMode"); mode && (*mode == 0 || *mode == 1))
        d.emailAsUserId = *mode == 1;
    d.inviteUsername = text(doc, "username");
    d.inviteCode = text(doc, "inviteCode");
    d.requireEmailVerify = flag(doc, "requireEmailVerification");
    d.requirePhoneVerify = flag(doc, "requirePhoneVerification");
    d.requireVideoVerify = flag(doc, "requireVideoVerification");
    d.userManagedCredentials = flag(doc, "userManagedCredentials");
    // A plain string, unlike its neighbours: a missing host and an empty one look the same to the
    // reader of the struct.
    d.serviceHost = doc.value("serviceHost").toString();
    // The test keeps a missing key apart from an empty array, which sets the field to an empty
    // list.
    if (doc.contains("serviceSSLKeys")) {
        qCDebug(lcRuntime).noquote() << "CERTS: " + jsonText(doc.value("serviceSSLKeys"));
        d.serverCerts = stringList(doc.value("serviceSSLKeys"));
    }
    if (doc.contains("serviceRegKeys")) {
        qCDebug(lcRuntime).noquote() << "REG KEYS: " + jsonText(doc.value("serviceRegKeys"));
        QStringList keys;
        // Empty entries are dropped before wrapping, since afterwards they would be a header and
        // footer with nothing between them and no longer look empty.
        for (const QString &key : stringList(doc.value("serviceRegKeys"))) {
            if (!key.isEmpty())
                keys.append(wrapPublicKey(key));
        }
        // Set even when no key was left, so the field then holds an empty list instead of being
        // unset.
        d.serverRegKeys = keys;
    }
    d.networkToken = doc.value("regToken").toString();
    d.companyId = text(doc, "companyId");
    // The key's presence alone marks the bot as given. The initialiser relies on the member order
    // of the struct: given, name, key, uname.
    if (doc.contains("compliance")) {
        const QJsonObject bot = doc.value("compliance").toObject();
        d.complianceBot = {true, bot.value("botName").toString(), bot.value("pubKey").toString(),
                           bot.value("botUname").toString()};
    }
    d.openAccess = openAccessFrom(doc);
    // Passed on as raw JSON; the counts and the expression inside it are not looked at here.
    d.passwordRules = object(doc, kPasswordRequirements);
    d.randomizeDomains = flag(doc, kRandomizeDomains);
    d.certificatePinning = flag(doc, kIsCertificatePinning);
    d.checkForUpdates = flag(doc, kCheckForUpdates);
    return d;
}

EnvironmentUserSettings EnvironmentNetworkParser::userSettingsFrom(const QJsonObject &s)
{
    EnvironmentUserSettings u;
    // Going through QVariant accepts the stamp as a JSON number or as a text of digits. A missing
    // stamp becomes 0, and the result is narrowed to 32 bits.
    u.stamp = quint32(s.value(kPermmod).toVariant().toLongLong());
    // Without the calling object every call permission stays unset, which differs from being
    // refused.
    if (s.contains(kCALLING))
        u.calls = callSettingsFrom(s.value(kCALLING).toObject());
    u.forceDeviceLockout = integer(s, kForceDeviceLockout);
    // The limits are read as 64-bit values, while settings such as the lockout above use int.
    u.maxMessageTTL = number(s, kMaxTTL);
    u.maxMessageBOR = number(s, kMaxBOR);
    u.maxAutoDownloadSize = number(s, kMaxAutoDownloadSize);
    u.maxUploadSize = number(s, kMaxUploadSize);
    u.canChangePassword = flag(s, kCanChangePassword);
    u.alwaysReauthenticate = flag(s, kAlwaysReauthenticate);
    u.canAddContact = flag(s, kCanAddContact);
    u.canCreateRoom = flag(s, kCanCreateRoom);
    u.roomsEnabled = flag(s, kRoomsEnabled);
    u.friendFinder = flag(s, kFriendFinder);
    u.canResetPassword = flag(s, kCanResetPassword);
    u.userNameRules = text(s, kUserNameRules);
    u.onlyShowInNetwork = flag(s, kOnlyShowInNetwork);
    u.verificationMode = integer(s, kVerificationMode);
    u.inviteUser = integer(s, kInviteUser);
    u.locationEnabled = flag(s, kLocationEnabled);
    u.locationAllowMaps = flag(s, kLocationAllowMaps);
    u.presenceEnabled = flag(s, kPresenceEnabled);
    u.enabled2FA = flag(s, kEnabled2FA);
    u.active2FA = flag(s, kActive2FA);
    u.showHomographWarning = flag(s, kShowHomographWarning);
    u.randomizeDomains = flag(s, kRandomizeDomains);
    // An empty array still sets the field, so a document can give an empty list of responses as
    // distinct from not mentioning them.
    if (s.contains(kQuickResponses))
        u.quickResponses = stringList(s.value(kQuickResponses));
    u.filesEnabled = flag(s, kFilesEnabled);
    u.allowLinkPreview = flag(s, kIsLinkPreviewEnabled);
    u.certificatePinning = flag(s, kIsCertificatePinning);
    u.allowCombinedDashboard = flag(s, kAllowCombinedDashboard);
    u.checkForUpdates = flag(s, kCheckForUpdates);
    u.passwordRules = object(s, kPasswordRequirements);
    u.openAccess = openAccessFrom(s);
    // The bot is described by three separate keys here, not by a nested object as in the bootstrap
    // document, and counts as given when all three are present.
    if (s.contains(kComplianceBotName) && s.contains(kComplianceBotKey) && s.contains(kComplianceBotUname))
        u.complianceBot = {true, s.value(kComplianceBotName).toString(), s.value(kComplianceBotKey).toString(),
                           s.value(kComplianceBotUname).toString()};
    u.shredder = shredderFrom(s);
    return u;
}

EnvironmentNetworkStore EnvironmentNetworkParser::networkStoreFrom(const QSettings &store)
{
    EnvironmentNetworkStore n;
    // These flags test for keys, not contents, so an empty "baseURL" still counts as naming the
    // server.
    n.namesServer = store.contains("baseURL") || store.contains("DefaultBaseURL") || store.contains("certs");
    // "emailAsUserId" does not count: a store with that key alone is read below but has `given`
    // false.
    n.given = n.namesServer || store.contains("keys") || store.contains("networkToken");
    n.defaultBaseUrl = store.value("DefaultBaseURL").toString();
    n.baseUrl = store.value("baseURL").toString();
    n.certs = store.value("certs").toStringList();
    n.keys = store.value("keys").toStringList();
    n.networkToken = store.value("networkToken").toString();
    // QVariant also converts text, which matters for stores that keep strings: "false", "0" and an
    // empty text give false, other texts true.
    if (store.contains("emailAsUserId"))
        n.emailAsUserId = store.value("emailAsUserId").toBool();
    return n;
}

QString EnvironmentNetworkParser::unversionedBaseUrl(const QString &url, bool *versioned)
{
    // Compiled once and reused. It needs exactly three digits and the end of the URL, so
    // "/117/src" matches, while "/12/src" or "/117/src/" does not.
    static const QRegularExpression apiPath(QStringLiteral("/\\d{3,3}/src$"));
    QString stripped = url;
    const QRegularExpressionMatch match = apiPath.match(url);
    *versioned = match.hasMatch();
    // Chopping from the end is right because the match is anchored there; for "/117/src" it
    // removes 8 characters, including the leading slash. `versioned` is written on every call, so
    // it must point to a bool.
    if (*versioned)
        stripped.chop(match.capturedLength());
    return stripped;
}

// The header alone decides: a text containing it is returned unchanged, and a bare key becomes
// three lines of header, key and footer.
QString EnvironmentNetworkParser::wrapPublicKey(const QString &key)
{
    if (key.contains(kPublicKeyHeader))
        return key;
    return kPublicKeyHeader + QLatin1Char('\n') + key + QLatin1Char('\n') + kPublicKeyFooter;
}

// The two switches are plain booleans, so a document that leaves them out reads as false, whereas
// the configuration and its time stay unset.
EnvironmentOpenAccess EnvironmentNetworkParser::openAccessFrom(const QJsonObject &object)
{
    EnvironmentOpenAccess access;
    access.enable = object.value(kEnableOpenAccessOption).toBool();
    access.force = object.value(kForceOpenAccess).toBool();
    access.config = text(object, kCensorshipProxyConfig);
    // The time is read as a JSON string of digits and narrowed to 32 bits; a text that doesn't
    // parse gives 0.
    if (object.contains(kCensorshipProxyConfigTimestamp))
        access.configTime = qint32(object.value(kCensorshipProxyConfigTimestamp).toString().toLongLong());
    return access;
}

// Each permission is read independently, so an update naming one of them leaves the others unset.
EnvironmentCallSettings EnvironmentNetworkParser::callSettingsFrom(const QJsonObject &calling)
{
    EnvironmentCallSettings calls;
    calls.canStart11Call = flag(calling, kCanStart11Call);
    calls.canStartGroupCall = flag(calling, kCanStartGroupCall);
    calls.canStartRoomCall = flag(calling, kCanStartRoomCall);
    calls.canAddtoCall = flag(calling, kCanAddtoCall);
    calls.canStartScreenShare = flag(calling, kCanStartScreenShare);
    calls.canVideoCall = flag(calling, kCanVideoCall);
    calls.forceTcpCall = flag(calling, kForceTcpCall);
    return calls;
}

EnvironmentShredderOptions EnvironmentNetworkParser::shredderFrom(const QJsonObject &settings)
{
    EnvironmentShredderOptions options;
    // Returning early leaves `given` false. An empty object gets past this and yields `given` true
    // with every option unset.
    if (!settings.contains(kShredder))
        return options;
    const QJsonObject shredder = settings.value(kShredder).toObject();
    options.given = true;
    options.canProcessManually = flag(shredder, kCanProcessManually);
    options.canProcessInBackground = flag(shredder, kCanProcessInBackground);
    options.intensity = integer(shredder, kIntensity);
    return options;
}
