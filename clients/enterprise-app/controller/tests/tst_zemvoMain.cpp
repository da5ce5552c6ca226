/*
 * Tests the controller's stores, state tables, notices, timers and status tick by calling its
 * methods directly, with no login. One controller, made in initTestCase over a temporary data
 * directory, is shared by the test functions and deleted at the end. Time comes from a global
 * variable that the tests move by hand. Qt Test runs the functions in the order of their
 * declaration, and the checks for the initial state and the idle timers hold only while no
 * function before them logs in.
 */
#include "zemvoMain.h"

#include "ZemvoChangePasswordContext.h"
#include "ZemvoSettings.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoProcessValues.h"
#include "ZemvoWallClock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// The time in seconds that the wall clock reports once fakeNow() is installed as its source;
// statusTickFollowsTheDay() moves it.
qint64 g_now = 0;
qint64 fakeNow() { return g_now; }

// Returns the permission bits without the file type. A failed stat gives 0, which equals neither
// 0700 nor 0600, so a missing path fails the comparison.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}
} // namespace

// The controller without the runtime: its stores under a data location,
// its states, its timers and the status tick on a moved clock.
class TestZemvoMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storesArePrivateIniFilesInTheDataDirectory();
    void stateTexts_data();
    void stateTexts();
    void stateSets();
    void kickNotices_data();
    void kickNotices();
    void unsyncedTimeTexts();
    void passwordChangeAnswers_data();
    void passwordChangeAnswers();
    void timers();
    void statusTickFollowsTheDay();
    void instanceIsMadeOnce();

private:
    QTemporaryDir m_root;
    // Owned by this test: cleanupTestCase() deletes it.
    zemvoMain *m_main = nullptr;
};

// The data location and the clock source are set before the first instance() call, which makes the
// controller; set later, its stores could open elsewhere and its first readings would use the real
// time.
void TestZemvoMain::initTestCase()
{
    QVERIFY(m_root.isValid());
    ZemvoProcessValues::instance().dataLocationGiven = true;
    setupDataDirectories(m_root.filePath("Zemvo/ZemvoEnterprise"));
    ZemvoWallClock::setSource(&fakeNow);
    m_main = zemvoMain::instance();
    QVERIFY(m_main);
}

void TestZemvoMain::kickNotices_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("relogin");
    QTest::addColumn<int>("mode");
    const int native = ZemvoLoginMode::LOGIN_NATIVE;
    // The "why" at the end is the reason text that kickNotices() passes in; codes 1 and 2 show
    // fixed texts without it.
    const QString unknown = QStringLiteral("You have been logged out of the system.\nREASON: why");
    QTest::newRow("1") << 1 << "PASSWORD CHANGED" << "Your password has been changed and you have been logged out."
                       << false << native;
    QTest::newRow("2") << 2 << "SUSPENDED ACCOUNT" << "Your account has been suspended and you have been logged out."
                       << false << native;
    // Codes 3 and 5 bring no notice, just another login mode.
    QTest::newRow("3") << 3 << "" << "" << false << int(ZemvoLoginMode::LOGIN_SSO_EXPIRED);
    // The one row that expects a relogin; title and text stay empty because nothing is shown.
    QTest::newRow("4") << 4 << "" << "" << true << native;
    QTest::newRow("5") << 5 << "" << "" << false << int(ZemvoLoginMode::LOGIN_AUTH_TOKEN_MISMATCH);
    QTest::newRow("6") << 6 << "SUSPENDED APP" << "Your app has been suspended and you have been logged out." << false
                       << native;
    // 0 and 7 lie just outside the known codes 1 to 6 and get the general text with the given
    // reason.
    QTest::newRow("0") << 0 << "" << unknown << false << native;
    QTest::newRow("7") << 7 << "" << unknown << false << native;
}

// Each kick code's notice and what follows it.
void TestZemvoMain::kickNotices()
{
    QFETCH(int, code);
    const zemvoMain::KickNotice notice = zemvoMain::kickNotice(code, QStringLiteral("why"));
    QTEST(notice.title, "title");
    QTEST(notice.text, "text");
    // The column is a bool, so the other actions are not told apart here.
    QTEST(notice.action == zemvoMain::KickAction::Relogin, "relogin");
    QTEST(int(notice.mode), "mode");
}

