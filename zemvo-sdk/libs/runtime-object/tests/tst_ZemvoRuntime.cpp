/*
 * Tests the runtime facade through one whole life: refusing before the start, starting, forwarding
 * to its services, ignoring a second start, and refusing again after shutdown. The runtime is
 * process-wide, so the test methods share it and depend on running in their declared order. Starts
 * that end the process cannot run here. For those the program launches itself again with
 * ZEMVO_RUNTIME_CHILD naming a scenario, and the parent judges the exit code and output.
 */
#include "EnvironmentMgr.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoMessageService.h"
#include "ZemvoSendContext.h"
#include "ZemvoCommandLine.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoProcessValues.h"
#include "ZemvoProxyMgr.h"
#include "ZemvoRunTimeThread.h"
#include "ZemvoRuntime.h"
#include "ZemvoTaskService.h"
#include "ZemvoTaskThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using ZemvoCore::ZemvoRuntime;

namespace {
using Operation = std::function<bool()>;

// Every forwarding operation of the facade, with harmless arguments.
QList<QPair<const char *, Operation>> forwardingOperations()
{
    // The lambdas that need a string capture their own copy, because they run after this function
    // has returned.
    const QString s = QStringLiteral("x");
    return {
        {"loginMessageService", [] { return ZemvoRuntime::loginMessageService(); }},
        {"logoutMessageService", [] { return ZemvoRuntime::logoutMessageService(2); }},
        {"resetMessageNetwork", [] { return ZemvoRuntime::resetMessageNetwork(); }},
        {"isMessageServiceLoggedIn", [] { return ZemvoRuntime::isMessageServiceLoggedIn(); }},
        {"sendMessage", [] { return ZemvoRuntime::sendMessage(nullptr, true); }},
        {"sendMessageWithCallbacks",
         [] { return !ZemvoRuntime::sendMessageWithCallbacks(nullptr, nullptr, {}, {}).isNull(); }},
        {"commitMessage", [] { return ZemvoRuntime::commitMessage(Qt::ApplicationActive, nullptr, nullptr); }},
        {"commitDeviceSync",
         [] { return ZemvoRuntime::commitDeviceSync(Qt::ApplicationActive, {new ZemvoDeviceSyncReport}); }},
        {"requestMessageDownload", [] { return ZemvoRuntime::requestMessageDownload({}, Qt::ApplicationActive); }},
        {"publishToSubscribers", [] { return ZemvoRuntime::publishToSubscribers(nullptr); }},
        {"loginTaskService", [] { return ZemvoRuntime::loginTaskService(); }},
        {"logoutTaskService", [] { return ZemvoRuntime::logoutTaskService(); }},
        {"makeRequest", [] { return ZemvoRuntime::makeRequest(nullptr, true, -1); }},
        {"makeJob", [] { return ZemvoRuntime::makeJob(nullptr, false); }},
        {"resetTaskNetwork", [] { return ZemvoRuntime::resetTaskNetwork(); }},
        {"holdConvoBackup", [] { return ZemvoRuntime::holdConvoBackup(true); }},
        {"holdContactBackup", [] { return ZemvoRuntime::holdContactBackup(true); }},
        {"makeDatabaseRequest", [] { return ZemvoRuntime::makeDatabaseRequest(nullptr, true); }},
        {"cacheMessages", [] { return ZemvoRuntime::cacheMessages(nullptr, 10); }},
        {"markMessagesRead", [] { return ZemvoRuntime::markMessagesRead(nullptr, true); }},
        {"loginSwitchboard", [s] { return ZemvoRuntime::loginSwitchboard(s, s, s, s, true); }},
        {"logoutSwitchboard", [] { return ZemvoRuntime::logoutSwitchboard(false); }},
        {"setPresenceStatus",
         [] { return ZemvoRuntime::setPresenceStatus(SwitchboardMessage_Presence_Status(0)); }},
        {"isSwitchboardLoggedIn", [] { return ZemvoRuntime::isSwitchboardLoggedIn(); }},
        {"clearUploadRequests", [] { return ZemvoRuntime::clearUploadRequests(); }},
        {"reportDeviceSync", [s] { return ZemvoRuntime::reportDeviceSync(s, 1, 1, 0, s); }},
        {"startShredder", [] { return ZemvoRuntime::startShredder(); }},
        {"startShredderWithIntensity", [] { return ZemvoRuntime::startShredderWithIntensity(3); }},
        {"stopShredder", [] { return ZemvoRuntime::stopShredder(); }},
        {"startSuperShred", [] { return ZemvoRuntime::startSuperShred(); }},
        {"cancelSuperShred", [] { return ZemvoRuntime::cancelSuperShred(); }},
    };
}

// A writable array, because argv takes char pointers and a string literal is const.
char g_program[] = "zemvo";

// Starts a production runtime of edition 2 with the given mode and data location. Without an argv
// it passes the program name alone; a child scenario passes its own argc and argv so that the
// start reads real switches.
void startRuntime(int mode, const QString &dataLocation, int argc = 1, char **argv = nullptr)
{
    // Static, so the array stays valid after this function returns, should the runtime keep the
    // pointer.
    static char *defaultArgv[] = {g_program, nullptr};
    ZemvoRuntime::start(argc, argv ? argv : defaultArgv, 1, "Org", "Zemvo Enterprise",
                        "https://server.test/117/src", QString(), QString(), true, 2, dataLocation, mode, false);
}

// Child scenarios, selected by ZEMVO_RUNTIME_CHILD, each ending the process.
int runChild(int argc, char **argv)
{
    // Each scenario has its own exit code for the path that falls through (3, 4 or 5), so the
    // parent can tell a start that went on from one that ended the process.
    QCoreApplication app(argc, argv);
    const QByteArray scenario = qgetenv("ZEMVO_RUNTIME_CHILD");
    if (scenario == "usage") {
        // Returns only when there is nothing to report. Otherwise it ends the process itself, with
        // 0 after printing the requested usage or 2 after naming an unknown switch.
        checkUsageSwitches(argc, argv, true);
        return 3; // not reached when "-?" is present
    }
    if (scenario == "development") {
        // A development start takes the development pair.
        static char *args[] = {g_program, nullptr};
        // The passwords must be set before the start, which builds the request credential from one
        // of them.
        ZemvoRuntime::setBasicPasswords("production-secret", "development-secret");
        QTemporaryDir dir;
        ZemvoRuntime::start(1, args, 1, "Org", "Zemvo Enterprise", "https://server.test/117/src", QString(),
                            QString(), false, 2, dir.path(), 1, false);
        std::fputs(ZemvoProcessValues::instance().requestCredential.constData(), stdout);
        // _Exit does not flush the stdio buffers, so without this the parent could read an empty
        // output.
        std::fflush(stdout);
        std::_Exit(0); // only the credential is asked for; teardown has its own test

    }
    if (scenario == "datalocation") {
        // The location parameter is empty, so the path comes from the -datalocation switch in the
        // child's own arguments.
        startRuntime(1, QString(), argc, argv);
        return 4; // not reached for an unusable location
    }
    // Reached for a scenario name that none of the branches above knows.
    return 5;
}
}

