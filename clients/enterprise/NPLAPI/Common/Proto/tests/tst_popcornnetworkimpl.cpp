// The conference-hub network layer against the test hub on loopback: the
// dual connect, the TLS fallback through stunnel4, the SOCKS fallback
// through microsocks, request and response packets, participant lists and
// the end of a call between two clients, and the close reasons.
#include "HubFixture.h"
#include "PopcornNetworkImpl.h"

#include "ZemvoLogger.h"
#include "ZemvoUser.h"
#include "ZemvoUserList.h"
#include "protocol.pb.h"

#include <QtTest>

#include <mutex>

namespace {

std::mutex logMutex;
QStringList logLines;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines << message;
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
}

bool logged(const QString &text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    for (const QString &line : logLines)
        if (line.contains(text))
            return true;
    return false;
}

std::string loopback(const QString &hubAddress, bool ipv6)
{
    const QString port = hubAddress.mid(hubAddress.lastIndexOf(':') + 1);
    return (ipv6 ? "[::1]:" : "127.0.0.1:") + port.toStdString();
}

// A client that authenticates as soon as it is connected, as the hub
// connection does: it sends from inside onConnected.
struct Client
{
    explicit Client(const std::string &uid, const std::string &eventId = "call-1",
                    PopcornNetworkSettings settings = {})
        : network(std::move(settings))
    {
        listener.whenConnected = [this, uid, eventId](const PopcornAddress &address) {
            sentFromConnected = network.send(address, 0, Proto::CONNECTION_REQUEST, connectionRequest(uid, eventId));
        };
    }
    bool accepted()
    {
        HubEvent response;
        Proto::ConnectionResponse parsed;
        return listener.waitForMessage(Proto::CONNECTION_RESPONSE, &response) &&
               parsed.ParseFromString(response.data) && parsed.answer() == Proto::ConnectionResponse::ACCEPTED;
    }

    RecordingListener listener;
    PopcornNetworkImpl network;
    bool sentFromConnected = false;
};

} // namespace

class tst_PopcornNetworkImpl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestAndResponse();
    void twoClientsMeet();
    void secondaryWhenPrimaryRefused();
    void closeReasons_data();
    void closeReasons();
    void tlsFallbackThroughStunnel_data();
    void tlsFallbackThroughStunnel();
    void socksFallback();
    void socksSettingWithoutPort();
    void activeSpeaker();
    void userLookup();

private:
    HubProcess m_hub;
    PopcornAddress m_address;
    QTemporaryDir m_dir;
};

void tst_PopcornNetworkImpl::initTestCase()
{
    qInstallMessageHandler(captureLog);
    QVERIFY(m_hub.startHub({"--listen", "127.0.0.1:0", "--listen", "[::1]:0"}));
    QCOMPARE(m_hub.addresses().size(), 2);
    m_address = {m_hub.addresses().at(0).toStdString(), m_hub.addresses().at(1).toStdString()};
    QVERIFY(m_dir.isValid());
}

void tst_PopcornNetworkImpl::requestAndResponse()
{
    Client client("h-ann");
    QVERIFY(client.network.connect(m_address, &client.listener));
    HubEvent connected;
    QVERIFY(client.listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Connected; }, &connected));
    QVERIFY(connected.flag); // via the primary
    QVERIFY(client.sentFromConnected);
    QVERIFY(client.accepted());
    HubEvent users;
    QVERIFY(client.listener.waitForMessage(Proto::USER_STATUS, &users));
    Proto::UserList list;
    QVERIFY(list.ParseFromString(users.data));
    QCOMPARE(list.sessions_size(), 1);
    QCOMPARE(list.sessions(0).userid(), std::string("h-ann"));

    // The same pair again: no second connection (the hub still counts one).
    QVERIFY(client.network.connect(m_address, &client.listener));
    Proto::ConnectionStatusRequest request;
    request.set_request(Proto::ConnectionStatusRequest::SUB_SHORT_FORMAT);
    QVERIFY(client.network.send(m_address, 0, Proto::CONNECTION_STATUS_REQUEST, request.SerializePartialAsString()));
    HubEvent status;
    QVERIFY(client.listener.waitForMessage(Proto::CONNECTION_STATUS, &status));
    Proto::ConnectionStatus parsed;
    QVERIFY(parsed.ParseFromString(status.data));
    QCOMPARE(parsed.users_size(), 1);
    QCOMPARE(client.listener.count(HubEvent::Connected), size_t(1));
    QVERIFY(!client.network.isDown(m_address));
    QVERIFY(!client.network.isCongested(m_address));
}

