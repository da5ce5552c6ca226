/*
 * An incremental scan is compared with a full scan of the same text, which serves as the
 * reference. A test scans the old text in full, hands that text and its tokens to a HighlightScan,
 * scans the new text with it and compares both token lists as strings. Fixed cases cover edits
 * that change a token beginning before the edit, random ones cover combinations, and the last test
 * limits how much is scanned again.
 */
#include "HighlightScan.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

bool misspeltTeh(QStringView word)
{
    // Any word holding "teh" counts as misspelt, "tehs" too, so the result depends on no installed
    // dictionary.
    return word.contains(QLatin1String("teh"));
}

QVector<SyntaxToken> fullScan(const QString &text)
{
    const QString none;
    const QVector<SyntaxToken> noTokens;
    // With an empty previous text and no tokens there is nothing to reuse, so the whole text is
    // scanned.
    return HighlightScan(none, noTokens).scan(text, misspeltTeh);
}

QString describe(const QVector<SyntaxToken> &tokens)
{
    QStringList parts;
    for (const SyntaxToken &t : tokens)
        parts << QStringLiteral("%1+%2:%3%4").arg(t.start).arg(t.length).arg(int(t.kind)).arg(t.misspelt ? "!" : "");
    return parts.join(QLatin1Char(' '));
}

// Pieces that make every kind of token, and the characters that join or
// split them: digits with spaces between (one number), a link running
// through a no-break space, addresses that become valid or stop being so.
const QStringList pieces = {
    QStringLiteral("teh"), QStringLiteral("the"), QStringLiteral(" "), QStringLiteral("  "),
    QStringLiteral("1"), QStringLiteral("2 3"), QStringLiteral("-"), QStringLiteral("+"),
    QStringLiteral("("), QStringLiteral(")"), QStringLiteral(":"), QStringLiteral("."),
    QStringLiteral("/"), QStringLiteral("@"), QStringLiteral("@ben"), QStringLiteral("x@"),
    QStringLiteral("example.org"), QStringLiteral("http://"), QStringLiteral("https://a.b/c"),
    QStringLiteral(","), QString(QChar(0x00a0)), QStringLiteral("\t"), QStringLiteral("'"),
    QStringLiteral("é"), QStringLiteral("a"), QStringLiteral("s"),
};

} // namespace

// The block scan that reuses its previous tokens: after any edit it finds
// exactly what a scan of the whole new text finds, and it rescans only
// around the edit.
class tst_HighlightScan : public QObject
{
    Q_OBJECT

private slots:
    void editsScanAsTheWholeText_data();
    void editsScanAsTheWholeText();
    void randomEditsScanAsTheWholeText();
    void aKeyInALongTextRescansOnlyItsWord();
};

void tst_HighlightScan::editsScanAsTheWholeText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The number starts at 5 but the insertion is at 8, so scanning from the edit onwards would
    // miss that "12 3" is now one number.
    QTest::newRow("digit joins a number across a space") << "call 12 now" << "call 12 3 now";
    QTest::newRow("space splits a number") << "call 123 now" << "call 1 x23 now";
    // The address starts at 6, two characters before the insertion at 8, and was no address until
    // then.
    QTest::newRow("address becomes valid at its end") << "write x@ now" << "write x@example.org now";
    QTest::newRow("address loses its domain") << "write x@example.org now" << "write x@ now";
    QTest::newRow("link through a no-break space") << QString("see https://a.b") + QChar(0x00a0) + "c ok"
                                                   << QString("see https://a.bz") + QChar(0x00a0) + "c ok";
    QTest::newRow("scheme completed") << "go http:/a.b teh" << "go http://a.b teh";
    QTest::newRow("word becomes misspelt") << "the end" << "teh end";
    QTest::newRow("mention grows") << "hi @be and" << "hi @ben and";
    QTest::newRow("everything removed") << "teh 12 @ben" << "";
    QTest::newRow("from nothing") << "" << "teh 12 @ben";
    QTest::newRow("sign before a digit") << "sum + 2" << "sum +2";
    QTest::newRow("edit at the start") << "eh teh" << "teh teh";
    // With no edit at all, the scan must still give back the full list of tokens.
    QTest::newRow("same text") << "teh 1 2" << "teh 1 2";
}

void tst_HighlightScan::editsScanAsTheWholeText()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QVector<SyntaxToken> previous = fullScan(before);
    HighlightScan scan(before, previous);
    QCOMPARE(describe(scan.scan(after, misspeltTeh)), describe(fullScan(after)));
}

void tst_HighlightScan::randomEditsScanAsTheWholeText()
{
    // The fixed seed gives the same texts and edits on each run, so a failure can be repeated.
    QRandomGenerator random(80);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = random.bounded(1, 25);
        for (int i = 0; i < count; ++i)
            text += pieces.at(random.bounded(pieces.size()));
        QString edited = text;
        // The upper bound is exclusive, so the 1 added lets an edit fall at the very end of the
        // text.
        const int at = random.bounded(edited.size() + 1);
        // At most four characters go, and no more than are left: with 10 characters and an edit at
        // 8, it is 0 to 2. At the end it is 0.
        const int removed = random.bounded(qMin(4, edited.size() - at) + 1);
        // About one edit in three inserts nothing and is a pure removal, or no change when nothing
        // is removed either.
        const QString inserted = random.bounded(3) ? pieces.at(random.bounded(pieces.size())) : QString();
        edited.replace(at, removed, inserted);
        const QVector<SyntaxToken> previous = fullScan(text);
        HighlightScan scan(text, previous);
        const QString got = describe(scan.scan(edited, misspeltTeh));
        const QString want = describe(fullScan(edited));
        if (got != want)
            QFAIL(qPrintable(QStringLiteral("\"%1\" -> \"%2\": got %3, want %4").arg(text, edited, got, want)));
    }
}

void tst_HighlightScan::aKeyInALongTextRescansOnlyItsWord()
{
    QString text;
    while (text.size() < 4000)
        text += QStringLiteral("the meeting moves to Thursday teh https://example.org/plan @ben 12 30 ");
    const QVector<SyntaxToken> previous = fullScan(text);
    QString edited = text;
    // The phrase is 70 characters long, so 2000 is offset 40 of its 29th copy, just after the
    // colon of "https:". The letter breaks the link's scheme, turning it into
    // "https:a//example.org/plan".
    edited.insert(2000, QLatin1Char('a'));
    int checked = 0;
    HighlightScan scan(text, previous);
    // Only this scan counts its words. The full scans before and after call misspeltTeh directly
    // and leave the counter alone.
    const QVector<SyntaxToken> tokens = scan.scan(edited, [&checked](QStringView word) {
        ++checked;
        return misspeltTeh(word);
    });
    QCOMPARE(describe(tokens), describe(fullScan(edited)));
    QVERIFY2(scan.rescannedTo() - scan.rescannedFrom() < 40,
             qPrintable(QStringLiteral("rescanned %1..%2").arg(scan.rescannedFrom()).arg(scan.rescannedTo())));
    // The edited word and its neighbours back to a space that no number
    // runs through, not the 600 words of the block.
    QVERIFY2(checked <= 4, qPrintable(QStringLiteral("%1 words checked in %2..%3").arg(checked).arg(scan.rescannedFrom()).arg(scan.rescannedTo())));
}

// The scan works on plain strings, so no application object is created.
QTEST_APPLESS_MAIN(tst_HighlightScan)
#include "tst_HighlightScan.moc"
