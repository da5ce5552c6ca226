/*
 * Drives DocumentHandler through a real QML TextEdit, so that cursor, selection and document are
 * bound as in use. The engine and the QML type are set up once, then each test gets a new field
 * and its handler. Editing tests fill the document with setText, choose a range with select and
 * read back the text and the field's selection. Rendering tests build a DString, by hand or with
 * EmojiParser::parse followed by scanMarkup, hand it to setSourceText and inspect the resulting
 * blocks and formats.
 */
#include "DocumentHandler.h"
#include "DraftDocument.h"
#include "EmojiFormatter.h"
#include "EmojiParser.h"
#include "MarkupScanner.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// A rich-text field with its handler bound as the message entry binds it.
const char *const fieldQml = R"(
import QtQuick 2.15
import zemvoapp.widgets 1.0
TextEdit {
    id: field
    width: 400
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    property alias handler: h
    DocumentHandler {
        id: h
        cursorPosition: field.cursorPosition
        selectionStart: field.selectionStart
        selectionEnd: field.selectionEnd
        linkColor: "#0000ff"
    }
    Component.onCompleted: h.target = field
}
)";

// The part holds "*" whatever the type, even for a code block. The rendering test expects no star
// in its blocks, so it is the marker type that has to decide.
DStringPart marker(DStringMarkerType type)
{
    DStringPart part(QString(), QStringLiteral("*"), QString(), DStringPartKind::Marker);
    part.setMarkerType(type);
    return part;
}

// This character lies outside the 16-bit range and takes two QChars in a QString, yet a single
// position in the document, where it stands as an image. The tests on length rely on that
// difference.
QString grin()
{
    return QString::fromUcs4(U"\U0001F600");
}

} // namespace

// The message entry's document: markers toggled around the selection as
// the Bold key does, display strings in and plain text out, the undo
// history, and the read-only rendering with its line limit.
class tst_DocumentHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void togglesMarkers_data();
    void togglesMarkers();
    void toggleAgainRemovesTheMarkers_data();
    void toggleAgainRemovesTheMarkers();
    void codeBlockMarkersAreAlwaysAdded();
    void toggleIsOneUndoStepAndClearUndoRedoEmptiesTheHistory();
    void boldDraftTravelsWithItsStars();
    void copiesEmojiAsCharacters();
    void insertsDStringWithEmojiImages();
    void lengthCountsPositions();
    void twoLikeEmojiInARowAreTwoParts();
    void rendersMarkupMentionsAndCodeBlocks();
    void rendersCodeBlocksWithoutEmptyLines_data();
    void rendersCodeBlocksWithoutEmptyLines();
    void rendersManyStylesInOneEdit();
    void cutsRenderingToMaxLines();

private:
    void setText(const QString &text);
    void select(int start, int end);
    // Read from the field and not from the handler, so a toggle passes only if it moved the
    // selection the user sees.
    int selStart() const { return m_field->property("selectionStart").toInt(); }
    int selEnd() const { return m_field->property("selectionEnd").toInt(); }

    // The engine is a child of the test object and lives for the whole run; the field is made and
    // deleted around each test, and the handler is declared inside the field and goes with it.
    QQmlEngine *m_engine = nullptr;
    QQuickItem *m_field = nullptr;
    DocumentHandler *m_handler = nullptr;
};

void tst_DocumentHandler::initTestCase()
{
    // Must come before the first init, as the QML text imports this module and the component could
    // not be created without it.
    qmlRegisterType<DocumentHandler>("zemvoapp.widgets", 1, 0, "DocumentHandler");
    registerDStringMetaType();
    m_engine = new QQmlEngine(this);
}

void tst_DocumentHandler::init()
{
    QQmlComponent component(m_engine);
    component.setData(fieldQml, QUrl());
    m_field = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(m_field, qPrintable(component.errorString()));
    // The target is assigned in Component.onCompleted, which has run by the time create returns,
    // so the document must be there already.
    m_handler = m_field->property("handler").value<DocumentHandler *>();
    QVERIFY(m_handler && m_handler->document());
    QVERIFY(m_handler->highlighter());
}

void tst_DocumentHandler::cleanup()
{
    delete m_field;
    m_field = nullptr;
}

