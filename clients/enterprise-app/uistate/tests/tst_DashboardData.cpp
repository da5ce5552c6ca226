// The dashboard state's setter rules: bounds of the login progress, the
// call flags that move together, the signals that fire without a change,
// and the date texts.
#include "DashboardData.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>

class TestDashboardData : public QObject
{
    Q_OBJECT

private slots:
    void initialValues();
    void loginProgressIsBounded_data();
    void loginProgressIsBounded();
    void leavingACallEndsHosting();
    void equalWritesStayQuiet();
    void signalsThatFireWithoutAChange();
    void callIdSharesTheCallSignal();
    void datesFollowTheDay();
    void connectionNoticeWhileSignedIn();
    void devicesFollowTheScan();
};

void TestDashboardData::initialValues()
{
    // A Devices value hands the camera and microphone flags over directly, so the checks need not
    // wait for a scan as devicesFollowTheScan does. A progress of -1 means that no login is under
    // way, which keeps it apart from 0, the start of one.
    DashboardData data(DashboardData::Devices{}, nullptr);
    QVERIFY(data.isServerConnected());
    QCOMPARE(data.loginProgress(), -1);
    QVERIFY(!data.cameraExists());
    QVERIFY(!data.microphoneExists());
    QVERIFY(!data.online());
    DashboardData withDevices(DashboardData::Devices{true, true}, nullptr);
    QVERIFY(withDevices.cameraExists() && withDevices.microphoneExists());
}

void TestDashboardData::loginProgressIsBounded_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("stored");
    QTest::newRow("past the end is full") << 150 << 100;
    QTest::newRow("end") << 100 << 100;
    QTest::newRow("start") << 0 << 0;
    QTest::newRow("none") << -1 << -1;
    QTest::newRow("below none") << -5 << -1;
}

void TestDashboardData::loginProgressIsBounded()
{
    QFETCH(int, written);
    QFETCH(int, stored);
    DashboardData data(DashboardData::Devices{}, nullptr);
    // Starts from 42, a value no row expects, so a write that is dropped fails the row. Without it
    // the two rows that expect -1 would pass on the initial value alone.
    data.setLoginProgress(42);
    // Writes by property name through the meta-object, the way a QML assignment does, so the
    // bounds must hold on that path too: 150 is stored as 100 and -5 as -1.
    data.setProperty("loginProgress", written);
    QCOMPARE(data.loginProgress(), stored);
}

void TestDashboardData::leavingACallEndsHosting()
{
    DashboardData data(DashboardData::Devices{}, nullptr);
    data.setInCall(true);
    data.setBroadCastCallHost(true);
    // The spies are attached after both flags are up, so they count only what the single
    // setInCall(false) sends: one signal for the call and one for the hosting flag it takes down
    // with it.
    QSignalSpy inCall(&data, &DashboardData::inCallChanged);
    QSignalSpy host(&data, &DashboardData::broadCastCallHostChanged);
    data.setInCall(false);
    QCOMPARE(inCall.count(), 1);
    QCOMPARE(host.count(), 1);
    QVERIFY(!data.broadCastCallHost());
}

void TestDashboardData::equalWritesStayQuiet()
{
    DashboardData data(DashboardData::Devices{}, nullptr);
    QSignalSpy inCall(&data, &DashboardData::inCallChanged);
    QSignalSpy name(&data, &DashboardData::myDisplayNameChanged);
    // A new dashboard is not in a call, so this write changes nothing and must send nothing. Of
    // the two name writes only the first differs from what is stored, hence one signal.
    data.setInCall(false);
    data.setMyDisplayName(QStringLiteral("Ana"));
    data.setMyDisplayName(QStringLiteral("Ana"));
    QCOMPARE(inCall.count(), 0);
    QCOMPARE(name.count(), 1);
}

void TestDashboardData::signalsThatFireWithoutAChange()
{
    DashboardData data(DashboardData::Devices{}, nullptr);
    QSignalSpy sso(&data, &DashboardData::ssoErrorChanged);
    QSignalSpy online(&data, &DashboardData::sigOnlineChanged);
    // Here repeated values do count: two equal error texts give two signals, and an offline report
    // to a dashboard that is already offline gives one. A guard against equal values in these
    // setters would break this test.
    data.setSsoError(QStringLiteral("wrong account"));
    data.setSsoError(QStringLiteral("wrong account"));
    data.slotOnlineFlag(false);
    QCOMPARE(sso.count(), 2);
    QCOMPARE(online.count(), 1);
}

