/*
 * Checks the profiling clock: how milliseconds become text, that it neither logs nor measures
 * while profiling is off, and how a series of marks is logged and timed. The profiling flag sits
 * in one process-wide object, so each test that uses marks sets it before its first call. The
 * marks test depends on its order, since later results are compared with earlier ones.
 */
#include "ProfileTimer.h"
#include "ZemvoProcessValues.h"

#include <QRegularExpression>
#include <QTest>

class TestProfileTimer : public QObject
{
    Q_OBJECT

private slots:
    void formatDuration_data();
    void formatDuration();
    void silentWhenProfilingIsOff();
    void marksLogAndMeasureSegments();
};

void TestProfileTimer::formatDuration_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00.000";
    // 3723004 is 3600000 + 2 * 60000 + 3 * 1000 + 4, so each field holds a different value and two
    // swapped fields would show.
    QTest::newRow("mixed") << qint64(3723004) << "01:02:03.004";
    // Hours keep counting past 24 instead of wrapping or turning into days.
    QTest::newRow("past a day") << qint64(25 * 3600000LL) << "25:00:00.000";
}

void TestProfileTimer::formatDuration()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(ProfileTimer::formatDuration(ms), text);
}

void TestProfileTimer::silentWhenProfilingIsOff()
{
    ZemvoProcessValues::instance().profiling = false;
    // Static, because a message handler is a plain function pointer and the lambda can only
    // convert to one if it captures nothing.
    static int logged = 0;
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {
        ++logged;
    });
    const qint64 start = ProfileTimer::profileTime("off", ProfileTimer::Start, true);
    const qint64 report = ProfileTimer::profileTime("off", ProfileTimer::Report, true);
    // Put back before the comparisons: a failing QCOMPARE returns at once and would leave the
    // counting handler installed.
    qInstallMessageHandler(previous);
    QCOMPARE(start, qint64(0));
    QCOMPARE(report, qint64(0));
    QCOMPARE(logged, 0);
}

void TestProfileTimer::marksLogAndMeasureSegments()
{
    ZemvoProcessValues::instance().profiling = true;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(R"(^PROFILE TIME \(boot\): using [A-Z]+ CLOCK\.$)"));
    QTest::ignoreMessage(QtInfoMsg, "PROFILE TIME (boot):  Total App Time = 00:00:00.000, Segment Time = (Application Start)");
    QCOMPARE(ProfileTimer::profileTime("boot", ProfileTimer::Start, true), qint64(0));
    QTest::qWait(20);
    const qint64 report = ProfileTimer::profileTime("boot", ProfileTimer::Report, false);
    QVERIFY(report >= 20);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(R"(^PROFILE TIME \(boot\):  App Elapsed Time = 00:00:00\.\d{3}, Segment Total Time = 00:00:00\.\d{3}$)"));
    const qint64 segment = ProfileTimer::profileTime("boot", ProfileTimer::SegmentEnd, true);
    // A report does not restart the segment, so its end, taken later from the same start, cannot
    // be shorter.
    QVERIFY(segment >= report);
    // The segment clock restarted: a new report is shorter than the last segment.
    QVERIFY(ProfileTimer::profileTime("boot", ProfileTimer::Report, false) < segment);
    QCOMPARE(ProfileTimer::profileTime("boot", 9, true), qint64(0));
    ZemvoProcessValues::instance().profiling = false;
}

QTEST_GUILESS_MAIN(TestProfileTimer)
#include "tst_ProfileTimer.moc"
