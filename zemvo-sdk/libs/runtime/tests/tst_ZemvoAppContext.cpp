/*
 * Exercises static helpers for names, phone numbers, text filtering, size texts, retry delays,
 * wiping, JPEG output and the device identifier. The checks on plain values sit at the limits
 * where a result changes. The identifier tests depend on process-wide state instead: the data
 * location flag, the folder set up for it and the device user name. Each of them sets the flag
 * itself, and where a folder is used it is set up before the identifier is asked for.
 */
#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoProcessValues.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestZemvoAppContext : public QObject
{
    Q_OBJECT

private slots:
    void userNames_data();
    void userNames();
    void phoneNumbers_data();
    void phoneNumbers();
    void normalizePhoneNumber_data();
    void normalizePhoneNumber();
    void filterIllegalCharacters();
    void formatByteSize_data();
    void formatByteSize();
    void backoffStaysInRange();
    void fibonacciBackoff_data();
    void fibonacciBackoff();
    void wipeBytesLeavesCopiesAlone();
    void jpegIsWritten();
    void deviceIdentifierWithoutDataLocation();
    void deviceIdentifierIsStoredWithDataLocation();
    void brokenIdentifierFileIsReportedNotReplaced();
    void deviceLabel();
};

void TestZemvoAppContext::userNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("two letters") << "ab" << true;
    // The length limits are 2 and 128 characters; the rows with 1 and 129 lie just outside them.
    QTest::newRow("128 letters") << QString(128, 'a') << true;
    QTest::newRow("129 letters") << QString(129, 'a') << false;
    QTest::newRow("one letter") << "a" << false;
    // Dot, dash and underscore are accepted between letters; the next three rows show them refused
    // at an end.
    QTest::newRow("dots inside") << "j.doe-x_y" << true;
    QTest::newRow("leading dot") << ".ab" << false;
    QTest::newRow("trailing dash") << "ab-" << false;
    QTest::newRow("trailing underscore") << "ab_" << false;
    // The e is followed by U+0301, a combining mark and not a letter, so a rule that allowed
    // letters alone would refuse this name.
    QTest::newRow("unicode letters and marks") << QString::fromUtf8("Ze\xcc\x81mvo\xc3\xa9") << true;
    QTest::newRow("space") << "a b" << false;
}

void TestZemvoAppContext::userNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(ZemvoAppContext::isValidUserName(name), valid);
}

void TestZemvoAppContext::phoneNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    // The limits of 10 and 15 count the digits without the plus.
    QTest::newRow("10 digits") << "+1234567890" << true;
    QTest::newRow("15 digits") << "+123456789012345" << true;
    QTest::newRow("9 digits") << "+123456789" << false;
    QTest::newRow("16 digits") << "+1234567890123456" << false;
    QTest::newRow("no plus") << "1234567890" << false;
}

void TestZemvoAppContext::phoneNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(ZemvoAppContext::isValidPhoneNumber(number), valid);
}

void TestZemvoAppContext::normalizePhoneNumber_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("separators") << "1 (555) 123-4567" << "+15551234567";
    QTest::newRow("already normal") << "+15551234567" << "+15551234567";
    // Normalizing does not validate: empty input still gets its plus, and the result has too few
    // digits to pass isValidPhoneNumber.
    QTest::newRow("empty") << "" << "+";
}

void TestZemvoAppContext::normalizePhoneNumber()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(ZemvoAppContext::normalizePhoneNumber(input), expected);
}

namespace {
int g_filterLines = 0;
// Matches the whole text, so other messages that arrive while the handler is installed do not
// change the count.
void countFilterLines(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text == QLatin1String("FILTERING ILLEGAL CHARACTER: RLO (U+202E)"))
        ++g_filterLines;
}
} // namespace

