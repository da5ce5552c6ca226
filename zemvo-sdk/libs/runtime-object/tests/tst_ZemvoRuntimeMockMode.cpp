// The mock server mode: a development start replaces the active session by
// a fresh one and greets a web socket on the mock port with a logon frame;
// a production start asked for that mode runs normally instead (no mock
// port, the session left alone). Either way the call signalling manager is
// there, the last of the message subscribers. The same program runs both ways; the
// environment says which (ZEMVO_TEST_PRODUCTION_START).
#include "Switchboard.pb.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoMessageService.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRunTimeThread.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
char g_program[] = "zemvo";
}

class TestZemvoRuntimeMockMode : public QObject
{
    Q_OBJECT

private slots:
    void mockModeOnlyOutsideProduction();
};

void TestZemvoRuntimeMockMode::mockModeOnlyOutsideProduction()
{
    const bool production = qEnvironmentVariableIsSet("ZEMVO_TEST_PRODUCTION_START");
    QTemporaryDir dataDir, secretDir;
    QVERIFY(dataDir.isValid() && secretDir.isValid());
    ZemvoDeviceSecret::setSecretServiceEnabled(false);
    ZemvoDeviceSecret::setFallbackDirectory(secretDir.path());
    const Session::Ptr before = Session::createDefault();
    char *argv[] = {g_program, nullptr};
    ZemvoRuntime::start(1, argv, 1, "Org", "Zemvo Enterprise", "https://server.test/117/src", QString(), QString(),
                        production, 2, dataDir.path(), ZemvoRuntimeModeMockServer, false);
    QVERIFY(ZemvoRuntime::isStarted());
    ZemvoCore::ZemvoAudioVideoControlMgr *calls = ZemvoRuntime::getAudioVideoControlMgr();
    QVERIFY(calls);
    const QList<ZemvoMsgSubscriber *> &subscribers = ZemvoRuntime::getMessageService()->subscribers().subscribers();
    QVERIFY(!subscribers.isEmpty());
    QCOMPARE(subscribers.last(), static_cast<ZemvoMsgSubscriber *>(calls));

    const Session::Ptr after = Session::activeSession();
    QVERIFY(after);
    QWebSocket socket;
    QSignalSpy frames(&socket, &QWebSocket::binaryMessageReceived);
    QSignalSpy connected(&socket, &QWebSocket::connected);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:22222")));
    if (production) {
        QCOMPARE(ZemvoProcessValues::instance().runtimeMode, int(ZemvoRuntimeModeNormal));
        QCOMPARE(after.get(), before.get());
        QVERIFY(!ZemvoRuntime::getRunTimeThread());
        QTest::qWait(300);
        QCOMPARE(connected.count(), 0);
    } else {
        QCOMPARE(ZemvoProcessValues::instance().runtimeMode, int(ZemvoRuntimeModeMockServer));
        QVERIFY(after.get() != before.get());
        QVERIFY(after->account());
        QVERIFY(ZemvoRuntime::getRunTimeThread());
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 5000);
        SwitchboardMessage logon;
        const QByteArray bytes = frames.first().first().toByteArray();
        QVERIFY(logon.ParseFromArray(bytes.constData(), bytes.size()));
        QVERIFY(logon.has_logon());
        QVERIFY(logon.logon().response());
    }
    socket.abort();
    ZemvoRuntime::shutdown();
    Session::closeSession(true);
}

QTEST_GUILESS_MAIN(TestZemvoRuntimeMockMode)
#include "tst_ZemvoRuntimeMockMode.moc"
