#pragma once

#include "HttpMessage.h"
#include "MultipartForm.h"
#include "TestAccounts.h"
#include "TestCertificates.h"
#include "TestMailboxes.h"
#include "TestRegistry.h"
#include "TestFileProxy.h"
#include "TestSessions.h"
#include "SsoEndpoints.h"
#include "TestSwitchboard.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QTcpServer>

#include <functional>
#include <memory>

struct ZemvoServerHandshake;
struct ZemvoServerKey;
struct ZemvoServerNonces;

struct TestServerConfig {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    QString stateDirectory;
    QString accountsFile;
    QString chainFile, keyFile, caFile; // empty: make a test authority
    QByteArray basicCredential;         // "user:password" the clients must send
    QByteArray controlToken;            // empty: a random one
    // The object store every login receipt names (empty: none): its
    // address and bucket; the credentials are the store's own.
    QString objectStoreUrl;
    QString objectStoreBucket = QStringLiteral("zemvo-files");
    // The receipts name the server's file proxy (file API version 2).
    bool fileProxy = false;
};

// One API call as an endpoint sees it: the request, its form, and for
// sealed endpoints the opened JSON payload with its session and account.
struct ApiCall {
    const HttpRequest &request;
    MultipartForm form;
    QJsonObject json;
    TestSessions::Session *session = nullptr;
    const TestAccount *account = nullptr;
    // A script's "merge": members the endpoint puts into the answer it
    // seals itself (the registration channel's answers).
    QJsonObject merge;
};

// The messaging server of the tests: HTTPS on 127.0.0.1, keep-alive,
// multipart API endpoints, and a control interface under "/_control/" for
// the test that started it. Single-threaded: everything runs on the thread
// of its event loop.
class TestServer : public QTcpServer
{
    Q_OBJECT
public:
    using Endpoint = std::function<HttpResponse(ApiCall &)>;
    using Control = std::function<HttpResponse(const QByteArray &body)>;
    using SocketRoute = std::function<void(QSslSocket *upgraded)>;

    explicit TestServer(TestServerConfig config);
    ~TestServer() override;

    bool start(QString *error);
    const TestServerConfig &config() const { return m_config; }
    // The line a starter reads: port, CA file, server key, control token.
    QByteArray readyLine() const;

    // sealed: the call must carry "json_secure" and "json_id" of an open
    // session; the handler gets the opened JSON.
    void addEndpoint(const QByteArray &path, bool sealed, Endpoint handler);
    // "/_control/<name>" of an area, answered from the request body.
    void addControl(const QByteArray &path, Control handler);
    // A web-socket upgrade to the path (its head still unread) goes to the
    // route, which takes over the socket.
    void addSocketRoute(const QByteArray &path, SocketRoute route);

