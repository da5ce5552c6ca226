// The calling adapter against the test hub, as the call signalling manager
// drives it: a session joins the hub and publishes, the hub's events reach
// the receiver by method name, the user's fallback settings reach the hub
// connection, and nothing is reported to a receiver that is gone.
#include "HubFixture.h"
#include "NPLProxyAdapter.h"
#include "PopcornNetworkImpl.h"
#include "RowTestSession.h"
#include "StoreTestSupport.h"
#include "ZemvoUser.h"
#include "protocol.pb.h"

#include <npl/NPLMedia.h>

#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using Args = ZemvoCore::ZemvoAudioVideoSessionManager::Args;
using Keys = ZemvoCore::ZemvoAudioVideoSessionManager;

namespace {

std::mutex logMutex;
QStringList logLines;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.append(text);
}

bool logged(const QString &text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    for (const QString &line : qAsConst(logLines))
        if (line.contains(text))
            return true;
    return false;
}

// Stands in for the call signalling manager: what the adapter reports.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QStringList calls;

public slots:
    void handleUserJoined() { calls.append(QStringLiteral("joined")); }
    void handleUserLeft() { calls.append(QStringLiteral("left")); }
    void handleNetworkChanged() { calls.append(QStringLiteral("networkChanged")); }
    void handleConnectionEnded(bool connectionLost, QString error)
    {
        calls.append(QStringLiteral("ended %1 %2").arg(connectionLost).arg(error));
    }
};

// No sound device is opened: the test machine has none.
Args quietArgs()
{
    return {{Keys::MicrophoneDevice, QStringLiteral("none")}, {Keys::SpeakerDevice, QStringLiteral("none")}};
}

} // namespace

class tst_NPLProxyAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sessionOnTheHub();
    void refusedStarts();
    void preferencesReachTheHubConnection();
    void goneReceiverIsNotTold();

private:
    QTemporaryDir m_dir;
    HubProcess m_hub;
    std::string m_address;
};

void tst_NPLProxyAdapter::initTestCase()
{
    qInstallMessageHandler(captureLog);
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann@example.org"))));
    QVERIFY(RowTest::signIn());
    QVERIFY(ZemvoCore::getSelfUser());
    QVERIFY(m_hub.startHub({"--listen", "127.0.0.1:0"}));
    m_address = m_hub.addresses().at(0).toStdString();
}

void tst_NPLProxyAdapter::cleanupTestCase()
{
    RowTest::signOut();
    qInstallMessageHandler(nullptr);
}

void tst_NPLProxyAdapter::sessionOnTheHub()
{
    const qint64 objectsBefore = NPLMediaLiveObjects();
    Receiver receiver;
    NPLProxyAdapter adapter;
    adapter.setReceiver(&receiver);
    QCOMPARE(adapter.generateCallKey().size(), 32);
    QVERIFY(adapter.generateCallKey() != adapter.generateCallKey());

    QVERIFY(adapter.start("call-a", "key", QString::fromStdString(m_address), QString(), quietArgs()));
    QVERIFY(adapter.isRunning());
    QTRY_VERIFY(adapter.joinedHub());
    // Its camera (a plain source on this machine) is published.
    QTRY_VERIFY(adapter.mediaStats().value("publishingVideo").toBool());
    QVERIFY(!adapter.mediaStats().value("publishingAudio").toBool());

    // Another member comes and goes.
    RecordingListener listener;
    PopcornNetworkImpl other;
    const PopcornAddress pair{m_address, ""};
    listener.whenConnected = [&](const PopcornAddress &address) {
        other.send(address, 0, Proto::CONNECTION_REQUEST, connectionRequest("h-bob", "call-a"));
    };
    QVERIFY(other.connect(pair, &listener));
    QTRY_VERIFY(receiver.calls.contains("joined"));
    other.disconnectAll();
    QTRY_VERIFY(receiver.calls.contains("left"));

    // A hub that goes away drops the call.
    m_hub.command("close 101");
    QTRY_VERIFY(receiver.calls.contains("ended 1 call_dropped"));
    adapter.stop(false);
    QVERIFY(!adapter.isRunning());
    QVERIFY(!adapter.joinedHub());
    // Leaving frees every node, packet and receiver of the call.
    QTRY_COMPARE(NPLMediaLiveObjects(), objectsBefore);

    bool ranAfterStop = false;
    adapter.whenStopped([&] { ranAfterStop = true; });
    QVERIFY(ranAfterStop);
}

void tst_NPLProxyAdapter::refusedStarts()
{
    NPLProxyAdapter adapter;
    const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(refusedPort());
    QVERIFY(!adapter.start("call-b", "key", nowhere, QString(), quietArgs()));
    QVERIFY(!adapter.isRunning());

    QVERIFY(adapter.start("call-b", "key", QString::fromStdString(m_address), QString(), quietArgs()));
    QVERIFY(!adapter.start("call-c", "key", QString::fromStdString(m_address), QString(), quietArgs()));
    QCOMPARE(adapter.startCount(), 2);
    adapter.stop(true);
}

// Without a running proxy there is no SOCKS port, so the open-access
// setting falls back to TLS, and TCP calling to that fallback alone.
void tst_NPLProxyAdapter::preferencesReachTheHubConnection()
{
    NPLProxyAdapter::Preferences preferences;
    preferences.isEnableZOAProxy = [] { return true; };
    preferences.isTcpCalling = [] { return true; };
    NPLProxyAdapter adapter(preferences);
    // Fallback only, and TLS to a hub that speaks plain: nothing to reach.
    QVERIFY(!adapter.start("call-d", "key", QString::fromStdString(m_address), QString(), quietArgs()));
    QVERIFY(logged("[VV PN] socksProxyPort: 0 ; enableSocksProxy: true"));
    QVERIFY(logged("[VV PN] NPLPortSetProperty: fallbackProtocol: tls"));
    QVERIFY(logged("[VV PN] NPLPortSetProperty: useFallbackOnly: 1"));
}

void tst_NPLProxyAdapter::goneReceiverIsNotTold()
{
    NPLProxyAdapter adapter;
    auto receiver = std::make_unique<Receiver>();
    adapter.setReceiver(receiver.get());
    QVERIFY(adapter.start("call-e", "key", QString::fromStdString(m_address), QString(), quietArgs()));
    QTRY_VERIFY(adapter.joinedHub());
    receiver.reset();
    m_hub.command("close 101");
    // The drop finds no receiver; nothing is queued for a deleted object.
    QTest::qWait(300);
    adapter.stop(false);
}

QTEST_GUILESS_MAIN(tst_NPLProxyAdapter)
#include "tst_nplproxyadapter.moc"
