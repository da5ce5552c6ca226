/*
 * Documents are highlighted and the outcome is read from two places: the format ranges in each
 * block's layout, which give the colours and underlines, and the SyntaxData attached to the block,
 * which holds the spans of links and numbers. Most tests go through highlighted(), which runs a
 * full pass at once. The edit tests instead let the highlighter react to a change and compare the
 * outcome with a fresh document. Spelling relies on one engine, created before the first test and
 * shared by those that follow.
 */
#include "MessageFormatHelper.h"
#include "MessageSyntaxHighlighter.h"
#include "SpellEngine.h"
#include "SyntaxData.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// The two colours must differ, since the tests tell a link from a misspelling by colour alone.
const QColor linkColour(QStringLiteral("#0000ff"));
const QColor spellingColour(QStringLiteral("#ff0000"));

// The format the highlighter left on the character at the offset.
QTextCharFormat formatAt(const QTextBlock &block, int offset)
{
    // A syntax highlighter puts its formats in the block's layout and not in the document, so a
    // cursor's charFormat() would not show them.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        // The end is exclusive: a range at 6 with length 3 covers 6, 7 and 8.
        if (range.start <= offset && offset < range.start + range.length)
            return range.format;
    }
    // An offset outside the ranges gets an empty format, which has no ForegroundBrush property.
    // Tests for unmarked text check for that.
    return {};
}

// Every format range of the document, as text, to compare two documents.
QString formatsOf(QTextDocument *document)
{
    QStringList out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A misspelt word at offset 6 of the first block reads "0:6+3 #ff0000 1", the last figure
        // being the underline.
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            out << QStringLiteral("%1:%2+%3 %4 %5")
                       .arg(block.blockNumber())
                       .arg(range.start)
                       .arg(range.length)
                       .arg(range.format.foreground().color().name())
                       .arg(range.format.fontUnderline());
        // The recorded spans are compared too, because they can go stale while the colours are
        // right. A block without SyntaxData adds no lines here.
        if (const auto *data = dynamic_cast<const SyntaxData *>(block.userData())) {
            for (const SyntaxSpan &span : data->links)
                out << QStringLiteral("link %1+%2 %3").arg(span.start).arg(span.length).arg(span.target);
            for (const SyntaxSpan &span : data->numbers)
                out << QStringLiteral("number %1+%2 %3").arg(span.start).arg(span.length).arg(span.target);
        }
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

// The message highlighter over real documents: links, e-mail addresses,
// mentions, numbers and misspelt words (with the hunspell dictionary), the
// search term, and the lookups by position.
class tst_MessageSyntaxHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void colours_data();
    void colours();
    void recordsLinksAndNumbers_data();
    void recordsLinksAndNumbers();
    void marksMisspeltWordsOnlyWithSpellChecking();
    void underlinesTheTermInAnyCase();
    void looksUpLinksAndNumbersByPosition();
    void editsLeaveTheFormatsOfAFreshHighlight_data();
    void editsLeaveTheFormatsOfAFreshHighlight();
    void anAddedWordIsUnmarkedAtTheNextHighlight();

private:
    QTextDocument *highlighted(const QString &text, bool spellCheck, const QString &term = {});
};

void tst_MessageSyntaxHighlighter::initTestCase()
{
    // This has to come before the first spell-checked document, and a later test fetches the same
    // engine through instance(). If the dictionary is missing, the failure here keeps the other
    // tests from running.
    SpellEngine *engine = SpellEngine::create(QStringLiteral("en_US"));
    QVERIFY2(engine->hasLanguage(), "no en_US dictionary (hunspell-en-us)");
}

QTextDocument *tst_MessageSyntaxHighlighter::highlighted(const QString &text, bool spellCheck, const QString &term)
{
    // The test object owns the document, so several can be alive at once for comparison and
    // callers delete none of them.
    auto *document = new QTextDocument(this);
    document->setPlainText(text);
    (new MessageSyntaxHighlighter(linkColour, spellingColour, document, spellCheck, term))->rehighlight();
    return document;
}

void tst_MessageSyntaxHighlighter::colours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("kind"); // link, plain, spelling

    QTest::newRow("link") << "see https://a.example/x now" << 4 << 17 << "link";
    QTest::newRow("link without its comma") << "https://a.example, then" << 0 << 17 << "link";
    QTest::newRow("comma after a link") << "https://a.example, then" << 17 << 1 << "plain";
    // The scheme is recognised in lower case only, so these five letters must not get the link
    // colour.
    QTest::newRow("upper-case scheme is words") << "HTTPS://a.example" << 0 << 5 << "plain";
    QTest::newRow("e-mail address") << "mail ana@demo.example" << 5 << 16 << "link";
    QTest::newRow("mention") << "hi @ben." << 3 << 4 << "link";
    QTest::newRow("misspelt word") << "I saw teh cat" << 6 << 3 << "spelling";
    QTest::newRow("correct word") << "I saw the cat" << 6 << 3 << "plain";
}