void tst_DocumentHandler::setText(const QString &text)
{
    // Replaces the text through a cursor, as an edit: a line feed starts a new block, and the
    // change lands in the undo history, so tests about undo must clear it first.
    QTextCursor cursor(m_handler->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

void tst_DocumentHandler::select(int start, int end)
{
    if (start == end) {
        // An empty range needs its own way: any old selection is dropped first, then the cursor is
        // placed.
        QMetaObject::invokeMethod(m_field, "deselect");
        m_field->setProperty("cursorPosition", start);
    } else {
        QMetaObject::invokeMethod(m_field, "select", Q_ARG(int, start), Q_ARG(int, end));
    }
    // Reading the handler's values proves that the bindings carried the selection over before a
    // test toggles anything. The minimum and maximum allow the ends to be given in either order.
    QCOMPARE(m_handler->selectionStart(), qMin(start, end));
    QCOMPARE(m_handler->selectionEnd(), qMax(start, end));
}

void tst_DocumentHandler::togglesMarkers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("selectedStart");
    QTest::addColumn<int>("selectedEnd");

    // The new selection takes in the markers: "word" at 4 to 8 becomes "*word*" at 4 to 10.
    QTest::newRow("bold between spaces") << "say word now" << 4 << 8 << "*" << "say *word* now" << 4 << 10;
    // With nothing selected the cursor ends up between the two stars, at 1, ready for typing bold
    // text.
    QTest::newRow("empty entry: cursor between") << "" << 0 << 0 << "*" << "**" << 1 << 1;
    // A marker directly after a letter would not open a style, so a space goes in at 2, the star
    // follows at 3, and the selection runs from 3 to 9 without the space.
    QTest::newRow("after a letter gets a space") << "abword" << 2 << 6 << "*" << "ab *word*" << 3 << 9;
    QTest::newRow("before a letter gets a space") << "wordx" << 0 << 4 << "_" << "_word_ x" << 0 << 6;
    // The line break before the word counts as one position and already separates it, so no space
    // is added.
    QTest::newRow("at a line start no space") << "a\nword" << 2 << 6 << "~" << "a\n~word~" << 2 << 8;
    QTest::newRow("code") << "run it" << 4 << 6 << "`" << "run `it`" << 4 << 8;
    QTest::newRow("code block") << "x" << 0 << 1 << "```" << "```x```" << 0 << 7;
}

void tst_DocumentHandler::togglesMarkers()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, marker);
    setText(text);
    select(start, end);
    if (marker == "*")
        m_handler->insertBoldMarkers();
    else if (marker == "_")
        m_handler->insertItalicMarkers();
    else if (marker == "~")
        m_handler->insertStrikeThoughMarkers();
    else if (marker == "`")
        m_handler->insertCodeMarkers();
    else
        m_handler->insertBlockQuoteMarkers();
    QTEST(m_handler->document()->toPlainText(), "after");
    QTEST(selStart(), "selectedStart");
    QTEST(selEnd(), "selectedEnd");
}

void tst_DocumentHandler::toggleAgainRemovesTheMarkers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    QTest::newRow("selected word") << "say word now" << 4 << 8;
    QTest::newRow("empty entry") << "" << 0 << 0;
}

// Toggling the result again gives back the text and its selection.
void tst_DocumentHandler::toggleAgainRemovesTheMarkers()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    setText(text);
    select(start, end);
    m_handler->insertBoldMarkers();
    // The first call left "*word*" selected from 4 to 10, or the cursor between two stars in the
    // empty entry; the second has to recognise its markers in both cases.
    m_handler->insertBoldMarkers();
    QCOMPARE(m_handler->document()->toPlainText(), text);
    QCOMPARE(selStart(), start);
    QCOMPARE(selEnd(), end);
}

void tst_DocumentHandler::codeBlockMarkersAreAlwaysAdded()
{
    setText("x");
    select(0, 1);
    m_handler->insertBlockQuoteMarkers();
    // Three backticks on each side are selected along with the x by now, and the second call wraps
    // them again, which makes six on each side.
    m_handler->insertBlockQuoteMarkers();
    QCOMPARE(m_handler->document()->toPlainText(), QStringLiteral("``````x``````"));
}

