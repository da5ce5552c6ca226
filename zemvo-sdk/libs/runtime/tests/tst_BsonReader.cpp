#include "BsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// Fixtures come from an independent writer (python3-bson), so the reader is
// checked against real encoder output rather than bytes this file invents.
static const char kWriter[] = R"PY(
import bson, datetime, json
docs = {
    'empty': {},
    'bool': {'a': True},
    'nested_arrays': {'a': [1, [2, 3], {'b': 4}, []]},
    'skipped_types': {'d': datetime.datetime(2020, 1, 1), 'n': None, 'x': 1},
    'scalars': {'f': 2.5, 's': 'a\x00b\u00fc', 'i': -7, 'l': bson.Int64(1 << 40),
                'bin': bson.Binary(b'\x00\xff', 5), 'no': False, 'doc': {'k': [True]}},
    'for_corruption': {'a': 1, 'b': 'xyz', 'c': 2},
    'nested_for_corruption': {'n': {'a': 1}},
}
print(json.dumps({k: bson.BSON.encode(v).hex() for k, v in docs.items()}))
)PY";

class TestBsonReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixtures_data();
    void fixtures();
    void invalidInput_data();
    void invalidInput();
    void nesting_data();
    void nesting();

private:
    QByteArray fixture(const char *name) const { return m_fixtures.value(name); }
    QHash<QString, QByteArray> m_fixtures;
};

void TestBsonReader::initTestCase()
{
    QProcess writer;
    writer.start(qEnvironmentVariable("ZEMVO_PYTHON3", "/usr/bin/python3"), {"-c", kWriter});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    const QJsonObject all = QJsonDocument::fromJson(writer.readAllStandardOutput()).object();
    for (auto it = all.begin(); it != all.end(); ++it)
        m_fixtures.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
    QVERIFY(m_fixtures.size() >= 7);
}

void TestBsonReader::fixtures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariantHash>("expected");
    QTest::newRow("empty document") << fixture("empty") << QVariantHash();
    QTest::newRow("boolean is an int") << fixture("bool") << QVariantHash{{"a", 1}};
    QTest::newRow("arrays in arrays flatten")
        << fixture("nested_arrays") << QVariantHash{{"a", QVariantList{1, 2, 3, QVariantHash{{"b", 4}}}}};
    QTest::newRow("unmapped types skipped") << fixture("skipped_types") << QVariantHash{{"x", 1}};
    QTest::newRow("scalars") << fixture("scalars")
                             << QVariantHash{{"f", 2.5},
                                             {"s", QString::fromUtf8("a\0b\xc3\xbc", 5)},
                                             {"i", -7},
                                             {"l", qlonglong(1) << 40},
                                             {"bin", QByteArray("\x00\xff", 2)},
                                             {"no", 0},
                                             {"doc", QVariantHash{{"k", QVariantList{1}}}}};
}

void TestBsonReader::fixtures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVariantHash, expected);
    BsonReader reader(bytes);
    QVERIFY(reader.ok);
    QCOMPARE(reader.hash, expected);
    // Types matter to callers: bools arrive as int, 64-bit values as qlonglong.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(reader.hash.value(it.key()).userType(), it.value().userType());
}

void TestBsonReader::invalidInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray doc = fixture("for_corruption");
    const QByteArray nested = fixture("nested_for_corruption");
    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("truncated") << doc.left(doc.size() - 1);
    QTest::newRow("truncated header") << doc.left(3);
    QByteArray longer = doc + QByteArray(1, '\0');
    QTest::newRow("length does not match count") << longer;
    // Element "b": type byte at 11, name at 12-13, string length at 14.
    QByteArray badLength = doc;
    badLength[14] = char(0x7f);
    QTest::newRow("string length runs past the end") << badLength;
    QByteArray badType = doc;
    badType[11] = char(0x77);
    QTest::newRow("unknown element type part-way") << badType;
    // Inner document starts at 7; its first element's type byte is at 11.
    QByteArray badInner = nested;
    badInner[11] = char(0x77);
    QTest::newRow("corrupt nested document") << badInner;
}

void TestBsonReader::invalidInput()
{
    QFETCH(QByteArray, bytes);
    BsonReader reader(bytes);
    QVERIFY(!reader.ok);
    QVERIFY(reader.hash.isEmpty());
}

// `levels` containers below the top document, alternating documents and
// arrays when `mixed` is set. Each level is one element "a" (a document,
// type 0x03) or "0" (an array, 0x04) holding the next, 8 bytes around it;
// written outside in, so a hostile depth takes linear time to make.
static QByteArray nested(int levels, bool mixed)
{
    const int wraps = levels + 1;
    QByteArray doc;
    doc.reserve(5 + 8 * wraps);
    for (int level = wraps - 1; level >= 0; --level) {
        // The top document's element is always a document.
        const char type = level == levels || !(mixed && level % 2) ? 0x03 : 0x04;
        const quint32 size = quint32(5 + 8 * (level + 1));
        for (int i = 0; i < 4; ++i)
            doc += char((size >> (8 * i)) & 0xff);
        doc += type;
        doc += QByteArray(type == 0x04 ? "0" : "a", 2); // the name and its NUL
    }
    doc += QByteArray("\x05\0\0\0\0", 5);
    doc += QByteArray(wraps, '\0');
    return doc;
}

void TestBsonReader::nesting_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<bool>("accepted");
    const int cap = BsonReader::kMaxDepth;
    QTest::newRow("documents at the cap") << cap - 1 << false << true;
    QTest::newRow("documents one past the cap") << cap << false << false;
    QTest::newRow("documents and arrays at the cap") << cap - 1 << true << true;
    QTest::newRow("documents and arrays one past the cap") << cap << true << false;
    // Deep enough to overflow the stack when followed level by level.
    QTest::newRow("hostile depth") << 200000 << true << false;
}

void TestBsonReader::nesting()
{
    QFETCH(int, levels);
    QFETCH(bool, mixed);
    QFETCH(bool, accepted);
    const QByteArray warning = "BSON READER: document refused, it nests deeper than "
                               + QByteArray::number(BsonReader::kMaxDepth) + " levels.";
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
    BsonReader reader(nested(levels, mixed));
    QCOMPARE(reader.ok, accepted);
    QCOMPARE(reader.hash.isEmpty(), !accepted);
}

QTEST_GUILESS_MAIN(TestBsonReader)
#include "tst_BsonReader.moc"