void tst_MessageSyntaxHighlighter::colours()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, kind);
    // Spell checking is on for each row, so links, addresses and mentions must keep their colour
    // with the dictionary at work.
    QTextDocument *document = highlighted(text, true);
    // Each character is checked, as a range that covers only part of the token would pass at its
    // first one.
    for (int i = start; i < start + length; ++i) {
        const QTextCharFormat format = formatAt(document->begin(), i);
        const QColor colour = format.foreground().color();
        if (kind == "link")
            QCOMPARE(colour, linkColour);
        else if (kind == "spelling") {
            QCOMPARE(colour, spellingColour);
            QVERIFY(format.fontUnderline());
        } else
            QVERIFY2(!format.hasProperty(QTextFormat::ForegroundBrush) || colour != linkColour,
                     qPrintable(QString::number(i)));
    }
}

void tst_MessageSyntaxHighlighter::recordsLinksAndNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("numbers");

    // The full stop ends the sentence and must be left out of the target, or the link would open
    // the wrong page.
    QTest::newRow("link then full stop") << "go to http://a.example/p." << QStringList{"http://a.example/p"}
                                          << QStringList{};
    QTest::newRow("e-mail gets mailto") << "ana@demo.example" << QStringList{"mailto:ana@demo.example"}
                                        << QStringList{};
    // Sign, brackets, spaces and hyphen stay in the target, so the number is kept as it was
    // written.
    QTest::newRow("telephone number is one span") << "call +1 (555) 010-9999 today" << QStringList{}
                                                   << QStringList{"+1 (555) 010-9999"};
    QTest::newRow("rejected address is not a link") << "a@b" << QStringList{} << QStringList{};
}

void tst_MessageSyntaxHighlighter::recordsLinksAndNumbers()
{
    QFETCH(QString, text);
    QTextDocument *document = highlighted(text, false);
    const auto *data = dynamic_cast<SyntaxData *>(document->begin().userData());
    // The block must carry its data even when both lists are empty, as for "a@b".
    QVERIFY(data);
    QStringList links, numbers;
    for (const SyntaxSpan &span : data->links)
        links << span.target;
    for (const SyntaxSpan &span : data->numbers)
        numbers << span.target;
    QTEST(links, "links");
    QTEST(numbers, "numbers");
}

void tst_MessageSyntaxHighlighter::marksMisspeltWordsOnlyWithSpellChecking()
{
    QTextDocument *off = highlighted(QStringLiteral("teh"), false);
    // The test is for the missing property, since an unset foreground still returns a colour when
    // asked.
    QVERIFY(!formatAt(off->begin(), 0).hasProperty(QTextFormat::ForegroundBrush));
    QTextDocument *on = highlighted(QStringLiteral("teh"), true);
    QCOMPARE(formatAt(on->begin(), 0).foreground().color(), spellingColour);
}

void tst_MessageSyntaxHighlighter::underlinesTheTermInAnyCase()
{
    QTextDocument *document = highlighted(QStringLiteral("Launch and LAUNCH"), false, QStringLiteral("launch"));
    // "Launch" starts at 0 and "LAUNCH" at 11, and one lower-case term must match both. Offset 7,
    // checked below, is in "and" between them.
    for (int offset : {0, 11}) {
        const QTextCharFormat format = formatAt(document->begin(), offset);
        QVERIFY(format.fontUnderline());
        QCOMPARE(format.foreground().color(), linkColour);
    }
    QVERIFY(!formatAt(document->begin(), 7).fontUnderline());
}

// Through the QML item's document, as the message bubble asks.
void tst_MessageSyntaxHighlighter::looksUpLinksAndNumbersByPosition()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nTextEdit { text: \"x https://a.example 12345\" }", QUrl());
    // Declared after the engine, the item is destroyed before it, along with the text document it
    // owns.
    QScopedPointer<QObject> item(component.create());
    QVERIFY(item);
    auto *document = item->property("textDocument").value<QQuickTextDocument *>();
    MessageFormatHelper helper;
    helper.attachSyntaxHighlighter(document, linkColour.name(), spellingColour.name());
    // Set after the highlighter is attached, the text puts the link at 2 to 18, a space at 19 and
    // the number at 20 to 24. The positions below rest on this.
    document->textDocument()->setPlainText(QStringLiteral("x https://a.example 12345"));
    QCOMPARE(helper.linkAt(document, 2), QString());
    // The highlighter runs once the event loop has turned.
    QTRY_COMPARE(helper.linkAt(document, 3), QStringLiteral("https://a.example"));
    // Position 20 is the number's first character and must find it. The space at 19 belongs to
    // neither span.
    QCOMPARE(helper.numberAt(document, 20), QStringLiteral("12345"));
    QCOMPARE(helper.numberAt(document, 19), QString());
    // A null document is answered with an empty string.
    QCOMPARE(helper.linkAt(nullptr, 3), QString());
}