void tst_PopcornNetworkImpl::twoClientsMeet()
{
    Client ann("h-ann", "call-2"), bob("h-bob", "call-2");
    QVERIFY(ann.network.connect(m_address, &ann.listener));
    QVERIFY(ann.accepted());
    QVERIFY(bob.network.connect(m_address, &bob.listener));
    QVERIFY(bob.accepted());
    auto userEvent = [](const char *uid, Proto::UserStatus::Action action) {
        return [uid, action](const HubEvent &e) {
            Proto::UserList list;
            return e.kind == HubEvent::Message && e.id == Proto::USER_STATUS && list.ParseFromString(e.data) &&
                   list.sessions_size() == 1 && list.sessions(0).userid() == uid &&
                   list.sessions(0).action() == action;
        };
    };
    QVERIFY(ann.listener.waitFor(userEvent("h-bob", Proto::UserStatus::JOIN)));

    // The last message goes out although the disconnect follows at once.
    Proto::EndCall end;
    QVERIFY(bob.network.send(m_address, 0, Proto::END_CALL, end.SerializePartialAsString()));
    bob.network.disconnectAll();
    HubEvent ended;
    QVERIFY(ann.listener.waitForMessage(Proto::END_CALL, &ended));
    QVERIFY(ended.data.empty());
    QVERIFY(bob.listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Closed && !e.flag; }));
    QVERIFY(ann.listener.waitFor(userEvent("h-bob", Proto::UserStatus::LEAVE)));
    QVERIFY(!bob.network.send(m_address, 0, Proto::END_CALL, {})); // the pair is gone
}

void tst_PopcornNetworkImpl::secondaryWhenPrimaryRefused()
{
    QVERIFY(refusedPort() != 0);
    const PopcornAddress pair{"127.0.0.1:" + std::to_string(refusedPort()), loopback(m_hub.addresses().at(1), true)};
    Client client("h-cyd");
    QVERIFY(client.network.connect(pair, &client.listener));
    HubEvent connected;
    QVERIFY(client.listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Connected; }, &connected));
    QVERIFY(!connected.flag);
    QVERIFY(connected.address == pair);
    QVERIFY(client.accepted());
    QVERIFY(logged("[VV PC] Connected to popcorn in address " + QString::fromStdString(pair.addressSecondary)));

    ZemvoLogger::setRedactLogs(true);
    const PopcornAddress again{"127.0.0.1:" + std::to_string(refusedPort()), pair.addressSecondary + ""};
    Client redacted("h-dee");
    QVERIFY(redacted.network.connect(again, &redacted.listener));
    ZemvoLogger::setRedactLogs(false);
    QVERIFY(logged("addressPrimary: <redacted>;  addressSecondary: <redacted>"));

    Client nowhere("h-eve");
    const PopcornAddress refused{"127.0.0.1:" + std::to_string(refusedPort()), ""};
    QVERIFY(!nowhere.network.connect(refused, &nowhere.listener));
    QVERIFY(!nowhere.network.isDown(refused));     // no connection: not down
    QVERIFY(nowhere.network.isCongested(refused)); // but congested
    QVERIFY(!nowhere.network.send(refused, 0, Proto::END_CALL, {}));
}

void tst_PopcornNetworkImpl::closeReasons_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("networkChange");
    QTest::newRow("network change") << 104 << true;
    QTest::newRow("other reason") << 7 << false;
    QTest::newRow("hub closed") << 101 << false;
}

void tst_PopcornNetworkImpl::closeReasons()
{
    QFETCH(int, reason);
    QFETCH(bool, networkChange);
    HubProcess hub;
    QVERIFY(hub.startHub({}));
    const PopcornAddress pair{hub.addresses().at(0).toStdString(), ""};
    Client client("h-ann", "call-3");
    QVERIFY(client.network.connect(pair, &client.listener));
    QVERIFY(client.accepted());
    hub.command("close " + QByteArray::number(reason));
    HubEvent closed;
    QVERIFY(client.listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Closed; }, &closed));
    QCOMPARE(closed.flag, networkChange);
    QVERIFY(closed.address == pair);
    QVERIFY(!client.network.isDown(pair)); // removed from the map
    // The listener reconnects with a fresh connect.
    QVERIFY(client.network.connect(pair, &client.listener));
    QVERIFY(client.listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Connected; }));
}

void tst_PopcornNetworkImpl::tlsFallbackThroughStunnel_data()
{
    QTest::addColumn<bool>("tcpCalling"); // fallback only: the direct stream is not tried
    QTest::addColumn<bool>("trusted");
    QTest::newRow("after the direct stream fails") << false << true;
    QTest::newRow("fallback only") << true << true;
    QTest::newRow("untrusted certificate") << true << false;
}

