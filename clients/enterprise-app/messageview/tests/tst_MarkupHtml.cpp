/*
 * Checks the way from received text to display markup: EmojiParser::parse() splits a string into
 * parts, scanMarkup() marks them in place, and markupDisplayHtml() turns them into tags and
 * escaped text. Scanning has to come before rendering, as the renderer works from the marks. The
 * table covers text and tags, while emoji images get a test of their own.
 */
#include "EmojiFormatter.h"
#include "EmojiParser.h"
#include "MarkupHtml.h"
#include "MarkupScanner.h"

#include <QtTest>

// Received text, scanned, to the markup the message list shows.
class tst_MarkupHtml : public QObject
{
    Q_OBJECT

private slots:
    void rendersSpans_data();
    void rendersSpans();
    void showsEmojiAsImagesInsideSpans();
};

void tst_MarkupHtml::rendersSpans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    QTest::newRow("bold") << "*bold* word" << "<b>bold</b> word";
    QTest::newRow("italic") << "an _italic_ word" << "an <i>italic</i> word";
    QTest::newRow("strikethrough") << "~gone~" << "<s>gone</s>";
    QTest::newRow("inline code keeps markers as text") << "run `a*b*c` now" << "run <code>a*b*c</code> now";
    QTest::newRow("blank before the closing star dropped") << "*ab *" << "<b>ab</b>";
    QTest::newRow("unpaired star stays") << "2*3 is 6" << "2*3 is 6";
    QTest::newRow("bold inside italic") << "_*ab*_" << "<i><b>ab</b></i>";
    // The spans cross, which tags cannot do, so the italic is closed before the bold ends and
    // opened again for the remaining " c".
    QTest::newRow("overlapping spans nest") << "*a _b* c_" << "<b>a <i>b</i></b><i> c</i>";
    // The second star lies inside the code span and is text there. The bold is left without a
    // closer and ends after the code.
    QTest::newRow("bold whose close a code span took ends with the text")
        << "*a `b* c`" << "<b>a <code>b* c</code></b>";
    // Four line feeds go, one on either side of each fence; the one between the two statements
    // stays.
    QTest::newRow("code block without the breaks that set it off")
        << "see\n```\nint x;\nint y;\n```\nafter" << "see<pre>int x;\nint y;</pre>after";
    QTest::newRow("strike across a line") << "~a\nb~" << "<s>a\nb</s>";
    // The text's own markup is text: escaped, never a tag.
    QTest::newRow("tags in the text escaped")
        << "<b>x</b> & *y*" << "&lt;b&gt;x&lt;/b&gt; &amp; <b>y</b>";
    QTest::newRow("tags inside a code span escaped") << "`<img src=x>`" << "<code>&lt;img src=x&gt;</code>";
    QTest::newRow("tags inside a code block escaped")
        << "```\n<script>\n```" << "<pre>&lt;script&gt;</pre>";
}

void tst_MarkupHtml::rendersSpans()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    // Code carries its shade.
    html.replace(QStringLiteral("<code>"), QStringLiteral("<code style=\"background-color:rgba(128,128,128,20%)\">"));
    // Tags typed in a text stand escaped in the expected column, so these replacements reach only
    // the tags the renderer adds.
    html.replace(QStringLiteral("<pre>"), QStringLiteral("<pre style=\"background-color:rgba(128,128,128,20%)\">"));
    DString parts = EmojiParser::parse(text);
    scanMarkup(parts);
    QCOMPARE(markupDisplayHtml(parts), html);
}

void tst_MarkupHtml::showsEmojiAsImagesInsideSpans()
{
    DString parts = EmojiParser::parse(QStringLiteral("*hi ") + QString::fromUcs4(U"\U0001F600") +
                                       QStringLiteral("*"));
    scanMarkup(parts);
    // The same flag goes to both calls, so the expected image tag is built like the rendered one.
    QCOMPARE(markupDisplayHtml(parts, true),
             QStringLiteral("<b>hi ") + EmojiFormatter::imageTag(QStringLiteral("1f600"), true) +
                 QStringLiteral("</b>"));
}

QTEST_GUILESS_MAIN(tst_MarkupHtml)
#include "tst_MarkupHtml.moc"