void tst_MessageSyntaxHighlighter::editsLeaveTheFormatsOfAFreshHighlight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");

    // The phrase has 76 characters, so the line is 3040 long and positions below 76 fall in its
    // first copy: "teh" at 30 and the link at 40.
    const QString long_ = QStringLiteral("the meeting moves to Thursday teh notes https://example.org/plan @ben 12 30 ")
                              .repeated(40);
    QTest::newRow("letter in a long line") << long_ << 1500 << 0 << "x";
    QTest::newRow("space splits a misspelt word") << long_ << 31 << 0 << " ";
    // Position 45 is the colon of "https:". The other 39 links stay, so the result still holds
    // link spans.
    QTest::newRow("link's scheme broken") << long_ << 45 << 1 << "";
    QTest::newRow("digit joins two numbers") << QStringLiteral("call 12 now 30 ok") << 8 << 3 << "";
    // The word is cut after "re", so its two halves end up in different blocks and each has to be
    // checked anew.
    QTest::newRow("new line in a word") << QStringLiteral("teh recieve the") << 6 << 0 << "\n";
    QTest::newRow("lines joined") << QStringLiteral("https://a.example/x\nyz teh") << 19 << 1 << "";
    QTest::newRow("address completed") << QStringLiteral("write ana@ now") << 10 << 0 << "demo.example";
}

// Edits made through a cursor, as typing makes them: the highlighter
// reuses what it found before, and ends where a fresh one on the same text
// does (formats and the recorded spans), with the en_US dictionary.
void tst_MessageSyntaxHighlighter::editsLeaveTheFormatsOfAFreshHighlight()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QTextDocument *edited = highlighted(text, true);
    // A document tells of edits once it has a layout (a text item's has);
    // the highlighter takes them once its first pass, queued when it was
    // installed, has run.
    QVERIFY(edited->documentLayout());
    QCoreApplication::processEvents();
    QTextCursor cursor(edited);
    cursor.setPosition(position);
    // The selection runs from the position over the removed characters, and insertText replaces
    // it. With nothing removed it is a plain insertion, and with empty text a plain removal.
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    // No rehighlight is asked for on the edited document, so its formats are what the highlighter
    // made of the edit itself. The fresh document has no earlier result to reuse.
    QTextDocument *fresh = highlighted(edited->toPlainText(), true);
    QCOMPARE(formatsOf(edited), formatsOf(fresh));
    // Two outputs without spans would also be equal, so a text with an https link must have left
    // at least one link span.
    QVERIFY(formatsOf(fresh).contains(QStringLiteral("link")) || !text.contains(QStringLiteral("https")));
}

void tst_MessageSyntaxHighlighter::anAddedWordIsUnmarkedAtTheNextHighlight()
{
    SpellEngine *engine = SpellEngine::instance();
    QTextDocument *document = highlighted(QStringLiteral("a zemvoish word"), true);
    // The made-up word covers 2 to 9, so offset 3 is inside it. It must be marked first, or the
    // check after adding it would prove nothing.
    QCOMPARE(formatAt(document->begin(), 3).foreground().color(), spellingColour);
    QVERIFY(engine->addWord(QStringLiteral("zemvoish")));
    // The highlighter is a child of the document it was made for, which is how it is found again.
    auto *highlighter = document->findChild<MessageSyntaxHighlighter *>();
    QVERIFY(highlighter);
    // The text has not changed, so this pass must ask the engine about the word again and not
    // reuse the earlier verdict.
    highlighter->rehighlight();
    QVERIFY(!formatAt(document->begin(), 3).hasProperty(QTextFormat::ForegroundBrush));
    // The engine is shared, so the word is taken out again, and the mark must return with the next
    // pass.
    engine->clearWords();
    highlighter->rehighlight();
    QCOMPARE(formatAt(document->begin(), 3).foreground().color(), spellingColour);
}

QTEST_MAIN(tst_MessageSyntaxHighlighter)
#include "tst_MessageSyntaxHighlighter.moc"
