// Release versions compared the way appcast feeds order them.
#include "SparkleVersion.h"

#include <QTest>

class TestSparkleVersion : public QObject
{
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
};

void TestSparkleVersion::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    // The expected value is the sign of a against b: 1 when a is newer, -1 when it is older, 0
    // when they rank the same.
    QTest::newRow("newer build and patch") << "5.98.5 002" << "5.98.4 001" << 1;
    QTest::newRow("older build and patch") << "5.98.4 001" << "5.98.5 002" << -1;
    QTest::newRow("equal") << "5.98.4 001" << "5.98.4 001" << 0;
    QTest::newRow("newer build only") << "5.98.4 002" << "5.98.4 001" << 1;
    // As text "100" sorts before "98"; as numbers 100 is greater, so the minor part decides for a.
    QTest::newRow("numbers by value, not by text") << "5.100.0" << "5.98.0" << 1;
    QTest::newRow("seven packed digits") << "5980501" << "5.98.4" << 1;
    // The digits read as 5, 98, 04 and 01, and the closing 01 must not make the packed form newer
    // than 5.98.4.
    QTest::newRow("seven packed digits equal") << "5980401" << "5.98.4" << 0;
    // Eight digits: one for the major number, three for the minor.
    QTest::newRow("eight packed digits") << "59800401" << "5.980.3" << 1;
    QTest::newRow("six digits stay a number") << "598040" << "5.98.4.1" << 1;
    QTest::newRow("release newer than its beta") << "1.0" << "1.0b" << 1;
    QTest::newRow("beta older than its release") << "1.0b" << "1.0" << -1;
    QTest::newRow("shorter release older") << "1.0" << "1.0.1" << -1;
    QTest::newRow("text by its order") << "1.0a" << "1.0b" << -1;
    QTest::newRow("only the sign of the text order") << "1.0a" << "1.0z" << -1;
    QTest::newRow("text against number") << "1.a" << "1.1" << -1;
    QTest::newRow("empty against a version") << "" << "5.98.4 001" << -1;
}

void TestSparkleVersion::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    // QCOMPARE wants the exact value, so a raw text difference such as -25 for "a" against "z"
    // would fail.
    QCOMPARE(SparkleVersion::compare(a, b), expected);
}

QTEST_GUILESS_MAIN(TestSparkleVersion)
#include "tst_SparkleVersion.moc"
