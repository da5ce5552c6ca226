#pragma once

// The user settings store and the accessors of every local settings key.
//
// Each accessor is static and takes the store it works on, so one accessor
// serves whichever store (user settings, "servers", "bootstrap") holds its
// key. A getter returns the key's default when the key is absent; a setter
// stores and syncs unless its comment says otherwise. A store is used only on
// the thread of its owner.

#include <QSettings>
#include <QString>
#include <QStringList>

#include <zemvocore/ZemvoSecretString.h>

#include <functional>

class EnvironmentMgr;

class ZemvoSettings : public QSettings
{
    Q_OBJECT
public:
    // dataDirectory: the data directory when a data location was given on
    // the command line (the store is then the INI file "settings" in it);
    // empty selects the native store of the application "Krellvane".
    explicit ZemvoSettings(const QString &dataDirectory, QObject *parent = nullptr);

    // The credential caches of the session layer, consulted at start-up.
    struct CredentialCache {
        std::function<QString()> readCachedPassword;
        std::function<QString()> readCachedDatabaseKey;
        std::function<void()> clearPasswordCache;
    };

    // Memory only, as UTF-8 in containers that overwrite their memory when
    // it is freed; filled by initialize when automatic login is on.
    const zemvo::SecretString &cachedPassword() const { return m_cachedPassword; }
    const zemvo::SecretString &cachedDatabaseKey() const { return m_cachedDatabaseKey; }
    // Drops the cached values, as when the store is emptied.
    void forgetCachedCredentials();

    static void applyDefaults(QSettings &store);
    static void initialize(ZemvoSettings &store, bool loadCachedCredentials, EnvironmentMgr *environment,
                           const CredentialCache &cache);

