// The compose context over a real store, real core sessions and the test
// server: which validated nodes a message is encrypted for (each recipient
// device opens it, every other device cannot), that the encode session
// ends on every road, and what the post's answer does to the outbox row.
#include "MessageOpening.h"
#include "NetworkTestServer.h"
#include "RowTestSession.h"
#include "StoreTestSupport.h"

#include "EnvironmentMgr.h"
#include "ZemvoApp.h"
#include "ZemvoAppContext.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoConvo.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoOutbox.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRecipientNodes.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace nettest;
using ZemvoCore::ZemvoApp;
using ZemvoCore::ZemvoComposeCtx;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoRecipientNodes;
using ZemvoCore::ZemvoUser;

namespace {

// Composes real encrypted messages from a signed-in sender to a user with two devices, and judges
// each packet by trying to open it with those devices' own keys. A case takes a context from
// compose(), adds recipients, hands over the nodes of a validation and gets back an upload receipt
// or a push packet; the last case also posts the receipt and feeds the answer to the context. That
// order matters, because an answer processed before a receipt exists is rejected. All cases share
// the conversation, Bob's device list, the server and a message counter.
const QString kBob = QStringLiteral("bob@example.org");

// Bridges the CFString fields of the core's device keys to the QString ids that device rows,
// server calls and comparisons use.
QString text(CFStringRef value)
{
    return qStringFromCFString(value, false);
}

// Only status 1 counts as success; any other status gives null, which initTestCase catches before
// a device is attached.
ZemvoUser *userFor(const QString &userId)
{
    int status = 0;
    ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    return status == 1 ? user : nullptr;
}

// A device row of the user for a device's app id.
ZemvoApp *appFor(ZemvoUser *user, const coretest::Device &device)
{
    // Only the owner and the app id are filled in; the device's published data comes in later,
    // through the nodes.
    auto *app = new ZemvoApp(-1, user);
    app->appID = text(device.keys->appID);
    return app;
}

} // namespace

class TestZemvoComposeCtx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void encryptsForExactlyTheValidNodes_data();
    void encryptsForExactlyTheValidNodes();
    void pushFieldsAndOneEncoding();
    void postAnswerAppliesToTheRow_data();
    void postAnswerAppliesToTheRow();

private:
    // Keeps the plain body beside its context, because an opened packet is compared with it byte
    // for byte.
    struct Message {
        std::unique_ptr<ZemvoComposeCtx> compose;
        QByteArray body;
    };
    Message compose(int ttl);
    QList<ZemvoRecipientNodes *> nodesOf(const QList<int> &devices, ZemvoUser *user);
    QByteArray post(const ZemvoCore::ComposeReceipt &receipt);

    QTemporaryDir m_dir;
    std::unique_ptr<NetworkTestServer> m_server;
    std::unique_ptr<EnvironmentMgr> m_environment;
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<coretest::Device> m_bob1, m_bob2;
    // Taken from the active session in initTestCase and freed in cleanupTestCase; openedBy needs
    // them as the sender's side of each packet.
    ZemvoDeviceKeys *m_aliceKeys = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_carol = nullptr; // known, but without devices
    ZemvoConvo *m_convo = nullptr;
    QNetworkAccessManager m_nam;
    // Numbers the messages across all cases, so each has its own text and the ids used for opening
    // don't repeat.
    int m_messages = 0;
};