void tst_PopcornNetworkImpl::tlsFallbackThroughStunnel()
{
    QFETCH(bool, tcpCalling);
    QFETCH(bool, trusted);
    QByteArray pem;
    QVERIFY(makeCertificate(m_dir.path(), &pem));
    const quint16 tlsPort = freePort();
    QFile config(m_dir.filePath("stunnel.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("foreground = yes\npid =\ndebug = 3\n[hub]\naccept = 127.0.0.1:" + QByteArray::number(tlsPort) +
                 "\nconnect = " + m_hub.addresses().at(0).toLatin1() + "\ncert = " +
                 m_dir.filePath("hub.crt").toLatin1() + "\nkey = " + m_dir.filePath("hub.key").toLatin1() + "\n");
    config.close();
    HubProcess stunnel;
    QVERIFY(stunnel.startHelper("stunnel4", {config.fileName()}, tlsPort));

    PopcornNetworkSettings settings;
    settings.isTcpCalling = [tcpCalling] { return tcpCalling; };
    if (trusted)
        settings.trustedCertificates = pem.toStdString();
    clearLog();
    Client client("h-tls", "call-4", settings);
    const PopcornAddress pair{"127.0.0.1:" + std::to_string(tlsPort), ""};
    QCOMPARE(client.network.connect(pair, &client.listener), trusted);
    if (!trusted)
        return;
    QVERIFY(client.accepted());
    QVERIFY(logged("[VV PN] NPLPortSetProperty: fallbackProtocol: tls"));
    QCOMPARE(logged("[VV PN] NPLPortSetProperty: useFallbackOnly: 1"), tcpCalling);
}

void tst_PopcornNetworkImpl::socksFallback()
{
    // This hub answers only connections from 127.0.0.2, where the proxy
    // binds its outgoing side: the direct stream is dropped before the
    // hello, and only the path through the proxy reaches the hub.
    HubProcess hub;
    QVERIFY(hub.startHub({"--only-from", "127.0.0.2"}));
    const quint16 proxyPort = freePort();
    HubProcess proxy;
    QVERIFY(proxy.startHelper("microsocks", {"-i", "127.0.0.1", "-p", QString::number(proxyPort), "-b", "127.0.0.2"},
                              proxyPort));
    PopcornNetworkSettings settings;
    settings.isEnableZOAProxy = [] { return true; };
    settings.socksProxyPort = [proxyPort] { return int(proxyPort); };
    Client client("h-socks", "call-5", settings);
    const PopcornAddress pair{hub.addresses().at(0).toStdString(), ""};
    QVERIFY(client.network.connect(pair, &client.listener));
    QVERIFY(client.accepted());
    QVERIFY(logged("[VV PN] NPLPortSetProperty: fallbackProtocol:socks; fallbackProxyPort:" +
                   QString::number(proxyPort)));

    // Without the proxy setting the same hub cannot be reached.
    Client direct("h-direct", "call-5");
    QVERIFY(!direct.network.connect(pair, &direct.listener));
}

void tst_PopcornNetworkImpl::socksSettingWithoutPort()
{
    // The setting is on but no tunnel runs: the port falls back to TLS and
    // honours the TCP-calling setting.
    PopcornNetworkSettings settings;
    settings.isEnableZOAProxy = [] { return true; };
    settings.isTcpCalling = [] { return true; };
    Client client("h-ann", "call-6", settings);
    clearLog();
    // Fallback only, and TLS to a plain hub: nothing to reach.
    QVERIFY(!client.network.connect(m_address, &client.listener));
    QVERIFY(logged("[VV PN] socksProxyPort: 0 ; enableSocksProxy: true"));
    QVERIFY(logged("[VV PN] NPLPortSetProperty: fallbackProtocol: tls"));
    QVERIFY(logged("[VV PN] NPLPortSetProperty: useFallbackOnly: 1"));
}

void tst_PopcornNetworkImpl::activeSpeaker()
{
    Client client("h-spk", "call-7");
    client.network.postActiveSpeaker("dropped"); // no port, no connection
    QVERIFY(client.network.connect(m_address, &client.listener));
    QVERIFY(client.accepted());
    client.network.postActiveSpeaker("h-bob");
    HubEvent speaker;
    QVERIFY(client.listener.waitFor([](const HubEvent &e) { return e.kind == HubEvent::Speaker; }, &speaker));
    QCOMPARE(speaker.data, std::string("h-bob"));
    QCOMPARE(client.listener.count(HubEvent::Speaker), size_t(1));
}

void tst_PopcornNetworkImpl::userLookup()
{
    ZemvoCore::ZemvoUser bob;
    bob.userIDHash = "key-bob";
    bob.userID = "bob@example.org";
    bob.userIDDecoded = true;
    bob.serverIDHash = "h-bob";
    QVERIFY(bob.addToUserList());
    QCOMPARE(userIdFromServerIdHash("h-bob"), std::string("bob@example.org"));
    QCOMPARE(userIdFromServerIdHash("h-nobody"), std::string());
    ZemvoUserList::instance().removeItem("key-bob");
}

QTEST_GUILESS_MAIN(tst_PopcornNetworkImpl)
#include "tst_popcornnetworkimpl.moc"
