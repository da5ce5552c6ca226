#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
class ZemvoProxyLogin;
struct ProxyHandle;

// The client side of the tunnel SDK: obtains an access token from the
// tunnel service, pre-registers a fresh public key, lets the SDK complete
// the registration, keeps the resulting configuration in the "servers"
// store ("cfwproxycfg" sealed to the device, version "cfwproxycfgv" 1) and
// starts the SDK's local proxy on a free port with a login drawn for the
// start, reporting proxyConnected (the proxy with its login) once it is
// connected.
// One per process, created on first use and never deleted.
//
// The SDK's callbacks arrive on its own threads; they are handed to the
// instance's thread before the store, the port or the handle is touched.
// The key pair, the tokens and the configuration never reach the log.
class ZemvoRuziProxy : public QObject
{
    Q_OBJECT
public:
    static ZemvoRuziProxy *instance();
    ~ZemvoRuziProxy() override;

    // Any thread; the work runs on the instance's thread. Always true.
    bool start();
    void stop();
    ushort localPort() const { return m_localPort.load(); }
    int reregistrations() const { return m_reregistrations; }

    // The store the configuration is kept in; by default the runtime's
    // "servers" store of the data directory.
    void setServersStore(QSettings *store);

signals:
    void proxyConnected(QNetworkProxy proxy);

public slots:
    void getTokenResponse(QNetworkReply *reply);
    void preRegistrationResponse(QNetworkReply *reply);

private:
    ZemvoRuziProxy();

    void startHere();
    void openLog();
    void startProxy(const QByteArray &configuration);
    void requestAccessToken();
    void preRegister();
    void registerKey();
    void registered(bool success, const QByteArray &configuration);
    QByteArray storedConfiguration();
    void storeConfiguration(const QByteArray &configuration);
    void reregister();
    QSettings &store();
    QNetworkAccessManager &network();

    static void registrationCallback(bool success, const char *text, void *user);
    static int32_t statusCallback(int32_t code, const char *text, void *user);

    std::unique_ptr<QSettings> m_ownStore;
    QSettings *m_store = nullptr;
    QNetworkAccessManager *m_accessManager = nullptr;
    bool m_logOpened = false;
    QByteArray m_keyPairJson;
    QByteArray m_registrationToken;
    QString m_registrationId;
    QByteArray m_accessToken;
    int m_reregistrations = 0;
    std::atomic<ushort> m_localPort{0};
    std::atomic<bool> m_connectedEarly{false}; // connected before the start returned the port
    ProxyHandle *m_handle = nullptr;
    // Replaced only after the previous start stopped, so the SDK's status
    // callbacks read the login of the start they belong to.
    std::unique_ptr<ZemvoProxyLogin> m_login;
};
