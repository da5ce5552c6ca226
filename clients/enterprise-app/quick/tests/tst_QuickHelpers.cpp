// The window's small helpers: the file-name check, the scale factors, the
// background password check, the shredder page's state and the settings
// migration.
#include "AppMigrator.h"
#include "FileNameValidator.h"
#include "PasswordCheckHelper.h"
#include "ScreenResolutionMonitor.h"
#include "SuperShredderHelper.h"

#include "EmailValidator.h"
#include "EnvironmentMgr.h"
#include "Settings.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestQuickHelpers : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void scaling_data();
    void scaling();
    void monitorFollowsTheScreen();
    void onlyTheNewestPasswordCheckIsReported();
    void shredderProgressAndEnds();
    void shredderCompletedWhileThePageShows();
    void shredderStartWithoutARuntimeIsAnError();
    void shredderResetsWhenThePermissionGoes();
    void migratorRecordsTheProductVersion();
    void identities_data();
    void identities();
    void identityChecksRunOnTextChanges();
};

// Lengths are in UTF-16 units, as QString counts them: 255 is the last accepted length and 256 the
// first refused.
void TestQuickHelpers::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "report.pdf" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("255 units") << QString(255, 'a') << true;
    QTest::newRow("256 units") << QString(256, 'a') << false;
    // A character outside the BMP is two units: 254 + 2 is too long.
    QTest::newRow("surrogate pair past 255") << QString(254, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") << false;
    // One row per character, named after it, so that a failure shows which one slipped through.
    // The character stands between two letters, which rules out its position as the reason for the
    // refusal.
    for (const char c : QByteArray("<>:;,?\"*/|\\"))
        QTest::newRow(qPrintable(QStringLiteral("forbidden %1").arg(c))) << QStringLiteral("a%1b").arg(c) << false;
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << false;
    QTest::newRow("paragraph separator") << QString::fromUtf8("a\u2029b") << false;
    // U+FFF9 and U+FFFD are refused while U+FFF8, just below them, passes. Together the three rows
    // pin the lower edge of the refused range.
    QTest::newRow("U+FFF9") << QString("a") + QChar(0xFFF9) << false;
    QTest::newRow("U+FFFD") << QString("a") + QChar(0xFFFD) << false;
    QTest::newRow("U+FFF8 is allowed") << QString("a") + QChar(0xFFF8) << true;
    // From here on the names are accepted: the check has no special case for tabs, trailing dots
    // or spaces, or device names.
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("trailing dot") << "name." << true;
    QTest::newRow("trailing space") << "name " << true;
    QTest::newRow("device name") << "CON" << true;
    QTest::newRow("accents") << QString::fromUtf8("Résumé 2026.docx") << true;
}

void TestQuickHelpers::fileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    FileNameValidator validator;
    QCOMPARE(validator.validateFileName(name), valid);
}

// Expected values follow from scale = whole dpi / 96 and, after startup, fontScale = 0.75 * scale
// / startupScale. For 96 dpi after a 144 start that gives 0.75 * 1.0 / 1.5 = 0.5. The image scale
// text is the ratio, or empty when the ratio is 1.
void TestQuickHelpers::scaling_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("startup");
    QTest::addColumn<double>("startupScale");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<QString>("imageScaleStr");
    // At startup the passed startupScale is not used: dividing by 1.0 would give 1.125, but the
    // font scale is the plain 0.75.
    QTest::newRow("144 at start") << 144.0 << 1.5 << true << 1.0 << 1.5 << 0.75 << "1.5";
    QTest::newRow("96 after a 144 start") << 96.0 << 1.0 << false << 1.5 << 1.0 << 0.5 << "";
    // 120.5 is cut to 120 before the division: 120 / 96 = 1.25, and 0.75 * 1.25 = 0.9375. Dividing
    // the uncut value would give about 1.255.
    QTest::newRow("fraction truncated") << 120.5 << 1.25 << false << 1.0 << 1.25 << 0.9375 << "1.25";
    // A startup scale of 0 cannot be divided by, so the font scale falls back to 0.75.
    QTest::newRow("no startup scale") << 192.0 << 2.0 << false << 0.0 << 2.0 << 0.75 << "2";
}

