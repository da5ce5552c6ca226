#pragma once

// The local test server as a test uses it: a real zemvo-test-server process
// on a free port of 127.0.0.1, its test authority, its control interface,
// and a signed-in client session whose server session it holds.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct ZemvoSessionData;

namespace nettest {

inline const QByteArray basicCredential = "veziz_json2:network-test-password";
inline const QString userId = QStringLiteral("alice@example.org");

class NetworkTestServer
{
public:
    // extraArgs go to the server (for example --cert/--key/--ca). A launcher
    // runs the server through another program (for example "ip netns exec
    // NAME"), listening on `address` instead of 127.0.0.1.
    explicit NetworkTestServer(const QJsonObject &accounts, const QStringList &extraArgs = {},
                               const QStringList &launcher = {}, const QString &address = QString());
    ~NetworkTestServer();

    bool isRunning() const { return m_port != 0; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString origin() const { return QStringLiteral("https://%1:%2").arg(m_address).arg(m_port); }
    QString baseUrl() const { return origin() + QStringLiteral("/117/src"); }
    QString stateDirectory() const { return m_state.path(); }
    QByteArray caPem() const;
    QSslCertificate caCertificate() const;
    QString serverKey() const { return m_serverKey; }
    // Makes this server's key the one the core library seals sessions to;
    // true when the core library took it.
    bool installServerKey() const;

    // Control interface; each waits for the answer.
    bool script(const QJsonObject &entry);
    bool reset();
    // Sends the answers held for that path by "hold" scripts, the oldest
    // `count` of them (all when negative); how many.
    int release(const QString &path, int count = -1);
    // What "/getUserInfo.php" would answer for the targets, unsealed and
    // without handing out one-time keys.
    QJsonArray userInfo(const QJsonArray &targets);
    // Gives a registered account (by its server ID hash) the seed of the
    // older server interface that its migration must present.
    bool setLegacySeed(const QString &serverIdHash, const QByteArray &seed);
    // Members every later login receipt of the account carries.
    bool setLoginReceiptMembers(const QString &serverIdHash, const QJsonObject &members);
    // A new device of the account must present this code (empty: none)
    // with its registration ("/_control/takeover").
    bool requireTakeoverCode(const QString &serverIdHash, const QString &code);
    // What the network's bot directory answers from now on:
    // [{"uname", "userId", "displayName", "directory"}, ...]
    // ("/_control/botDirectory").
    bool setBotDirectory(const QJsonArray &bots);
    // One push-channel command ("/_control/switchboard"); the answer's JSON
    // (empty when refused).
    QJsonObject switchboard(const QJsonObject &command);
    // One device-link command ("/_control/deviceLink"); the answer's JSON.
    QJsonObject deviceLink(const QJsonObject &command);
    // Many push-channel commands at once over one client (kept-alive
    // connections, all in flight); how many the server took.
    int switchboardAll(const QList<QJsonObject> &commands);
    QJsonArray requests();
    // Per user status call the endpoint answered, the users it asked for:
    // [{"uname", "userId", "lastRefreshTime"}, ...] ("/_control/userStatus").
    QJsonArray userStatusRequests();
    // The external ids linked to an account, with the code the server sent
    // to each: [{"text", "kind", "verified", "code"}, ...]
    // ("/_control/externalIds").
    QJsonArray externalIds(const QString &serverIdHash);
    // The codes the server mailed to sign-ups, by lower-case address
    // ("/_control/signUpMail").
    QJsonObject signUpMail();
    // Up to `count` one-time keys of a registered device, handed out (gone
    // from the server) as a sender's validation would:
    // [{"eccid", "ecc", "eccsig"}, ...] ("/_control/takeKeys").
    QJsonArray takeKeys(const QString &serverIdHash, const QString &appId, int count);
    // A device's mailbox ("/_control/mailbox"): {"messages": [...], ...};
    // the messages named in `ack` are dropped from it first.
    QJsonObject mailbox(const QString &appId, const QJsonArray &ack = QJsonArray());
    // Makes a device known to the server as a device of the account with
    // that server ID hash ("/_control/device").
    bool declareDevice(const QString &appId, const QString &ownerServerIdHash);
    // Stands in for a single sign-on provisioning: the account creation or
    // reset of that user may use the transaction, once
    // ("/_control/provision").
    bool provision(const QString &serverIdHash, const QString &transaction);
    // Names a company's identity provider for single sign-on
    // ("/_control/sso"): {"company", "issuer", "clientId", "clientSecret",
    // "redirect"}.
    bool configureSingleSignOn(const QJsonObject &company);
    // Hands out a registration token of the enterprise configuration
    // service ("/_control/enterpriseConfig"): {"token", "password"?,
    // "expired"?, "config"}.
    bool handOutRegistrationToken(const QJsonObject &token);
    // An on-premises network's bootstrap file, the document sealed with the
    // passphrase; its "regToken" becomes the network's registration token
    // ("/_control/bootstrapFile"). Empty when refused.
    QByteArray sealBootstrapFile(const QJsonObject &document, const QString &passphrase);
    // The member names of each configuration request's body, in order.
    QJsonArray enterpriseConfigRequests();
    // Puts a user's verification video on the server, sealed under the
    // user's data key as the user's client uploads it
    // ("/_control/verificationData").
    bool storeVerificationData(const QString &serverIdHash, const QByteArray &key, const QByteArray &video);
    // The answer to a handshake envelope opened by the server, empty when
    // refused.
    QByteArray openSession(const QByteArray &handshake);

private:
    QByteArray control(const QString &path, const QByteArray &body, int *status = nullptr);

    QTemporaryDir m_state;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_address = QStringLiteral("127.0.0.1");
    QString m_serverKey;
    QByteArray m_token;
    QString m_error;
};

// Signs in a generated account with the core library and opens its server
// session with the test server; the session is the process's active one.
class ClientSession
{
public:
    // useActive: open the server session for the process's active core
    // session instead of signing in a generated account.
    explicit ClientSession(NetworkTestServer &server, bool useActive = false);
    ~ClientSession();
    bool isOpen() const { return m_open; }
    QString userIdHash() const { return m_userIdHash; }
    QString appId() const { return m_appId; }
    // The push channel's token of this session.
    QString authToken() const { return m_authToken; }

private:
    bool m_open = false;
    bool m_ownsSession = false;
    QString m_userIdHash;
    QString m_appId;
    QString m_authToken;
};

// Makes the generated account's core session the process's active one,
// signing it in only when no session is active (the key file's password
// derivation is the slow part of a sign-in): a fixture that opens a server
// session per test function with ClientSession(server, true) signs in once
// per process. The session stays active until a test ends it. True when a
// session is active.
bool activateGeneratedSession();

// The accounts file the tests seed the server with.
QJsonObject defaultAccounts(const QByteArray &caPem = QByteArray());

} // namespace nettest