    static bool getAlwaysReauthDisplay(QSettings &store);
    static void setAlwaysReauthDisplay(QSettings &store, bool value);
    static bool isAutoLoginEnabled(QSettings &store);
    static void setAutoLogin(QSettings &store, bool value);
    static bool getAutoUnlockMsgs(QSettings &store, int editionType);
    static void setAutoUnlockMsgs(QSettings &store, bool value);
    static QString getBaseURL(QSettings &store);
    static bool setBaseURL(QSettings &store, const QString &url);
    static bool getCacheSettingsEnabled(QSettings &store);
    static QStringList getCerts(QSettings &store);
    static bool setCerts(QSettings &store, const QStringList &certs);
    static bool addCert(QSettings &store, const QString &certificate);
    static QString getRuziProxyConfig(QSettings &store);
    static void setRuziProxyConfig(QSettings &store, const QString &config);
    static int getRuziProxyConfigVersion(QSettings &store);
    static void setRuziProxyConfigVersion(QSettings &store, int version);
    // The tunnel service, set by the deployment in the "servers" store: its
    // access endpoint ("ruziAccessUrl"), registration endpoint
    // ("ruziRegistrationUrl") and service-token pair ("ruziClientId",
    // "ruziClientSecret").
    static QString getRuziAccessUrl(QSettings &store);
    static QString getRuziRegistrationUrl(QSettings &store);
    static QString getRuziClientId(QSettings &store);
    static QByteArray getRuziClientSecret(QSettings &store);
    static bool getChangePwEnabled(QSettings &store);
    static bool getContactsPermission(QSettings &store);
    static void setContactsPermission(QSettings &store, bool value);
    static bool isDeviceRestoreInProgress(QSettings &store);
    static void setDeviceRestoreInProgress(QSettings &store);
    static void clearDeviceRestoreInProgress(QSettings &store);
    static QString getDownloadsDir(QSettings &store);
    static void setDownloadsDir(QSettings &store, const QString &folder);
    static bool getEnableNotifications(QSettings &store);
    static void setEnableNotifications(QSettings &store, bool value);
    static bool getEnableProxy(QSettings &store);
    static void setEnableProxy(QSettings &store, bool value);
    static int getFailedLoginAttempts(QSettings &store);
    static int incrementFailedLoginAttempts(QSettings &store);
    static void resetFailedLoginAttempts(QSettings &store);
    static bool getFirstLogin(QSettings &store);
    static void setFirstLogin(QSettings &store, bool value);
    static int getForceDeviceLockout(QSettings &store);
    static void setForceDeviceLockout(QSettings &store, int retries);
    static bool getForceZOA(QSettings &store);
    static void setForceZOA(QSettings &store, bool value);
    static bool getForceTcpCalling(QSettings &store);
    static void setForceTcpCalling(QSettings &store, bool value);
    static bool getFriendFinder(QSettings &store);
    static void setFriendFinder(QSettings &store, bool value);
    static bool getHdVideo(QSettings &store);
    static void setHdVideo(QSettings &store, bool value);
    static QString getLastAttemptedUser(QSettings &store);
    static void setLastAttemptedUser(QSettings &store, const QString &userName);
    static QString getLastSuccessfulUser(QSettings &store);
    static void setLastSuccessfulUser(QSettings &store, const QString &userName);
    static qint64 getLastModified(QSettings &store);
    static void setLastModified(QSettings &store, qint64 time);
    static qint64 getLastProxyModified(QSettings &store);
    static void setLastProxyModified(QSettings &store, qint64 time);
    static QString getLastSecurityGroupId(QSettings &store);
    static void setLastSecurityGroupId(QSettings &store, const QString &id);
    static bool getLinkPreviews(QSettings &store);
    static void setLinkPreviews(QSettings &store, bool value);
    static bool getLocationDisplayMaps(QSettings &store);
    static void setLocationDisplayMaps(QSettings &store, bool value);
    static bool getLoggingEmulateProd(QSettings &store);
    static void setLoggingEmulateProd(QSettings &store, bool value);
    static bool getLoggingEnabled(QSettings &store);
    static void setLoggingEnabled(QSettings &store, bool value);
    static int getMapType(QSettings &store);
    static void setMapType(QSettings &store, int type);
    static int getMapZoomLevel(QSettings &store);
    static void setMapZoomLevel(QSettings &store, int level);
    static bool getMessagesRightSide(QSettings &store);
    static void setMessagesRightSide(QSettings &store, bool value);
    static bool getOnlyShow1To1Notifications(QSettings &store);
    static void setOnlyShow1To1Notifications(QSettings &store, bool value);
    // False whenever the network does not allow presence.
    static bool getPresence(QSettings &store, const EnvironmentMgr *environment);
    static void setPresence(QSettings &store, bool value);
    static QString getProxyConfig(QSettings &store);
    static bool setProxyConfig(QSettings &store, quint32 time, const QString &config);
    static bool getRandomizeDomains(QSettings &store);
    static void setRandomizeDomains(QSettings &store, bool value);
    static bool getRememberPassword(QSettings &store);
    static void setRememberPassword(QSettings &store, bool value);
    static QStringList getServers(QSettings &store);
    static bool setServers(QSettings &store, const QStringList &servers);
    static bool getShowAnonymousNotifications(QSettings &store);
    static void setShowAnonymousNotifications(QSettings &store, bool value);
    static bool hasSsoNetworkId(QSettings &store);
    static QString getSsoNetworkId(QSettings &store);
    static void setSsoNetworkId(QSettings &store, const QString &networkId);
    // The update feed, set by the deployment: the feed service's base URL
    // ("updateFeedHost") and the application's feed id ("updateFeedId", a
    // UUID in its 36-character form). The key that signs the releases is not
    // a setting: it comes with the installation.
    static QString getUpdateFeedHost(QSettings &store);
    static QString getUpdateFeedId(QSettings &store);
    // The host followed by "/v0.1/public/sparkle/apps/" and the feed id;
    // empty when either is missing, the host is not https or the id is not a
    // UUID.
    static QString getUpdateFeedUrl(QSettings &store);
    static QStringList getVoiceVideoServers(QSettings &store);
    static bool setVoiceVideoServers(QSettings &store, const QStringList &servers);

private:
    zemvo::SecretString m_cachedPassword;
    zemvo::SecretString m_cachedDatabaseKey;
};