void TestQuickHelpers::scaling()
{
    QFETCH(double, dpi);
    QFETCH(double, ratio);
    QFETCH(bool, startup);
    QFETCH(double, startupScale);
    const ScreenResolutionMonitor::Scaling s = ScreenResolutionMonitor::compute(dpi, ratio, startup, startupScale);
    QTEST(s.scale, "scale");
    QTEST(s.fontScale, "fontScale");
    QTEST(s.imageScaleStr, "imageScaleStr");
    QCOMPARE(s.imageScale, ratio);
    // The stored dpi is the whole part too, so the 120.5 row expects 120.
    QCOMPARE(s.dpi, int(dpi));
}

// The monitor reads the real screen; an unknown screen name changes
// nothing, the screen's own name recomputes and announces all four.
void TestQuickHelpers::monitorFollowsTheScreen()
{
    ScreenResolutionMonitor monitor;
    QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(monitor.trackedScreen(), screen);
    // The constructor has already measured the screen, with the same cut to whole dpi as in
    // compute().
    QCOMPARE(monitor.scale(), int(screen->logicalDotsPerInchX()) / 96.0);
    QCOMPARE(monitor.fontScale(), 0.75);
    QSignalSpy scale(&monitor, &ScreenResolutionMonitor::scaleChanged);
    QSignalSpy imageStr(&monitor, &ScreenResolutionMonitor::imageScaleStrChanged);
    monitor.screenChanged(QStringLiteral("no such screen"));
    QCOMPARE(scale.count(), 0);
    monitor.checkDpi(500.0); // the screen's own value has not moved
    QCOMPARE(scale.count(), 0);
    monitor.screenChanged(screen->name());
    // The screen and its values are the same as before, yet the signal comes: screenChanged()
    // announces a recompute without comparing old and new.
    QCOMPARE(scale.count(), 1);
    QCOMPARE(imageStr.count(), 1);
    // The current scale equals the startup scale here, so their quotient is 1 and 0.75 remains.
    QCOMPARE(monitor.fontScale(), 0.75);
    QCOMPARE(monitor.trackedScreen(), screen);
}

// Two checks in a row: the first is still running when the second starts,
// and only the second's answer reaches the window.
void TestQuickHelpers::onlyTheNewestPasswordCheckIsReported()
{
    // Starts with no permits, so the check of "first" blocks until release() below. It is declared
    // before the helper because the checker captures it by reference and must not outlive it.
    QSemaphore firstMayEnd;
    PasswordCheckHelper helper(
        [&firstMayEnd](const QString &password) {
            if (password == QLatin1String("first"))
                firstMayEnd.acquire();
            return password == QLatin1String("right");
        },
        nullptr);
    QSignalSpy results(&helper, &PasswordCheckHelper::passwordCheckResult);
    helper.checkPassword(QStringLiteral("first"));
    helper.checkPassword(QStringLiteral("right"));
    // Released only after both checks have been requested. Released earlier, the first could
    // finish before the second exists and would rightly be reported.
    firstMayEnd.release();
    QVERIFY(results.wait(5000));
    // Leaves time for a late answer from the first check, which would show up as a second signal.
    QTest::qWait(50);
    QCOMPARE(results.count(), 1);
    // The checker returns false for "first", so true can only be the second check's answer.
    QCOMPARE(results.first().first().toBool(), true);
    // Dropping an outdated answer must not stop later checks from being reported.
    helper.checkPassword(QStringLiteral("wrong"));
    QVERIFY(results.wait(5000));
    QCOMPARE(results.last().first().toBool(), false);
}

