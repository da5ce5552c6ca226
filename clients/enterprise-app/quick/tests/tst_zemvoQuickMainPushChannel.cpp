// The push channel's administrator frames over real TLS web sockets from the
// test server, through the front controller's service wiring, to the
// application controller: a kick with its code and reason (a suspended
// device among them), a device reset, a push notification. And a suspension
// the message service reports logs out and tells the user which one.
#include "SwitchboardFixture.h"

#include "DashboardData.h"
#include "zemvoQuickMain.h"

#include "ZemvoMessageService.h"
#include "ZemvoTaskService.h"

#include <QQuickWindow>
#include <QtTest>

namespace {

// A minimal window that keeps each box as one "title: message" string in boxes instead of showing
// it. A QML function is looked up by its parameter count, so showMessageBox keeps all five
// parameters although it reads two.
const char *const kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    property var boxes: []
    function showMessageBox(msg, title, buttons, callback, forceDialog) { boxes.push(title + ": " + msg) }
}
)";

} // namespace

// The application controller's slots the push channel reaches by name.
class Controller : public QObject
{
    Q_OBJECT
public:
    // One entry for each recorded slot call, in order. The empty slots below add nothing, so their
    // calls can't upset the tests that compare the whole list.
    QStringList calls;
public slots:
    void slotSwitchboardServiceState(ZemvoServiceState, SBSessionStatus, QString, qlonglong) {}
    // Records the code as a number, so the expected text doesn't depend on enum names: code 6 with
    // its reason gives "kick 6 Device Suspended."
    void slotAdminUserSuspend(SBSessionError code, QString reason)
    {
        calls << QStringLiteral("kick %1 %2").arg(int(code)).arg(reason);
    }
    void slotAdminDeviceSuspend() { calls << QStringLiteral("device reset"); }
    void slotAdminSettingsUpdate(uint) {}
    void showTrayMsg(QString msg) { calls << QStringLiteral("tray ") + msg; }
    void slotMessageServiceState(ZemvoServiceState, int) {}
    void slotSetSuspendError() { calls << QStringLiteral("suspend error"); }
    void slotOnLoginMsgSynchronizationComplete(double) {}
    void slotTaskServiceState(ZemvoServiceState) {}
    void slotNeedProxySettings() {}
};

class tst_ZemvoQuickMainPushChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void administratorFramesReachTheController_data();
    void administratorFramesReachTheController();
    void aSuspensionLogsOutAndSaysWhich_data();
    void aSuspensionLogsOutAndSaysWhich();

private:
    // Needs a main window to be set, because mainWindow() is null without one.
    QStringList boxes() const { return zemvoQuickMain::mainWindow()->property("boxes").toStringList(); }

    sbtest::SwitchboardFixture f;
    QTemporaryDir m_dir;
    DashboardData m_dashboard;
    Controller m_controller;
    // These three are pointers so that initTestCase can make them once the fixture runs, and
    // cleanupTestCase can end them in a chosen order.
    std::unique_ptr<ZemvoMessageService> m_messages;
    std::unique_ptr<ZemvoTaskService> m_tasks;
    std::unique_ptr<zemvoQuickMain> m_quick;
};

void tst_ZemvoQuickMainPushChannel::initTestCase()
{
    QString why;
    QVERIFY2(f.start(&why), qPrintable(why));
    QFile window(m_dir.filePath(QStringLiteral("window.qml")));
    QVERIFY(window.open(QIODevice::WriteOnly));
    window.write(kWindow);
    // Closing flushes the QML to disk; the engine reads the file by its path just below.
    window.close();
    m_messages = std::make_unique<ZemvoMessageService>();
    m_tasks = std::make_unique<ZemvoTaskService>();
    m_quick = std::make_unique<zemvoQuickMain>(&m_controller, nullptr, &m_dashboard);
    QVERIFY(m_quick->loadMainWindow(false, QUrl::fromLocalFile(window.fileName()),
                                    {f.service.get(), m_messages.get(), m_tasks.get()}));
    // The login comes after the services are handed to the front controller, so its state changes
    // already pass through the wiring under test. The spy is made first so that it misses none of
    // them.
    QSignalSpy states(f.service.get(), &ZemvoSwitchboardService::signalState);
    QVERIFY(f.login(states));
}