void TestZemvoMain::unsyncedTimeTexts()
{
    QCOMPARE(zemvoMain::unsyncedTimeText(3600), QStringLiteral("* 0d 1h 0m 00s"));
    // 90061 = 86400 + 3600 + 60 + 1, which touches each unit once. Seconds are padded to two
    // digits, the other units are not, and zero units are still printed.
    QCOMPARE(zemvoMain::unsyncedTimeText(90061), QStringLiteral("* 1d 1h 1m 01s"));
    QCOMPARE(zemvoMain::unsyncedTimeText(59), QStringLiteral("* 0d 0h 0m 59s"));
}

void TestZemvoMain::passwordChangeAnswers_data()
{
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("failedLogins");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("forceLogout");
    QTest::addColumn<int>("failedLoginsAfter");
    const QString exceeded = QStringLiteral("Invalid password attempts has been exceeded");
    // Success clears the count: two earlier failures become 0.
    QTest::newRow("accepted") << 0 << 2 << true << "" << false << 0;
    // Status 13 is judged by the stored count: with two failures the server's text is passed on,
    // with three it gives way to the "exceeded" text and a forced logout. The answer itself does
    // not raise the count.
    QTest::newRow("refused, two failures") << 13 << 2 << false << "server text" << false << 2;
    QTest::newRow("refused, three failures") << 13 << 3 << false << exceeded << true << 3;
    // Status 14 forces the logout by itself, even with a count of 0.
    QTest::newRow("attempts exceeded") << 14 << 0 << false << exceeded << true << 0;
    // Another refusal does not count the password failures.
    QTest::newRow("other refusal") << 5 << 3 << false << "server text" << false << 3;
}

// The server's answer to a password change, with the failed-login count
// the device holds.
void TestZemvoMain::passwordChangeAnswers()
{
    QFETCH(int, apiStatus);
    QFETCH(int, failedLogins);
    ZemvoSettings &settings = *m_main->userSettings();
    // The count lives in the settings of the shared controller, so it is reset first; otherwise a
    // row would start with what the previous one left.
    ZemvoSettings::resetFailedLoginAttempts(settings);
    for (int i = 0; i < failedLogins; ++i)
        ZemvoSettings::incrementFailedLoginAttempts(settings);
    auto *answer = new ZemvoChangePasswordContext(QStringLiteral("old pass"), QStringLiteral("new pass"), {}, {}, 0);
    answer->apiStatus = apiStatus;
    answer->resultText = apiStatus ? QStringLiteral("server text") : QString();
    QSignalSpy completed(m_main, &zemvoMain::signalChangePasswordCompleted);
    // Called directly, so the signal has been emitted by the time the slot returns and no waiting
    // is needed.
    m_main->slotChangePasswordDone(answer);
    QCOMPARE(completed.count(), 1);
    QTEST(completed.first().at(0).toBool(), "success");
    QTEST(completed.first().at(1).toString(), "message");
    QTEST(completed.first().at(2).toBool(), "forceLogout");
    QTEST(ZemvoSettings::getFailedLoginAttempts(settings), "failedLoginsAfter");
}

void TestZemvoMain::cleanupTestCase()
{
    // The controller goes first, so it still sees the fake clock while it is being destroyed.
    delete m_main;
    ZemvoWallClock::setSource(nullptr);
}

// Directories have to be 0700 and files 0600: readable by the owner alone. The parent directory is
// checked too, as it is created along the way.
void TestZemvoMain::storesArePrivateIniFilesInTheDataDirectory()
{
    const QString directory = m_root.filePath("Zemvo/ZemvoEnterprise");
    QCOMPARE(modeOf(directory), 0700u);
    QCOMPARE(modeOf(m_root.filePath("Zemvo")), 0700u);
    for (const QString name : {"settings", "bootstrap", "bootstrap.default", "servers"}) {
        const QString path = directory + QLatin1Char('/') + name;
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        QCOMPARE(modeOf(path), 0600u);
    }
    QCOMPARE(m_main->bootstrapStore()->fileName(), directory + "/bootstrap");
    QCOMPARE(m_main->bootstrapStore()->format(), QSettings::IniFormat);
    m_main->serverListStore()->setValue("forceZOA", false);
    // QSettings writes with a delay; sync() forces the file out now, so that the next check sees
    // the mode of the rewritten file.
    m_main->serverListStore()->sync();
    QCOMPARE(modeOf(directory + "/servers"), 0600u); // rewritten, still private
}