// Progress: 100 and negative values belong to no run; the completion sets
// 100 and is announced while the page is closed.
void TestQuickHelpers::shredderProgressAndEnds()
{
    // The null arguments are enough because the test calls the setters and the end slots itself.
    SuperShredderHelper helper(nullptr, nullptr, nullptr);
    QSignalSpy percent(&helper, &SuperShredderHelper::percentCompleteChanged);
    QSignalSpy completed(&helper, &SuperShredderHelper::shredderCompleted);
    helper.setPercentComplete(40);
    helper.setPercentComplete(40);
    helper.setPercentComplete(100);
    helper.setPercentComplete(-3);
    QCOMPARE(helper.percentComplete(), 40);
    // Four calls, one signal: the repeated 40 is no change, and 100 and -3 are ignored.
    QCOMPARE(percent.count(), 1);
    helper.shredCompletedSlot();
    QCOMPARE(helper.percentComplete(), 100);
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Complete);
    QCOMPARE(completed.count(), 1);
    // Cancelling takes the percentage back from 100 to 0, so a finished run leaves nothing behind
    // for the next one.
    helper.shredCanceledSlot();
    QCOMPARE(helper.percentComplete(), 0);
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Canceled);
}

void TestQuickHelpers::shredderCompletedWhileThePageShows()
{
    SuperShredderHelper helper(nullptr, nullptr, nullptr);
    QSignalSpy completed(&helper, &SuperShredderHelper::shredderCompleted);
    QSignalSpy visible(&helper, &SuperShredderHelper::settingsWindowVisibleChanged);
    helper.setSettingsWindowVisible(true);
    helper.setPercentComplete(70);
    helper.shredCompletedSlot();
    // With the page open the completion signal is held back; the status alone tells the page.
    QCOMPARE(completed.count(), 0);
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Complete);
    // Closing the page is what clears a finished run: Complete becomes Idle and the percentage
    // returns to 0.
    helper.setSettingsWindowVisible(false);
    // One signal for opening and one for closing.
    QCOMPARE(visible.count(), 2);
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Idle);
    QCOMPARE(helper.percentComplete(), 0);
}

// No runtime runs in this test: there is no shredder to start.
void TestQuickHelpers::shredderStartWithoutARuntimeIsAnError()
{
    SuperShredderHelper helper(nullptr, nullptr, nullptr);
    QSignalSpy status(&helper, &SuperShredderHelper::shredderStatusChanged);
    helper.startShredder();
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Error);
    // A single change means that the status goes straight to Error, without passing through
    // Running.
    QCOMPARE(status.count(), 1);
    helper.stopShredder(); // nothing was running: the status stays
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Error);
}

void TestQuickHelpers::shredderResetsWhenThePermissionGoes()
{
    EnvironmentMgr environment(1, false);
    // Granted before the helper is built, so that the withdrawal below is a real change it can
    // react to.
    environment.setShredderCanProcessManually(true);
    SuperShredderHelper helper(nullptr, &environment, nullptr);
    helper.setSettingsWindowVisible(true);
    // Set by hand, as no shredder runs here; the helper only needs to look busy when the
    // permission goes.
    helper.setShredderStatus(SuperShredderHelper::Running);
    helper.setPercentComplete(30);
    QSignalSpy visible(&helper, &SuperShredderHelper::settingsWindowVisibleChanged);
    environment.setShredderCanProcessManually(false);
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Idle);
    QCOMPARE(helper.percentComplete(), 0);
    QCOMPARE(helper.settingsWindowVisible(), false);
    // The reset clears the visible flag without emitting its change signal.
    QCOMPARE(visible.count(), 0);
    helper.setShredderStatus(SuperShredderHelper::Running);
    // Only losing the permission resets the helper; getting it back leaves a Running status alone.
    environment.setShredderCanProcessManually(true);
    QCOMPARE(helper.shredderStatus(), SuperShredderHelper::Running);
}

void TestQuickHelpers::migratorRecordsTheProductVersion()
{
    QTemporaryDir dir;
    // Must come before the first getDataFilePath(), so that the preferences path lies in the
    // temporary directory.
    setupDataDirectories(dir.path() + "/data");
    ZemvoSettings store(dir.path() + "/data");
    // On the heap so that it can be deleted before the migrator, for the second half of the test.
    auto *settings = new Settings(&store);
    AppMigrator migrator(settings);
    migrator.migrate();
    // A separate QSettings on the same file checks what was written to disk, not what the Settings
    // object holds in memory.
    QSettings preferences(getDataFilePath(QStringLiteral("preferences")), QSettings::IniFormat);
    QCOMPARE(preferences.value("productVersion").toInt(), 5980401);
    delete settings;
    migrator.migrate(5990000); // the preferences are gone: nothing is written
    // Rereads the file; without it the value cached by this QSettings could hide a write by the
    // second migrate().
    preferences.sync();
    QCOMPARE(preferences.value("productVersion").toInt(), 5980401);
}

