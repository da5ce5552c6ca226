// The statistics page's model: rows merged by user, the copied text, reset.

#include "CallingStatisticsHelper.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Turns a JSON literal into the object addStat takes. Text that doesn't parse, or whose top level
// isn't an object, comes back as an empty QJsonObject, so a typo in a literal shows up as a row
// without a user, not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class tst_CallingStatisticsHelper : public QObject
{
    Q_OBJECT
private slots:
    void mergesRowsByUser();
    void refusesARowWithoutUser();
    void resetEmpties();
    void copyString_data();
    void copyString();
};

void tst_CallingStatisticsHelper::mergesRowsByUser()
{
    CallingStatisticsHelper helper;
    // Checks the model's row signals and indexes on each change and reports a violation as a
    // failure of this test. Declared after the helper, so it is destroyed first.
    QAbstractItemModelTester tester(&helper, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy counted(&helper, &CallingStatisticsHelper::countChanged);
    QSignalSpy stats(&helper, &CallingStatisticsHelper::statsChanged);
    helper.addStat(json(R"({"userId":"bob","up_bars":3,"up_lat":40})"));
    helper.addStat(json(R"({"userId":"carol","down_bars":1})"));
    // Merges into bob's existing row: up_lat goes from 40 to 55, down_jit is filled in, and
    // up_bars keeps its 3 although this object lacks it. Hence three statsChanged but only two
    // countChanged.
    helper.addStat(json(R"({"userId":"bob","up_lat":55,"down_jit":7,"extra":1})"));
    QCOMPARE(helper.count(), 2);
    QCOMPARE(counted.count(), 2);
    QCOMPARE(stats.count(), 3);
    const QModelIndex bob = helper.index(0, 0);
    QCOMPARE(bob.data(CallingStatisticsHelperModel::UserIdRole).toString(), QStringLiteral("bob"));
    QCOMPARE(bob.data(CallingStatisticsHelperModel::UpBarsRole).toInt(), 3);
    QCOMPARE(bob.data(CallingStatisticsHelperModel::UpLatRole).toInt(), 55);
    QCOMPARE(bob.data(CallingStatisticsHelperModel::DownJitRole).toInt(), 7);
    // No object carried down_lat for bob, yet the role still gives a valid value; only a role the
    // model doesn't know gives an invalid one.
    QVERIFY(bob.data(CallingStatisticsHelperModel::DownLatRole).isValid());
    QVERIFY(!bob.data(Qt::DisplayRole).isValid());
    QCOMPARE(helper.roleNames().value(CallingStatisticsHelperModel::UpJitRole), QByteArray("csh_UpJit"));
}

void tst_CallingStatisticsHelper::refusesARowWithoutUser()
{
    CallingStatisticsHelper helper;
    QSignalSpy stats(&helper, &CallingStatisticsHelper::statsChanged);
    helper.addStat(json(R"({"up_bars":3})"));
    helper.addStat(json(R"({"userId":"","up_bars":3})"));
    QCOMPARE(helper.count(), 0);
    // A refused row still emits statsChanged, whether the user ID is missing or empty.
    QCOMPARE(stats.count(), 2);
}

void tst_CallingStatisticsHelper::resetEmpties()
{
    CallingStatisticsHelper helper;
    helper.addStat(json(R"({"userId":"bob"})"));
    // Attached after the row was added, so the one signal counted below comes from reset.
    QSignalSpy counted(&helper, &CallingStatisticsHelper::countChanged);
    helper.reset();
    QCOMPARE(helper.count(), 0);
    QCOMPARE(helper.rowCount(), 0);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(helper.getCopyString(), QString());
}

void tst_CallingStatisticsHelper::copyString_data()
{
    QTest::addColumn<QString>("stat");
    QTest::addColumn<QString>("line");
    QTest::newRow("only the user ID")
        << R"({"userId":"bob"})"
        << "User ID: bob, up(bars/drops/lat/jit): (0/0/0/0), down(bars/jit/lat/drops): (0/0/0/0)\n";
    // The two groups list their fields in different orders: drops come second for up and last for
    // down. Every value differs, so two swapped fields would fail the comparison.
    QTest::newRow("every measurement, in the page's order")
        << R"({"userId":"bob","up_bars":4,"up_drops":0.5,"up_lat":120,"up_jit":3,"down_bars":2,"down_jit":9,"down_lat":80,"down_drops":1.25})"
        << "User ID: bob, up(bars/drops/lat/jit): (4/0.5/120/3), down(bars/jit/lat/drops): (2/9/80/1.25)\n";
    // 1234567 is shortened to 1.23457e+06 and 3.14159265 to 3.14159, while a string where a number
    // belongs counts as 0.
    QTest::newRow("six significant digits")
        << R"({"userId":"bob","up_lat":1234567,"up_jit":3.14159265,"down_lat":"fast"})"
        << "User ID: bob, up(bars/drops/lat/jit): (0/0/1.23457e+06/3.14159), down(bars/jit/lat/drops): (0/0/0/0)\n";
}

void tst_CallingStatisticsHelper::copyString()
{
    QFETCH(QString, stat);
    QFETCH(QString, line);
    CallingStatisticsHelper helper;
    helper.addStat(json(stat.toUtf8().constData()));
    QCOMPARE(helper.getCopyString(), line);
    // A second user must add a line after the first one and leave that first line unchanged.
    helper.addStat(json(R"({"userId":"carol"})"));
    QVERIFY(helper.getCopyString().startsWith(line));
    QVERIFY(helper.getCopyString().endsWith(QStringLiteral("User ID: carol, up(bars/drops/lat/jit): (0/0/0/0), "
                                                           "down(bars/jit/lat/drops): (0/0/0/0)\n")));
}

QTEST_GUILESS_MAIN(tst_CallingStatisticsHelper)
#include "tst_callingstatisticshelper.moc"
