/*
 * Renders a DString into the QTextDocument of a QML text item, reads that document back as a
 * DString, and toggles formatting markers around the selection. setTarget() supplies the document,
 * and the methods that need it do nothing or return an empty result until then. Rendering goes
 * from setSourceText() to update(), which walks the parts, hands markers to applyMarker() and
 * finally lets limitLines() shorten the result. Editing works the other way: toDString() takes a
 * snapshot, and its part indices serve as cursor positions in the document.
 */
#include "DocumentHandler.h"

#include "EmojiFormatter.h"
#include "MessageSyntaxHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

namespace {

const QString boldMarker = QStringLiteral("*");
const QString italicMarker = QStringLiteral("_");
const QString strikeMarker = QStringLiteral("~");
const QString codeMarker = QStringLiteral("`");
const QString blockMarker = QStringLiteral("```");
// Upper bounds for the loops in limitLines(), so that a layout that does not shrink cannot hold
// the GUI thread forever.
constexpr int maxLineCuts = 1000;
constexpr int maxTrailingTrims = 100;

QBrush brushOf(const QString &color)
{
    return QBrush(QColor(color));
}

// A neighbour that is not white space (an emoji or marker counts as such)
// gets a space between it and the marker.
bool needsSpace(const DString &parts, int index)
{
    if (index < 0 || index >= parts.size())
        return false;
    // A part with an empty text form counts as not blank. Indices outside the text returned false
    // above, so no space is added at the start or end of a message.
    const QString text = parts.at(index).textForm();
    return text.isEmpty() || !text.trimmed().isEmpty();
}

// Goes character by character because one fragment can hold several equal images side by side,
// each as one object replacement character. Such a character becomes an emoji part if the fragment
// has an image format; without one it is dropped when it is the fragment's whole text.
void appendFragment(DString &parts, const QTextFragment &fragment)
{
    const QString text = fragment.text();
    const QTextCharFormat format = fragment.charFormat();
    for (const QChar c : text) {
        if (c == QChar::ObjectReplacementCharacter && format.isImageFormat())
            parts.append(EmojiFormatter::partFromImageSource(format.toImageFormat().name()));
        else if (c == QChar::ObjectReplacementCharacter && text.size() == 1)
            continue;
        else
            appendPlain(parts, QString(c));
    }
}

bool isLineBreak(const DString &parts, int index)
{
    if (index < 0 || index >= parts.size() || parts.at(index).kind() != DStringPartKind::Plain)
        return false;
    const QString c = parts.at(index).characterForm();
    return c == QLatin1String("\n") || c == QString(QChar(0x2028)) || c == QString(QChar(0x2029));
}

bool isFence(const DStringPart &part)
{
    return part.kind() == DStringPartKind::Marker
           && (part.markerType() == DStringMarkerType::BlockOpen || part.markerType() == DStringMarkerType::BlockClose);
}

// A code block is a block of its own: the line breaks that only set its
// fences off from the text around them would show as empty lines.
QVector<bool> fenceBreaks(const DString &parts)
{
    // One flag per part, under the same index that update() uses. For a, newline, three backtick
    // markers, x, newline, three backtick markers, newline, b, the flags are set at 1, 6 and 10.
    // One break on each side of a fence is dropped, so further empty lines stay visible.
    QVector<bool> skip(parts.size(), false);
    for (int i = 0; i < parts.size(); ++i) {
        if (!isFence(parts.at(i)))
            continue;
        // The fence's other backticks are markers too.
        int first = i, last = i;
        while (first > 0 && parts.at(first - 1).kind() == DStringPartKind::Marker)
            --first;
        while (last + 1 < parts.size() && parts.at(last + 1).kind() == DStringPartKind::Marker)
            ++last;
        if (isLineBreak(parts, first - 1))
            skip[first - 1] = true;
        if (isLineBreak(parts, last + 1))
            skip[last + 1] = true;
    }
    return skip;
}

} // namespace

DocumentHandler::DocumentHandler(QObject *parent) : QObject(parent) {}