class TestZemvoRuntime : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs these in the order declared here. The methods from startsInModeOne() to
    // shutdownDeletesInOrderAndRefusesAfter() work on the same started runtime, so a new test that
    // needs it belongs between those two.
    void facadeRefusesBeforeStart();
    void startsInModeOne();
    void facadeForwardsAfterStart();
    void sendWithCallbacksReportsOnce();
    void secondStartChangesNothing();
    void timingMarksKeepTheFirstValue();
    void shutdownDeletesInOrderAndRefusesAfter();
    void unusableDataLocationExitsWithMinusOne();
    void usageSwitches_data();
    void usageSwitches();
    void developmentStartTakesTheDevelopmentPair();

private:
    // Runs this program again as a child and returns it once it has ended or the wait has run out.
    // The caller owns the returned process.
    static QProcess *runSelf(const QByteArray &scenario, const QStringList &args);
    // A member rather than a local, so the folder exists for as long as the shared runtime uses
    // it, across several test methods.
    QTemporaryDir m_dataDir;
};

void TestZemvoRuntime::facadeRefusesBeforeStart()
{
    QVERIFY(!ZemvoRuntime::isStarted());
    QCOMPARE(ZemvoRuntime::editionTypeName(), QStringLiteral("UNKNOWN"));
    // The name serves as the failure message, so a failing run shows which operation did not
    // refuse.
    for (const auto &[name, op] : forwardingOperations())
        QVERIFY2(!op(), name);
    // The calls in the loop above must leave nothing behind, which is why this check comes after
    // them.
    QVERIFY(!ZemvoRuntime::getEnvironmentMgr()); // a facade call does not build the runtime
    QVERIFY(!ZemvoRuntime::getProxyMgr());
    QVERIFY(!ZemvoRuntime::postEvent(ZemvoEvent{ZemvoEvent::Count, 1, 0, nullptr}, false));
}