void TestZemvoMain::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // The position in the array is the state's number. The texts are compared literally: "LOGIN
    // FAILED" has a space where "RELOGIN_FAILED" has an underscore.
    const char *const names[] = {"UNINITIALIZED",   "INITIALIZED",      "LOGIN_STARTED",  "LOGIN_COMPLETE",
                                 "LOGIN FAILED",    "RELOGIN_STARTED",  "RELOGIN_COMPLETE", "RELOGIN_FAILED",
                                 "STARTED",         "LOGOUT",           "SUSPENDING",     "SLEEP",
                                 "WAKE",            "NETWORK_BEARER_OFFLINE", "NETWORK_BEARER_ONLINE"};
    for (int i = 0; i < 15; ++i)
        QTest::addRow("%d", i) << i << QString::fromLatin1(names[i]);
    // -1 and 15 are the values next to the valid range 0 to 14; they must give a text and not read
    // past the table.
    QTest::newRow("below") << -1 << "UNKNOWN";
    QTest::newRow("above") << 15 << "UNKNOWN";
}

void TestZemvoMain::stateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(zemvoMain::stateText(state), text);
}

void TestZemvoMain::stateSets()
{
    QList<int> login, relogin;
    // Walks the states in ascending order, so the expected lists below have to be in that order
    // too. A new state needs a higher bound here and in stateTexts_data().
    for (int state = 0; state <= 14; ++state) {
        if (zemvoMain::isLoginAcceptedState(state))
            login << state;
        if (zemvoMain::isReloginState(state))
            relogin << state;
    }
    // WAKE is in both sets: after it a login and a relogin are both accepted.
    QCOMPARE(login, (QList<int>{zemvoMain::INITIALIZED, zemvoMain::LOGIN_FAILED, zemvoMain::LOGOUT, zemvoMain::WAKE}));
    QCOMPARE(relogin, (QList<int>{zemvoMain::RELOGIN_FAILED, zemvoMain::STARTED, zemvoMain::WAKE,
                                  zemvoMain::NETWORK_BEARER_ONLINE}));
    QCOMPARE(m_main->applicationState(), int(zemvoMain::UNINITIALIZED));
}

// Both timers exist from construction, precise, and neither runs before a
// login starts them.
void TestZemvoMain::timers()
{
    // A coarse Qt timer may be off by 5 percent, which would stretch 960 ms to 1008 ms, longer
    // than a second; the precise type checked below avoids that.
    QCOMPARE(m_main->statusTimer().interval(), 960);
    QCOMPARE(m_main->dutyTimer().interval(), 15000);
    QCOMPARE(m_main->statusTimer().timerType(), Qt::PreciseTimer);
    QCOMPARE(m_main->dutyTimer().timerType(), Qt::PreciseTimer);
    QVERIFY(!m_main->statusTimer().isActive());
    QVERIFY(!m_main->dutyTimer().isActive());
}

void TestZemvoMain::statusTickFollowsTheDay()
{
    // Built in local time and then turned into epoch seconds, so midnight falls at the same step
    // in whatever time zone the test runs.
    const QDateTime evening(QDate(2026, 3, 1), QTime(23, 59, 59));
    g_now = evening.toSecsSinceEpoch();
    m_main->slotStatus();
    QCOMPARE(m_main->lastRefreshTime(), g_now);
    QCOMPARE(m_main->todaysDate(), QDate(2026, 3, 1).toString("MMMM d, yyyy"));
    // The day before crosses a month's end: 1 March 2026 gives 28 February, as 2026 is no leap
    // year.
    QCOMPARE(m_main->yesterdaysDate(), QDate(2026, 2, 28).toString("MMMM d, yyyy"));

    g_now += 1; // past midnight: both move
    m_main->slotStatus();
    QCOMPARE(m_main->todaysDate(), QDate(2026, 3, 2).toString("MMMM d, yyyy"));
    QCOMPARE(m_main->yesterdaysDate(), QDate(2026, 3, 1).toString("MMMM d, yyyy"));
    QCOMPARE(m_main->lastRefreshTime(), g_now);
}

// Both accessors have to return the object made in initTestCase(); a second controller would work
// on the same store files.
void TestZemvoMain::instanceIsMadeOnce()
{
    QCOMPARE(zemvoMain::instance(), m_main); // one controller per process
    QCOMPARE(zemvoMain::existing(), m_main);
}

QTEST_MAIN(TestZemvoMain)
#include "tst_zemvoMain.moc"
