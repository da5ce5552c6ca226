// Where a long message text is cut into the pieces a row shows: at the
// character and line limits, between graphemes, outside marker runs, after
// a space where one is near, and never at all for a text within the limits.
#include "DisplayTextCap.h"

#include <QTest>

namespace {

// Short names for the limits, so that expected offsets read as sums. Both apply to one piece, and
// characters are counted in UTF-16 units.
constexpr int C = DisplayTextCap::pieceCharacters;
constexpr int L = DisplayTextCap::pieceLines;

QString units(int count, char c = 'a')
{
    return QString(count, QLatin1Char(c));
}

// Puts separators only between the lines, so L lines of "x" are L + (L - 1) = 2 * L - 1 units
// long.
QString lines(int count, const QString &line, const QString &separator = QStringLiteral("\n"))
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << line;
    return all.join(separator);
}

} // namespace

class tst_DisplayTextCap : public QObject
{
    Q_OBJECT
private slots:
    void firstPiece_data();
    void firstPiece();
    void piecesCoverTheWholeText();
};

// "end" is where the first piece stops and "next" is where the following one starts. They differ
// only where a line break at the cut is left out.
void tst_DisplayTextCap::firstPiece_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("next");

    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, a surrogate pair
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // two regional indicators
    QTest::newRow("short text: whole") << QStringLiteral("hello") << 5 << 5;
    QTest::newRow("empty") << QString() << 0 << 0;
    QTest::newRow("exactly at the character limit") << units(C) << C << C;
    QTest::newRow("one over the character limit") << units(C + 1) << C << C;
    QTest::newRow("long word cut at the limit") << units(3 * C) << C << C;
    // The space is at index C - 10, and the cut comes right after it, so the space stays in the
    // first piece.
    QTest::newRow("words: after the last space before the limit")
        << QString(units(C - 10) + QStringLiteral(" ") + units(100)) << C - 9 << C - 9;
    QTest::newRow("space too far back: the word is cut")
        << QString(units(C - 200) + QStringLiteral(" ") + units(400)) << C << C;
    QTest::newRow("exactly at the line limit") << lines(L, QStringLiteral("x")) << 2 * L - 1 << 2 * L - 1;
    QTest::newRow("one line over: the break is left out")
        << lines(L + 1, QStringLiteral("x")) << 2 * L - 1 << 2 * L;
    // L - 1 line feeds already make L empty lines; the next line feed, at index L - 1, is the one
    // left out.
    QTest::newRow("many line breaks") << QString(100000, QLatin1Char('\n')) << L - 1 << L;
    // L lines take L + 2 * (L - 1) = 3 * L - 2 units, and the break skipped as one is two units
    // long.
    QTest::newRow("CR LF lines") << lines(L + 5, QStringLiteral("x"), QStringLiteral("\r\n")) << 3 * L - 2 << 3 * L;
    QTest::newRow("line separators") << lines(L + 5, QStringLiteral("x"), QString(QChar(0x2028))) << 2 * L - 1
                                     << 2 * L;
    QTest::newRow("line break right at the character limit")
        << QString(units(C) + QStringLiteral("\nrest")) << C << C + 1;
    // The limit falls between CR and LF. The pair is not split, so the piece ends before CR and
    // the next one starts after LF.
    QTest::newRow("CR LF across the character limit")
        << QString(units(C - 1) + QStringLiteral("\r\nrest")) << C - 1 << C + 1;
    QTest::newRow("surrogate pair across the limit") << QString(units(C - 1) + smile + units(10)) << C - 1 << C - 1;
    QTest::newRow("surrogate pair ending at the limit") << QString(units(C - 2) + smile + units(10)) << C << C;
    // The family is one grapheme of eight units, so the cut moves to its start.
    QTest::newRow("emoji sequence across the limit")
        << QString(units(C - 3) + family + units(10)) << C - 3 << C - 3;
    // A cut at C would keep both surrogate pairs whole but part the two indicators that form the
    // flag.
    QTest::newRow("flag across the limit") << QString(units(C - 2) + flag + units(10)) << C - 2 << C - 2;
    // The "e" would still fit, but its accent would not, so both go to the next piece.
    QTest::newRow("combining mark after the limit")
        << QString(units(C - 1) + QStringLiteral("e") + QChar(0x0301) + units(10)) << C - 1 << C - 1;
    // The limit falls inside the three backticks; the cut goes before the run, so that the fence
    // stays whole.
    QTest::newRow("code fence across the limit")
        << QString(units(C - 2) + QStringLiteral("```code```") + units(10)) << C - 2 << C - 2;
    QTest::newRow("bold marker pair across the limit")
        << QString(units(C - 1) + QStringLiteral("**x")) << C - 1 << C - 1;
}

void tst_DisplayTextCap::firstPiece()
{
    QFETCH(QString, text);
    QFETCH(int, end);
    QFETCH(int, next);
    const DisplayTextCap::Cut cut = DisplayTextCap::piece(text, 0);
    QCOMPARE(cut.end, end);
    QCOMPARE(cut.next, next);
}

// Piece after piece reaches the end of any text, each piece within the
// limits, and nothing but the line breaks at the cuts is left out.
void tst_DisplayTextCap::piecesCoverTheWholeText()
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString text = lines(500, QStringLiteral("word *bold* ") + smile) + units(20000) +
                         QString(300, QLatin1Char('\n')) + QStringLiteral("THE END");
    QString joined;
    int from = 0, pieces = 0;
    while (from < text.size()) {
        const DisplayTextCap::Cut cut = DisplayTextCap::piece(text, from);
        // Each step must move forward, or the loop would not end.
        QVERIFY(cut.end >= from && cut.next > from);
        QVERIFY(cut.end - from <= C);
        const QString piece = text.mid(from, cut.end - from);
        // Fewer than L line feeds means at most L lines.
        QVERIFY(piece.count(QLatin1Char('\n')) < L);
        // The first unit of the smile is its high surrogate; a piece ending with it would have cut
        // the pair.
        QVERIFY(!piece.endsWith(smile.at(0)));
        joined += piece;
        // Only the line break at a cut is left out of the pieces.
        const QString skipped = text.mid(cut.end, cut.next - cut.end);
        QVERIFY(skipped.isEmpty() || skipped == QStringLiteral("\n"));
        // Putting the skipped breaks back makes the comparison with the whole text exact.
        joined += skipped;
        from = cut.next;
        ++pieces;
        QVERIFY(pieces < 1000);
    }
    QCOMPARE(joined, text);
    // Makes sure that the text really was cut many times.
    QVERIFY(pieces > 10);
}

QTEST_APPLESS_MAIN(tst_DisplayTextCap)
#include "tst_DisplayTextCap.moc"
