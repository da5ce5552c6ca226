#include "ZemvoSettings.h"

#include "EnvironmentKeys.h"
#include "EnvironmentMgr.h"
#include "ZemvoRuntimeLog.h"
#include "ZemvoSettingsLocation.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QUuid>

namespace {

void put(QSettings &store, const QString &key, const QVariant &value)
{
    store.setValue(key, value);
    store.sync();
}

bool flag(QSettings &store, const QString &key, bool fallback)
{
    return store.value(key, fallback).toBool();
}

QString text(QSettings &store, const QString &key)
{
    return store.value(key, QString()).toString();
}

QString systemDownloadFolder()
{
    // Without a downloads folder files go to the home folder, never to an
    // empty path (the program's working folder).
    const QString found =
        QStandardPaths::locate(QStandardPaths::DownloadLocation, QString(), QStandardPaths::LocateDirectory);
    return found.isEmpty() ? QDir::homePath() : found;
}

// The secret moves into a wiping container; the plain copies it came in
// are overwritten before they are freed.
zemvo::SecretString takeSecret(QString text)
{
    QByteArray utf8 = text.toUtf8();
    zemvo::SecretString secret(utf8.constData(), size_t(utf8.size()));
    utf8.fill('\0');
    text.fill(QChar(0));
    return secret;
}

} // namespace

ZemvoSettings::ZemvoSettings(const QString &dataDirectory, QObject *parent)
    : QSettings(ZemvoSettingsLocation::fileName(dataDirectory.isEmpty() ? "Krellvane" : "settings", dataDirectory),
                ZemvoSettingsLocation::format(dataDirectory), parent)
{
}

void ZemvoSettings::applyDefaults(QSettings &store)
{
    store.setValue("changepwenabled", true);
    // A folder the user chose stays chosen; only a missing choice falls back
    // to the system's download folder.
    if (text(store, "downloads").isEmpty())
        put(store, "downloads", systemDownloadFolder());
}

void ZemvoSettings::forgetCachedCredentials()
{
    zemvo::wipeSecret(m_cachedPassword);
    zemvo::wipeSecret(m_cachedDatabaseKey);
}

void ZemvoSettings::initialize(ZemvoSettings &store, bool loadCachedCredentials, EnvironmentMgr *environment,
                               const CredentialCache &cache)
{
    applyDefaults(store);
    if (environment) {
        // The store lives on its owner's thread; a change announced by a
        // worker is handled there, not on the worker.
        QObject::connect(environment, &EnvironmentMgr::signalAlwaysReauthenticateChanged, &store,
                         [&store, environment] {
                             if (environment->alwaysReauthenticate())
                                 setAutoLogin(store, false);
                         });
    }
    if (environment && (environment->alwaysReauthenticate() || environment->is2FAEnabled())) {
        setAutoLogin(store, false);
    } else if (loadCachedCredentials) {
        if (isAutoLoginEnabled(store)) {
            store.forgetCachedCredentials();
            if (cache.readCachedPassword)
                store.m_cachedPassword = takeSecret(cache.readCachedPassword());
            if (cache.readCachedDatabaseKey)
                store.m_cachedDatabaseKey = takeSecret(cache.readCachedDatabaseKey());
        } else if (cache.clearPasswordCache) {
            cache.clearPasswordCache();
        }
    }
    put(store, "rememberPassword", isAutoLoginEnabled(store));
}

bool ZemvoSettings::getAlwaysReauthDisplay(QSettings &s) { return flag(s, "always_reauth_display", false); }
void ZemvoSettings::setAlwaysReauthDisplay(QSettings &s, bool v) { put(s, "always_reauth_display", v); }
bool ZemvoSettings::isAutoLoginEnabled(QSettings &s) { return hasSsoNetworkId(s) || flag(s, "autologin", false); }
void ZemvoSettings::setAutoLogin(QSettings &s, bool v) { put(s, "autologin", v); }

bool ZemvoSettings::getAutoUnlockMsgs(QSettings &s, int editionType)
{
    return flag(s, "autounlockmsgs", editionType != EnvironmentMgr::Messenger);
}

void ZemvoSettings::setAutoUnlockMsgs(QSettings &s, bool v) { put(s, "autounlockmsgs", v); }

QString ZemvoSettings::getBaseURL(QSettings &s)
{
    QString url = text(s, "baseURL");
    url.remove(EnvironmentKeys::apiVersionPath);
    // Only the default port goes: ":4430" or ":44301" name other servers.
    static const QRegularExpression defaultPort(QStringLiteral(":443(?=/|$)"));
    url.remove(defaultPort);
    return url;
}