void TestZemvoRuntime::startsInModeOne()
{
    ZemvoRuntime::setBasicPasswords("production-secret", "development-secret");
    // This start serves the following methods too, up to the shutdown test.
    startRuntime(1, m_dataDir.path());
    // A production start takes the production pair.
    QCOMPARE(ZemvoProcessValues::instance().requestCredential, QByteArray("veziz_json:production-secret"));
    QVERIFY(ZemvoRuntime::isStarted());
    QCOMPARE(ZemvoRuntime::editionTypeName(), QStringLiteral("ENTERPRISE"));
    // The location is kept with a closing slash, which the folder passed in does not have.
    QCOMPARE(getDataLocation(), m_dataDir.path() + "/");
    QVERIFY(QDir(m_dataDir.filePath("temp/attachments")).exists());
    QVERIFY(ZemvoRuntime::getEnvironmentMgr());
    // The proxy manager is the one the start job below the runtime finds,
    // and with the production switch on it has started nothing.
    QVERIFY(ZemvoRuntime::getProxyMgr());
    // The instance the proxy class hands out and the one the facade returns have to be the same
    // object, not two managers.
    QCOMPARE(ZemvoProxyMgr::instance(), ZemvoRuntime::getProxyMgr());
    QVERIFY(!ZemvoRuntime::getProxyMgr()->isRunning());
    QVERIFY(ZemvoRuntime::getDatabaseService());
    QVERIFY(ZemvoRuntime::getMessageService());
    // No worker has logged in: the service is started, not logged in.
    QVERIFY(!ZemvoRuntime::isMessageServiceLoggedIn());
    QVERIFY(!ZemvoRuntime::requestMessageDownload({}, Qt::ApplicationActive));
    QVERIFY(!ZemvoRuntime::getRunTimeThread()); // mode 1 has no event thread
    QVERIFY(!ZemvoRuntime::getDeepLinkHandler());
    QVERIFY(ZemvoRuntime::isNetworkAvailable());
    const ZemvoProcessValues &v = ZemvoProcessValues::instance();
    QCOMPARE(v.keyExpiryFallback, qint64(86400));
    QCOMPARE(v.keyExpiryUnused, qint64(604800));
    QVERIFY(!v.profiling);
    // Nothing drains the queue in mode 1: the post is accepted and stays.
    QVERIFY(ZemvoRuntime::postEvent(ZemvoEvent{ZemvoEvent::Count, 1, 0, nullptr}, true));
}