// Binds the handler to a text item and takes its document from the textDocument property. The
// colours are read at this moment to decide on a highlighter, so they have to be set before the
// target. With spell checking on, the highlighter gets no term to highlight.
void DocumentHandler::setTarget(QQuickItem *target)
{
    m_document = nullptr;
    m_target = target;
    if (!target)
        return;
    followWidth();
    auto *quickDocument = target->property("textDocument").value<QQuickTextDocument *>();
    if (quickDocument && quickDocument->textDocument()) {
        m_document = quickDocument->textDocument();
        // Without colours the item's owner highlights it, if at all.
        if (m_linkColor.isEmpty() && m_spellingErrorColor.isEmpty()) {
            emit targetChanged();
            return;
        }
        const bool spellCheck = !m_spellingErrorColor.isEmpty();
        m_highlighter = new MessageSyntaxHighlighter(QColor(m_linkColor),
                                                     spellCheck ? QColor(m_spellingErrorColor) : QColor(),
                                                     m_document, spellCheck,
                                                     spellCheck ? QString() : m_termHighlight);
    }
    emit targetChanged();
}

// The old connection goes first, so repeated calls do not make one width change render several
// times. Width matters just with a line limit, because wrapping decides how many lines there are;
// update() then starts again from the source text, since the cut text is gone from the document.
void DocumentHandler::followWidth()
{
    disconnect(m_widthConnection);
    if (m_target && m_maxLines >= 1)
        m_widthConnection = connect(m_target, &QQuickItem::widthChanged, this, &DocumentHandler::update);
}

void DocumentHandler::setSourceText(const DString &text)
{
    // Assignment is skipped when both share their data, but the signal and the rendering follow in
    // either case, so setting the same text renders it again.
    if (!m_sourceText.isSharedWith(text))
        m_sourceText = text;
    emit sourceTextChanged();
    update();
}

// The brush is cached beside the name, so both must change together: applyMarker() tests the name
// for emptiness and paints with the brush. Like the other style setters, this one does not render;
// the next update() picks the value up.
void DocumentHandler::setBlockquoteFontColor(const QString &color)
{
    if (color == m_blockquoteFontColor)
        return;
    m_blockquoteFontColor = color;
    m_blockquoteBrush = brushOf(color);
    emit blockquoteFontColorChanged();
}

void DocumentHandler::setCodeFontName(const QString &name)
{
    if (name == m_codeFontName)
        return;
    m_codeFontName = name;
    emit codeFontNameChanged();
}

void DocumentHandler::setCodeFontForegroundColor(const QString &color)
{
    if (color == m_codeFontForegroundColor)
        return;
    m_codeFontForegroundColor = color;
    m_codeForegroundBrush = brushOf(color);
    emit codeFontForegroundColorChanged();
}

void DocumentHandler::setCodeFontBackgroundColor(const QString &color)
{
    if (color == m_codeFontBackgroundColor)
        return;
    m_codeFontBackgroundColor = color;
    m_codeBackgroundBrush = brushOf(color);
    emit codeFontBackgroundColorChanged();
}

void DocumentHandler::setLineHeight(int percent)
{
    if (percent == m_lineHeight)
        return;
    m_lineHeight = percent;
    emit lineHeightChanged();
}

void DocumentHandler::setMaxLines(int lines)
{
    if (lines != m_maxLines) {
        m_maxLines = lines;
        emit maxLinesChanged();
    }
    followWidth();
}

void DocumentHandler::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit compactChanged();
}

bool DocumentHandler::hasUsableCursor() const
{
    return m_document != nullptr;
}

void DocumentHandler::insertPlainText(const QString &text)
{
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less: 0 in an empty document. A stale cursor position is clamped into that range.
    cursor.setPosition(qBound(0, m_cursorPosition, m_document->characterCount() - 1));
    cursor.insertText(text);
}

// Collects plain characters into a run and writes the run before each other part, which keeps the
// order: a, b, emoji, c becomes "ab", an image, "c". Parts that are neither plain nor emoji put
// nothing into the document. The edit block makes the insertion one undo step.
void DocumentHandler::insertDString(const DString &text)
{
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    cursor.setPosition(qBound(0, m_cursorPosition, m_document->characterCount() - 1));
    cursor.beginEditBlock();
    QString run;
    for (const DStringPart &part : text) {
        if (part.kind() == DStringPartKind::Plain) {
            run += part.characterForm();
            continue;
        }
        cursor.insertText(run);
        run.clear();
        if (part.kind() == DStringPartKind::Emoji)
            cursor.insertHtml(EmojiFormatter::imageTag(part.textForm(), m_lineHeight != 100));
    }
    cursor.insertText(run);
    cursor.endEditBlock();
}

