/*
 * Checks the list of text parts that messages are built from. A part carries a character form, a
 * text form and a copy form besides its kind, and the cases pin down which form each operation
 * reads or changes. Most of them start from one plain part per character, merge the runs where
 * whole words matter, and compare the result through toString. Positions and counts are in parts,
 * not in characters of the joined string.
 */
#include "DString.h"
#include "EmojiParser.h"
#include "Emoticons.h"

#include <QtTest>

namespace {

// A code point above U+FFFF becomes a surrogate pair, so the string may be two QChars long.
QString ucs4(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}

// One part for each UTF-16 unit, the state of a text before mergeTextParts joins its runs.
DString plainParts(const QString &text)
{
    DString d;
    for (QChar c : text)
        appendPlain(d, QString(c));
    return d;
}

// Gives "a", the middle part, "b": inserting at index 1 puts the part between the two letters.
DString lettersAround(const DStringPart &middle)
{
    DString d = plainParts(QStringLiteral("ab"));
    d.insert(1, middle);
    return d;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds, so the two
// names must change together.
class tst_DString : public QObject
{
    Q_OBJECT

private slots:
    void normalisesOnlyTheCharacterForm_data();
    void normalisesOnlyTheCharacterForm();
    void appendTextOnlyGrowsPlainParts();
    void joinsCharactersOfRangesBeforeTheLastPart_data();
    void joinsCharactersOfRangesBeforeTheLastPart();
    void toStringByMode();
    void mergesRunsOfPlainParts();
    void convertsWholeWordEmoticons_data();
    void convertsWholeWordEmoticons();
    void convertedPartIsOnePlainRun();
    void buildsPartsFromPlainTextAndMentions();
    void findsQueriesCaseInsensitively_data();
    void findsQueriesCaseInsensitively();
    void removesPartsBeforeTheEnd_data();
    void removesPartsBeforeTheEnd();
    void registersTheMetaType();
};

// The line separator turns into a line feed only when it is the whole part; after a letter it
// stays. The special characters turn into spaces even among letters, and U+FFF8, just below the
// lowest one listed, marks where that range must not reach.
void tst_DString::normalisesOnlyTheCharacterForm_data()
{
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line separator alone") << QString(QChar(0x2028)) << QStringLiteral("\n");
    QTest::newRow("line separator after a letter")
        << (QStringLiteral("a") + QChar(0x2028)) << (QStringLiteral("a") + QChar(0x2028));
    QTest::newRow("object replacement") << QString(QChar(0xFFFC)) << QStringLiteral(" ");
    QTest::newRow("replacement character") << QString(QChar(0xFFFD)) << QStringLiteral(" ");
    QTest::newRow("ffff") << QString(QChar(0xFFFF)) << QStringLiteral(" ");
    QTest::newRow("fff9 among letters")
        << (QStringLiteral("x") + QChar(0xFFF9) + QStringLiteral("y")) << QStringLiteral("x y");
    QTest::newRow("fff8 stays") << QString(QChar(0xFFF8)) << QString(QChar(0xFFF8));
}

void tst_DString::normalisesOnlyTheCharacterForm()
{
    QFETCH(QString, characters);
    QFETCH(QString, expected);
    // The four-argument form normalises the character form alone; the text and copy forms keep
    // what was passed.
    const DStringPart full(characters, characters, characters, DStringPartKind::Plain);
    QCOMPARE(full.characterForm(), expected);
    QCOMPARE(full.textForm(), characters);
    QCOMPARE(full.copyForm(), characters);

    // The one-argument form normalises nothing: it takes the text as it is for two forms, leaves
    // the copy form empty and makes a plain part.
    const DStringPart single(characters);
    QCOMPARE(single.characterForm(), characters);
    QCOMPARE(single.textForm(), characters);
    QVERIFY(single.copyForm().isEmpty());
    QCOMPARE(single.kind(), DStringPartKind::Plain);
}

// On a plain part the text is added to all three forms. On an emoji or a mention start the call
// changes nothing, which the comparison with a copy taken before it shows.
void tst_DString::appendTextOnlyGrowsPlainParts()
{
    DStringPart plain(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"), DStringPartKind::Plain);
    plain.appendText(QStringLiteral("bc"));
    QCOMPARE(plain.textForm(), QStringLiteral("abc"));
    QCOMPARE(plain.characterForm(), QStringLiteral("abc"));
    QCOMPARE(plain.copyForm(), QStringLiteral("abc"));

    for (DStringPartKind kind : {DStringPartKind::Emoji, DStringPartKind::MentionStart}) {
        DStringPart other(QStringLiteral("@"), QStringLiteral("@"), QStringLiteral("@"), kind);
        const DStringPart before = other;
        other.appendText(QStringLiteral("x"));
        QCOMPARE(other, before);
    }
}

// A range counts only if start + count stays below the number of parts. With four parts 0 + 3
// gives "abc", while 0 + 4 reaches the last part and gives an empty string, as do a negative start
// and a count of 0.
void tst_DString::joinsCharactersOfRangesBeforeTheLastPart_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole list reaches the last part") << 0 << 4 << QString();
    QTest::newRow("all but the last") << 0 << 3 << QStringLiteral("abc");
    QTest::newRow("inner range") << 1 << 2 << QStringLiteral("bc");
    QTest::newRow("negative start") << -1 << 2 << QString();
    QTest::newRow("empty range") << 2 << 0 << QString();
}

void tst_DString::joinsCharactersOfRangesBeforeTheLastPart()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(DString::joinCharacters(plainParts(QStringLiteral("abcd")), start, count), expected);
}

// Mode 0 joins the text forms and mode 1 the character forms. The two parts differ in both, so a
// mix-up of the modes would show; mode 2 gives an empty string.
void tst_DString::toStringByMode()
{
    DString d;
    appendPart(d, QStringLiteral("\n"), QString(QChar(0x2028)), QStringLiteral("\n"), DStringPartKind::Plain);
    appendPart(d, ucs4(0x1F600), QStringLiteral("1f600"), ucs4(0x1F600), DStringPartKind::Emoji);
    QCOMPARE(DString::toString(d, 0), QString(QChar(0x2028)) + QStringLiteral("1f600"));
    QCOMPARE(DString::toString(d, 1), QStringLiteral("\n") + ucs4(0x1F600));
    QVERIFY(DString::toString(d, 2).isEmpty());
    for (int mode : {0, 1, 2})
        QVERIFY(DString::toString(DString(), mode).isEmpty());
}

// Five one-character parts, an emoji and an "x" make seven parts. The emoji ends the first run, so
// three are left: "hi :)", the emoji and "x".
void tst_DString::mergesRunsOfPlainParts()
{
    DString d = plainParts(QStringLiteral("hi :)"));
    appendPart(d, ucs4(0x1F600), QStringLiteral("1f600"), ucs4(0x1F600), DStringPartKind::Emoji);
    appendPlain(d, QStringLiteral("x"));
    DString::mergeTextParts(d);
    QCOMPARE(d.size(), 3);
    QCOMPARE(d.at(0).kind(), DStringPartKind::Plain);
    QCOMPARE(d.at(0).textForm(), QStringLiteral("hi :)"));
    QCOMPARE(d.at(0).copyForm(), QStringLiteral("hi :)"));
    QCOMPARE(d.at(1).kind(), DStringPartKind::Emoji);
    QCOMPARE(d.at(2).characterForm(), QStringLiteral("x"));

    // Works on the merged list, where ":)" lies within one part. The converted part gets the new
    // text in its character and text forms and loses its copy form.
    DString::convertEmoticons(d);
    QCOMPARE(d.at(0).textForm(), QStringLiteral("hi ") + ucs4(0x1F642));
    QCOMPARE(d.at(0).characterForm(), QStringLiteral("hi ") + ucs4(0x1F642));
    QVERIFY(d.at(0).copyForm().isEmpty());
    QCOMPARE(d.at(2).characterForm(), QStringLiteral("x"));
}

// An emoticon is converted only with white space or an end of the text on both sides, so "a:)b"
// and ":):)" stay as they are. Letter case counts: ":D" is an emoticon and ":d" is not.
void tst_DString::convertsWholeWordEmoticons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString smile = ucs4(0x1F642);
    QTest::newRow("alone") << QStringLiteral(":)") << smile;
    QTest::newRow("at the start") << QStringLiteral(":) yes") << smile + QStringLiteral(" yes");
    QTest::newRow("at the end") << QStringLiteral("yes :)") << QStringLiteral("yes ") + smile;
    QTest::newRow("inside a word") << QStringLiteral("a:)b") << QStringLiteral("a:)b");
    QTest::newRow("two in a row") << QStringLiteral(":):)") << QStringLiteral(":):)");
    // The single space bounds both hearts, so the first match must not use it up for the second.
    QTest::newRow("two hearts") << QStringLiteral("<3 <3") << ucs4(0x2764) + " " + ucs4(0x2764);
    QTest::newRow("big grin") << QStringLiteral(":D") << ucs4(0x1F604);
    QTest::newRow("big grin with nose") << QStringLiteral(":-D") << ucs4(0x1F604);
    QTest::newRow("lower-case d is none") << QStringLiteral(":d") << QStringLiteral(":d");
    QTest::newRow("tongue, upper case") << QStringLiteral(":P") << ucs4(0x1F61B);
    QTest::newRow("backslash") << QStringLiteral(":\\") << ucs4(0x1F615);
    // The longer emoticon must win as a whole: the same goes for ">:(" in the next row, which also
    // contains ":(".
    QTest::newRow("monkey before smile") << QStringLiteral(":o)") << ucs4(0x1F435);
    QTest::newRow("angry before frown") << QStringLiteral(">:(") << ucs4(0x1F620);
    QTest::newRow("across a line feed") << QStringLiteral("a\n;)") << QStringLiteral("a\n") + ucs4(0x1F609);
}

