// The existing device's push of a hand-over, through the test server over
// real TLS to a new device's web socket: the server relays the envelopes
// as they were sent, once, to a device of the same user that is waiting,
// and refuses a push that no such device waits for. A new device adds
// itself only for the transaction that took a hand-over.
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoAccountInfoGetContext.h"
#include "ZemvoAddDeviceContext.h"
#include "ZemvoAppContext.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoLoginContext.h"
#include "ZemvoPushNewDeviceContext.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationDevice.h"
#include "ZemvoRegistrationECKey.h"
#include "ZemvoSealSite.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"

#include <zemvocrypto/buffer.h>
#include <zemvocrypto/crypto_ctx.h>
#include <zemvocrypto/crypto_engine.h>

#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QWebSocket>

namespace {

const QString kUser = QStringLiteral("pia.push@example.org");
const QString kStranger = QStringLiteral("sam.stranger@example.org");
// Milliseconds, the upper bound of each wait on the server. The QTRY checks return as soon as
// their condition holds, so the full time passes only when a test fails.
constexpr int kWait = 20000;

// A new device's socket on "/push-device", with the frames it received.
struct NewDeviceSocket {
    QWebSocket socket;
    QList<QByteArray> frames;
    // False when the handshake did not finish within kWait. Tests that expect a waiting device
    // check it before they push, since a push to a socket that never opened would be refused for
    // the wrong reason.
    bool open = false;

    // Blocks until the socket is connected or kWait has passed. The receiving lambda captures
    // this, so the object must stay where it was built; tests keep it on the stack or behind a
    // unique_ptr.
    NewDeviceSocket(nettest::NetworkTestServer &server, const QString &user, const QByteArray &transaction,
                    bool acceptBackup)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The test server's authority replaces the default list, so the handshake is verified as
        // usual and no TLS error has to be ignored.
        tls.setCaCertificates(QSslCertificate::fromData(server.caPem()));
        socket.setSslConfiguration(tls);
        // Connected before the socket opens, so that no frame can arrive unrecorded while the
        // constructor is still waiting for the handshake.
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket,
                         [this](const QByteArray &frame) { frames << frame; });
        QNetworkRequest request(QUrl(server.origin().replace("https:", "wss:") + "/push-device"));
        // The device names its user by hash, not by address. The server matches a push to a
        // waiting device of the same user, which is why a socket opened for kStranger gets nothing
        // from pia's push.
        request.setRawHeader("zemvo-user-hash", user.isEmpty() ? QByteArray() : userIdHash(user).toLatin1());
        request.setRawHeader("zemvo-transaction-id", transaction);
        request.setRawHeader("zemvo-accept-message-backup", acceptBackup ? "1" : "0");
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(request);
        open = nettest::waitForCount(connected, 1, kWait);
    }
};

// The signed-in account's root keys, as the existing device hands them
// over; null without a session.
root_keys *signedInRootKeys()
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !session->account())
        return nullptr;
    // The session holds the root keys sealed; they are opened here under the site name "rootKeys",
    // and the plain bytes exist only inside this function.
    QByteArray packed =
        ZemvoSessionSeal::openBytes(ZemvoSealSite::account(QStringLiteral("rootKeys")), session->account()->rootKeys);
    buffer *bytes = byteArrayToBuffer(packed);
    // The opened bytes are overwritten as soon as the buffer has been made from them, and the
    // buffer is destroyed with zeroing once the keys are parsed. Both steps must stay on the way
    // to the return.
    packed.fill('\0');
    const crypto_engine engine = crypto_engine_get_default();
    root_keys *keys = bytes ? root_keys_from_buffer(&engine, bytes) : nullptr;
    buffer_destroy_zero(&bytes);
    return keys;
}

} // namespace

class tst_ZemvoPushNewDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pushReachesTheWaitingDeviceOnce_data();
    void pushReachesTheWaitingDeviceOnce();
    void emptyDevicePayloadIsNeverSent();
    void socketWithoutTransactionIsClosed();
    void deviceAdditionNeedsItsHandOver_data();
    void deviceAdditionNeedsItsHandOver();
    void handedOverDeviceIsAddedAndSignsIn();

