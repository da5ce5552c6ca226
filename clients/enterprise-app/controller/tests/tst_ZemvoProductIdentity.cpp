/*
 * Checks the fixed identity texts, the packed version number and the classification of
 * conversation ids by comparing them with literal values. The data functions fill rows of input
 * and expected result, and the test functions of the same name run once per row. Nothing is shared
 * between the functions, so their order does not matter. A version change has to be carried into
 * the expected texts and the number here.
 */
#include "ZemvoProductIdentity.h"

#include <QTest>

class TestZemvoProductIdentity : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void versionNumberMatchesItsParts();
    void vgroupIdType_data();
    void vgroupIdType();
};

void TestZemvoProductIdentity::texts_data()
{
    // The actual texts are computed while the table is built, so texts() itself merely compares
    // two strings.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("version") << ZemvoProductIdentity::versionString(false) << "5.98.4";
    QTest::newRow("version with prefix") << ZemvoProductIdentity::versionString(true) << "v5.98.4";
    QTest::newRow("build with word") << ZemvoProductIdentity::buildString(true) << "build 1";
    QTest::newRow("build in three digits") << ZemvoProductIdentity::buildString(false) << "001";
    QTest::newRow("machine version") << ZemvoProductIdentity::machineVersion() << "5.98.4 001";
    QTest::newRow("product") << ZemvoProductIdentity::productName() << "ZemvoEnterprise";
    QTest::newRow("platform") << ZemvoProductIdentity::platformName() << "Windows";
}

void TestZemvoProductIdentity::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestZemvoProductIdentity::versionNumberMatchesItsParts()
{
    int major = 0, minor = 0, patch = 0, build = 0;
    ZemvoProductIdentity::versionNumbers(major, minor, patch, build);
    // 5 * 1000000 + 98 * 10000 + 4 * 100 + 1 = 5980401. Minor, patch and build have two decimal
    // digits each, so a part of 100 or more would spill into its neighbour.
    QCOMPARE(ZemvoProductIdentity::versionNumber(), 5980401);
    QCOMPARE(major * 1000000 + minor * 10000 + patch * 100 + build, ZemvoProductIdentity::versionNumber());
}

void TestZemvoProductIdentity::vgroupIdType_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("type");
    QTest::newRow("room") << "S1f2e" << 1;
    QTest::newRow("group") << "G77" << 2;
    QTest::newRow("one-to-one") << "C0a1" << 0;
    // The prefix is case-sensitive: a lower-case "s" falls back to 0, the type of one-to-one ids,
    // as does an empty id.
    QTest::newRow("lower-case s") << "s1f2e" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestZemvoProductIdentity::vgroupIdType()
{
    QFETCH(QString, id);
    QFETCH(int, type);
    // The leading :: is needed: inside the class the plain name finds the test slot, which hides
    // the free function.
    QCOMPARE(::vgroupIdType(id), type);
}

QTEST_GUILESS_MAIN(TestZemvoProductIdentity)
#include "tst_ZemvoProductIdentity.moc"