void tst_DocumentHandler::toggleIsOneUndoStepAndClearUndoRedoEmptiesTheHistory()
{
    setText("say word now");
    // Takes the insertion by setText out of the history, so the only step left to undo is the
    // toggle.
    m_handler->clearUndoRedo();
    select(4, 8);
    m_handler->insertBoldMarkers();
    QVERIFY(m_handler->document()->isUndoAvailable());
    // One undo must remove both stars; were they two steps, one star would remain.
    m_handler->document()->undo();
    QCOMPARE(m_handler->document()->toPlainText(), QStringLiteral("say word now"));
    // Brings the toggle back as an undoable step, so that clearUndoRedo has something to empty.
    m_handler->document()->redo();
    m_handler->clearUndoRedo();
    QVERIFY(!m_handler->document()->isUndoAvailable());
    QVERIFY(!m_handler->document()->isRedoAvailable());
}

// What the composer keeps as the draft (and sends) has the stars as typed.
void tst_DocumentHandler::boldDraftTravelsWithItsStars()
{
    setText("make it bold");
    select(8, 12);
    m_handler->insertBoldMarkers();
    const DString draft = DraftDocument::toDString(m_handler->document());
    QCOMPARE(DString::toString(draft, 1), QStringLiteral("make it *bold*"));
    DString received = EmojiParser::parse(DString::toString(draft, 1));
    scanMarkup(received);
    // The parser gives one part for each character here: "make it " fills 0 to 7, so the opening
    // star is part 8 and the closing one is the last.
    QCOMPARE(received.at(8).markerType(), DStringMarkerType::BoldOpen);
    QCOMPARE(received.last().markerType(), DStringMarkerType::BoldClose);
}

void tst_DocumentHandler::copiesEmojiAsCharacters()
{
    EmojiFormatter emoji;
    m_field->setProperty("cursorPosition", 0);
    m_handler->insertDString(emoji.createDString("a" + grin() + "b"));
    QCOMPARE(m_handler->length(), 3);
    select(0, 3);
    QCOMPARE(m_handler->copyMessageInputText(), "a" + grin() + "b");
    // An empty selection copies nothing, even with the cursor right beside the emoji.
    select(1, 1);
    QCOMPARE(m_handler->copyMessageInputText(), QString());
}

void tst_DocumentHandler::insertsDStringWithEmojiImages()
{
    EmojiFormatter emoji;
    setText("xy");
    m_field->setProperty("cursorPosition", 1);
    m_handler->insertDString(emoji.createDString("hi " + grin()));
    const DString parts = m_handler->toDString();
    // Inserting at 1 splits "xy": x, h, i, a space, the emoji and y make six parts, with the emoji
    // at index 4. Its text form is the code point in hexadecimal, and toString turns it back into
    // the character.
    QCOMPARE(parts.size(), 6);
    QCOMPARE(parts.at(4).kind(), DStringPartKind::Emoji);
    QCOMPARE(parts.at(4).textForm(), QStringLiteral("1f600"));
    QCOMPARE(DString::toString(parts, 1), "xhi " + grin() + "y");
}

void tst_DocumentHandler::lengthCountsPositions()
{
    setText("ab\nc");
    QCOMPARE(m_handler->length(), 4);
    // characterCount includes the separator that ends the last block, 5 for this text, so one is
    // taken off.
    QCOMPARE(m_handler->document()->characterCount() - 1, 4);
}

// Two like images next to each other share one fragment; each is a part.
void tst_DocumentHandler::twoLikeEmojiInARowAreTwoParts()
{
    EmojiFormatter emoji;
    m_field->setProperty("cursorPosition", 0);
    m_handler->insertDString(emoji.createDString(grin() + grin()));
    QCOMPARE(m_handler->length(), 2);
    QCOMPARE(m_handler->toDString().at(1).kind(), DStringPartKind::Emoji);
    // The draft conversion is checked as well as the handler's own, as both must split the shared
    // fragment.
    QCOMPARE(DraftDocument::toDString(m_handler->document()).size(), 2);
}

