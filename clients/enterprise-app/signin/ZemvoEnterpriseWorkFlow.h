#pragma once

// Configures this installation for an organisation's own deployment before
// anyone signs in: the administrator hands out a registration token (typed
// on the configuration screen, or inside a bootstrap file) and the
// deployment's configuration service answers with the client configuration,
// which the controller applies (servers and their certificates). A token
// protected by a password asks for it. Once applied, the sign-in screen
// follows, after the open-access proxy restarted when the configuration
// changed it. An on-premises network's bootstrap file, sealed with the
// password handed out with it, names the network itself: it is opened,
// checked and applied here (BootstrapDocument), with no request. GUI
// thread; the request runs on the task service.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class ZemvoGetEnterpriseConfigContext;
template <typename T> class QFutureWatcher;

class ZemvoEnterpriseWorkFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
public:
    // Applies a configuration; false, with *error set, when it cannot be
    // used. *proxyRestart: the open-access proxy must start again.
    using Applier = std::function<bool(const QJsonObject &config, bool *proxyRestart, QString *error)>;

    explicit ZemvoEnterpriseWorkFlow(QObject *parent = nullptr);
    ~ZemvoEnterpriseWorkFlow() override;

    // Where a typed token is sent: this installation's configuration service
    // (host, optionally with a port) and the certificates it is pinned to,
    // looked up when the token is sent.
    using ServiceLookup = std::function<void(QString *host, QStringList *certificates)>;
    void setDefaultService(ServiceLookup lookup) { m_defaultService = std::move(lookup); }
    void setApplier(Applier applier) { m_applier = std::move(applier); }
    // Applies an on-premises bootstrap document, checked already.
    void setBootstrapApplier(Applier applier) { m_bootstrapApplier = std::move(applier); }
    bool isBusy() const { return m_pending != nullptr || m_unsealing != nullptr; }
    // The name a chosen or dropped bootstrap file is shown by.
    Q_INVOKABLE QString fileNameOf(const QUrl &file) const;
    int passwordAttempts() const { return m_passwordAttempts; }

    // A configuration service's bootstrap file: a JSON object with
    // "serviceHost", "token" and optionally "path" and "certificates" (PEM
    // texts). False, with *error set, when it cannot be read.
    struct Bootstrap {
        QString serviceHost, token, path;
        QStringList certificates;
    };
    static bool readBootstrapFile(const QString &fileName, Bootstrap *bootstrap, QString *error);
    static bool readBootstrap(const QByteArray &bytes, Bootstrap *bootstrap, QString *error);

public slots:
    // The registration token typed on the configuration screen.
    void slotGetEnterpriseConfig(QString token);
    // The password the configuration asked for, for the last token.
    void slotSubmitConfigPassword(QString password);
    // A bootstrap file (a path or a file URL, as a chooser or a drop gives
    // it) and the password handed out with it.
    void slotLoadBootStrapFile(QString fileName, QString password);
    // Forgets the token and the password of an unfinished configuration.
    void slotResetEnterpriseConfig();
    // The configuration was applied (and the open-access proxy started
    // when it had to).
    void slotBootStrapDone(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                           QString proxyStatusText);

signals:
    void busyChanged();
    // The configuration needs a password; attempts: wrong ones so far.
    void signalShowPasswordScreen(int passwordAttempts);
    void signalConfigError(const QString &title, const QString &text);
    // Applied; the proxy must start again first when proxyRestart.
    void signalConfigApplied(bool proxyRestart);
    void signalShowRegistrationScreen();
    // The proxy the network requires did not start: the configuration
    // must be made again from the start.
    void signalRestartConfiguration(const QString &proxyStatusText);

private:
    void request(const Bootstrap &target, const QString &password);
    void requestDone(ZemvoGetEnterpriseConfigContext *context);
    void unsealOnPremBootstrap(const QByteArray &file, const QString &password);
    void applyOnPremBootstrap(QString text);
    void fail(const QString &text);
    void forget();

    ServiceLookup m_defaultService;
    Applier m_applier;
    Applier m_bootstrapApplier;
    Bootstrap m_target;
    QString m_password;
    int m_passwordAttempts = 0;
    ZemvoGetEnterpriseConfigContext *m_pending = nullptr;
    QFutureWatcher<QString> *m_unsealing = nullptr;
    bool m_dropReply = false;
};