// Only U+202E goes, with one line per text however many it holds: a name
// a peer sends cannot flood the log.
void TestZemvoAppContext::filterIllegalCharacters()
{
    // Enables debug output for all categories, so that category settings cannot keep the filter's
    // line from the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(countFilterLines);
    const QString text = QString::fromUtf8("a\u202Eb\u202Dc\u202Cd\u202E");
    const QString filtered = ZemvoAppContext::filterIllegalCharacters(text);
    // The counter only grows, so each call's share is a difference: totals of 1, 2 and 2 after the
    // three calls give 1, 1 and 0.
    const int linesForTwo = g_filterLines;
    const QString many = ZemvoAppContext::filterIllegalCharacters(QStringLiteral("a\u202E").repeated(5000));
    const int linesForMany = g_filterLines - linesForTwo;
    const QString clean = ZemvoAppContext::filterIllegalCharacters(QStringLiteral("report.pdf"));
    const int linesForClean = g_filterLines - linesForTwo - linesForMany;
    // Handler and rules are restored before the first comparison, because a failing one leaves the
    // function at once.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(filtered, QString::fromUtf8("ab\u202Dc\u202Cd"));
    QCOMPARE(linesForTwo, 1);
    QCOMPARE(many, QStringLiteral("a").repeated(5000));
    QCOMPARE(linesForMany, 1);
    QCOMPARE(clean, QStringLiteral("report.pdf"));
    QCOMPARE(linesForClean, 0);
    // The shortest password accepted has four characters.
    QVERIFY(!ZemvoAppContext::isValidPassword("abc"));
    QVERIFY(ZemvoAppContext::isValidPassword("abcd"));
}

void TestZemvoAppContext::formatByteSize_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("512") << 512 << "512 bytes";
    QTest::newRow("1023") << 1023 << "1023 bytes";
    QTest::newRow("1024") << 1024 << "1.0 KB";
    QTest::newRow("1536") << 1536 << "1.5 KB";
    QTest::newRow("3 MB") << 3145728 << "3.0 MB";
    // The unit follows from the byte count before rounding: 1073741823 / 1048576 is just under
    // 1024, so it stays in MB although one decimal rounds it up to 1024.0.
    QTest::newRow("just below 2^30") << (1 << 30) - 1 << "1024.0 MB";
    QTest::newRow("2^30") << (1 << 30) << "1.0 GB";
    QTest::newRow("zero") << 0 << "0 bytes";
}

void TestZemvoAppContext::formatByteSize()
{
    QFETCH(int, bytes);
    QFETCH(QString, expected);
    QCOMPARE(ZemvoAppContext::formatByteSize(bytes), expected);
}

void TestZemvoAppContext::backoffStaysInRange()
{
    QSet<int> seen;
    for (int i = 0; i < 500; ++i) {
        // Attempt 0 has a single possible delay, so it must come out the same in each round.
        QCOMPARE(ZemvoAppContext::randomBackoffSeconds(0), 2);
        const int d = ZemvoAppContext::randomBackoffSeconds(3);
        QVERIFY(d >= 2 && d <= 15);
        seen.insert(d);
        // Forty doublings do not fit in an int. Requiring at least 2 rules out a delay that
        // wrapped to a negative number or to zero.
        const int big = ZemvoAppContext::randomBackoffSeconds(40);
        QVERIFY(big >= 2 && big <= INT32_MAX);
    }
    // With the 14 values from 2 to 15 equally likely, the chance of missing a given end in 500
    // draws is (13/14)^500, far below one in a billion.
    QVERIFY(seen.contains(2) && seen.contains(15)); // both ends are reachable
}

void TestZemvoAppContext::fibonacciBackoff_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("fib");
    // The sequence starts 1, 1, 2, 3, 5, 8 with attempt 0 as its first entry, so attempt 5 gives
    // 8.
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("5") << 5 << 8;
}

void TestZemvoAppContext::fibonacciBackoff()
{
    QFETCH(int, attempt);
    QFETCH(int, fib);
    const int base = 1000;
    const int d = ZemvoAppContext::fibonacciBackoff(attempt, base);
    // The delay may lie anywhere from one percent of fib * base up to all of it. For attempt 5
    // that is 80 to 8000.
    QVERIFY2(d >= fib * base / 100 && d <= fib * base, qPrintable(QString::number(d)));
}