void tst_ZemvoQuickMainPushChannel::cleanupTestCase()
{
    // The front controller goes first, while the services it was given still exist; the fixture's
    // service stops last.
    m_quick.reset();
    m_tasks.reset();
    m_messages.reset();
    f.stop();
}

void tst_ZemvoQuickMainPushChannel::administratorFramesReachTheController_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<QString>("call");
    // The frame holds only the code, while the slot is expected to get a readable reason with it.
    QTest::newRow("device suspended") << QJsonObject{{"kind", "kick"}, {"code", 6}} << "kick 6 Device Suspended.";
    QTest::newRow("account suspended") << QJsonObject{{"kind", "kick"}, {"code", 2}} << "kick 2 User Suspended.";
    QTest::newRow("device reset") << QJsonObject{{"kind", "deleteUser"}} << "device reset";
    QTest::newRow("notification") << QJsonObject{{"kind", "alert"}, {"text", "Maintenance at noon"}}
                                  << "tray Maintenance at noon";
}

void tst_ZemvoQuickMainPushChannel::administratorFramesReachTheController()
{
    QFETCH(QJsonObject, frame);
    QFETCH(QString, call);
    QSignalSpy devices(&m_dashboard, &DashboardData::refreshDevices);
    // The controller is shared by all rows, so calls from an earlier row must go before the exact
    // comparison. The frame arrives over a socket, hence the waiting compares.
    m_controller.calls.clear();
    QVERIFY(f.event(frame));
    QTRY_COMPARE(m_controller.calls, QStringList{call});
    // A notification may announce a device change: the list refreshes.
    QTRY_COMPARE(devices.count(), frame.value("kind") == QLatin1String("alert") ? 1 : 0);
}

void tst_ZemvoQuickMainPushChannel::aSuspensionLogsOutAndSaysWhich_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<QString>("box");
    QTest::newRow("device") << true
                            << "Suspended device: Your device is currently suspended. If you feel this is an error, "
                               "please contact your administrator.";
    QTest::newRow("account") << false
                             << "Suspended account: Your account is currently suspended. If you feel this is an "
                                "error, please contact your administrator.";
}

// The logout is asked for before the box shows.
void tst_ZemvoQuickMainPushChannel::aSuspensionLogsOutAndSaysWhich()
{
    QFETCH(bool, device);
    QFETCH(QString, box);
    const int shown = boxes().size();
    // Stays -1 if the logout signal never comes, which can't equal a box count, so the comparison
    // below fails.
    int boxesAtLogout = -1;
    // A failed check in here leaves only the lambda. It then skips the assignment, so
    // boxesAtLogout also stays -1 and the test body notices.
    connect(m_quick.get(), &zemvoQuickMain::sigLogout, this,
            [&](bool closing, ZemvoLoginMode::Mode mode, int code) {
                QVERIFY(!closing);
                QCOMPARE(mode, ZemvoLoginMode::LOGIN_NATIVE);
                QCOMPARE(code, 0);
                boxesAtLogout = boxes().size();
            });
    m_controller.calls.clear();
    // Nothing below waits, so the logout, the box and the controller's slot must all have run by
    // the time this emit returns. Boxes add up over the rows, hence the count relative to shown.
    emit m_messages->signalSuspendedAccount(device);
    QCOMPARE(boxesAtLogout, shown);
    QCOMPARE(boxes().size(), shown + 1);
    QCOMPARE(boxes().last(), box);
    QCOMPARE(m_controller.calls, QStringList{"suspend error"});
    // The lambda refers to this function's locals, so it must not stay connected for the next row.
    disconnect(m_quick.get(), &zemvoQuickMain::sigLogout, this, nullptr);
}

QTEST_MAIN(tst_ZemvoQuickMainPushChannel)
#include "tst_zemvoQuickMainPushChannel.moc"
