/*
 * Feeds a table of typed numbers and units through seconds and passes each result on to error,
 * which judges it against a range of 60 to 2592000 seconds. Text that is no whole number becomes
 * -1, so it falls under the minimum and needs no error text of its own. A second test reads the
 * prompt built from the range.
 */
#include "CustomTimeInput.h"

#include <QtTest>

// A number in a unit as seconds, and the range check with its texts, for a
// table of entries; a number too long to count stays beyond the maximum.
class tst_CustomTimeInput : public QObject
{
    Q_OBJECT

private slots:
    void secondsAndTheirCheck_data();
    void secondsAndTheirCheck();
    void promptNamesTheRange();
};

void tst_CustomTimeInput::secondsAndTheirCheck_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("error");

    const QString below = QStringLiteral("The minimum value is 60 seconds");
    const QString above = QStringLiteral("The maximum value is 2592000 seconds");
    QTest::newRow("days") << "3" << int(CustomTimeInput::Days) << qint64(259200) << "";
    QTest::newRow("hours") << "2" << int(CustomTimeInput::Hours) << qint64(7200) << "";
    QTest::newRow("minutes") << "1" << int(CustomTimeInput::Minutes) << qint64(60) << "";
    // Both ends belong to the range: 60 seconds and 30 days (30 * 86400 = 2592000) give no error,
    // while one second further out on either side does.
    QTest::newRow("the minimum is in") << "60" << int(CustomTimeInput::Seconds) << qint64(60) << "";
    QTest::newRow("the maximum is in") << "30" << int(CustomTimeInput::Days) << qint64(2592000) << "";
    QTest::newRow("a second below") << "59" << int(CustomTimeInput::Seconds) << qint64(59) << below;
    QTest::newRow("a second above") << "2592001" << int(CustomTimeInput::Seconds) << qint64(2592001) << above;
    QTest::newRow("zero") << "0" << int(CustomTimeInput::Days) << qint64(0) << below;
    QTest::newRow("empty") << "" << int(CustomTimeInput::Days) << qint64(-1) << below;
    // Only plain digits count; the exponent form would be 1000 and inside the range if it were
    // read as a floating-point number.
    QTest::newRow("not a number") << "1e3" << int(CustomTimeInput::Seconds) << qint64(-1) << below;
    QTest::newRow("negative") << "-5" << int(CustomTimeInput::Hours) << qint64(-1) << below;
    QTest::newRow("blanks around") << " 2 " << int(CustomTimeInput::Minutes) << qint64(120) << "";
    // The expected value is the largest whole number of days that fits into 64 bits: dividing
    // first gives 106751991167300 days, and multiplying back gives 9223372036854720000 without
    // overflow. The result stays positive, so it is reported as above the maximum and not below
    // the minimum.
    QTest::newRow("too long to count") << QString(40, QLatin1Char('9')) << int(CustomTimeInput::Days)
                                       << qint64(std::numeric_limits<qint64>::max() / 86400 * 86400) << above;
}

void tst_CustomTimeInput::secondsAndTheirCheck()
{
    QFETCH(QString, number);
    QFETCH(int, unit);
    CustomTimeInput input;
    input.setMinimum(60);
    input.setMaximum(2592000);
    const qint64 seconds = input.seconds(number, unit);
    // QTEST compares with the row's column of that name.
    QTEST(seconds, "seconds");
    QTEST(input.error(seconds), "error");
}

void tst_CustomTimeInput::promptNamesTheRange()
{
    CustomTimeInput input;
    QSignalSpy changed(&input, &CustomTimeInput::rangeChanged);
    input.setMinimum(1);
    input.setMaximum(604800);
    // One notice for each of the two setters, as both change the range.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(input.prompt(), QStringLiteral("Enter a time between 1 and 604800"));
}

// No application object is made; the spy works without one because the signals are delivered
// directly.
QTEST_APPLESS_MAIN(tst_CustomTimeInput)
#include "tst_CustomTimeInput.moc"