// Once started, the facade reaches the services it built.
void TestZemvoRuntime::facadeForwardsAfterStart()
{
    // The spies watch the real service the facade hands out, so a count of one shows that the call
    // reached it, and reached it once.
    ZemvoTaskService *tasks = ZemvoRuntime::getTaskService();
    QVERIFY(tasks);
    QSignalSpy login(tasks, &ZemvoTaskService::signalLogin);
    QSignalSpy logout(tasks, &ZemvoTaskService::signalLogout);
    QVERIFY(ZemvoRuntime::loginTaskService());
    QVERIFY(ZemvoRuntime::logoutTaskService());
    // No event loop runs between the calls and these counts, so both signals must be emitted
    // before the facade returns.
    QCOMPARE(login.count(), 1);
    QCOMPARE(logout.count(), 1);
    QVERIFY(ZemvoRuntime::holdConvoBackup(true));
    // The hold is visible on the worker as soon as the call returns; there is no wait for a queued
    // change. It is released again below, so later tests start without it.
    QVERIFY(tasks->worker()->convoBackupHold());
    QVERIFY(ZemvoRuntime::holdConvoBackup(false));
    QVERIFY(!tasks->worker()->convoBackupHold());
    QVERIFY(ZemvoRuntime::resetTaskNetwork());
    // Missing arguments are refused by the facade itself.
    QVERIFY(!ZemvoRuntime::makeRequest(nullptr, false, 0));
    QVERIFY(!ZemvoRuntime::makeDatabaseRequest(nullptr, false));
    QVERIFY(!ZemvoRuntime::sendMessage(nullptr, false));
    QVERIFY(ZemvoRuntime::sendMessageWithCallbacks(nullptr, this, {}, {}).isNull());
    ZemvoMessageService *messages = ZemvoRuntime::getMessageService();
    QVERIFY(messages);
    QSignalSpy reset(messages, &ZemvoMessageService::signalResetNetwork);
    QVERIFY(ZemvoRuntime::resetMessageNetwork());
    QCOMPARE(reset.count(), 1);
    QSignalSpy deviceSync(messages, &ZemvoMessageService::signalCommitDeviceSync);
    // An empty list is still a valid request and is forwarded, unlike the null pointers refused
    // above.
    QVERIFY(ZemvoRuntime::commitDeviceSync(Qt::ApplicationActive, {}));
    QCOMPARE(deviceSync.count(), 1);
}

// The send worker is not logged in: the send fails there, the failure
// callback runs once on this thread, and the context is released. (The
// success path runs against the test server in the receive test.)
void TestZemvoRuntime::sendWithCallbacksReportsOnce()
{
    QVERIFY(!ZemvoRuntime::isMessageServiceLoggedIn());
    auto *context = new ZemvoSendContext(1000, nullptr, QByteArray("body"), QString(), nullptr, {}, false);
    int succeeded = 0, failed = 0;
    QThread *callbackThread = nullptr;
    // An accepted send gives back a guarded pointer to the same context. It turns null when the
    // context is deleted, which is how the test sees the end of the send.
    const QPointer<ZemvoSendContext> accepted = ZemvoRuntime::sendMessageWithCallbacks(
        context, this, [&] { ++succeeded; }, [&] { ++failed; callbackThread = QThread::currentThread(); });
    QCOMPARE(accepted.data(), context);
    QElapsedTimer timer;
    timer.start();
    // qWait runs the event loop, which lets the callback and the deletion be delivered to this
    // thread. The ten seconds are only an upper bound; the loop ends as soon as the context is
    // gone.
    while (accepted && timer.elapsed() < 10000)
        QTest::qWait(5);
    QVERIFY(accepted.isNull());
    // A little more time with events running, so that a wrongly repeated callback would arrive and
    // show in the counts.
    QTest::qWait(50);
    QCOMPARE(failed, 1);
    QCOMPARE(succeeded, 0);
    // The callback has to run on the receiver's thread, not on the worker where the send failed.
    QCOMPARE(callbackThread, QThread::currentThread());
}