void TestZemvoComposeCtx::initTestCase()
{
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(userId)));
    QVERIFY(RowTest::signIn());
    int32_t status = 0;
    // Needs the sign-in above, since the keys are read from the active session.
    m_aliceKeys = activeSessionGetDeviceKeys(getActiveSession(), &status);
    QVERIFY(m_aliceKeys);
    using coretest::makeAccount;
    using coretest::makeOtherDevice;
    m_bob1 = std::make_unique<coretest::Device>(makeAccount(kBob.toStdString(), "1000:bob-laptop", coretest::kPassword));
    // Built from the laptop's account, so both devices belong to one user and differ only as
    // devices.
    m_bob2 = std::make_unique<coretest::Device>(
        makeOtherDevice(m_bob1->account, "1000:bob-phone", coretest::kPassword));
    m_bob = userFor(kBob);
    m_carol = userFor(QStringLiteral("carol@example.org"));
    QVERIFY(m_bob && m_carol);
    // The order is relied on: device number n in the data rows is apps.at(n - 1), laptop first,
    // phone second. Carol's list stays empty on purpose.
    m_bob->apps = {appFor(m_bob, *m_bob1), appFor(m_bob, *m_bob2)};
    m_convo = new ZemvoConvo(QStringLiteral("S-compose"), QStringLiteral("Compose"), {m_bob}, 0, ZemvoConvo::Room,
                             true, 0, false);

    // The same credential that post() puts into its Authorization header by hand.
    ZemvoProcessValues::instance().requestCredential = basicCredential;
    m_server = std::make_unique<NetworkTestServer>(defaultAccounts());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    m_environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false);
    // Set once the server runs and its address is known; post() takes its target from
    // ZemvoAppContext.
    ZemvoAppContext::setBaseURL(m_server->baseUrl());
    m_session = std::make_unique<ClientSession>(*m_server, true);
    QVERIFY(m_session->isOpen());
    // The server has to know both devices by app id, as their mailboxes are read under these ids
    // after a post.
    QVERIFY(m_server->declareDevice(text(m_bob1->keys->appID), text(m_bob1->keys->serverIDHash)));
    QVERIFY(m_server->declareDevice(text(m_bob2->keys->appID), text(m_bob2->keys->serverIDHash)));
}

void TestZemvoComposeCtx::cleanupTestCase()
{
    // The keys go first and the sign-out comes last; in between, client session, environment and
    // server are dropped in the reverse of the order they were made.
    freeZemvoDeviceKeys(&m_aliceKeys);
    m_session.reset();
    m_environment.reset();
    m_server.reset();
    m_bob2.reset();
    m_bob1.reset();
    RowTest::signOut();
}

// Returns a context ready for addRecipient. The outbox row is requested last, once the lifetime
// and the body are set; tests reach it later through outbox().
TestZemvoComposeCtx::Message TestZemvoComposeCtx::compose(int ttl)
{
    Message m;
    m.body = ZemvoCore::buildTextMessageBody(QStringLiteral("message %1").arg(++m_messages), m_convo,
                                              ZemvoMessageMetadata());
    m.compose = std::make_unique<ZemvoComposeCtx>(1000, m_convo, ttl, -1);
    m.compose->updateTTL(ttl);
    m.compose->updateData(m.body);
    m.compose->getOutboxMessage(m.body, false);
    return m;
}

// Bob's nodes as a validation gives them: device 1 and 2 are his laptop and
// phone; 0 is a node without an id.
QList<ZemvoRecipientNodes *> TestZemvoComposeCtx::nodesOf(const QList<int> &devices, ZemvoUser *user)
{
    // The caller owns the returned object and frees it with qDeleteAll. The devices are Bob's
    // whichever user is passed, which is how a node that matches his phone can end up listed under
    // Carol.
    auto *nodes = new ZemvoRecipientNodes(user);
    for (int device : devices)
        nodes->addNode(device == 0 ? nullptr : (device == 1 ? m_bob1 : m_bob2)->published());
    return {nodes};
}