void tst_DocumentHandler::rendersMarkupMentionsAndCodeBlocks()
{
    DString text = {marker(DStringMarkerType::BlockOpen)};
    text += DString::fromPlainText(QStringLiteral("code"));
    text += marker(DStringMarkerType::BlockClose);
    text += DString::fromPlainText(QStringLiteral("after "));
    text += marker(DStringMarkerType::BoldOpen);
    text += DString::fromPlainText(QStringLiteral("this"));
    text += marker(DStringMarkerType::BoldClose);
    text += DString::fromPlainText(QStringLiteral(" "));
    text.append(DString::fromMention(QStringLiteral("ben"), QStringLiteral("id"), 0, 4));
    m_handler->setCodeFontName(QStringLiteral("Courier New"));
    QSignalSpy quote(m_handler, &DocumentHandler::blockquoteChanged);
    // The second round renders over the first, which shows that nothing of the old blocks or
    // formats is left behind.
    for (int round = 0; round < 2; ++round) {
        m_handler->setSourceText(text);
        QTextDocument *doc = m_handler->document();
        // No empty block before a leading code block, also the second time.
        QCOMPARE(doc->begin().text(), QStringLiteral("code"));
        QCOMPARE(doc->begin().next().text(), QStringLiteral("after this ben"));
        QTextCursor at(doc);
        // A cursor reports the format of the character before it, so position 1 asks about the "c"
        // of the code.
        at.setPosition(1);
        QCOMPARE(at.charFormat().fontFamily(), QStringLiteral("Courier New"));
        // In "after this ben", offset 8 asks about the "h" of "this" and offset 13 about the "e"
        // of "ben". In Qt 5 a weight of 75 is bold and 50 is normal, so the style must end before
        // the mention.
        at.setPosition(doc->begin().next().position() + 8);
        QCOMPARE(at.charFormat().fontWeight(), 75);
        at.setPosition(doc->begin().next().position() + 13);
        QCOMPARE(at.charFormat().fontWeight(), 50);
    }
    QVERIFY(m_handler->blockquote());
    // The same text was rendered twice, but the value changed only the first time.
    QCOMPARE(quote.count(), 1);
}

// As a message arrives: the line breaks around a code block's fences give
// no empty lines, the others stay.
void tst_DocumentHandler::rendersCodeBlocksWithoutEmptyLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("blocks");
    QTest::newRow("fenced between lines") << "Run this:\u2028```\u2028zemvo -logging\u2028```\u2028then wait"
                                          << QStringList{"Run this:", "zemvo -logging", "then wait"};
    QTest::newRow("line feeds") << "a\n```\nb\n```" << QStringList{"a", "b"};
    QTest::newRow("other breaks stay") << "one\u2028\u2028two" << QStringList{"one", "", "two"};
    QTest::newRow("break inside the block stays") << "```x\u2028y```" << QStringList{"x", "y"};
}

void tst_DocumentHandler::rendersCodeBlocksWithoutEmptyLines()
{
    QFETCH(QString, text);
    DString parts = EmojiParser::parse(text);
    scanMarkup(parts);
    m_handler->setSourceText(parts);
    QStringList blocks;
    // Collected block by block, so an unwanted empty line shows up as an empty string in the list.
    for (QTextBlock block = m_handler->document()->begin(); block.isValid(); block = block.next())
        blocks << block.text();
    QTEST(blocks, "blocks");
}

// A message with many styled runs is one edit of the document, so its
// block is laid out once, not once per run.
void tst_DocumentHandler::rendersManyStylesInOneEdit()
{
    DString parts = EmojiParser::parse(QStringLiteral("plain *bold* and _it_ ").repeated(50));
    scanMarkup(parts);
    // The spy is attached to the document before rendering, so it only sees anything if
    // setSourceText fills this same document and does not replace it.
    QSignalSpy changes(m_handler->document(), &QTextDocument::contentsChange);
    m_handler->setSourceText(parts);
    QCOMPARE(m_handler->document()->toPlainText(), QStringLiteral("plain bold and it ").repeated(50));
    // The clear and the rendering: a few changes, not one per run (200).
    QVERIFY2(changes.count() <= 4, qPrintable(QString::number(changes.count())));
}

void tst_DocumentHandler::cutsRenderingToMaxLines()
{
    // The limit is set before the text, so it already holds for the first rendering.
    m_handler->setMaxLines(2);
    m_handler->setSourceText(EmojiParser::parse(QStringLiteral("one\u2028two  \u2028three\u2028four")));
    QCOMPARE(m_handler->visualLineCount(), 2);
    // Two of the four lines remain. The blanks after "two" are dropped before the ellipsis, which
    // therefore touches the word.
    QCOMPARE(m_handler->document()->toPlainText(), QStringLiteral("one\ntwo\u2026"));
}

QTEST_MAIN(tst_DocumentHandler)
#include "tst_DocumentHandler.moc"