    const TestAccounts &accounts() const { return m_accounts; }
    const ZemvoServerKey *serverKey() const { return m_serverKey; }
    TestSessions &sessions() { return *m_sessions; }
    TestRegistry &registry() { return *m_registry; }
    // The transactions a provisioned sign-up may create or reset an
    // account with, shared by the endpoints that make and take them.
    const std::shared_ptr<TestProvisions> &provisions() const { return m_provisions; }
    TestMailboxes &mailboxes() { return m_mailboxes; }
    // The server ID hash of the account a device belongs to (a registered
    // device, or the app of an open session); empty for an unknown device.
    QString deviceOwner(const QString &appId) const;
    TestSwitchboard &switchboard() { return *m_switchboard; }
    // An answer sealed to the call's session.
    HttpResponse sealedReply(ApiCall &call, const QJsonObject &json);
    // The same as the Base64 text the core library's request calls read.
    HttpResponse sealedTextReply(ApiCall &call, const QJsonObject &json);
    // A call made before an account exists: "json_secure" and "json_id" must
    // open as a registration payload sealed to the server key (else a bare
    // -2); the answer to its JSON is sealed back to the payload's client.
    HttpResponse registrationReply(ApiCall &call, const std::function<QJsonObject(const QJsonObject &)> &answer);
    // A request sealed to the server key before any session, opened against
    // a replay set: a registration payload (the texts of "json_secure" and
    // "json_id") or a handshake envelope (its bytes). Gives the handshake an
    // answer is sealed with (the caller frees it) and sets *json to the
    // request; null when it does not open.
    ZemvoServerHandshake *openRegistration(const QByteArray &payload, const QByteArray &payloadId,
                                           ZemvoServerNonces *nonces, QByteArray *json) const;
    // The JSON of a call's registration payload ("json_secure" and
    // "json_id"); empty when it does not open.
    QJsonObject registrationJson(ApiCall &call) const;
    ZemvoServerHandshake *openHandshake(const QByteArray &envelope, ZemvoServerNonces *nonces, QByteArray *json) const;
    // Raw bytes (a BSON document, say) sealed to the call's session.
    HttpResponse sealedBytesReply(ApiCall &call, const QByteArray &bytes);
    static HttpResponse bareStatus(int status);
    // The users one "/getUserStatus.php" call asked for, in order, as
    // "/_control/userStatus" lists them.
    void recordStatusRequest(const QJsonArray &asked) { m_statusRequests.append(asked); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Script {
        int times = 1;
        int delayMs = 0;
        int httpStatus = 0;
        bool hasApiStatus = false;
        int apiStatus = 0;
        bool drop = false;
        bool sealCheck = true; // a sealed route's seal is checked first
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> fields; // more head fields of the answer
        // Sealed to the caller's session instead of the endpoint's answer (a
        // JSON object or array); sealedBase64: as the core library's request
        // calls read it.
        QJsonValue sealed;
        bool sealedBase64 = false;
        bool pass = false; // the endpoint answers, after delayMs
        bool hold = false; // answered once "/_control/release" names the path
        QJsonObject merge;
    };
    struct Route {
        bool sealed = false;
        Endpoint handler;
    };

    HttpResponse handle(const HttpRequest &request);
    // The answer waits until what its request stored is on disk.
    HttpResponse onceStored(HttpResponse response);
    HttpResponse handleControl(const HttpRequest &request);
    HttpResponse mailboxControl(const QByteArray &body);
    HttpResponse takeKeysControl(const QByteArray &body);
    HttpResponse handleApi(const HttpRequest &request, const Route &route, ApiCall &call);
    HttpResponse checkCaller(const HttpRequest &request, bool *refused) const;
    bool takeScript(const QByteArray &path, Script *script);
    // The answer waits for "/_control/release" when the script holds it.
    HttpResponse heldIf(const Script &script, const QByteArray &path, HttpResponse response);
    const Script *peekScript(const QByteArray &path) const;
    bool openSealed(const HttpRequest &request, ApiCall &call, HttpResponse *refusal);
    void record(const HttpRequest &request, const MultipartForm &form, const QString &verdict);
    bool loadServerKey(QString *error);

    TestServerConfig m_config;
    TestCertificates m_certificates;
    TestAccounts m_accounts;
    ZemvoServerKey *m_serverKey = nullptr;
    ZemvoServerNonces *m_registrationNonces = nullptr;
    std::unique_ptr<TestSessions> m_sessions;
    std::unique_ptr<TestRegistry> m_registry;
    std::shared_ptr<TestProvisions> m_provisions = std::make_shared<TestProvisions>();
    TestMailboxes m_mailboxes;
    QMap<QString, QString> m_declaredDevices; // app id -> owner, from "/_control/device"
    std::unique_ptr<TestSwitchboard> m_switchboard;
    std::unique_ptr<TestFileProxy> m_fileProxy;
    QMap<QByteArray, Route> m_routes;
    QMap<QByteArray, Control> m_controls;
    QMap<QByteArray, SocketRoute> m_socketRoutes;
    QMap<QByteArray, QList<Script>> m_scripts;
    // The gates of the held answers, per path ("hold" scripts).
    QMap<QByteArray, QList<QObject *>> m_holds;
    QJsonArray m_log;
    QJsonArray m_statusRequests;
};

// The endpoints of the network requests ("/heartbeat.php",
// "/getNetworkConfig.php", "/getQuickResponses.php", "/getUserStatus.php").
void registerNetworkEndpoints(TestServer &server);

// The endpoints of the account, security and network membership requests.
void registerAccountEndpoints(TestServer &server);
// The endpoints of the network membership requests.
void registerMembershipEndpoints(TestServer &server);
// The endpoints of the user existence, new free user and invitation
// requests.
void registerUserEndpoints(TestServer &server);
// Registration and login ("/registerUserCheck.php", "/registerUser.php",
// their bot forms, "/doLogin.php").
void registerRegistrationEndpoints(TestServer &server);
// The message post ("/postMessage.php"), which fills the device mailboxes.
void registerMessageEndpoints(TestServer &server);
// User validation ("/getUserInfo.php").
void registerUserInfoEndpoints(TestServer &server);
// The validation answer for the targets ({"uname", "type", "skey"} each), in
// their order; consumeKeys: one-time ephemeral keys handed out are gone.
QJsonArray userInfoAnswer(TestServer &server, const QJsonArray &targets, bool consumeKeys);
// Profiles ("/getUserProfile.php", "/setUserProfile.php") and the contact
// backup ("/setContacts.php", "/getContacts.php").
void registerContactEndpoints(TestServer &server);
// The directory ("/directory/search", "/directory/index"): JSON envelopes
// {"id", "encrypted"} at the service root.
void registerDirectoryEndpoints(TestServer &server);
// The rest of sign-in: the move from the older interface
// ("/migrate_117.php"), the account-takeover update ("/atoUpdate.php") and
// the provisioning step of sign-up ("/provisionUser.php").
void registerSignInEndpoints(TestServer &server);
// The call start ("/initCall.php", "/api/call/start") and call status
// ("/getCallStatus.php", "/api/call/status") requests.
void registerCallEndpoints(TestServer &server);
// The conversation backup ("/setGroupBackup.php", "/getGroupBackup.php")
// and the device link: the new device's socket ("/push-device"), the
// existing device's push ("/pushNewDevice.php") and the new device's
// addition ("/addDevice.php").
void registerBackupEndpoints(TestServer &server);
void registerProvisionedAccountEndpoints(TestServer &server);
// The enterprise configuration service ("/admin-api/client-management/config").
void registerEnterpriseConfigEndpoints(TestServer &server);
// Verification videos ("/getVerificationData.php") and their control.
void registerVerificationEndpoints(TestServer &server);
