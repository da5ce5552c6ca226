// The runtime's shredder: made at start-up with intensity 10, driven through
// the facade's five operations, ended by sign-out and by shutdown. The super
// shred is asked for only where it cannot write: on this machine's real
// volume it would fill the whole free space.
#include "ZemvoDataDirectories.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoMessageService.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoShredderService.h"
#include "ZemvoShredderThread.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoRuntime;

namespace {
using Worker = ZemvoShredderThread;

char g_program[] = "zemvo";

QStringList fillFiles()
{
    return QDir(getShredderDir().absolutePath()).entryList(QDir::Files);
}
}

class TestZemvoShredderRuntime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsTheShredderAtIntensityTen();
    void facadeDrivesBackgroundShredding();
    void signOutEndsBackgroundShredding();
    void superShredWithoutAUsableFolderIsCancelledOnce();
    void shutdownEndsARunningShred();

private:
    Worker *worker() const { return ZemvoRuntime::getShredderService()->worker(); }

    QTemporaryDir m_data;
};

void TestZemvoShredderRuntime::initTestCase()
{
    char *argv[] = {g_program, nullptr};
    ZemvoRuntime::start(1, argv, 1, "Org", "Zemvo Enterprise", "https://server.test/117/src", QString(), QString(),
                        true, 2, m_data.path(), 1, false);
    QVERIFY(ZemvoRuntime::isStarted());
}

void TestZemvoShredderRuntime::startsTheShredderAtIntensityTen()
{
    ZemvoShredderService *service = ZemvoRuntime::getShredderService();
    QVERIFY(service);
    QCOMPARE(service->state(), int(ZemvoShredderService::STARTED));
    QCOMPARE(worker()->intensity(), 10);
    QCOMPARE(worker()->threadState(), int(Worker::STARTED));
    QCOMPARE(worker()->folderPath(), m_data.path() + "/temp/shredder");
}

void TestZemvoShredderRuntime::facadeDrivesBackgroundShredding()
{
    const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::createDefault();
    QVERIFY(ZemvoRuntime::startShredderWithIntensity(2000));
    QCOMPARE(worker()->intensity(), 1000);
    QTRY_COMPARE(worker()->runState(), int(Worker::BackgroundRun));
    QTRY_VERIFY(!fillFiles().isEmpty());
    QVERIFY(ZemvoRuntime::stopShredder());
    QTRY_COMPARE(worker()->runState(), int(Worker::Idle));
    QCOMPARE(fillFiles(), QStringList());
    QVERIFY(ZemvoRuntime::startShredder());
    QTRY_COMPARE(worker()->runState(), int(Worker::BackgroundRun));
    QVERIFY(ZemvoRuntime::stopShredder());
    QTRY_COMPARE(worker()->runState(), int(Worker::Idle));
    // Nothing to cancel: accepted, and nothing changes.
    QVERIFY(ZemvoRuntime::cancelSuperShred());
    QCOMPARE(worker()->runState(), int(Worker::Idle));
    QVERIFY(ZemvoCore::ZemvoSession::closeSession(true));
}

void TestZemvoShredderRuntime::signOutEndsBackgroundShredding()
{
    ZemvoCore::ZemvoSession::createDefault();
    QVERIFY(ZemvoRuntime::startShredderWithIntensity(10));
    QTRY_COMPARE(fillFiles(), QStringList{"aftemp0"}); // then a minute's pause
    QVERIFY(ZemvoRuntime::signOut());
    QTRY_COMPARE_WITH_TIMEOUT(worker()->runState(), int(Worker::Idle), 2000);
    QCOMPARE(fillFiles(), QStringList());
}

// The shredder folder has been replaced by a file: nothing can be written,
// and the run must not read as complete.
void TestZemvoShredderRuntime::superShredWithoutAUsableFolderIsCancelledOnce()
{
    const QString folder = getShredderDir().absolutePath();
    QVERIFY(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    ZemvoShredderService *service = ZemvoRuntime::getShredderService();
    QSignalSpy percent(service, &ZemvoShredderService::signalPercentComplete);
    QSignalSpy completed(service, &ZemvoShredderService::signalShredCompleted);
    QSignalSpy canceled(service, &ZemvoShredderService::signalShredCanceled);
    QVERIFY(ZemvoRuntime::startSuperShred());
    QTRY_COMPARE(canceled.count(), 1);
    QTRY_COMPARE(worker()->runState(), int(Worker::Idle));
    QCoreApplication::processEvents();
    QCOMPARE(canceled.count(), 1);
    QCOMPARE(completed.count(), 0);
    QCOMPARE(percent.count(), 0);
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkdir(folder));
}

// A background run in its minute-long pause does not hold up the shutdown;
// the shredder goes after the message service and before the database, and
// takes its folder with it.
void TestZemvoShredderRuntime::shutdownEndsARunningShred()
{
    ZemvoCore::ZemvoSession::createDefault();
    QVERIFY(ZemvoRuntime::startShredderWithIntensity(10));
    QTRY_COMPARE(fillFiles(), QStringList{"aftemp0"});
    QStringList order;
    connect(ZemvoRuntime::getMessageService(), &QObject::destroyed, this, [&] { order << "message"; });
    connect(ZemvoRuntime::getShredderService(), &QObject::destroyed, this, [&] { order << "shredder"; });
    connect(ZemvoRuntime::getDatabaseService(), &QObject::destroyed, this, [&] { order << "database"; });
    ZemvoRuntime::shutdown();
    QCOMPARE(order, (QStringList{"message", "shredder", "database"}));
    QVERIFY(!ZemvoRuntime::getShredderService());
    QVERIFY(!QDir(m_data.path() + "/temp/shredder").exists());
    QVERIFY(!ZemvoRuntime::startShredder());
    QVERIFY(!ZemvoRuntime::stopShredder());
    QVERIFY(!ZemvoRuntime::startSuperShred());
    QVERIFY(!ZemvoRuntime::cancelSuperShred());
    ZemvoCore::ZemvoSession::closeSession(true);
}

QTEST_GUILESS_MAIN(TestZemvoShredderRuntime)
#include "tst_ZemvoShredderRuntime.moc"
