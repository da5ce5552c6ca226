#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

struct ZemvoServerSession;
struct ZemvoServerNonces;

// The accounts that registered with the server, kept in its state
// directory across restarts, and the channels of registrations and logins
// in progress. The server keeps only public keys, password verifiers and
// values sealed under keys it never receives.
class TestRegistry
{
public:
    struct Account {
        QString name;
        QByteArray verifier;          // SHA-256 of the password token
        QString rootPub;
        QString rootKeysExported;     // Base64, under the recovery key
        QString recoveryProtected;    // Base64, under the password
        QMap<QString, QString> apps;  // app id -> node public key (Base64)
        int attemptsLeft = 5;
    };
    struct Channel {
        ZemvoServerSession *state = nullptr;
        QString serverIdHash;
        QString appId;      // logins only
        bool login = false; // a login waiting for its password step
    };

    explicit TestRegistry(const QString &stateDirectory);
    ~TestRegistry();
    TestRegistry(const TestRegistry &) = delete;
    TestRegistry &operator=(const TestRegistry &) = delete;

    Account *account(const QString &serverIdHash);
    void store(const QString &serverIdHash, const Account &account);
    bool save();
    // The server ID hash of the registered account with that device; empty
    // when none has it.
    QString ownerOfApp(const QString &appId) const;
    ZemvoServerNonces *nonces() const { return m_nonces; }

    // Takes the session state.
    void addChannel(const QByteArray &sessionId, const Channel &channel);
    Channel *channel(const QByteArray &sessionId);
    void dropChannel(const QByteArray &sessionId);

private:
    void load();

    QString m_path;
    ZemvoServerNonces *m_nonces;
    QMap<QString, Account> m_accounts;
    QMap<QByteArray, Channel> m_channels;
};
