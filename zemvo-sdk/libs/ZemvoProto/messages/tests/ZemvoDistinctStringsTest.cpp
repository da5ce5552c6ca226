// The readers that de-duplicate outside lists (reaction users, added and
// deleted room members) keep the first of equal strings in their order,
// comparing the decoded text exactly as a plain list scan would.
#include "ZemvoControlContent.h"
#include "ZemvoDistinctStrings.h"
#include "ZemvoReactions.h"

#include <QtTest>

using ByteList = QList<QByteArray>;

class ZemvoDistinctStringsTest : public QObject
{
    Q_OBJECT

private slots:
    void readersKeepFirstOccurrences_data();
    void readersKeepFirstOccurrences();
    void tableGrowsPastItsFirstSize();
};

namespace {

// What the readers must give: a scan of the list so far for each entry.
QStringList byScan(const ByteList &entries)
{
    QStringList kept;
    for (const QByteArray &entry : entries) {
        const QString text = QString::fromUtf8(entry);
        if (!kept.contains(text))
            kept.append(text);
    }
    return kept;
}

} // namespace

void ZemvoDistinctStringsTest::readersKeepFirstOccurrences_data()
{
    QTest::addColumn<ByteList>("entries");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("later duplicates dropped") << ByteList{"a", "b", "a", "c", "b"} << QStringList{"a", "b", "c"};
    QTest::newRow("order kept") << ByteList{"c", "b", "a", "c"} << QStringList{"c", "b", "a"};
    QTest::newRow("case counts") << ByteList{"User", "user", "USER", "user"} << QStringList{"User", "user", "USER"};
    QTest::newRow("byte-order mark decodes alike") << ByteList{"\xEF\xBB\xBFu", "u"} << QStringList{"u"};
    QTest::newRow("malformed bytes decode alike")
        << ByteList{"\xFF", "\xFE", "x"} << QStringList{QString(QChar::ReplacementCharacter), "x"};
    // Equal under an unseeded polynomial string hash, different strings.
    QTest::newRow("hash-alike strings kept")
        << ByteList{"Aa", "BB", "AaBB", "BBAa", "AaAa", "BBBB", "Aa", "BB"}
        << QStringList{"Aa", "BB", "AaBB", "BBAa", "AaAa", "BBBB"};
    QTest::newRow("empty entry") << ByteList{"", "x", ""} << QStringList{"", "x"};
    QTest::newRow("non-ASCII") << ByteList{"\xC3\xA9", "e\xCC\x81", "\xC3\xA9"}
                               << QStringList{QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("e\xCC\x81")};
}

void ZemvoDistinctStringsTest::readersKeepFirstOccurrences()
{
    QFETCH(ByteList, entries);
    QFETCH(QStringList, expected);
    QCOMPARE(byScan(entries), expected); // the table itself is right

    MessageBody control;
    MessageBody_Control_State *state = control.mutable_control()->mutable_update();
    MessageBody reactions;
    MessageBody_Reaction *heart = reactions.add_reactions();
    heart->set_identifier("\xE2\x9D\xA4");
    MessageBody_Reaction *heartDecimal = reactions.add_reactions();
    heartDecimal->set_identifier("10084");
    for (int i = 0; i < entries.size(); ++i) {
        state->add_addedmembers(entries.at(i).toStdString());
        state->add_deletedmembers(entries.at(i).toStdString());
        // Split over both spellings of one reaction, which merge.
        (i < entries.size() / 2 ? heart : heartDecimal)->add_userids(entries.at(i).toStdString());
    }

    ZemvoControlReading reading;
    QVERIFY(ZemvoControlContent::read(control, &reading));
    QCOMPARE(reading.addedMembers, expected);
    QCOMPARE(reading.deletedMembers, expected);

    // Reactions also leave out empty user entries.
    QStringList users = expected;
    users.removeAll(QString());
    const QList<ZemvoReaction> loaded = ZemvoReactions::load(reactions);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.at(0).users, users);
}

void ZemvoDistinctStringsTest::tableGrowsPastItsFirstSize()
{
    // Started for a few entries, then given thousands with repeats.
    ZemvoDistinctStrings distinct(2);
    ByteList entries;
    for (int i = 0; i < 5000; ++i)
        entries.append(QByteArray::number((i * 7919) % 3001));
    for (const QByteArray &entry : entries)
        distinct.add(entry.toStdString());
    QCOMPARE(distinct.take(), byScan(entries));
    QVERIFY(distinct.isEmpty());
    QVERIFY(distinct.add(QStringLiteral("again"))); // usable after take
    QVERIFY(!distinct.add(QStringLiteral("again")));
}

QTEST_GUILESS_MAIN(ZemvoDistinctStringsTest)
#include "ZemvoDistinctStringsTest.moc"