private:
    // Runs one push to its end and returns the server's status, or -1000 when the context did not
    // finish within kWait. No test expects -1000, so a timeout shows up as a failed comparison.
    int push(const QByteArray &device, const QByteArray &message);

    // Declared before m_clients, which is built from this fixture's server and service and so has
    // to go first on destruction as well.
    nettest::TaskServiceFixture m_net;
    std::unique_ptr<nettest::RegisteredClients> m_clients;
    QString m_firstDevice; // the installation that registered the account
};

void tst_ZemvoPushNewDevice::initTestCase()
{
    QString why;
    QVERIFY2(m_net.start(&why, QJsonObject(), false, false), qPrintable(why));
    m_clients = std::make_unique<nettest::RegisteredClients>(*m_net.server, *m_net.service);
    QVERIFY(m_clients->registerUser(kUser, "pia"));
    QVERIFY(m_clients->signIn(kUser, "pia"));
    // Noted while the first installation is signed in. The last test switches to another
    // installation and needs this id to recognise the older entry in the device list.
    m_firstDevice = ZemvoCore::ZemvoSession::activeSession()->appID();
}

void tst_ZemvoPushNewDevice::cleanupTestCase()
{
    // The clients go before the fixture stops, because they were given its server and service.
    m_clients.reset();
    m_net.stop();
}

int tst_ZemvoPushNewDevice::push(const QByteArray &device, const QByteArray &message)
{
    ZemvoPushNewDeviceContext context(device, message);
    if (!nettest::runOnce(*m_net.service, context, kWait))
        return -1000;
    return context.apiStatus;
}

// Who waits, what is pushed, what arrives; a second push finds nobody.
void tst_ZemvoPushNewDevice::pushReachesTheWaitingDeviceOnce_data()
{
    // An empty waitingUser means that no socket is opened at all. The frames column counts what
    // the socket receives: the device payload is one, and the message adds a second only if it is
    // not empty and the device accepts a backup.
    QTest::addColumn<QString>("waitingUser");
    QTest::addColumn<bool>("acceptBackup");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("frames");
    QTest::newRow("keys and backup") << kUser << true << QByteArray("backup envelope") << 0 << 2;
    QTest::newRow("keys alone") << kUser << true << QByteArray() << 0 << 1;
    QTest::newRow("device takes no backup") << kUser << false << QByteArray("backup envelope") << 0 << 1;
    QTest::newRow("another user waits") << kStranger << true << QByteArray("backup envelope") << 16 << 0;
    QTest::newRow("nobody waits") << QString() << true << QByteArray() << 16 << 0;
}

void tst_ZemvoPushNewDevice::pushReachesTheWaitingDeviceOnce()
{
    QFETCH(QString, waitingUser);
    QFETCH(bool, acceptBackup);
    QFETCH(QByteArray, message);
    QFETCH(int, status);
    QFETCH(int, frames);
    std::unique_ptr<NewDeviceSocket> waiting;
    if (!waitingUser.isEmpty()) {
        // Held by pointer because the rows without a waiting user need none, and it has to outlive
        // both pushes so that a late or repeated frame is still counted.
        waiting = std::make_unique<NewDeviceSocket>(*m_net.server, waitingUser, "4711", acceptBackup);
        QVERIFY(waiting->open);
    }
    // The length 12 counts two leading bytes, the nine characters of "root keys" and the literal's
    // closing zero. The comparison below therefore also shows that a zero byte passes through the
    // relay unchanged.
    const QByteArray device("\x0a\x05root keys", 12);
    QCOMPARE(push(device, message), status);
    if (waiting) {
        QTRY_COMPARE_WITH_TIMEOUT(waiting->frames.size(), frames, kWait);
        // The check above succeeds the moment the count is right, which for the rows with 0 frames
        // is at once. Events run for another 100 ms so that a surplus frame would be seen by the
        // second comparison.
        QTest::qWait(100);
        QCOMPARE(waiting->frames.size(), frames);
        // The order of the frames is part of the contract: the device payload comes first and the
        // message envelope second, each byte for byte as pushed.
        if (frames > 0)
            QCOMPARE(waiting->frames.first(), device);
        if (frames > 1)
            QCOMPARE(waiting->frames.at(1), message);
    }
    // A replay of the same hand-over reaches nobody.
    QCOMPARE(push(device, message), 16);
    if (waiting)
        QCOMPARE(waiting->frames.size(), frames);
}

