#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "TestRegistryJournal.h"

struct ZemvoServerSession;
struct ZemvoServerNonces;

// The accounts that registered with the server, kept in its state
// directory across restarts, and the channels of registrations and logins
// in progress. The server keeps only public keys, password verifiers and
// values sealed under keys it never receives.
//
// A change is kept in a full file (`save()`), except a one-time key handed
// out, which happens for every validation: that goes to a journal beside
// it, stored once per turn of the event loop, and folded into the full
// file now and then. A key handed out is never handed out again, across a
// restart too, once its answer has left (see `storedGate()`).
class TestRegistry
{
public:
    // An ephemeral key a device uploaded: its id, public key and the node
    // key's signature over it (Base64).
    struct Key {
        int id = 0;
        QString pub;
        QString sig;
        bool fallback = false;
    };
    // One registered device: what others need to verify it and encrypt for
    // it, all public.
    struct App {
        QString nodePub; // Base64
        QString nodeSig; // Base64: the root key's signature over nodePub
        QString dev;     // hex of the device's srvCommID
        QString label;   // the name its registration check gave
        int platform = 0;
        qint64 lastLogin = 0; // registration, then each login (s)
        QList<Key> keys; // uploaded and not yet handed out
    };
    struct Account {
        QString name;
        QByteArray verifier;          // SHA-256 of the password token
        QString rootPub;
        QString rootKeysExported;     // Base64, under the recovery key
        QString recoveryProtected;    // Base64, under the password
        QMap<QString, App> apps;      // by app id
        int attemptsLeft = 5;
        QString legacySeed;               // Base64; set by the control interface
        QJsonObject receiptMembers;       // added to every login receipt; not persisted
        QString takeoverCode;             // a new device must present it; not persisted
        QMap<QString, QString> refresh;   // app id -> refresh credential (Base64)
        qint64 keyTime = 0;               // when rootPub was registered (s); not persisted
        QJsonObject statusMembers;        // added to its user status entries; not persisted
    };
    struct Channel {
        ZemvoServerSession *state = nullptr;
        QString serverIdHash;
        QString appId;      // logins only
        bool login = false;           // a login waiting for its step
        bool passwordFollows = false; // that step carries the password token
        bool migration = false;       // a migration waiting for its step
        QString label;                // the registration check's device name
        int platform = 0;             // and platform, for the register after it
    };

    explicit TestRegistry(const QString &stateDirectory);
    ~TestRegistry();
    TestRegistry(const TestRegistry &) = delete;
    TestRegistry &operator=(const TestRegistry &) = delete;

    Account *account(const QString &serverIdHash);
    // Every registered account by server ID hash.
    const QMap<QString, Account> &accounts() const { return m_accounts; }
    void store(const QString &serverIdHash, const Account &account);
    // Drops the account, so its user can register again with new keys.
    bool forget(const QString &serverIdHash);
    // Writes the full file (the journal's records with it).
    bool save();
    // The server ID hash of the registered account with that device; empty
    // when none has it.
    QString ownerOfApp(const QString &appId) const;
    // The key to hand out for the account's device: the oldest one-time
    // key, which is then gone, else the newest fallback key (kept). False
    // when it has none.
    bool takeKey(const QString &serverIdHash, const QString &appId, Key *key);
    // The key takeKey would hand out, left where it is.
    static bool nextKey(const App &app, Key *key);
    // Deleted once the keys handed out so far are stored; an answer naming
    // one waits for it. Null when nothing waits.
    QObject *storedGate() { return m_journal.storedGate(); }
    ZemvoServerNonces *nonces() const { return m_nonces; }

    // Takes the session state.
    void addChannel(const QByteArray &sessionId, const Channel &channel);
    Channel *channel(const QByteArray &sessionId);
    void dropChannel(const QByteArray &sessionId);

private:
    void load();
    void replayJournal();
    void forgetUsedKey(const QJsonObject &record);
    // At the end of the turn that handed out keys.
    void storeJournal();

    QString m_path;
    ZemvoServerNonces *m_nonces;
    QMap<QString, Account> m_accounts;
    QMap<QByteArray, Channel> m_channels;
    TestRegistryJournal m_journal;
    QObject m_context; // the journal's posted store dies with the registry
};
