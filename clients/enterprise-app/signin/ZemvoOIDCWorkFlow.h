#pragma once

// The single sign-on work flow's part on a device of the account that
// approves a device being added: it hands the new device the account's
// root keys and, when the new device takes one, a device backup of this
// device's contacts, conversations and messages, in one push to the server.
// While the backup is built the push channel is logged out (nothing new is
// received into the store being copied); the controller logs it in again
// when the hand-over ended. GUI thread; the backup job runs on the database
// worker.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class DeviceLinkKeys;
class OidcSignOn;
class ZemvoDatabaseBackupContext;
class ZemvoPushNewDeviceContext;

class ZemvoOIDCWorkFlow : public QObject
{
    Q_OBJECT
public:
    // The edition's copy text of a key ("newDeviceNotAdded", ...), empty
    // when the edition has none.
    using CopyText = std::function<QString(const QString &key)>;

    explicit ZemvoOIDCWorkFlow(QObject *parent = nullptr);
    ~ZemvoOIDCWorkFlow() override;

    void setCopyText(CopyText copyText) { m_copyText = std::move(copyText); }
    bool isPushing() const { return m_pushing; }

    // ---- single sign-on (ZemvoOIDCWorkFlowSignOn.cpp) ----
    // The text for a provider that signed in another address than the
    // account's: (signed-in address, account address).
    using WrongAddressText = std::function<QString(const QString &, const QString &)>;
    void setWrongAddressText(WrongAddressText text) { m_wrongAddressText = std::move(text); }
    bool isSigningOn() const { return m_signOn != nullptr; }
    // The web view reached an address: true when it is the sign-on's
    // redirect, which the view must not load.
    Q_INVOKABLE bool redirectReached(const QUrl &url);
    // The signed-in user signs out: the server ends the sign-on session.
    // The web view keeps no provider cookies to forget: its profile lives
    // in memory and goes with the sign-on page.
    void ssoLogout();
    // Forgets what a web engine profile of this installation kept on disk:
    // the default profile's cookies and local storage and its HTTP cache.
    // The sign-on page's own profile lives in memory and goes with the page.
    static void clearWebCookies();

    // A password login whose network moved to single sign-on: the account
    // (its address and the password it signed in with), the company that
    // signs it in now and the root keys the server handed over for it.
    // Kept until the migration's sign-on ran or a new login replaced it.
    void setLoginInfo(const QString &userId, const QString &password, const QString &networkId,
                      const QByteArray &rootKeys, const QByteArray &keyB, bool flag);
    const QByteArray &migrationRootKeys() const { return m_migrationRootKeys; }
    QString migrationNetworkId() const { return m_migrationNetworkId; }
    // The migrating login's password, for the login that follows the
    // sign-on (the store may need it); the flow forgets it.
    QString takeMigrationPassword();

public slots:
    // infoText: the new device's code (blanks between its groups are
    // ignored); acceptBackup: the new device takes a device backup.
    void slotSSOPushDeviceInfo(QString infoText, bool acceptBackup);
    // A new user signs on through the company's identity provider.
    void slotSSOProvision(QString companyId);
    // The sign-on page was closed before it finished.
    void slotSSOCancel();
    // The migrating account signs on through its company's identity
    // provider; the password the window hands over is not needed, the
    // login's own is kept here.
    void slotSSOMigrate(QString password);
    // The web view was sent to an address it did not load: the redirect.
    void slotSSORedirect(QString url);

signals:
    void signalDeviceSyncProgress(const QString &title, const QString &text);
    void signalDeviceSyncError(const QString &title, const QString &text);
    // The hand-over ended (ok: the server took it); the progress goes, and
    // with loggedOut the push channel waits to be logged in again.
    void signalDeviceSyncEnded(bool ok, bool loggedOut);

    // The sign-on page to show in the program's web view; it completes at
    // the redirect address.
    void signalOpenUrl(const QUrl &url, const QString &redirect);
    void signalSSOError(const QString &title, const QString &text);
    void signalSSOCheckEmail(const QString &userName);
    // The account is on this installation: sign in with the tokens.
    void signalSSOLogin(const QString &companyId, const QString &userName, const QString &accessToken,
                        const QString &refreshToken, const QString &idToken, bool isMigration);

private:
    void backupDone(ZemvoDatabaseBackupContext *job, const QByteArray &devicePayload);
    void push(const QByteArray &devicePayload, const QByteArray &messagePayload);
    void pushDone(ZemvoPushNewDeviceContext *context);
    void fail(const QString &text);
    QString copyText(const QString &key, const QString &fallback) const;

    std::unique_ptr<DeviceLinkKeys> m_keys;
    CopyText m_copyText;
    bool m_pushing = false;
    bool m_loggedOut = false;

    void startSignOn(const QString &companyId, const QString &accountAddress, bool migration);
    void signOnEnded();
    OidcSignOn *m_signOn = nullptr;
    WrongAddressText m_wrongAddressText;
    QString m_migrationUser;
    QString m_migrationPassword;
    QString m_migrationNetworkId;
    QByteArray m_migrationRootKeys;
};