void TestDashboardData::callIdSharesTheCallSignal()
{
    DashboardData data(DashboardData::Devices{}, nullptr);
    QSignalSpy inCall(&data, &DashboardData::inCallChanged);
    // A new call id is announced through inCallChanged, though the in-call flag itself is not
    // touched. The second, equal id stays quiet, so two writes give one signal.
    data.setCallID(QStringLiteral("call-1"));
    data.setCallID(QStringLiteral("call-1"));
    QCOMPARE(inCall.count(), 1);
}

void TestDashboardData::datesFollowTheDay()
{
    DashboardData data(DashboardData::Devices{}, nullptr);
    QSignalSpy today(&data, &DashboardData::todaysDateChanged);
    // The first of March makes yesterday fall in another month: 2026 is not a leap year, so the
    // day before is 28 February. The expected texts are built with the default QLocale because
    // month names depend on the machine's language.
    data.setDates(QDate(2026, 3, 1));
    QCOMPARE(data.todaysDate(), QLocale().toString(QDate(2026, 3, 1), QStringLiteral("MMMM d, yyyy")));
    QCOMPARE(data.yesterdaysDate(), QLocale().toString(QDate(2026, 2, 28), QStringLiteral("MMMM d, yyyy")));
    // The same day again must not signal, so the count stays at 1.
    data.setDates(QDate(2026, 3, 1));
    QCOMPARE(today.count(), 1);
}

QTEST_GUILESS_MAIN(TestDashboardData)

// The bar shows only while signed in: lost, then "Connected again." until
// its time is up; signing out clears it at once.
void TestDashboardData::connectionNoticeWhileSignedIn()
{
    DashboardData data(DashboardData::Devices{}, nullptr);
    // Cuts the time "Connected again." stays up to 10 ms, so the QTRY_VERIFY below, which keeps
    // running the event loop while it polls, sees it go without a long wait.
    data.setRestoredNoticeMs(10);
    QSignalSpy changed(&data, &DashboardData::connectionNoticeChanged);
    data.setIsServerConnected(false);
    QVERIFY(data.connectionNotice().isEmpty()); // not signed in yet
    data.setIsServerConnected(true);

    data.setLoginCompleted(true);
    QVERIFY(data.connectionNotice().isEmpty());
    data.setIsServerConnected(false);
    QCOMPARE(data.connectionNotice(), QStringLiteral("The server cannot be reached. Trying again\u2026"));
    QVERIFY(!data.connectionRestored());
    data.setIsServerConnected(true);
    QCOMPARE(data.connectionNotice(), QStringLiteral("Connected again."));
    QVERIFY(data.connectionRestored());
    QTRY_VERIFY(data.connectionNotice().isEmpty());
    QVERIFY(!data.connectionRestored());

    data.setIsServerConnected(false);
    data.setLoginCompleted(false);
    QVERIFY(data.connectionNotice().isEmpty());
    data.setIsServerConnected(true); // lost before the sign-out: nothing to tell
    data.setLoginCompleted(true);
    QVERIFY(data.connectionNotice().isEmpty());
    // The five changes are: lost, connected again, notice timed out, lost a second time, cleared
    // by the sign-out. The loss and return before the sign-in add none, nor do the return and the
    // new sign-in after the sign-out.
    QCOMPARE(changed.count(), 5);
}

// The device scan runs on a worker: the flags reach what a scan on the
// spot finds, through their change signals; a dashboard gone before its
// scan ends is not called back.
void TestDashboardData::devicesFollowTheScan()
{
    // The expected flags come from the same search run on this thread, so the test holds on
    // machines with and without a camera or microphone.
    const DashboardData::Devices expected = DashboardData::findDevices();
    {
        // Deleted straight after construction, when its scan may still be running; the waits
        // further down give a late result time to arrive.
        auto *gone = new DashboardData;
        delete gone;
    }
    DashboardData data;
    QSignalSpy microphone(&data, &DashboardData::microphoneExistsChanged);
    QSignalSpy camera(&data, &DashboardData::cameraExistsChanged);
    QTRY_COMPARE(data.microphoneExists(), expected.microphone);
    QTRY_COMPARE(data.cameraExists(), expected.camera);
    // A flag starts out false, so a device that is found gives exactly one change and a missing
    // one gives none.
    QCOMPARE(microphone.count(), expected.microphone ? 1 : 0);
    QCOMPARE(camera.count(), expected.camera ? 1 : 0);
}

#include "tst_DashboardData.moc"
