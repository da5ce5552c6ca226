#include "ZemvoValueBridge.h"

#include <QTest>

// Every case must leave as many live CF objects as it found.
class TestZemvoValueBridge : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_live = ZCFGetLiveObjectCount(); }
    void cleanup() { QCOMPARE(ZCFGetLiveObjectCount(), m_live); }

    void strings_data();
    void strings();
    void emptyValuesAreNull();
    void numbers_data();
    void numbers();
    void arrays_data();
    void arrays();
    void releaseFlagGivesUpTheReference();
    void nonArrayReadsEmpty();

private:
    long m_live = 0;
};

void TestZemvoValueBridge::strings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QStringLiteral("hello") << QStringLiteral("hello");
    QTest::newRow("latin and cjk") << QStringLiteral("Grüße 你好") << QStringLiteral("Grüße 你好");
    QTest::newRow("surrogate pairs") << QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E")
                                     << QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E");
    QTest::newRow("embedded NUL ends the text") << QString::fromUtf8("ab\0cd", 5) << QStringLiteral("ab");
}

void TestZemvoValueBridge::strings()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    CFStringRef cf = cfStringFromQString(text);
    QVERIFY(cf);
    QCOMPARE(qStringFromCFString(cf, true), expected);
}

void TestZemvoValueBridge::emptyValuesAreNull()
{
    QCOMPARE(cfDataFromByteArray(QByteArray()), nullptr);
    QCOMPARE(cfStringFromQString(QString()), nullptr);
    QCOMPARE(cfStringFromQString(QStringLiteral("")), nullptr);
    QCOMPARE(byteArrayFromCFData(nullptr, true), QByteArray());
    QCOMPARE(qStringFromCFString(nullptr, true), QString());
    QCOMPARE(intFromCFNumber(nullptr, true), 0);
    QCOMPARE(longLongFromCFNumber(nullptr, true), qint64(0));
    releaseCFArray(nullptr);

    const QByteArray bytes("\x00\x01\xff", 3);
    QCOMPARE(byteArrayFromCFData(cfDataFromByteArray(bytes), true), bytes);
}

// kind: 0 int, 1 long, 2 long long. Reads as int go through the 32-bit
// "long" width, reads as long long through the 64-bit one.
void TestZemvoValueBridge::numbers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint32>("asInt");
    QTest::addColumn<qint64>("asLongLong");
    QTest::newRow("int") << 0 << qint64(-42) << qint32(-42) << qint64(-42);
    QTest::newRow("long max") << 1 << qint64(INT32_MAX) << qint32(INT32_MAX) << qint64(INT32_MAX);
    QTest::newRow("long long fits") << 2 << qint64(3600) << qint32(3600) << qint64(3600);
    QTest::newRow("long long wide") << 2 << qint64(0x123456789LL) << qint32(0x23456789) << qint64(0x123456789LL);
    QTest::newRow("long long min") << 2 << qint64(INT64_MIN) << qint32(0) << qint64(INT64_MIN);
}

void TestZemvoValueBridge::numbers()
{
    QFETCH(int, kind);
    QFETCH(qint64, value);
    QFETCH(qint32, asInt);
    QFETCH(qint64, asLongLong);
    auto make = [&] {
        return kind == 0 ? cfNumberFromInt(qint32(value))
             : kind == 1 ? cfNumberFromLong(qint32(value))
                         : cfNumberFromLongLong(value);
    };
    QCOMPARE(intFromCFNumber(make(), true), asInt);
    QCOMPARE(longLongFromCFNumber(make(), true), asLongLong);
}

void TestZemvoValueBridge::arrays_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QStringList() << QStringList();
    QTest::newRow("empty entry skipped") << QStringList{"a", "", "ü😀"} << QStringList{"a", "ü😀"};
    QTest::newRow("order kept") << QStringList{"3", "1", "2"} << QStringList{"3", "1", "2"};
}

void TestZemvoValueBridge::arrays()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, expected);
    CFMutableArrayRef array = cfArrayFromStringList(list);
    QVERIFY(array);
    QCOMPARE(int(CFArrayGetCount(array)), expected.size());
    QCOMPARE(stringListFromCFArray(array, false), expected);
    releaseCFArray(array);
}

void TestZemvoValueBridge::releaseFlagGivesUpTheReference()
{
    CFStringRef kept = cfStringFromQString(QStringLiteral("kept"));
    QCOMPARE(qStringFromCFString(kept, false), QStringLiteral("kept"));
    QCOMPARE(CFGetRetainCount(kept), CFIndex(1));
    CFRelease(kept);

    // An array the core library returns owns its elements the usual way.
    CFStringRef element = cfStringFromQString(QStringLiteral("x"));
    const void *values[] = {element, nullptr};
    CFArrayRef owned = CFArrayCreate(kCFAllocatorDefault, values, 1, &kCFTypeArrayCallBacks);
    CFRelease(element);
    QCOMPARE(stringListFromCFArray(owned, true), QStringList{"x"});
}

void TestZemvoValueBridge::nonArrayReadsEmpty()
{
    CFDataRef data = cfDataFromByteArray("abc");
    QCOMPARE(stringListFromCFArray(reinterpret_cast<CFArrayRef>(data), false), QStringList());
    CFRelease(data);
}

QTEST_GUILESS_MAIN(TestZemvoValueBridge)
#include "tst_ZemvoValueBridge.moc"