void TestQuickHelpers::identities_data()
{
    QTest::addColumn<bool>("emailMode");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Address mode trims the blanks before checking. User-name mode does not: "ana " below fails
    // its rule because of the trailing space.
    QTest::newRow("address, trimmed") << true << "" << false << " ana@example.org " << true;
    QTest::newRow("no address") << true << "" << false << "ana" << false;
    QTest::newRow("user name") << false << "^[a-z]+$" << false << "ana" << true;
    QTest::newRow("user name, case") << false << "^[a-z]+$" << false << "Ana" << false;
    QTest::newRow("user name, untrimmed") << false << "^[a-z]+$" << false << "ana " << false;
    // The rule is searched for anywhere in the text, so the 1 in "ab1c" is enough. A rule that
    // must cover the whole name needs its own ^ and $.
    QTest::newRow("unanchored rule") << false << "[0-9]" << false << "ab1c" << true;
    // A pattern that fails to compile accepts nothing, not even text equal to the pattern.
    QTest::newRow("rule that does not compile") << false << "(" << false << "(" << false;
    // The forced check replaces the rule instead of adding to it: "@" and "." break ^[a-z]+$, yet
    // the address is valid. In the next row "ana" meets the rule and is refused.
    QTest::newRow("invitation: an address") << false << "^[a-z]+$" << true << "ana@example.org" << true;
    QTest::newRow("invitation: no user name") << false << "^[a-z]+$" << true << "ana" << false;
}

// A sign-in or invitation identity: an address where the network signs in
// with addresses (or an invitation asks for one), else the network's rule.
void TestQuickHelpers::identities()
{
    QFETCH(bool, emailMode);
    QFETCH(QString, rule);
    QFETCH(bool, force);
    QFETCH(QString, text);
    EnvironmentMgr environment(1, false);
    // The validator is given no environment, so the one built here has to be the current instance
    // for the settings below to reach it.
    QCOMPARE(EnvironmentMgr::instance(), &environment);
    environment.setEmailAsUserIdMode(emailMode);
    environment.setUserNameRules(rule);
    EmailValidator validator;
    // Set before the text, because changing the flag does not check the text again.
    validator.setForceEmailCheck(force);
    validator.setEmail(text);
    QTEST(validator.valid(), "valid");
}

void TestQuickHelpers::identityChecksRunOnTextChanges()
{
    EnvironmentMgr environment(1, false);
    environment.setEmailAsUserIdMode(false);
    environment.setUserNameRules(QStringLiteral("^[a-z]+$"));
    EmailValidator validator;
    QSignalSpy email(&validator, &EmailValidator::emailChanged);
    QSignalSpy valid(&validator, &EmailValidator::validChanged);
    validator.setEmail(QStringLiteral("ana"));
    QVERIFY(validator.valid());
    validator.setEmail(QStringLiteral("ana")); // the same text: nothing
    QCOMPARE(email.count(), 1);
    QCOMPARE(valid.count(), 1);
    // "ana" is no address, but the result from the earlier check stands until the text changes.
    validator.setForceEmailCheck(true); // only from the next text on
    QVERIFY(validator.valid());
    // Has to differ from "ana", since setting the same text again would not run the check.
    validator.setEmail(QStringLiteral("anna"));
    QVERIFY(!validator.valid());
    QCOMPARE(email.count(), 2);
    QCOMPARE(valid.count(), 2);
}

// Needs a GUI application, not the guiless one: the monitor test reads the primary screen.
QTEST_MAIN(TestQuickHelpers)
#include "tst_QuickHelpers.moc"