void TestZemvoRuntime::secondStartChangesNothing()
{
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    // Nearly every argument differs from the first start, and argv is null although argc is 1, so
    // the call must return before it reads any of them.
    ZemvoRuntime::start(1, nullptr, 9, "Other", "Other", "https://other.test", QString(), "x", false, 0,
                        QStringLiteral("/nonexistent"), 2, true);
    QCOMPARE(ZemvoRuntime::getEnvironmentMgr(), environment);
    // Edition 2 and mode 1 come from the first start; the second passed 0 and 2.
    QCOMPARE(ZemvoProcessValues::instance().editionType, 2);
    QCOMPARE(ZemvoProcessValues::instance().runtimeMode, 1);
    QVERIFY(!ZemvoRuntime::getRunTimeThread());
}

void TestZemvoRuntime::timingMarksKeepTheFirstValue()
{
    // True sets the starting point, and the first false stores the milliseconds since then in slot
    // 2. With a wait of 5 between them the slot holds at least 5.
    ZemvoRuntime::markLoginTime(true);
    QTest::qWait(5);
    ZemvoRuntime::markLoginTime(false);
    const qint64 first = ZemvoRuntime::timingSlot(2);
    QVERIFY(first >= 5);
    QTest::qWait(5);
    // Five more milliseconds have passed, so a call that stored again would change the slot.
    ZemvoRuntime::markLoginTime(false);
    QCOMPARE(ZemvoRuntime::timingSlot(2), first);
    QCOMPARE(ZemvoRuntime::timingSlot(1), qint64(0));
}

void TestZemvoRuntime::shutdownDeletesInOrderAndRefusesAfter()
{
    // Each service adds its name from its destroyed signal, so the list records the real order of
    // deletion. The lambdas refer to this local list, which works because the shutdown below
    // deletes all four before the method returns.
    QStringList order;
    connect(ZemvoRuntime::getMessageService(), &QObject::destroyed, this, [&] { order << "message"; });
    connect(ZemvoRuntime::getDatabaseService(), &QObject::destroyed, this, [&] { order << "database"; });
    connect(ZemvoRuntime::getEnvironmentMgr(), &QObject::destroyed, this, [&] { order << "environment"; });
    connect(ZemvoRuntime::getProxyMgr(), &QObject::destroyed, this, [&] { order << "proxy"; });
    ZemvoRuntime::shutdown();
    // Compared straight after the call: the deletions have to be complete when shutdown() returns,
    // not left to the event loop.
    QCOMPARE(order, (QStringList{"message", "database", "environment", "proxy"}));
    QVERIFY(!ZemvoRuntime::isStarted());
    QVERIFY(!ZemvoRuntime::getProxyMgr());
    QVERIFY(!ZemvoProxyMgr::instance());
    QVERIFY(!ZemvoRuntime::getEnvironmentMgr());
    QVERIFY(!ZemvoRuntime::getDatabaseService());
    QVERIFY(!ZemvoRuntime::getMessageService());
    QCOMPARE(ZemvoRuntime::editionTypeName(), QStringLiteral("UNKNOWN"));
    // The same list as before the start, so a stopped runtime has to refuse just as one that was
    // never started.
    for (const auto &[name, op] : forwardingOperations())
        QVERIFY2(!op(), name);
    ZemvoRuntime::shutdown(); // a second shutdown deletes nothing
}

QProcess *TestZemvoRuntime::runSelf(const QByteArray &scenario, const QStringList &args)
{
    auto *child = new QProcess;
    // The child inherits the whole environment and gets one variable more, which main() looks for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZEMVO_RUNTIME_CHILD", QString::fromLatin1(scenario));
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), args);
    // Blocks for up to 30 seconds, so the callers can read the exit code and the output straight
    // away.
    child->waitForFinished(30000);
    return child;
}