void TestZemvoAppContext::wipeBytesLeavesCopiesAlone()
{
    QByteArray secret("secret");
    // QByteArray shares its buffer between copies until one is written to. A wipe that wrote
    // without detaching first would zero this copy as well.
    const QByteArray copy = secret;
    ZemvoAppContext::wipeBytes(secret);
    // The length stays at 6; the bytes are overwritten, not removed.
    QCOMPARE(secret, QByteArray(6, '\0'));
    QCOMPARE(copy, QByteArray("secret"));
}

void TestZemvoAppContext::jpegIsWritten()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(ZemvoAppContext::saveImageAsJpeg(image, &buffer));
    // FF D8 is the marker that opens a JPEG stream, so this checks the format and not just that
    // something was written.
    QVERIFY(buffer.data().startsWith("\xFF\xD8"));
}

void TestZemvoAppContext::deviceIdentifierWithoutDataLocation()
{
    ZemvoProcessValues::instance().dataLocationGiven = false;
    QFile machine("/etc/machine-id");
    if (!machine.open(QIODevice::ReadOnly))
        QSKIP("no /etc/machine-id on this machine");
    // Machine id and user id joined by a dash, so two accounts on one machine differ: with id
    // "abc" and user 1000 this is "abc-1000", and "abc-1000:bob" once the device user name is set.
    const QString expected = QString::fromLatin1(machine.readAll().trimmed()) + "-" + QString::number(getuid());
    QCOMPARE(ZemvoAppContext::getDeviceIdentifier(), expected);
    ZemvoAppContext::setDeviceUserName("bob");
    QCOMPARE(ZemvoAppContext::getDeviceIdentifier(), expected + ":bob");
    // The name is kept for the whole process and would otherwise still be set in the tests that
    // follow.
    ZemvoAppContext::setDeviceUserName(QString());
}

void TestZemvoAppContext::deviceIdentifierIsStoredWithDataLocation()
{
    QTemporaryDir dir;
    setupDataDirectories(dir.path());
    ZemvoProcessValues::instance().dataLocationGiven = true;
    const QString first = ZemvoAppContext::getDeviceIdentifier();
    QVERIFY(!first.isEmpty());
    // The first call also stores the identifier; a separate QSettings object reads it back from
    // the file.
    QCOMPARE(QSettings(dir.filePath(".zemvoid"), QSettings::IniFormat).value("zemvoid").toString(), first);
    // Once stored, the value is what counts, even when the account changes.
    QSettings(dir.filePath(".zemvoid"), QSettings::IniFormat).setValue("zemvoid", "moved-installation");
    // The temporary QSettings above is destroyed at the end of its statement, which writes the
    // file before this read.
    QCOMPARE(ZemvoAppContext::getDeviceIdentifier(), QStringLiteral("moved-installation"));
    ZemvoProcessValues::instance().dataLocationGiven = false;
}

void TestZemvoAppContext::brokenIdentifierFileIsReportedNotReplaced()
{
    QTemporaryDir dir;
    setupDataDirectories(dir.path());
    QVERIFY(QDir(dir.path()).mkdir(".zemvoid")); // unreadable as a file
    ZemvoProcessValues::instance().dataLocationGiven = true;
    // Has to be announced before the call. Qt Test also fails the test if the message does not
    // appear.
    QTest::ignoreMessage(QtCriticalMsg, "getDeviceIdentifier: failed to read/write deviceID file!");
    // A failure shows as an empty identifier, not as a newly made one that would differ from the
    // stored one.
    QCOMPARE(ZemvoAppContext::getDeviceIdentifier(), QString());
    ZemvoProcessValues::instance().dataLocationGiven = false;
}

void TestZemvoAppContext::deviceLabel()
{
    const QString label = ZemvoAppContext::getDeviceLabel();
    QVERIFY(label.startsWith("Desktop "));
    QVERIFY(!label.endsWith(".local"));
}

QTEST_GUILESS_MAIN(TestZemvoAppContext)
#include "tst_ZemvoAppContext.moc"
