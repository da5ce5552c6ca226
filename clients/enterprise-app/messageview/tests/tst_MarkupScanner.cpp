/*
 * Checks which characters scanMarkup() takes as markers, apart from how they are rendered. Each
 * row parses a text, scans it in place and compares a string with one letter per part, so a wrong
 * mark shows up at its position. Further tests hold the scanner to keeping the text unchanged and
 * to leaving empty or marker-free input as it was. The last one covers isBlank() on its own.
 */
#include "EmojiParser.h"
#include "MarkupScanner.h"

#include <QtTest>

namespace {

// One letter per part: '.' text, 'h' hidden, and open/close pairs Bb (bold),
// Ii (italic), Ss (strikethrough), Cc (inline code), Kk (code block).
QString markers(const DString &parts)
{
    // Indexed by the number of the marker type, so the letters must stand in the order of that
    // enumeration; a type added in the middle shifts the letters after it. Parts of another kind,
    // emoji included, show as a dot.
    static const char codes[] = ".hBbIiSsCcKk";
    QString result;
    for (const DStringPart &part : parts) {
        const bool marker = part.kind() == DStringPartKind::Marker;
        result += QLatin1Char(marker ? codes[int(part.markerType())] : '.');
    }
    return result;
}

} // namespace

class tst_MarkupScanner : public QObject
{
    Q_OBJECT

private slots:
    void marksSpans_data();
    void marksSpans();
    void keepsTheTextAsTyped();
    void leavesTextWithoutMarkersAlone();
    void blankMeansWhiteSpaceOnly_data();
    void blankMeansWhiteSpaceOnly();
};

void tst_MarkupScanner::marksSpans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The parser gives one part per character here, so the expected string is as long as the text:
    // four characters, four letters.
    QTest::newRow("bold word") << "*ab*" << "B..b";
    QTest::newRow("bold around markers only") << "*_*" << "...";
    QTest::newRow("bold restarts after a blank star") << "* ab *" << "......";
    // The blank stays in the parts but is marked hidden, which is how the text survives while the
    // display drops it.
    QTest::newRow("blank before the closing star hidden") << "*ab *" << "B..hb";
    QTest::newRow("star after a letter opens nothing") << "a*b*" << "....";
    QTest::newRow("double star drops the span") << "*ab**" << ".....";
    // A star before an underscore closes only if that underscore is itself a closer: here it is
    // not, in the next row it is.
    QTest::newRow("bold before an unopened italic") << "*ab*_" << ".....";
    QTest::newRow("bold inside italic") << "_*ab*_" << "IB..bi";
    // The middle underscore has a letter after it and cannot close, so the span runs on to the
    // last one.
    QTest::newRow("italic stays open past a letter") << "_a_b_" << "I...i";
    QTest::newRow("italic then punctuation") << "_ab_." << "I..i.";
    QTest::newRow("strike") << "~ab~" << "S..s";
    // The second tilde follows a blank, so it cannot close. It opens a new span instead and the
    // first tilde falls back to text.
    QTest::newRow("strike closer after a blank restarts") << "~a ~b~" << "...S.s";
    QTest::newRow("bold across lines") << "*a\nb*" << ".....";
    QTest::newRow("italic across lines") << "_a\nb_" << ".....";
    QTest::newRow("code across lines") << "`a\nb`" << ".....";
    QTest::newRow("strike across lines") << "~a\nb~" << "S...s";
    QTest::newRow("code after a letter opens nothing") << "a`b`" << "....";
    QTest::newRow("code after a digit opens nothing") << "1`b`" << "....";
    QTest::newRow("code closes whatever follows") << "`ab`c" << "C..c.";
    QTest::newRow("markers inside code are plain") << "` *a* `" << "C.....c";
    // The third backtick of a fence carries the block marker and the two before it are hidden. The
    // line feeds stay text at this stage.
    QTest::newRow("code block with markers")
        << "```\n*a*\n```" << "hhK.....hhk";
    QTest::newRow("fence followed by a letter does not close")
        << "```\na\n```b" << "..........";
    QTest::newRow("two backticks before a fence keep their text")
        << "``xy`` code ```" << "...............";
    // The leading pair finds no partner and stays text, yet it must not use up backticks of the
    // fence that follows.
    QTest::newRow("two backticks, then a whole block")
        << "`` ```\nx\n```" << "...hhK...hhk";
}

void tst_MarkupScanner::marksSpans()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    DString parts = EmojiParser::parse(text);
    scanMarkup(parts);
    QCOMPARE(markers(parts), expected);
}

// Marking changes kinds only: every character stays as typed, so joining
// the character forms gives the message back.
void tst_MarkupScanner::keepsTheTextAsTyped()
{
    const QString text = QStringLiteral("*bold* _it_ ~x~ `c` ```\nblock\n```");
    DString parts = EmojiParser::parse(text);
    scanMarkup(parts);
    QCOMPARE(DString::toString(parts, 1), text);
    for (const DStringPart &part : parts)
        QCOMPARE(part.copyForm(), part.characterForm());
}

void tst_MarkupScanner::leavesTextWithoutMarkersAlone()
{
    DString empty;
    scanMarkup(empty);
    QVERIFY(empty.isEmpty());

    // The scanner works in place, so an untouched copy is kept to compare with.
    const DString plain = EmojiParser::parse(QStringLiteral("no markers here, 1 + 2 = 3"));
    DString scanned = plain;
    scanMarkup(scanned);
    QCOMPARE(scanned, plain);
}

void tst_MarkupScanner::blankMeansWhiteSpaceOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    // Empty text is not blank: isBlank() asks for at least one white space character.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("space") << QStringLiteral(" ") << true;
    QTest::newRow("tab and line feed") << QStringLiteral("\t\n") << true;
    QTest::newRow("no-break space") << QString(QChar(0x00A0)) << true;
    QTest::newRow("letter among spaces") << QStringLiteral(" a ") << false;
}

void tst_MarkupScanner::blankMeansWhiteSpaceOnly()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(isBlank(text), blank);
}

QTEST_APPLESS_MAIN(tst_MarkupScanner)
#include "tst_MarkupScanner.moc"