void tst_DString::convertsWholeWordEmoticons()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    DString d = plainParts(text);
    // plainParts splits ":)" into two parts, so the run has to be merged before the emoticon can
    // be found.
    DString::mergeTextParts(d);
    DString::convertEmoticons(d);
    QCOMPARE(DString::toString(d, 1), expected);
}

void tst_DString::convertedPartIsOnePlainRun()
{
    QString text = QStringLiteral(":) :)");
    replaceWholeWord(text, QStringLiteral(":)"), QStringLiteral("!"));
    QCOMPARE(text, QStringLiteral("! !"));
    // A part that is no plain run is left to the editor's form.
    DString d;
    // The emoticon is only in the mention's name; the part's own character is "@" and must stay.
    appendPart(d, QStringLiteral("@"), DStringMention{QStringLiteral("u1"), QStringLiteral(":)"), 0, 3},
               DStringPartKind::MentionStart);
    DString::convertEmoticons(d);
    QCOMPARE(d.at(0).characterForm(), QStringLiteral("@"));
}

// A line separator becomes a part of its own that keeps U+2028 as its text form and has a line
// feed as its character and copy forms.
void tst_DString::buildsPartsFromPlainTextAndMentions()
{
    const DString text = DString::fromPlainText(QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"));
    QCOMPARE(text.size(), 3);
    QCOMPARE(text.at(1).textForm(), QString(QChar(0x2028)));
    QCOMPARE(text.at(1).characterForm(), QStringLiteral("\n"));
    QCOMPARE(text.at(1).copyForm(), QStringLiteral("\n"));
    QCOMPARE(text.at(1).kind(), DStringPartKind::Plain);

    // The name gets an "@" in front, so "bob" makes four parts. Start 4 and end 8 span those four
    // characters, with the end exclusive, and each part carries the id, the name and the whole
    // span.
    const DString mention = DString::fromMention(QStringLiteral("bob"), QStringLiteral("id-7"), 4, 8);
    QCOMPARE(mention.size(), 4);
    QCOMPARE(mention.at(0).kind(), DStringPartKind::MentionStart);
    QCOMPARE(DString::toString(mention, 1), QStringLiteral("@bob"));
    for (const DStringPart &part : mention) {
        QCOMPARE(part.mentionId(), QStringLiteral("id-7"));
        QCOMPARE(part.mentionName(), QStringLiteral("bob"));
        QCOMPARE(part.mentionStart(), 4);
        QCOMPARE(part.mentionEnd(), 8);
    }
    QCOMPARE(mention.at(3).kind(), DStringPartKind::MentionChar);

    // 3 + 4 parts, in the order of the arguments.
    const DString both = DString::joined(text, mention);
    QCOMPARE(both.size(), 7);
    QCOMPARE(DString::toString(both, 1), QStringLiteral("a\nb@bob"));
}

// The expected value is the index of the first matching part. "hi " is three plain parts and the
// thumb with its skin tone is one emoji part, so the emoji query is found at 3. An empty query
// finds nothing.
void tst_DString::findsQueriesCaseInsensitively_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("expected");
    QTest::newRow("upper-case query") << QStringLiteral("xaby") << QStringLiteral("AB") << 1;
    QTest::newRow("first part") << QStringLiteral("Hello") << QStringLiteral("h") << 0;
    QTest::newRow("longer than the text") << QStringLiteral("ab") << QStringLiteral("abcd") << -1;
    // "ab" matches from index 1, but the list ends before the "c", so this is no match.
    QTest::newRow("match runs past the end") << QStringLiteral("xab") << QStringLiteral("abc") << -1;
    QTest::newRow("no match") << QStringLiteral("xyz") << QStringLiteral("q") << -1;
    QTest::newRow("empty query") << QStringLiteral("xyz") << QString() << -1;
    QTest::newRow("emoji query")
        << QStringLiteral("hi ") + ucs4(0x1F44D) + ucs4(0x1F3FB) << ucs4(0x1F44D) + ucs4(0x1F3FB) << 3;
}

