/*
 * Pins down the product's version, build, name and platform texts, the packed version number and
 * the type read from a vgroup id. The texts and the id types are table-driven: a slot ending in
 * _data fills the rows, and the slot of the same name runs once for each row. The expected values
 * are written out here, so a new version or build number means changing them too.
 */
#include "ProductIdentity.h"

#include <QTest>

class TestProductIdentity : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void versionNumberMatchesItsParts();
    void vgroupIdType_data();
    void vgroupIdType();
};

void TestProductIdentity::texts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("version") << versionString(false) << "5.98.4";
    QTest::newRow("version with prefix") << versionString(true) << "v5.98.4";
    QTest::newRow("build with word") << buildString(true) << "build 1";
    QTest::newRow("build in three digits") << buildString(false) << "001";
    QTest::newRow("machine version") << machineVersion() << "5.98.4 001";
    QTest::newRow("product") << productName() << "ZemvoEnterprise";
    QTest::newRow("platform") << platformName() << "Windows";
}

void TestProductIdentity::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestProductIdentity::versionNumberMatchesItsParts()
{
    int major = 0, minor = 0, patch = 0, build = 0;
    versionNumbers(major, minor, patch, build);
    QCOMPARE(versionNumber(), 5980401);
    // Minor, patch and build take two decimal digits each: 5 * 1000000 + 98 * 10000 + 4 * 100 + 1
    // = 5980401.
    QCOMPARE(major * 1000000 + minor * 10000 + patch * 100 + build, versionNumber());
}

void TestProductIdentity::vgroupIdType_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("type");
    QTest::newRow("room") << "S1f2e" << 1;
    QTest::newRow("group") << "G77" << 2;
    QTest::newRow("one-to-one") << "C0a1" << 0;
    QTest::newRow("lower-case s") << "s1f2e" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestProductIdentity::vgroupIdType()
{
    QFETCH(QString, id);
    QFETCH(int, type);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function.
    QCOMPARE(::vgroupIdType(id), type);
}

QTEST_GUILESS_MAIN(TestProductIdentity)
#include "tst_ProductIdentity.moc"