bool ZemvoSettings::setBaseURL(QSettings &s, const QString &url)
{
    if (url.isEmpty())
        return false;
    put(s, "baseURL", url + EnvironmentKeys::apiVersionPath);
    return true;
}

bool ZemvoSettings::getCacheSettingsEnabled(QSettings &s) { return flag(s, "cacheSettingsEnabled", false); }
QStringList ZemvoSettings::getCerts(QSettings &s) { return s.value("certs", QStringList()).toStringList(); }

bool ZemvoSettings::setCerts(QSettings &s, const QStringList &certs)
{
    if (certs.isEmpty())
        return false;
    put(s, "certs", certs);
    return true;
}

bool ZemvoSettings::addCert(QSettings &s, const QString &certificate)
{
    if (certificate.isEmpty())
        return false;
    const QString header = QStringLiteral("-----BEGIN CERTIFICATE-----");
    QString pem = certificate;
    if (!pem.contains(header))
        pem = header + "\n" + pem + "\n-----END CERTIFICATE-----";
    else
        pem.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    const QSslCertificate parsed(pem.toUtf8(), QSsl::Pem);
    if (parsed.isNull() || parsed.isBlacklisted()) {
        qCDebug(lcRuntime).noquote() << "ZEMVO NETWORK SERVERS UPDATE: ADD SSL CERT - *** Invalid certificate used";
        return false;
    }
    s.setValue("certs", getCerts(s) << certificate);
    return true;
}

QString ZemvoSettings::getRuziProxyConfig(QSettings &s) { return text(s, "cfwproxycfg"); }
void ZemvoSettings::setRuziProxyConfig(QSettings &s, const QString &v) { put(s, "cfwproxycfg", v); }
int ZemvoSettings::getRuziProxyConfigVersion(QSettings &s) { return s.value("cfwproxycfgv", 0).toInt(); }
void ZemvoSettings::setRuziProxyConfigVersion(QSettings &s, int v) { put(s, "cfwproxycfgv", v); }
bool ZemvoSettings::getChangePwEnabled(QSettings &s) { return flag(s, "changepwenabled", false); }
bool ZemvoSettings::getContactsPermission(QSettings &s) { return flag(s, "contactspermission", false); }
void ZemvoSettings::setContactsPermission(QSettings &s, bool v) { put(s, "contactspermission", v); }
bool ZemvoSettings::isDeviceRestoreInProgress(QSettings &s) { return s.contains("deviceRestoreInProgress"); }
void ZemvoSettings::setDeviceRestoreInProgress(QSettings &s) { s.setValue("deviceRestoreInProgress", true); }
void ZemvoSettings::clearDeviceRestoreInProgress(QSettings &s) { s.remove("deviceRestoreInProgress"); }

QString ZemvoSettings::getDownloadsDir(QSettings &s)
{
    const QString folder = text(s, "downloads");
    if (!folder.isEmpty())
        return folder;
    const QString fallback = systemDownloadFolder();
    setDownloadsDir(s, fallback);
    return fallback;
}

void ZemvoSettings::setDownloadsDir(QSettings &s, const QString &v) { put(s, "downloads", v); }
bool ZemvoSettings::getEnableNotifications(QSettings &s) { return flag(s, "enableNotifications", true); }
void ZemvoSettings::setEnableNotifications(QSettings &s, bool v) { put(s, "enableNotifications", v); }
bool ZemvoSettings::getEnableProxy(QSettings &s) { return flag(s, "enableProxy", false); }
void ZemvoSettings::setEnableProxy(QSettings &s, bool v) { put(s, "enableProxy", v); }
int ZemvoSettings::getFailedLoginAttempts(QSettings &s) { return s.value("failedLoginAttempts", 0).toInt(); }

int ZemvoSettings::incrementFailedLoginAttempts(QSettings &s)
{
    const int count = getFailedLoginAttempts(s) + 1;
    put(s, "failedLoginAttempts", count);
    return count;
}

