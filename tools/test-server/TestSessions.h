#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

struct ZemvoServerKey;
struct ZemvoServerNonces;
struct ZemvoServerSession;
class TestAccounts;

// The server sessions, keyed by session id, each opened from a client
// handshake sealed to the server key. A session belongs to one account and
// one app id.
class TestSessions
{
public:
    struct Session {
        ZemvoServerSession *state = nullptr;
        QString serverIdHash;
        QString appId;
        // The token the login handed out; the push channel's upgrade must
        // carry it.
        QString authToken;
    };

    TestSessions(const ZemvoServerKey *key, const TestAccounts &accounts);
    ~TestSessions();
    TestSessions(const TestSessions &) = delete;
    TestSessions &operator=(const TestSessions &) = delete;

    // Opens the handshake; its JSON must name a known account ("user") and
    // an app id ("app"), and may give the session's token ("authToken"). Returns the sealed reply, empty when refused.
    QByteArray open(const QByteArray &envelope, QString *error);
    // Opens a client envelope; null session when it names none or does not
    // open.
    Session *find(const QByteArray &envelope);
    // Takes a session a login opened.
    void adopt(const QByteArray &sessionId, ZemvoServerSession *state, const QString &serverIdHash,
               const QString &appId, const QString &authToken = QString());
    // The session of a push-channel upgrade: account, app and token must
    // all match one session (an empty token matches none).
    Session *findByCredentials(const QString &serverIdHash, const QString &appId, const QString &authToken);
    QByteArray openEnvelope(Session *session, const QByteArray &envelope);
    QByteArray seal(Session *session, const QByteArray &plain);
    // The server ID hash of the account whose session named the app id;
    // empty when no session did.
    QString ownerOfApp(const QString &appId) const;

private:
    const ZemvoServerKey *m_key;
    const TestAccounts &m_accounts;
    ZemvoServerNonces *m_nonces;
    QMap<QByteArray, Session> m_sessions;
};
