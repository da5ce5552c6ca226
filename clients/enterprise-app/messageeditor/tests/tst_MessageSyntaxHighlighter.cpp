#include "MessageFormatHelper.h"
#include "MessageSyntaxHighlighter.h"
#include "SpellEngine.h"
#include "SyntaxData.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

const QColor linkColour(QStringLiteral("#0000ff"));
const QColor spellingColour(QStringLiteral("#ff0000"));

// The format the highlighter left on the character at the offset.
QTextCharFormat formatAt(const QTextBlock &block, int offset)
{
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.start <= offset && offset < range.start + range.length)
            return range.format;
    }
    return {};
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

private:
    QTextDocument *highlighted(const QString &text, bool spellCheck, const QString &term = {});
};

void tst_MessageSyntaxHighlighter::initTestCase()
{
    SpellEngine *engine = SpellEngine::create(QStringLiteral("en_US"));
    QVERIFY2(engine->hasLanguage(), "no en_US dictionary (hunspell-en-us)");
}

QTextDocument *tst_MessageSyntaxHighlighter::highlighted(const QString &text, bool spellCheck, const QString &term)
{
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
    QTextDocument *document = highlighted(text, true);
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

    QTest::newRow("link then full stop") << "go to http://a.example/p." << QStringList{"http://a.example/p"}
                                          << QStringList{};
    QTest::newRow("e-mail gets mailto") << "ana@demo.example" << QStringList{"mailto:ana@demo.example"}
                                        << QStringList{};
    QTest::newRow("telephone number is one span") << "call +1 (555) 010-9999 today" << QStringList{}
                                                   << QStringList{"+1 (555) 010-9999"};
    QTest::newRow("rejected address is not a link") << "a@b" << QStringList{} << QStringList{};
}

void tst_MessageSyntaxHighlighter::recordsLinksAndNumbers()
{
    QFETCH(QString, text);
    QTextDocument *document = highlighted(text, false);
    const auto *data = dynamic_cast<SyntaxData *>(document->begin().userData());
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
    QVERIFY(!formatAt(off->begin(), 0).hasProperty(QTextFormat::ForegroundBrush));
    QTextDocument *on = highlighted(QStringLiteral("teh"), true);
    QCOMPARE(formatAt(on->begin(), 0).foreground().color(), spellingColour);
}

void tst_MessageSyntaxHighlighter::underlinesTheTermInAnyCase()
{
    QTextDocument *document = highlighted(QStringLiteral("Launch and LAUNCH"), false, QStringLiteral("launch"));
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
    QScopedPointer<QObject> item(component.create());
    QVERIFY(item);
    auto *document = item->property("textDocument").value<QQuickTextDocument *>();
    MessageFormatHelper helper;
    helper.attachSyntaxHighlighter(document, linkColour.name(), spellingColour.name());
    document->textDocument()->setPlainText(QStringLiteral("x https://a.example 12345"));
    QCOMPARE(helper.linkAt(document, 2), QString());
    // The highlighter runs once the event loop has turned.
    QTRY_COMPARE(helper.linkAt(document, 3), QStringLiteral("https://a.example"));
    QCOMPARE(helper.numberAt(document, 20), QStringLiteral("12345"));
    QCOMPARE(helper.numberAt(document, 19), QString());
    QCOMPARE(helper.linkAt(nullptr, 3), QString());
}

QTEST_MAIN(tst_MessageSyntaxHighlighter)
#include "tst_MessageSyntaxHighlighter.moc"
