// The mock push channel: its plain web-socket server on the local host, and
// the push-channel worker in mock mode talking to it.
#include "QueuedSignalSpy.h"
#include "ZemvoMockService.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoSwitchboardThread.h"

#include "Switchboard.pb.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

namespace {

// Polls the condition about every 5 ms. QTest::qWait runs the event loop between checks, so
// sockets and queued signals on this thread make progress. The condition is evaluated once more
// after the loop, so it must be repeatable, and one that turns true right at the deadline still
// counts.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return condition();
}

SwitchboardMessage parse(const QByteArray &bytes)
{
    SwitchboardMessage frame;
    frame.ParseFromArray(bytes.constData(), bytes.size());
    return frame;
}

} // namespace

class tst_ZemvoMockChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void greetsEachClientAndSendsToTheFirstOnly();
    void disconnectClosesEveryClient();
    void workerInMockModeLogsInAndChecksDownloads();

private:
    // Reads the port at the time of the call, so it gives a usable address only once init() has
    // seen a port other than 0.
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_mock->listeningPort()); }
    std::unique_ptr<ZemvoMockService> m_mock;
};

void tst_ZemvoMockChannel::init()
{
    m_mock = std::make_unique<ZemvoMockService>(QStringLiteral("MockServer"), 0); // any free port
    QVERIFY(waitUntil([&]() { return m_mock->listeningPort() != 0; }));
}

void tst_ZemvoMockChannel::cleanup()
{
    // Ends this test's server, so the next init() starts with a new one that has no clients.
    m_mock.reset();
}

void tst_ZemvoMockChannel::greetsEachClientAndSendsToTheFirstOnly()
{
    QWebSocket first, second;
    // Both spies exist before open(), so the greeting cannot arrive unrecorded.
    QSignalSpy firstFrames(&first, &QWebSocket::binaryMessageReceived);
    QSignalSpy secondFrames(&second, &QWebSocket::binaryMessageReceived);
    first.open(QUrl(url()));
    // The second client connects only after the first has its greeting. This fixes which one the
    // server met first, and the later checks depend on that order.
    QVERIFY(waitUntil([&]() { return firstFrames.count() == 1; }));
    second.open(QUrl(url()));
    QVERIFY(waitUntil([&]() { return secondFrames.count() == 1; }));
    for (QSignalSpy *spy : {&firstFrames, &secondFrames}) {
        const SwitchboardMessage logon = parse(spy->first().first().toByteArray());
        QVERIFY(logon.has_logon());
        QVERIFY(logon.logon().response());
    }
    emit m_mock->signalSendMessage(7, 1700000000, 5, 0, 1000, "user", "app", "M-1", "Cgroup");
    emit m_mock->signalSendEndSync();
    // Three frames in all: the logon at index 0, the download at 1 and the end of sync at 2.
    QVERIFY(waitUntil([&]() { return firstFrames.count() == 3; }));
    const SwitchboardMessage download = parse(firstFrames.at(1).first().toByteArray());
    QCOMPARE(download.download_message().seq_number(), qint64(7));
    QCOMPARE(QString::fromStdString(download.download_message().message_id()), QStringLiteral("M-1"));
    QVERIFY(!download.download_message().has_message_body());
    QVERIFY(parse(firstFrames.at(2).first().toByteArray()).has_sync_end());
    // Nothing signals that a frame did not come, so a short wait gives a stray one time to arrive.
    // The second client's count must stay at 1, its logon.
    QTest::qWait(50);
    QCOMPARE(secondFrames.count(), 1);
}

void tst_ZemvoMockChannel::disconnectClosesEveryClient()
{
    QWebSocket a, b;
    QSignalSpy aClosed(&a, &QWebSocket::disconnected), bClosed(&b, &QWebSocket::disconnected);
    QSignalSpy aFrames(&a, &QWebSocket::binaryMessageReceived), bFrames(&b, &QWebSocket::binaryMessageReceived);
    a.open(QUrl(url()));
    b.open(QUrl(url()));
    // A greeting on both sockets shows that the server has taken in both clients before it is told
    // to disconnect them.
    QVERIFY(waitUntil([&]() { return aFrames.count() == 1 && bFrames.count() == 1; }));
    emit m_mock->signalSendDisconnect();
    QVERIFY(waitUntil([&]() { return aClosed.count() == 1 && bClosed.count() == 1; }));
    QCOMPARE(a.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // With nobody left, a send is only logged.
    emit m_mock->signalSendEndSync();
}

void tst_ZemvoMockChannel::workerInMockModeLogsInAndChecksDownloads()
{
    ZemvoSwitchboardLinks links;
    links.mockMode = true;
    links.mockPort = m_mock->listeningPort();
    ZemvoSwitchboardService service(links);
    // Created before login(), so the login's own state report is included in the count checked
    // below.
    QueuedSignalSpy states(&service, &ZemvoSwitchboardService::signalState);
    service.login(QStringLiteral("u"), QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("n"), false);
    QVERIFY(waitUntil([&]() { return service.isLoggedIn(); }));
    emit m_mock->signalSendMessage(3, 0, 5, 0, 1000, "user", "app", "M-1", "Cgroup"); // no timestamp
    emit m_mock->signalSendEndSync();
    QTest::qWait(100);
    // The mock is checked, not stored, and its end of sync reports nothing.
    QCOMPARE(states.count(), 1);
    // Still logged in: neither the download with timestamp 0 nor the end of sync has changed the
    // worker's state.
    QCOMPARE(service.worker()->state(), int(ZemvoSwitchboardThread::LoggedIn));
}

QTEST_GUILESS_MAIN(tst_ZemvoMockChannel)
#include "tst_ZemvoMockChannel.moc"