void tst_DString::findsQueriesCaseInsensitively()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(int, expected);
    // Parsed as a search result is, so emoji are single parts.
    const DString d = EmojiParser::parse(text);
    QCOMPARE(DString::indexOf(d, query), expected);
}

// The range includes both ends: n = 19 from 80 removes parts 80 to 99, which is 20 parts. It must
// end on an existing part, so n = 20 (80 + 20 = 100) is refused and the list stays whole, and n =
// 0 removes one part.
void tst_DString::removesPartsBeforeTheEnd_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("left");
    QTest::newRow("keep the first 80 of 100") << 100 << 80 << 19 << true << 80;
    QTest::newRow("range reaches the end") << 100 << 80 << 20 << false << 100;
    QTest::newRow("empty") << 0 << 0 << 0 << false << 0;
    QTest::newRow("one part at the start") << 3 << 0 << 0 << true << 2;
    QTest::newRow("negative count removes nothing") << 5 << 2 << -1 << false << 5;
}

void tst_DString::removesPartsBeforeTheEnd()
{
    QFETCH(int, size);
    QFETCH(int, start);
    QFETCH(int, n);
    QFETCH(bool, removed);
    QFETCH(int, left);
    DString d = plainParts(QString(size, QLatin1Char('x')));
    QCOMPARE(DString::removeParts(d, start, n), removed);
    QCOMPARE(d.size(), left);
}

// Registering twice must do no harm, and the name "DString" must lead to the same type id as the
// C++ type. The round trip through a QVariant shows that the parts survive being carried.
void tst_DString::registersTheMetaType()
{
    registerDStringMetaType();
    registerDStringMetaType();
    QCOMPARE(QMetaType::type("DString"), qMetaTypeId<DString>());
    const QVariant carried = QVariant::fromValue(lettersAround(DStringPart(QStringLiteral("-"))));
    QCOMPARE(DString::toString(carried.value<DString>(), 1), QStringLiteral("a-b"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included after
// it.
QTEST_APPLESS_MAIN(tst_DString)
#include "tst_DString.moc"
