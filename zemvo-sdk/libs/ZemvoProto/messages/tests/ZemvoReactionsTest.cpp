// Reaction identifiers (emoji, or decimal code point) and the reaction list
// a body keeps.
#include "ZemvoReactions.h"

#include <QtTest>

// Qt Test runs each private slot as a test of its own, and a slot with a _data partner once for
// each row of it. The slots share no members: each builds its own body or list, so they can run
// alone or in any order.
class ZemvoReactionsTest : public QObject
{
    Q_OBJECT

private slots:
    void identifiers_data();
    void identifiers();
    void loadDropsInvalidEntries();
    void loadReadsIdentifierBytes_data();
    void loadReadsIdentifierBytes();
    void addAndRemove();
    void writeOneEntryPerIdentifier();
};

void ZemvoReactionsTest::identifiers_data()
{
    // The identifier is the input and the other two columns are expected results. A null emoji
    // marks an identifier that must be refused.
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<QString>("shortCode");
    QTest::newRow("heart") << QString::fromUtf8("\xE2\x9D\xA4") << QString::fromUtf8("\xE2\x9D\xA4") << ":heart:";
    // 10084 is 0x2764, the code point whose UTF-8 bytes are E2 9D A4, so this row must give the
    // same result as the one before it.
    QTest::newRow("heart decimal") << "10084" << QString::fromUtf8("\xE2\x9D\xA4") << ":heart:";
    QTest::newRow("thumbs up decimal") << "128077" << QString::fromUtf8("\xF0\x9F\x91\x8D") << ":+1:";
    QTest::newRow("thumbs down") << QString::fromUtf8("\xF0\x9F\x91\x8E") << QString::fromUtf8("\xF0\x9F\x91\x8E") << ":-1:";
    QTest::newRow("joy decimal") << "128514" << QString::fromUtf8("\xF0\x9F\x98\x82") << ":joy:";
    QTest::newRow("cry decimal") << "128546" << QString::fromUtf8("\xF0\x9F\x98\xA2") << ":cry:";
    QTest::newRow("rage decimal") << "128545" << QString::fromUtf8("\xF0\x9F\x98\xA1") << ":rage:";
    // These are the hexadecimal digits of 128077, which is accepted above; only the decimal
    // spelling counts.
    QTest::newRow("hexadecimal refused") << "1f44d" << QString() << "";
    // A plain number conversion would read this as 10084 and accept it, so the spelling has to be
    // checked as well as the value.
    QTest::newRow("leading zero refused") << "010084" << QString() << "";
    QTest::newRow("other emoji refused") << QString::fromUtf8("\xF0\x9F\x8E\x89") << QString() << "";
    // The extra bytes EF B8 8F are U+FE0F, a variation selector. It is not stripped, so the text
    // no longer equals the bare heart.
    QTest::newRow("heart with selector refused") << QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F") << QString() << "";
    QTest::newRow("empty") << "" << QString() << "";
}

void ZemvoReactionsTest::identifiers()
{
    QFETCH(QString, identifier);
    QFETCH(QString, emoji);
    QFETCH(QString, shortCode);
    QCOMPARE(ZemvoReactions::canonicalIdentifier(identifier), emoji);
    // QString compares null and empty as equal, so the line above cannot tell a null result from
    // an empty one.
    QCOMPARE(ZemvoReactions::canonicalIdentifier(identifier).isNull(), emoji.isNull());
    // The raw identifier goes in, not the canonical one, so shortCode has to understand both
    // spellings itself.
    QCOMPARE(ZemvoReactions::shortCode(identifier), shortCode);
}

void ZemvoReactionsTest::loadDropsInvalidEntries()
{
    MessageBody body;
    // Of the four entries, the first has a refused identifier and the second has no users. The
    // last two name the same heart in different spellings.
    MessageBody_Reaction *hex = body.add_reactions();
    hex->set_identifier("1f44d");
    hex->add_userids("a");
    body.add_reactions()->set_identifier("\xE2\x9D\xA4"); // no users
    MessageBody_Reaction *decimal = body.add_reactions();
    decimal->set_identifier("10084");
    decimal->add_userids("b");
    MessageBody_Reaction *emoji = body.add_reactions();
    emoji->set_identifier("\xE2\x9D\xA4");
    emoji->add_userids("c");
    emoji->add_userids("b");

    // Each call covers one message and must come before load. A message that never arrives fails
    // the test, so these two lines also check that exactly the two bad entries are reported.
    QTest::ignoreMessage(QtWarningMsg, "FROM PROTOBUF: could not load reaction, invalid.");
    QTest::ignoreMessage(QtWarningMsg, "FROM PROTOBUF: could not load reaction, invalid.");
    const QList<ZemvoReaction> reactions = ZemvoReactions::load(body);
    // Both spellings of the heart become one reaction, each user once.
    QCOMPARE(reactions.size(), 1);
    QCOMPARE(reactions.at(0).identifier, QString::fromUtf8("\xE2\x9D\xA4"));
    // The decimal entry comes first and gives b; the emoji entry then adds c, and its second b is
    // skipped.
    QCOMPARE(reactions.at(0).users, QStringList({"b", "c"}));
}