void ZemvoSettings::resetFailedLoginAttempts(QSettings &s) { put(s, "failedLoginAttempts", 0); }
bool ZemvoSettings::getFirstLogin(QSettings &s) { return flag(s, "first_login", true); }
void ZemvoSettings::setFirstLogin(QSettings &s, bool v) { put(s, "first_login", v); }
int ZemvoSettings::getForceDeviceLockout(QSettings &s) { return s.value("forceDeviceLockout", 0).toInt(); }
void ZemvoSettings::setForceDeviceLockout(QSettings &s, int v) { put(s, "forceDeviceLockout", v); }
bool ZemvoSettings::getForceZOA(QSettings &s) { return flag(s, "forceZOA", false); }
void ZemvoSettings::setForceZOA(QSettings &s, bool v) { put(s, "forceZOA", v); }
bool ZemvoSettings::getForceTcpCalling(QSettings &s) { return flag(s, "force_tcp_calling", false); }

void ZemvoSettings::setForceTcpCalling(QSettings &s, bool v)
{
    qCDebug(lcRuntime).noquote() << (v ? "TCP CALLING: enabled." : "TCP CALLING: disabled.");
    put(s, "force_tcp_calling", v);
}

bool ZemvoSettings::getFriendFinder(QSettings &s) { return flag(s, "friend_finder", false); }
void ZemvoSettings::setFriendFinder(QSettings &s, bool v) { put(s, "friend_finder", v); }
bool ZemvoSettings::getHdVideo(QSettings &s) { return flag(s, "hd_video", true); }
void ZemvoSettings::setHdVideo(QSettings &s, bool v) { put(s, "hd_video", v); }
QString ZemvoSettings::getLastAttemptedUser(QSettings &s) { return text(s, "last_attempted_user"); }

void ZemvoSettings::setLastAttemptedUser(QSettings &s, const QString &v)
{
    if (v.isEmpty())
        s.remove("last_attempted_user");
    else
        s.setValue("last_attempted_user", v);
    s.sync();
}

QString ZemvoSettings::getLastSuccessfulUser(QSettings &s) { return text(s, "last_successful_user"); }
void ZemvoSettings::setLastSuccessfulUser(QSettings &s, const QString &v) { put(s, "last_successful_user", v); }
qint64 ZemvoSettings::getLastModified(QSettings &s) { return s.value("lastModified", 0).toLongLong(); }
void ZemvoSettings::setLastModified(QSettings &s, qint64 v) { put(s, "lastModified", v); }
qint64 ZemvoSettings::getLastProxyModified(QSettings &s) { return s.value("lastProxyModified", 0).toLongLong(); }
void ZemvoSettings::setLastProxyModified(QSettings &s, qint64 v) { put(s, "lastProxyModified", v); }
QString ZemvoSettings::getLastSecurityGroupId(QSettings &s) { return text(s, "lastSecurityGroupId"); }
void ZemvoSettings::setLastSecurityGroupId(QSettings &s, const QString &v) { put(s, "lastSecurityGroupId", v); }
bool ZemvoSettings::getLinkPreviews(QSettings &s) { return flag(s, "link_previews", true); }
void ZemvoSettings::setLinkPreviews(QSettings &s, bool v) { put(s, "link_previews", v); }
bool ZemvoSettings::getLocationDisplayMaps(QSettings &s) { return flag(s, "locationDisplayMaps", true); }
void ZemvoSettings::setLocationDisplayMaps(QSettings &s, bool v) { put(s, "locationDisplayMaps", v); }
bool ZemvoSettings::getLoggingEmulateProd(QSettings &s) { return flag(s, "logging_emulate_prod", false); }
void ZemvoSettings::setLoggingEmulateProd(QSettings &s, bool v) { put(s, "logging_emulate_prod", v); }
bool ZemvoSettings::getLoggingEnabled(QSettings &s) { return flag(s, "logging_enabled", true); }
void ZemvoSettings::setLoggingEnabled(QSettings &s, bool v) { put(s, "logging_enabled", v); }
int ZemvoSettings::getMapType(QSettings &s) { return s.value("mapType", 0).toInt(); }
void ZemvoSettings::setMapType(QSettings &s, int v) { put(s, "mapType", v); }
int ZemvoSettings::getMapZoomLevel(QSettings &s) { return s.value("mapZoomLevel", 18).toInt(); }
void ZemvoSettings::setMapZoomLevel(QSettings &s, int v) { put(s, "mapZoomLevel", v); }
bool ZemvoSettings::getMessagesRightSide(QSettings &s) { return flag(s, "messagesRightSide", true); }
void ZemvoSettings::setMessagesRightSide(QSettings &s, bool v) { put(s, "messagesRightSide", v); }
bool ZemvoSettings::getOnlyShow1To1Notifications(QSettings &s) { return flag(s, "onlyShow1To1Notifications", false); }
void ZemvoSettings::setOnlyShow1To1Notifications(QSettings &s, bool v) { put(s, "onlyShow1To1Notifications", v); }