void tst_ZemvoPushNewDevice::emptyDevicePayloadIsNeverSent()
{
    // The scan below covers whatever the server lists as requests, and earlier tests have made
    // real pushes, so the server is reset first.
    QVERIFY(m_net.server->reset());
    ZemvoPushNewDeviceContext context(QByteArray(), QByteArray("backup"));
    // The context still has to finish although it sends nothing; otherwise a caller would wait for
    // it until the timeout. The message given here shows that an empty device payload alone is
    // enough to stop the push.
    QVERIFY(nettest::runOnce(*m_net.service, context, kWait));
    for (const QJsonValue &entry : m_net.server->requests())
        QVERIFY(!entry.toObject().value("target").toString().endsWith("/pushNewDevice.php"));
}

void tst_ZemvoPushNewDevice::socketWithoutTransactionIsClosed()
{
    // The user hash is valid and only the transaction is empty, so the closed socket can be put
    // down to that header. The push afterwards gets 16, which shows that the server did not keep
    // the device as waiting.
    NewDeviceSocket socket(*m_net.server, kUser, QByteArray(), true);
    QTRY_COMPARE_WITH_TIMEOUT(socket.socket.state(), QAbstractSocket::UnconnectedState, kWait);
    QCOMPARE(push("root keys", QByteArray()), 16);
}

// Qt Test runs the slots in the order they are declared in the class, so the test that changes
// installations comes last and the others keep the session made in initTestCase.
QTEST_GUILESS_MAIN(tst_ZemvoPushNewDevice)
// Refused before any store is made: no hand-over, a hand-over to another
// transaction, or a refusal of the server.
void tst_ZemvoPushNewDevice::deviceAdditionNeedsItsHandOver_data()
{
    // The test always adds its device for transaction 5001. A hand-over to 5000 therefore counts
    // as none and gives -43, while 5001 matches and the outcome is the scripted bare reply: body
    // "36" becomes status 36.
    QTest::addColumn<QByteArray>("handedOver");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("status");
    QTest::newRow("no hand-over") << QByteArray() << QJsonObject() << -43;
    QTest::newRow("another transaction") << QByteArray("5000") << QJsonObject() << -43;
    QTest::newRow("server refuses")
        << QByteArray("5001") << QJsonObject{{"path", "/addDevice.php"}, {"body", "36"}} << 36;
}