void ZemvoReactionsTest::loadReadsIdentifierBytes_data()
{
    // The identifier as it lies in the body, and the reaction it gives
    // (null: dropped). Bytes are read as their decoded text would be.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("emoji");
    const QString heart = QString::fromUtf8("\xE2\x9D\xA4");
    QTest::newRow("emoji") << QByteArray("\xE2\x9D\xA4") << heart;
    QTest::newRow("decimal") << QByteArray("10084") << heart;
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF\xE2\x9D\xA4") << heart;
    // The literal is split because a hex escape takes every hex digit after it, so an unbroken one
    // would swallow 10084 into the escape.
    QTest::newRow("byte-order mark, decimal") << QByteArray("\xEF\xBB\xBF" "10084") << heart;
    // E2 opens a sequence of three bytes and the third is missing, so this does not decode to the
    // heart.
    QTest::newRow("cut short") << QByteArray("\xE2\x9D") << QString();
    QTest::newRow("space first") << QByteArray(" 10084") << QString();
    // The length of 6 is given because the constructor would otherwise stop at the zero byte and
    // repeat the plain decimal row.
    QTest::newRow("zero byte after") << QByteArray("10084\0", 6) << QString();
    QTest::newRow("long non-ASCII") << QByteArray("\xE2\x9D\xA4").repeated(8) << QString();
}

void ZemvoReactionsTest::loadReadsIdentifierBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, emoji);
    MessageBody body;
    MessageBody_Reaction *entry = body.add_reactions();
    entry->set_identifier(bytes.toStdString());
    entry->add_userids("a");
    // The warning is expected only for dropped rows; expecting it for a good row would fail the
    // test.
    if (emoji.isNull())
        QTest::ignoreMessage(QtWarningMsg, "FROM PROTOBUF: could not load reaction, invalid.");
    const QList<ZemvoReaction> reactions = ZemvoReactions::load(body);
    // This also guards the access below: a failed QCOMPARE leaves the function, so at(0) is not
    // reached on an empty list.
    QCOMPARE(reactions.isEmpty(), emoji.isNull());
    if (!emoji.isNull())
        QCOMPARE(reactions.at(0), (ZemvoReaction{emoji, {"a"}}));
}

void ZemvoReactionsTest::addAndRemove()
{
    const QString up = QString::fromUtf8("\xF0\x9F\x91\x8D");
    QList<ZemvoReaction> reactions;
    // The result of apply tells whether the list changed. The calls mix both spellings to show
    // that they find the same entry.
    QVERIFY(ZemvoReactions::apply(reactions, up, "A", true));
    QVERIFY(!ZemvoReactions::apply(reactions, "128077", "A", true)); // already there
    QVERIFY(ZemvoReactions::apply(reactions, "128077", "B", true));
    QCOMPARE(reactions.size(), 1);
    QCOMPARE(reactions.at(0).users, QStringList({"A", "B"}));
    QVERIFY(ZemvoReactions::apply(reactions, up, "A", false));
    QVERIFY(!ZemvoReactions::apply(reactions, up, "A", false));
    QVERIFY(ZemvoReactions::apply(reactions, up, "B", false));
    QVERIFY(reactions.isEmpty()); // the last user removes the entry
    // A refused identifier reports no change and leaves no empty entry behind.
    QVERIFY(!ZemvoReactions::apply(reactions, "1f44d", "A", true));
    QVERIFY(reactions.isEmpty());
}

void ZemvoReactionsTest::writeOneEntryPerIdentifier()
{
    MessageBody body;
    // The entry is there to be replaced: if write only appended, the body would hold three
    // reactions instead of two.
    body.add_reactions()->set_identifier("stale");
    const QString heart = QString::fromUtf8("\xE2\x9D\xA4");
    const QString joy = QString::fromUtf8("\xF0\x9F\x98\x82");
    ZemvoReactions::write(body, {{joy, {"x", "y"}}, {heart, {"z"}}});
    QCOMPARE(body.reactions_size(), 2);
    QCOMPARE(QString::fromStdString(body.reactions(0).identifier()), joy);
    QCOMPARE(body.reactions(0).userids(1), std::string("y"));
    QCOMPARE(QString::fromStdString(body.reactions(1).identifier()), heart);
    // Reading back gives the same list, in the same order of reactions and users.
    QCOMPARE(ZemvoReactions::load(body), QList<ZemvoReaction>({{joy, {"x", "y"}}, {heart, {"z"}}}));
}

// This main creates a QCoreApplication, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(ZemvoReactionsTest)
#include "ZemvoReactionsTest.moc"