bool ZemvoSettings::getPresence(QSettings &s, const EnvironmentMgr *environment)
{
    if (!environment || !environment->presenceAllowed())
        return false;
    return flag(s, "presence", true);
}

void ZemvoSettings::setPresence(QSettings &s, bool v) { put(s, "presence", v); }
QString ZemvoSettings::getProxyConfig(QSettings &s) { return text(s, "proxycfg"); }

bool ZemvoSettings::setProxyConfig(QSettings &s, quint32 time, const QString &config)
{
    const quint32 last = quint32(getLastProxyModified(s));
    if (time == last)
        return false;
    const QString old = getProxyConfig(s);
    if (config.isEmpty())
        qCDebug(lcRuntime).noquote() << "ZOA PROXY UPDATE: Warning ZOA configuration is EMPTY.";
    qCDebug(lcRuntime).noquote() << QStringLiteral("ZOA PROXY UPDATE: (New Time:%1, Last Time:%2, Config Bytes: %3)")
                              .arg(time)
                              .arg(last)
                              .arg(config.length());
    put(s, "proxycfg", config);
    put(s, "lastProxyModified", qint64(time));
    if (old.isEmpty())
        return false;
    qCDebug(lcRuntime).noquote() << "ZOA PROXY UPDATE: Proxy config modified, restart may be required.";
    return true;
}

bool ZemvoSettings::getRandomizeDomains(QSettings &s) { return flag(s, "randomizeDomains", false); }
void ZemvoSettings::setRandomizeDomains(QSettings &s, bool v) { put(s, "randomizeDomains", v); }
bool ZemvoSettings::getRememberPassword(QSettings &s) { return flag(s, "rememberPassword", false); }
void ZemvoSettings::setRememberPassword(QSettings &s, bool v) { put(s, "rememberPassword", v); }
QStringList ZemvoSettings::getServers(QSettings &s) { return s.value("servers", QStringList()).toStringList(); }

bool ZemvoSettings::setServers(QSettings &s, const QStringList &servers)
{
    if (servers.isEmpty())
        return false;
    put(s, "servers", servers);
    return true;
}

bool ZemvoSettings::getShowAnonymousNotifications(QSettings &s) { return flag(s, "showAnonymousNotifications", false); }
void ZemvoSettings::setShowAnonymousNotifications(QSettings &s, bool v) { put(s, "showAnonymousNotifications", v); }
bool ZemvoSettings::hasSsoNetworkId(QSettings &s) { return !getSsoNetworkId(s).isEmpty(); }
QString ZemvoSettings::getSsoNetworkId(QSettings &s) { return text(s, "sso_networkId"); }
void ZemvoSettings::setSsoNetworkId(QSettings &s, const QString &v) { put(s, "sso_networkId", v); }
QString ZemvoSettings::getRuziAccessUrl(QSettings &s) { return text(s, "ruziAccessUrl").trimmed(); }
QString ZemvoSettings::getRuziRegistrationUrl(QSettings &s) { return text(s, "ruziRegistrationUrl").trimmed(); }
QString ZemvoSettings::getRuziClientId(QSettings &s) { return text(s, "ruziClientId").trimmed(); }
QByteArray ZemvoSettings::getRuziClientSecret(QSettings &s) { return text(s, "ruziClientSecret").trimmed().toLatin1(); }
QString ZemvoSettings::getUpdateFeedHost(QSettings &s) { return text(s, "updateFeedHost").trimmed(); }
QString ZemvoSettings::getUpdateFeedId(QSettings &s) { return text(s, "updateFeedId").trimmed(); }

QString ZemvoSettings::getUpdateFeedUrl(QSettings &s)
{
    const QString host = getUpdateFeedHost(s);
    const QString id = getUpdateFeedId(s);
    // Only a feed over TLS: a plain one could be held back or rewritten on the way.
    if (!host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || id.size() != 36
        || QUuid::fromString(id).isNull())
        return QString();
    QString base = host;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/v0.1/public/sparkle/apps/") + id;
}

QStringList ZemvoSettings::getVoiceVideoServers(QSettings &s) { return s.value("vvServers", QStringList()).toStringList(); }

bool ZemvoSettings::setVoiceVideoServers(QSettings &s, const QStringList &servers)
{
    put(s, "vvServers", servers);
    return true;
}