DString DocumentHandler::toDString() const
{
    DString parts;
    if (!hasUsableCursor())
        return parts;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        // A block boundary takes one position in the document, so it must give one line feed here.
        // Blocks "ab" and "c" read as a, b, newline, c, with c at 3 on both sides; the marker
        // methods rely on this match.
        if (block != m_document->begin())
            appendPlain(parts, QStringLiteral("\n"));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().isValid())
                appendFragment(parts, it.fragment());
        }
    }
    return parts;
}

// Works on the stored selection and writes the corrected bounds back to it. An end of -1 or past
// the text means up to the end, and a start at or after the end copies nothing.
QString DocumentHandler::copyMessageInputText()
{
    if (!hasUsableCursor())
        return QString();
    if (m_selectionStart < 0)
        m_selectionStart = 0;
    const DString parts = toDString();
    if (m_selectionEnd > parts.size() || m_selectionEnd == -1)
        m_selectionEnd = parts.size();
    QString copied;
    for (int i = m_selectionStart; i < m_selectionEnd; ++i)
        copied += parts.at(i).characterForm();
    return copied;
}

void DocumentHandler::insertBoldMarkers() { toggleMarkers(boldMarker); }
void DocumentHandler::insertItalicMarkers() { toggleMarkers(italicMarker); }
void DocumentHandler::insertStrikeThoughMarkers() { toggleMarkers(strikeMarker); }
void DocumentHandler::insertCodeMarkers() { toggleMarkers(codeMarker); }
void DocumentHandler::insertBlockQuoteMarkers() { toggleMarkers(blockMarker); }

// Counts parts, so an emoji is one. Each call reads the whole document again.
int DocumentHandler::length() const
{
    return toDString().size();
}

void DocumentHandler::clearUndoRedo()
{
    if (m_document)
        m_document->clearUndoRedoStacks();
}

// A toggle is one step of the undo history.
void DocumentHandler::toggleMarkers(const QString &marker)
{
    if (!hasUsableCursor())
        return;
    // The selection may have been made backwards, so the smaller bound becomes the start. Equal
    // bounds mean a bare cursor.
    const int start = qMax(0, qMin(m_selectionStart, m_selectionEnd));
    const int end = qMax(m_selectionStart, m_selectionEnd);
    const DString parts = toDString();
    if (!removeMarkers(parts, marker, start, end))
        addMarkers(parts, marker, start, end);
}

// Removes a pair of markers if it sits at both ends of the selection or directly around a bare
// cursor, and returns false without touching the document otherwise. Spaces that addMarkers() put
// outside the pair stay.
bool DocumentHandler::removeMarkers(const DString &parts, const QString &marker, int start, int end)
{
    if (!(start < parts.size() && end <= parts.size() && end >= 1 && parts.at(start).textForm() == marker
          && parts.at(end - 1).textForm() == marker))
        return false;
    const bool selected = start != end;
    // A single selected marker would match as both the opening and the closing one.
    if (selected && end - start < 2)
        return false;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    const int first = selected ? start : start - 1;
    // The first deletion moves the closing marker one place left. With "*abc*" selected as 0 to 5,
    // deleting at 0 leaves it at 3, which is end - 2. With a bare cursor both markers are deleted
    // at the same position, just before the cursor.
    const int second = selected ? end - 2 : start - 1;
    cursor.setPosition(first);
    cursor.deleteChar();
    cursor.setPosition(second);
    cursor.deleteChar();
    cursor.endEditBlock();
    if (selected)
        selectOnTarget(start, end - 2);
    else if (m_target)
        m_target->setProperty("cursorPosition", first);
    return true;
}