QByteArray TestZemvoComposeCtx::post(const ZemvoCore::ComposeReceipt &receipt)
{
    QNetworkRequest request(QUrl(ZemvoAppContext::postMessageURL()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities with the test server's own, so the TLS handshake verifies
    // against that certificate alone.
    tls.setCaCertificates({m_server->caCertificate()});
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zemvo Desktop"));
    request.setRawHeader("Authorization", "Basic " + basicCredential.toBase64());
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const QList<QPair<QByteArray, QByteArray>> parts{{"json_secure", receipt.jsonSecure.toLatin1()},
                                                     {"json_id", m_session->appId().toLatin1()},
                                                     {"blob", receipt.blob}};
    for (const auto &[name, value] : parts) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
        part.setBody(value);
        form->append(part);
    }
    QNetworkReply *reply = m_nam.post(request, form);
    // The form must outlive the upload; as a child of the reply it is deleted together with it
    // below.
    form->setParent(reply);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after ten seconds if the reply never finishes. The answer is then whatever has
    // arrived, perhaps nothing, and the caller's check of the code decides. With the loop as
    // receiver, the timer dies with it when the reply was quicker.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

void TestZemvoComposeCtx::encryptsForExactlyTheValidNodes_data()
{
    QTest::addColumn<QList<int>>("added");    // Bob's devices handed to addRecipient
    QTest::addColumn<QList<int>>("nodes");    // the nodes his validation gave
    QTest::addColumn<QList<int>>("carolNodes"); // nodes listed for a user without devices
    QTest::addColumn<QList<int>>("opening");  // the devices that open the packet
    QTest::addColumn<QString>("error");

    const QList<int> none;
    QTest::newRow("every added device") << QList<int>{1, 2} << QList<int>{1, 2} << none << QList<int>{1, 2} << "";
    // The phone's node is valid, but the phone was never handed to addRecipient, so only the
    // laptop may open the packet.
    QTest::newRow("a node whose device was not added") << QList<int>{1} << QList<int>{1, 2} << none << QList<int>{1}
                                                       << "";
    QTest::newRow("a node without an id beside a valid one") << QList<int>{2} << QList<int>{0, 2} << none
                                                             << QList<int>{2} << "";
    // The phone was added for Bob, yet its node stands under Carol, who has no devices. A match by
    // device id alone would wrongly let the phone open the packet.
    QTest::newRow("a matching node of a user without devices beside a valid one")
        << QList<int>{1, 2} << QList<int>{1} << QList<int>{2} << QList<int>{1} << "";
    QTest::newRow("no node of an added device") << QList<int>{2} << QList<int>{1} << none << QList<int>{}
                                                << "No nodes found.";
    // Both nodes match devices that were added, but under the wrong user, so nothing qualifies and
    // no receipt comes out.
    QTest::newRow("only matching nodes of a user without devices") << QList<int>{1, 2} << none << QList<int>{1, 2}
                                                                   << QList<int>{} << "No nodes found.";
}

// The packet goes to exactly the qualifying nodes (no empty slot reaches
// the encoder), it is listed as "recipients" in the upload, and the encode
// session is gone afterwards, whether or not a receipt came out.
void TestZemvoComposeCtx::encryptsForExactlyTheValidNodes()
{
    QFETCH(QList<int>, added);
    QFETCH(QList<int>, nodes);
    QFETCH(QList<int>, carolNodes);
    QFETCH(QList<int>, opening);
    QFETCH(QString, error);
    Message m = compose(0);
    QVERIFY(!m.compose->hasError());
    QList<ZemvoApp *> apps;
    for (int device : added)
        apps.append(m_bob->apps.at(device - 1));
    // 1 means accepted, not a count: rows with one device and rows with two both expect it.
    QCOMPARE(m.compose->addRecipient(m_bob, apps), 1);
    // Read before the build, so that the core can be asked about this encoding after the session
    // has ended.
    const QString encodeId = m.compose->encodeId();
    // Bob's list comes first because the check of the skipped flags below looks at
    // userNodes.first().
    QList<ZemvoRecipientNodes *> userNodes = nodesOf(nodes, m_bob) + nodesOf(carolNodes, m_carol);
    const ZemvoCore::ComposeReceipt *receipt = m.compose->buildUploadReceipt(userNodes, 0);
    QCOMPARE(m.compose->errorText(), error);
    QVERIFY(!m.compose->encodeOpen());
    CFStringRef id = cfStringFromQString(encodeId);
    CFDataRef data = cfDataFromByteArray(m.body);
    QCOMPARE(activeSessionEncodeSetData(getActiveSession(), data, id), -30); // the core forgot the encoding
    CFRelease(data);
    CFRelease(id);
    // With devices {2} added and nodes {0, 2}, entry 0 must be marked skipped and entry 1 not.
    for (int i = 0; i < nodes.size(); ++i)
        QCOMPARE(userNodes.first()->entries().at(i).skipped, !added.contains(nodes.at(i)));
    // The nodes are gone before the receipt is read, so it must not point into them.
    qDeleteAll(userNodes);
    if (opening.isEmpty()) {
        QVERIFY(!receipt);
        return;
    }
    QVERIFY(receipt);
    QVERIFY(!receipt->jsonSecure.isEmpty());
    // Both devices try, not just the expected ones; one that can't open the packet has to yield an
    // empty array. Each attempt gets its own id, such as m-3-2 for message 3 on the phone.
    for (int device : {1, 2}) {
        const coretest::Device &receiver = device == 1 ? *m_bob1 : *m_bob2;
        const QByteArray body = openedBy(receiver, m_aliceKeys, userId, receipt->blob,
                                         QStringLiteral("m-%1-%2").arg(m_messages).arg(device).toStdString());
        QCOMPARE(body, opening.contains(device) ? m.body : QByteArray());
    }
    // The body key of the row reopens the sender's own copy later.
    QVERIFY(!m.compose->outbox()->bodyKey.isEmpty());
    // An empty node list could not produce a packet; getting the same pointer back shows that the
    // finished receipt is reused.
    QVERIFY(m.compose->buildUploadReceipt({}, 0) == receipt); // a retry posts the same bytes
}

// The push channel gets the packet once, with its hash and Bob's devices
// under their domain; a second attempt does not encode again.
void TestZemvoComposeCtx::pushFieldsAndOneEncoding()
{
    Message m = compose(0);
    QCOMPARE(m.compose->addRecipient(m_bob, m_bob->apps), 1);
    // An empty device list and a null user are turned down with codes of their own, and neither
    // adds an entry: the recipient count stays at 1.
    QCOMPARE(m.compose->addRecipient(m_bob, {}), -34);
    QCOMPARE(m.compose->addRecipient(nullptr, m_bob->apps), -1);
    QCOMPARE(m.compose->recipients().size(), 1);
    QList<ZemvoRecipientNodes *> userNodes = nodesOf({1, 2}, m_bob);
    // The second road to a packet, without an upload receipt; it has to close the encode session
    // just the same.
    QVERIFY(m.compose->encodeForSwitchboard(userNodes));
    QVERIFY(!m.compose->encodeOpen());
    const QByteArray packet = m.compose->packet();
    QCOMPARE(m.compose->packetHash(),
             QString::fromLatin1(QCryptographicHash::hash(packet, QCryptographicHash::Sha256).toHex()));
    const ZemvoComposeCtx::DeviceList expected{{text(m_bob1->keys->appID), QStringLiteral("example.org")},
                                               {text(m_bob2->keys->appID), QStringLiteral("example.org")}};
    QCOMPARE(m.compose->recipientDevices(), expected);
    // Only Bob's devices were added, so none may be listed as the sender's own.
    QVERIFY(m.compose->ownDevices().isEmpty());
    QVERIFY(m.compose->encodeForSwitchboard(userNodes));
    QCOMPARE(m.compose->packet(), packet);
    QCOMPARE(openedBy(*m_bob2, m_aliceKeys, userId, packet, "push-1"), m.body);
    qDeleteAll(userNodes);
}

void TestZemvoComposeCtx::postAnswerAppliesToTheRow_data()
{
    QTest::addColumn<int>("ttl");
    QTest::addColumn<QJsonObject>("script"); // the server's answer instead of the endpoint's, if any
    QTest::addColumn<int>("apiCode");

    QTest::newRow("stored, without expiry") << 0 << QJsonObject() << 0;
    QTest::newRow("stored, with an hour to live") << 3600 << QJsonObject() << 0;
    QTest::newRow("server processing error")
        << 0 << QJsonObject{{"sealed", QJsonObject{{"status", 2003}}}, {"sealedBase64", true}} << 2003;
    // Status 0 alone is not enough: without an id the row could not be marked as stored, so the
    // code is -2.
    QTest::newRow("success without a message id")
        << 0 << QJsonObject{{"sealed", QJsonObject{{"status", 0}}}, {"sealedBase64", true}} << -2;
    QTest::newRow("bare status") << 0 << QJsonObject{{"apiStatus", -2}} << -2;
}

// The answer of a real post: the row takes the server's id and time; a
// message without expiry leaves the conversation's pending cleanup time
// alone, one with expiry lowers it; refusals change nothing. The packet
// waits in the mailbox of each device it names.
void TestZemvoComposeCtx::postAnswerAppliesToTheRow()
{
    QFETCH(int, ttl);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiCode);
    // The server outlives the rows, and a scripted answer for one of them must not meet the next.
    QVERIFY(m_server->reset());
    if (!script.isEmpty()) {
        script.insert("path", "/postMessage.php");
        QVERIFY(m_server->script(script));
    }
    // Two hours ahead, later than the one-hour expiry. With the clock at 1000 the pending time is
    // 8200 and the message expires at 4600, so only the row with a lifetime can lower it.
    const qint64 pendingCleanup = QDateTime::currentSecsSinceEpoch() + 7200;
    m_convo->earliestCleanupTime = pendingCleanup;
    Message m = compose(ttl);
    QCOMPARE(m.compose->processPostResponse("0"), -2); // nothing was posted yet
    // Only the laptop is added while both nodes are offered below, so the phone's mailbox has to
    // stay empty.
    QCOMPARE(m.compose->addRecipient(m_bob, {m_bob->apps.at(0)}), 1);
    QList<ZemvoRecipientNodes *> userNodes = nodesOf({1, 2}, m_bob);
    const ZemvoCore::ComposeReceipt *receipt = m.compose->buildUploadReceipt(userNodes, 0);
    qDeleteAll(userNodes);
    QVERIFY(receipt);
    const QString pendingId = m.compose->outbox()->tMsgID;
    QVERIFY(!pendingId.isEmpty());
    // The expiry the row was composed with (by the local clock); the
    // server's time may fall in the next second.
    const qint64 composedExpiry = m.compose->outbox()->destructTime;
    QCOMPARE(m.compose->processPostResponse(post(*receipt)), apiCode);
    ZemvoCore::ZemvoOutbox *row = m.compose->outbox();
    const QJsonArray waiting = m_server->mailbox(text(m_bob1->keys->appID)).value("messages").toArray();
    // After a refusal the row keeps its temporary id and gains no server id, so it still counts as
    // unsent.
    if (apiCode != 0) {
        QVERIFY(row->msgID.isEmpty());
        QCOMPARE(row->tMsgID, pendingId);
        QCOMPARE(m_convo->earliestCleanupTime, pendingCleanup);
        return;
    }
    QVERIFY(row->msgID.startsWith('M'));
    QVERIFY(row->tMsgID.isEmpty());
    QCOMPARE(m_convo->getMessageWithMsgID(row->msgID), row);
    // The expiry is worked out again from the server's timestamp; without a lifetime it stays 0.
    QCOMPARE(row->destructTime, ttl == 0 ? 0 : row->timestamp + ttl);
    // Composing has already lowered the cleanup time by the local clock. Composed at 1000, the
    // message expires at 4600; if the server stamps it 1001, the row says 4601 and the cleanup
    // time stays at the earlier 4600.
    QCOMPARE(m_convo->earliestCleanupTime, ttl == 0 ? pendingCleanup : qMin(composedExpiry, row->destructTime));
    const QJsonObject stored = waiting.last().toObject();
    QCOMPARE(stored.value("msgID").toString(), row->msgID);
    QCOMPARE(stored.value("seconds").toInt(), row->timestamp);
    QCOMPARE(QByteArray::fromBase64(stored.value("packet").toString().toLatin1()), receipt->blob);
    QCOMPARE(stored.value("vgroupid").toString(), QStringLiteral("S-compose"));
    QCOMPARE(stored.value("bor").toDouble(), 1.8446744073709552e+19); // no burn-on-read
    QVERIFY(m_server->mailbox(text(m_bob2->keys->appID)).value("messages").toArray().isEmpty());
    // Opened under the id the server assigned, as the receiving device would see it.
    QCOMPARE(openedBy(*m_bob1, m_aliceKeys, userId, receipt->blob, row->msgID.toStdString()), m.body);
}

// Supplies the QCoreApplication that the event loop and the network manager in post() depend on,
// with no window system.
QTEST_GUILESS_MAIN(TestZemvoComposeCtx)
#include "tst_ZemvoComposeCtx.moc"