void tst_ZemvoPushNewDevice::deviceAdditionNeedsItsHandOver()
{
    QFETCH(QByteArray, handedOver);
    QFETCH(QJsonObject, script);
    QFETCH(int, status);
    if (!handedOver.isEmpty()) {
        // The socket lives only in this block and is closed before the device is added, so what
        // counts is that the hand-over was taken, not that the connection is still up.
        NewDeviceSocket waiting(*m_net.server, kUser, handedOver, false);
        QVERIFY(waiting.open);
        QCOMPARE(push(QByteArray("\x0a\x05root keys", 12), QByteArray()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(waiting.frames.size(), 1, kWait);
    }
    if (!script.isEmpty())
        QVERIFY(m_net.server->script(script));
    ZemvoRegistrationContext registration(kUser, QString());
    QVERIFY(registration.createDeviceRecord(ZemvoAppContext::getDeviceIdentifier(), QByteArray()));
    // Comes before the device is built, because the fallback key is made from the registration's
    // fallbackKeyPair.
    QVERIFY(registration.generateKeys(true));
    auto *device = new ZemvoRegistrationDevice(&registration, QStringLiteral("Desktop test"));
    device->fallbackKey = new ZemvoRegistrationECKey(registration.fallbackKeyPair.get(), device);
    ZemvoAddDeviceContext context(&registration, device, kUser, 5001);
    QVERIFY(nettest::runOnce(*m_net.service, context, kWait));
    QCOMPARE(context.apiStatus, status);
    // A refusal brings a text for the user along with its status; a successful addition leaves
    // resultText empty, as the next test checks.
    QVERIFY(!context.resultText.isEmpty());
}

// A device given the account's root keys is added for the transaction that
// took the hand-over: it has its keyed store and key cache, and signs in
// from them as her device. The transaction serves once.
void tst_ZemvoPushNewDevice::handedOverDeviceIsAddedAndSignsIn()
{
    NewDeviceSocket waiting(*m_net.server, kUser, "5002", false);
    QVERIFY(waiting.open);
    QCOMPARE(push(QByteArray("\x0a\x05root keys", 12), QByteArray()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(waiting.frames.size(), 1, kWait);
    ZemvoRegistrationContext registration(kUser, QString());
    // Must be read while the first installation is still signed in. After signOutAndCloseStore
    // below there is no active session, and the function would return null.
    registration.rootKeys = signedInRootKeys();
    QVERIFY(registration.rootKeys);
    QVERIFY(m_clients->useInstallation(QStringLiteral("pia-new")));
    nettest::signOutAndCloseStore();
    // The new installation starts without a database, so the file found after the addition can
    // only come from the addition.
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    QVERIFY(registration.createDeviceRecord(ZemvoAppContext::getDeviceIdentifier(), QByteArray()));
    QVERIFY(registration.generateKeys(true));
    auto *device = new ZemvoRegistrationDevice(&registration, QStringLiteral("Desktop test"));
    device->fallbackKey = new ZemvoRegistrationECKey(registration.fallbackKeyPair.get(), device);
    ZemvoAddDeviceContext context(&registration, device, kUser, 5002);
    QVERIFY(nettest::runOnce(*m_net.service, context, kWait));
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(context.result, 1);
    QCOMPARE(context.resultText, QString());
    QVERIFY(ZemvoDBAdapter::dbFileExists());
    QVERIFY(ZemvoRegistrationContext::writeDeviceSaltFile(registration.deviceSalt()));
    // Closes what the addition left open, so the login below has to start from the files on disk,
    // including the salt file just written.
    nettest::signOutAndCloseStore();

    ZemvoLoginContext login(kUser, QString(), QString(), 5980401);
    QVERIFY(nettest::runOnce(*m_net.service, login, kWait));
    QCOMPARE(login.apiStatus, 0);
    QCOMPARE(login.result, 1);
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    QVERIFY(session);
    // The login must take up the identity made in createDeviceRecord, not that of the installation
    // that registered the account.
    QCOMPARE(session->appID(), registration.nodeIdentifierHex());
    // The account's devices are the two that exist: this one first, then
    // the one that registered it, under the name it registered with.
    ZemvoAccountInfoGetContext info(1);
    QVERIFY(nettest::runOnce(*m_net.service, info, kWait));
    QCOMPARE(info.apiStatus, 0);
    const QList<ZemvoCore::ZemvoAccountInfo::DeviceEntry> devices = ZemvoCore::ZemvoDeviceMan::instance().info().devices;
    QStringList listed;
    // Id and name are joined into one text per device, so a single comparison covers number,
    // order, ids and names.
    for (const auto &entry : devices)
        listed << entry.appId + QLatin1Char('=') + entry.sortName;
    QCOMPARE(listed, (QStringList{session->appID() + QStringLiteral("=Desktop"),
                                  m_firstDevice + QStringLiteral("=Test desktop")}));
    nettest::signOutAndCloseStore();

    ZemvoRegistrationContext again(kUser, QString());
    QVERIFY(m_clients->useInstallation(QStringLiteral("pia-again")));
    QVERIFY(again.createDeviceRecord(ZemvoAppContext::getDeviceIdentifier(), QByteArray()));
    QVERIFY(again.generateKeys(true));
    // Everything about this attempt is new except transaction 5002. It gets -43, the same status
    // as with no hand-over, so the first addition used the hand-over up, and no database is left
    // behind.
    ZemvoAddDeviceContext replay(&again, new ZemvoRegistrationDevice(&again, QStringLiteral("Desktop test")), kUser,
                                 5002);
    QVERIFY(nettest::runOnce(*m_net.service, replay, kWait));
    QCOMPARE(replay.apiStatus, -43);
    QVERIFY(!ZemvoDBAdapter::dbFileExists());
    // Returns to the first installation and shows that adding a device and failing to add another
    // did not disturb its login.
    QVERIFY(m_clients->signIn(kUser, "pia"));
}

#include "tst_ZemvoPushNewDevice.moc"