// Puts the marker on both sides, with a space towards a neighbour that is not blank. Selecting 1
// to 3 in "xaby" gives "x *ab* y": openStart is 2, closeAt is 5, and 2 to 6 is selected
// afterwards. That selection includes the markers, so the next toggle finds and removes them.
void DocumentHandler::addMarkers(const DString &parts, const QString &marker, int start, int end)
{
    const bool selected = start != end;
    const bool spaceBefore = start >= 1 && needsSpace(parts, start - 1);
    const bool spaceAfter = needsSpace(parts, end);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setPosition(qMin(start, m_document->characterCount() - 1));
    const int openStart = start + (spaceBefore ? 1 : 0);
    cursor.insertText((spaceBefore ? QStringLiteral(" ") : QString()) + marker);
    // The selection's end has moved by what went in before it.
    const int closeAt = end + (openStart - start) + marker.size();
    cursor.setPosition(qMin(closeAt, m_document->characterCount() - 1));
    cursor.insertText(marker + (spaceAfter ? QStringLiteral(" ") : QString()));
    cursor.endEditBlock();
    if (selected)
        selectOnTarget(openStart, closeAt + marker.size());
    else if (m_target)
        m_target->setProperty("cursorPosition", openStart + marker.size());
}

void DocumentHandler::selectOnTarget(int start, int end)
{
    if (!m_target)
        return;
    // Called by name because the target is known just as a QQuickItem. The cursor that made the
    // edit is separate from the item's own, so the selection has to be set on the item.
    QMetaObject::invokeMethod(m_target, "deselect");
    QMetaObject::invokeMethod(m_target, "select", Q_ARG(int, start), Q_ARG(int, end));
}

// Adds to the document's own line count the wrapped lines of each block beyond its first, so a
// block laid out in three lines adds 2. qMax keeps a block without laid out lines from lowering
// the sum.
int DocumentHandler::visualLineCount() const
{
    if (!m_document)
        return 0;
    int lines = m_document->lineCount();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (block.layout())
            lines += qMax(0, block.layout()->lineCount() - 1);
    }
    return lines;
}

// Rebuilds the whole document from m_sourceText. Plain characters gather in `pending`, which must
// be written before a marker changes the cursor's format, or the earlier text would take on the
// new style.
void DocumentHandler::update()
{
    if (!m_document)
        return;
    m_document->clear();
    m_renderCount = 0;
    m_pendingBlockBreak = false;
    QTextCursor cursor(m_document);
    // One edit: the layout follows once, not after every styled run (a
    // message with many markers would lay its block out once per run).
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat = cursor.blockFormat();
    blockFormat.setLineHeight(m_lineHeight, QTextBlockFormat::ProportionalHeight);
    // Set on the first block after clear(); insertBlock() carries the current block format on to
    // the later ones.
    cursor.setBlockFormat(blockFormat);

    QString pending;
    QTextCharFormat beforeEmoji;
    bool previousEmoji = false;
    const QVector<bool> skip = fenceBreaks(m_sourceText);
    for (int i = 0; i < m_sourceText.size(); ++i) {
        const DStringPart &part = m_sourceText.at(i);
        if (skip.at(i))
            continue;
        if (part.kind() == DStringPartKind::Plain) {
            // The break owed by a closed code block is made here, when something follows it. A
            // message that ends with the block thus gets no empty last line.
            if (m_pendingBlockBreak) {
                m_pendingBlockBreak = false;
                cursor.insertText(pending);
                pending.clear();
                cursor.insertBlock();
            }
            // Inserting the image as HTML changes the cursor's format, so text right after an
            // emoji gets the format from before it.
            if (previousEmoji)
                cursor.setCharFormat(beforeEmoji);
            pending += part.characterForm();
            ++m_renderCount;
            previousEmoji = false;
            continue;
        }
        cursor.insertText(pending);
        pending.clear();
        if (part.kind() == DStringPartKind::Emoji) {
            // In a row of emojis the format is saved at the first one; at the second the cursor
            // already carries the image's format.
            if (!previousEmoji)
                beforeEmoji = cursor.charFormat();
            if (m_pendingBlockBreak) {
                m_pendingBlockBreak = false;
                cursor.insertBlock();
            }
            cursor.insertHtml(EmojiFormatter::imageTag(part.textForm(), m_lineHeight != 100));
            ++m_renderCount;
        } else if (part.kind() == DStringPartKind::MentionStart) {
            cursor.insertText(part.mentionName());
        } else if (part.kind() == DStringPartKind::Marker) {
            applyMarker(cursor, part);
        }
        previousEmoji = part.kind() == DStringPartKind::Emoji;
    }
    cursor.insertText(pending);
    // The edit has to end before limitLines() runs, because line counts come from the layout,
    // which is brought up to date at that point.
    cursor.endEditBlock();
    if (m_maxLines > 0)
        limitLines(cursor);
}

