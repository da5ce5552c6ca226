/*
 * Checks the two forms MessageLeadText::of() gives for a piece of text: html() for display, and
 * plainCharacters(), which is empty as soon as something needs rendering. The table sets both
 * forms beside the text. A second test takes the full way through parser, scanner and renderer as
 * its reference and compares html() with it for printable ASCII, so a shortcut for such text
 * cannot drift from the real result.
 */
#include "EmojiParser.h"
#include "MarkupHtml.h"
#include "MarkupScanner.h"
#include "MessageLeadText.h"

#include <QtTest>

// A piece of a message text as a row shows it: the display markup, and
// the characters alone only where nothing in the piece needs rendering.
class tst_MessageLeadText : public QObject
{
    Q_OBJECT

private slots:
    void plainOnlyWithoutAnythingToRender_data();
    void plainOnlyWithoutAnythingToRender();
    void asciiNeedsNoParseForTheSameMarkup();
};

void tst_MessageLeadText::plainOnlyWithoutAnythingToRender_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("html");

    QTest::newRow("words") << "Message 12, short." << "Message 12, short." << "Message 12, short.";
    // The plain form holds the raw characters, the markup form the escaped ones. The two are not
    // interchangeable: the plain one must not be shown as markup.
    QTest::newRow("tags are characters") << "<b>x</b> & y" << "<b>x</b> & y" << "&lt;b&gt;x&lt;/b&gt; &amp; y";
    QTest::newRow("line breaks") << "a\nb" << "" << "a<br/>b";
    QTest::newRow("a star that opens nothing") << "2 * 3" << "2 * 3" << "2 * 3";
    QTest::newRow("not ASCII") << QString::fromUtf8("Grüße, café") << QString::fromUtf8("Grüße, café")
                               << QString::fromUtf8("Grüße, café");
    QTest::newRow("a Windows line end") << "a\r\nb" << "" << "a<br/>b";
    // Plain is empty although the markup equals the text, so equal strings do not tell that a
    // piece is plain. The mention, address, link and tab rows show the same.
    QTest::newRow("a line separator") << QString::fromUtf8("a\u2028b") << "" << QString::fromUtf8("a\u2028b");
    QTest::newRow("a no-break space") << QString::fromUtf8("a\u00a0b c") << QString::fromUtf8("a\u00a0b c") << "a b c";
    QTest::newRow("bold") << "*bold* word" << "" << "<b>bold</b> word";
    QTest::newRow("inline code") << "run `x<y`" << ""
                                 << "run <code style=\"background-color:rgba(128,128,128,20%)\">x&lt;y</code>";
    // The markup column is left empty because the test checks just the start of the image tag for
    // this row.
    QTest::newRow("emoji") << QString::fromUtf8("hi \U0001F600") << "" << "";
    QTest::newRow("mention") << "ask @ana" << "" << "ask @ana";
    QTest::newRow("address") << "mail a@b.example" << "" << "mail a@b.example";
    QTest::newRow("link") << "see https://a.example/x" << "" << "see https://a.example/x";
    QTest::newRow("tab") << "a\tb" << "" << "a\tb";
    // An empty plain form is also what empty text gives, so it does not by itself mean that there
    // is something to render.
    QTest::newRow("empty") << "" << "" << "";
}

void tst_MessageLeadText::plainOnlyWithoutAnythingToRender()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(QString, html);
    const MessageLeadText piece = MessageLeadText::of(text);
    QCOMPARE(piece.plainCharacters(), plain);
    // The tag is a C string; comparing it with a QByteArray compares the characters, not the
    // pointers.
    if (QTest::currentDataTag() == QByteArray("emoji"))
        QVERIFY(piece.html().startsWith(QStringLiteral("hi <img ")));
    else
        QCOMPARE(piece.html(), html);
}

// What the full parse and scan make of every printable ASCII character,
// alone, doubled and between words, is what the piece gives without them.
void tst_MessageLeadText::asciiNeedsNoParseForTheSameMarkup()
{
    // Runs from the space to the tilde, 95 characters, and leaves out the control characters on
    // both sides.
    for (char16_t u = 0x20; u < 0x7F; ++u) {
        const QString c(QChar{u});
        // For a star the third text is "a * b", a line feed and "*x": once between blanks, where
        // it opens nothing, and once at a line start before a letter.
        for (const QString &text : {c, c + c, QStringLiteral("a ") + c + QStringLiteral(" b\n") + c + QStringLiteral("x")}) {
            DString parts = EmojiParser::parse(text);
            scanMarkup(parts);
            // The renderer leaves line feeds as they are while html() gives break tags, so the
            // reference is brought to the same form first.
            const QString parsed = markupDisplayHtml(parts).replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
            QVERIFY2(MessageLeadText::of(text).html() == parsed, qPrintable(text));
        }
    }
}

QTEST_GUILESS_MAIN(tst_MessageLeadText)
#include "tst_MessageLeadText.moc"
