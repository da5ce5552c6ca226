/*
 * Keys are played to the helper as a sequence of typing on, text inserted, typing on or off, and
 * the marks are read from the document's layout. The QML engine and the helper last for the whole
 * run, while each test gets its own text item and handler, which the helper is told to watch.
 * State kept in the helper, such as the typing flag and the added words, is therefore reset
 * between tests.
 */
#include "DocumentHandler.h"
#include "MessageSyntaxHighlighter.h"
#include "SpellCheckHelper.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// The alias lets the test reach the handler from outside, and the handler gets its target once the
// item is complete. The spelling colour must stay the one markedAt() looks for.
const char *const entryQml = R"(
import QtQuick 2.15
import zemvoapp.widgets 1.0
TextEdit {
    property alias handler: h
    width: 400
    textFormat: TextEdit.RichText
    DocumentHandler {
        id: h
        spellingErrorColor: "#ff0000"
        linkColor: "#0000ff"
    }
    Component.onCompleted: h.target = this
}
)";

bool markedAt(QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        // Ranges count from the start of their block, while the caller gives a position in the
        // document: 13 in a block that starts at 10 is offset 3.
        const int offset = position - block.position();
        if (range.start <= offset && offset < range.start + range.length)
            return range.format.foreground().color() == QColor(QStringLiteral("#ff0000"));
    }
    return false;
}

} // namespace

// Spelling told about typing, as the entry tells it (the key press says
// typing, the release says whether the key went on with a word), over a
// real QML text item and the en_US dictionary: the word being typed at the
// end waits, and is marked once it ends; an added word loses its mark.
class tst_SpellCheckHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysGoOnWithAWord_data();
    void keysGoOnWithAWord();
    void theWordBeingTypedWaitsUntilItEnds_data();
    void theWordBeingTypedWaitsUntilItEnds();
    void anAddedWordLosesItsMark();

private:
    // One key as the entry handles it: press (typing), the text, release.
    void key(const QString &text, bool movesOnly = false);

    QQmlEngine *m_engine = nullptr;
    QQuickItem *m_entry = nullptr;
    DocumentHandler *m_handler = nullptr;
    SpellCheckHelper *m_spelling = nullptr;
};

void tst_SpellCheckHelper::initTestCase()
{
    // The type must be registered before the first item is created, since the QML text imports it
    // by this name and version.
    qmlRegisterType<DocumentHandler>("zemvoapp.widgets", 1, 0, "DocumentHandler");
    registerDStringMetaType();
    m_engine = new QQmlEngine(this);
    m_spelling = new SpellCheckHelper(QStringLiteral("en_US"), this);
}

void tst_SpellCheckHelper::init()
{
    QQmlComponent component(m_engine);
    component.setData(entryQml, QUrl());
    // The caller owns what create() returns, so cleanup() deletes it. A null entry means the QML
    // did not load, and the component then has the reason.
    m_entry = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(m_entry, qPrintable(component.errorString()));
    m_handler = m_entry->property("handler").value<DocumentHandler *>();
    QVERIFY(m_handler && m_handler->highlighter());
    // The handler is new for each test, so the shared helper has to be pointed at it each time.
    m_spelling->watchTyping(m_handler);
    // The highlighter's first pass, queued when it was installed.
    QCoreApplication::processEvents();
}

void tst_SpellCheckHelper::cleanup()
{
    // A test may end in the middle of a word, and the flag would carry over to the next one. The
    // handler dies with the entry, and init() fetches the new one.
    m_spelling->setUserTyping(false);
    delete m_entry;
    m_entry = nullptr;
}

void tst_SpellCheckHelper::key(const QString &text, bool movesOnly)
{
    // Typing is switched on before the text changes, so the highlighter already knows that the
    // last word may be unfinished when the edit reaches it.
    m_spelling->setUserTyping(true);
    if (!movesOnly) {
        QTextCursor cursor(m_handler->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    // A letter keeps typing on, so its word goes on waiting. A space, a comma or a key without
    // text turns it off, which is when the word gets marked.
    m_spelling->setUserTyping(m_spelling->typesWord(movesOnly ? QString() : text));
}

void tst_SpellCheckHelper::keysGoOnWithAWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("letter") << "h" << true;
    QTest::newRow("accented letter") << "é" << true;
    QTest::newRow("apostrophe") << "'" << true;
    QTest::newRow("space") << " " << false;
    QTest::newRow("full stop") << "." << false;
    QTest::newRow("digit") << "1" << false;
    QTest::newRow("no text (an arrow, a modifier)") << "" << false;
}

void tst_SpellCheckHelper::keysGoOnWithAWord()
{
    QFETCH(QString, text);
    QTEST(m_spelling->typesWord(text), "goesOn");
}

void tst_SpellCheckHelper::theWordBeingTypedWaitsUntilItEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("movesOnly");
    QTest::newRow("space") << " " << false;
    QTest::newRow("comma") << "," << false;
    QTest::newRow("a key that only moves") << "" << true;
}

void tst_SpellCheckHelper::theWordBeingTypedWaitsUntilItEnds()
{
    QFETCH(QString, end);
    QFETCH(bool, movesOnly);
    // Typed one key at a time, "teh" lands at 6 to 8 and "saw" at 2 to 4, the positions checked
    // below.
    for (const QChar c : QStringLiteral("I saw teh"))
        key(QString(c));
    QTextDocument *document = m_handler->document();
    QVERIFY2(!markedAt(document, 6), "the word being typed is marked");
    key(end, movesOnly);
    QVERIFY2(markedAt(document, 6), "the ended word is not marked");
    QVERIFY(!markedAt(document, 2));
}

void tst_SpellCheckHelper::anAddedWordLosesItsMark()
{
    // The space at the end finishes the word, so it is marked before it is added.
    for (const QChar c : QStringLiteral("a qzemvoqy "))
        key(QString(c));
    QTextDocument *document = m_handler->document();
    QVERIFY(markedAt(document, 3));
    // No key follows and the test asks for no new pass, so adding the word must itself remove the
    // mark.
    m_spelling->addToCustomDictionary(QStringLiteral("qzemvoqy"));
    QVERIFY(!markedAt(document, 3));
    // The helper outlives this test, so the added word is cleared.
    m_spelling->setCustomWords({});
}

QTEST_MAIN(tst_SpellCheckHelper)
#include "tst_SpellCheckHelper.moc"