// Changes a copy of the cursor's format and sets it back, so the style applies to text inserted
// from then on. Code spans and code blocks save the previous look in the same members, not on a
// stack, so a pair has to close before the next one opens.
void DocumentHandler::applyMarker(QTextCursor &cursor, const DStringPart &part)
{
    QTextCharFormat format = cursor.charFormat();
    switch (part.markerType()) {
    case DStringMarkerType::BoldOpen: format.setFontWeight(75); break;
    case DStringMarkerType::BoldClose: format.setFontWeight(50); break;
    case DStringMarkerType::ItalicOpen: format.setFontItalic(true); break;
    case DStringMarkerType::ItalicClose: format.setFontItalic(false); break;
    case DStringMarkerType::StrikeOpen: format.setFontStrikeOut(true); break;
    case DStringMarkerType::StrikeClose: format.setFontStrikeOut(false); break;
    case DStringMarkerType::CodeOpen:
        m_savedFont = format.font();
        m_savedForeground = format.foreground();
        m_savedBackground = format.background();
        format.setFontFamily(m_codeFontName);
        format.setForeground(m_codeForegroundBrush);
        format.setBackground(m_codeBackgroundBrush);
        break;
    case DStringMarkerType::CodeClose:
        format.setFont(m_savedFont);
        format.setForeground(m_savedForeground);
        format.setBackground(m_savedBackground);
        break;
    case DStringMarkerType::BlockOpen:
        // A block that begins the message needs no break before it; m_renderCount is 0 until a
        // plain character or an emoji has been rendered.
        if (m_renderCount != 0 && !m_compact)
            cursor.insertBlock();
        m_savedFont = format.font();
        m_savedForeground = QBrush(format.foreground().color());
        format.setFontFamily(m_codeFontName);
        // The blockquote colour wins if one is set, otherwise the code colour serves. The
        // background is not changed for a block, so there is none to restore at its close.
        format.setForeground(m_blockquoteFontColor.isEmpty() ? m_codeForegroundBrush : m_blockquoteBrush);
        break;
    case DStringMarkerType::BlockClose:
        format.setFont(m_savedFont);
        format.setForeground(m_savedForeground);
        if (!m_blockquote) {
            m_blockquote = true;
            emit blockquoteChanged();
        }
        m_pendingBlockBreak = true;
        break;
    case DStringMarkerType::Hidden:
    case DStringMarkerType::None:
        return;
    }
    cursor.setCharFormat(format);
}

// Cuts the rendering to maxLines visual lines, the last one ending in an
// ellipsis with no white space before it.
void DocumentHandler::limitLines(QTextCursor &cursor)
{
    // Each round counts again, since removing a line that is its own block leaves an empty block
    // behind, and an added ellipsis can wrap onto a new line. The edits are not grouped, because
    // finding the next line needs a current layout.
    for (int round = 0; round < maxLineCuts && visualLineCount() > m_maxLines; ++round) {
        const int count = visualLineCount();
        for (int cut = 0; cut < count - m_maxLines; ++cut) {
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
            cursor.select(QTextCursor::LineUnderCursor);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        // After a wrapped line is cut, this takes the last character of the line before, making
        // room for the ellipsis. After a whole block is cut, it takes the separator and so removes
        // the empty block.
        cursor.deletePreviousChar();
        for (int trim = 0; trim < maxTrailingTrims; ++trim) {
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            const QString last = cursor.selectedText();
            // An empty selection means that the document has nothing left to trim, and the
            // ellipsis is then added at once. A paragraph separator counts as white space, so
            // trailing empty blocks go as well.
            if (!last.isEmpty() && last.trimmed().isEmpty()) {
                cursor.removeSelectedText();
                continue;
            }
            cursor.clearSelection();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QString(QChar(0x2026)));
            break;
        }
    }
}