void TestZemvoRuntime::unusableDataLocationExitsWithMinusOne()
{
    // A plain file stands where a folder is needed, so no data folder can be made there, whatever
    // rights the user running the test has.
    QTemporaryDir dir;
    const QString file = dir.filePath("plain-file");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    std::unique_ptr<QProcess> child(runSelf("datalocation", {"-datalocation", file}));
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    // Unix keeps only the low eight bits of an exit code, so -1 arrives as 255.
    QCOMPARE(child->exitCode(), 255); // exit(-1)
    const QString err = QString::fromLocal8Bit(child->readAllStandardError());
    QVERIFY2(err.contains("Zemvo Configuration Error - Can't Access Application Data"), qPrintable(err));
    // The message has to name the location after expansion; this path holds no variable, so it
    // equals the argument.
    QVERIFY(err.contains("Expanded Location: " + file));
}

// The usage asked for is plain text on standard output with 0; a switch
// nothing reads is named on standard error, with the usage, and ends the
// start with 2; what the program or Qt reads goes on (3).
void TestZemvoRuntime::usageSwitches_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("unknown"); // the switch named on standard error
    QTest::newRow("-?") << QStringList{"-?"} << 0 << QString();
    // A request for help wins over the unknown switch before it: the exit code is 0, not 2.
    QTest::newRow("-help after others") << QStringList{"-logging", "-bogus", "-help"} << 0 << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QString();
    QTest::newRow("unknown") << QStringList{"-logging", "-bogus"} << 2 << "-bogus";
    QTest::newRow("unknown after a URL") << QStringList{"zemvoent://open", "--verbose"} << 2 << "--verbose";
    // Switches with separate values are mixed in on purpose: offscreen and /tmp must pass as
    // values, and --style=Fusion as a switch carrying its own.
    QTest::newRow("known and Qt's")
        << QStringList{"-logging", "-angle", "-platform", "offscreen", "--style=Fusion", "-datalocation", "/tmp",
                       "zemvoent://open"}
        << 3 << QString();
}

void TestZemvoRuntime::usageSwitches()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, unknown);
    std::unique_ptr<QProcess> child(runSelf("usage", args));
    QCOMPARE(child->exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(child->readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child->readAllStandardError());
    const QString program = QCoreApplication::applicationFilePath();
    // The child is launched by this same path, so its argv[0], which the usage prints, equals the
    // parent's file path.
    const QString usage = "usage " + program + "\n\t[-datalocation dirPath]\n\t[-logging]\n";
    if (exitCode == 0) {
        QCOMPARE(out, usage);
        QVERIFY2(!err.contains("usage"), qPrintable(err));
    } else if (exitCode == 2) {
        // With an unknown switch the usage moves to standard error, and standard output stays
        // empty for whoever reads it.
        QCOMPARE(out, QString());
        QCOMPARE(err, program + ": unknown switch " + unknown + "\n" + usage);
    } else {
        // Exit code 3 means the check returned, and then it must have printed nothing on either
        // stream.
        QCOMPARE(out + err, QString());
    }
}

void TestZemvoRuntime::developmentStartTakesTheDevelopmentPair()
{
    // Runs in a child because the runtime in this process was started for production, and a second
    // start there would change nothing.
    std::unique_ptr<QProcess> child(runSelf("development", {}));
    QCOMPARE(child->exitCode(), 0);
    // The user name before the colon differs from the production one as well, so the start
    // switches the whole pair and not just the password.
    QCOMPARE(child->readAllStandardOutput(), QByteArray("veziz_json2:development-secret"));
}

int main(int argc, char **argv)
{
    // This comes before QTest sees the arguments, since a child's arguments are switches for the
    // runtime and QTest would reject them.
    if (qEnvironmentVariableIsSet("ZEMVO_RUNTIME_CHILD"))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestZemvoRuntime test;
    // The return value is the number of failed tests, so the process exits with 0 only when all
    // have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoRuntime.moc"
