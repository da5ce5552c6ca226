/*
 * Turns the entry's document into a draft and back by keeping a mention's data in character
 * formats, so that the text itself needs no marks. toDString walks the blocks and their fragments
 * and reads each fragment's format to choose the kind of part; fill goes the other way and inserts
 * text under the same formats. insertMention and removeDamagedMention edit the document in place,
 * and the latter relies on typed text taking over the format around it. The state lives in the
 * document, since the class has no fields of its own.
 */
#include "DraftDocument.h"

#include "EmojiFormatter.h"
#include "MentionTextObject.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace {

bool isMention(const QTextFormat &format)
{
    return format.objectType() == DraftDocument::mentionObjectType;
}

QString mentionName(const QTextFormat &format)
{
    return format.property(DraftDocument::NameProperty).toString();
}

// Text inserted without a format would take over that of the mention before it and so become part
// of the mention.
QTextCharFormat plainFormat()
{
    QTextCharFormat format;
    format.setObjectType(DraftDocument::plainObjectType);
    return format;
}

QTextCharFormat mentionFormat(const QString &name, const QString &userId, int start, int end)
{
    QTextCharFormat format;
    format.setObjectType(DraftDocument::mentionObjectType);
    format.setProperty(DraftDocument::NameProperty, name);
    format.setProperty(DraftDocument::UserIdProperty, userId);
    format.setProperty(DraftDocument::StartProperty, start);
    format.setProperty(DraftDocument::EndProperty, end);
    return format;
}

void appendFragment(DString &draft, const QTextFragment &fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    if (isMention(format)) {
        draft.append(DString::fromMention(mentionName(format), format.property(DraftDocument::UserIdProperty).toString(),
                                          format.property(DraftDocument::StartProperty).toInt(),
                                          format.property(DraftDocument::EndProperty).toInt()));
    } else if (format.isImageFormat()) {
        draft.append(EmojiFormatter::partFromImageSource(format.toImageFormat().name()));
    } else {
        draft.append(DString::fromPlainText(fragment.text()));
    }
}

} // namespace

void DraftDocument::registerMentionHandler(QTextDocument *document, QObject *owner)
{
    document->documentLayout()->registerHandler(mentionObjectType, new MentionTextObject(owner));
}

DString DraftDocument::toDString(const QTextDocument *document)
{
    DString draft;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The separator goes before each block but the first: paragraphs "a" and "b" give a,
        // U+2028, b. An empty document, one block without fragments, gives an empty draft.
        if (block != document->begin())
            appendPlain(draft, QString(QChar(0x2028)));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().isValid())
                appendFragment(draft, it.fragment());
        }
    }
    return draft;
}

void DraftDocument::fill(QTextDocument *document, const DString &draft)
{
    document->clear();
    QTextCursor cursor(document);
    QString run;
    for (const DStringPart &part : draft) {
        if (part.kind() == DStringPartKind::Plain) {
            // Plain parts are gathered and written in one insertion when another kind of part, or
            // the end, is reached, which keeps the order.
            run += part.textForm();
            continue;
        }
        cursor.insertText(run, plainFormat());
        run.clear();
        if (part.kind() == DStringPartKind::Emoji)
            cursor.insertHtml(EmojiFormatter::imageTag(part.textForm(), true));
        else if (part.kind() == DStringPartKind::MentionStart)
            cursor.insertText(QLatin1Char('@') + part.mentionName(),
                              mentionFormat(part.mentionName(), part.mentionId(), part.mentionStart(), part.mentionEnd()));
    }
    cursor.insertText(run, plainFormat());
    cursor.movePosition(QTextCursor::End);
}

void DraftDocument::insertMention(QTextDocument *document, int position, const QString &name, const QString &userId)
{
    QTextCursor cursor(document);
    // The character count includes the closing paragraph separator, so the last valid cursor
    // position is one less; an empty document allows 0.
    cursor.setPosition(qBound(0, position, document->characterCount() - 1));
    // The name "Ann" at position 5 records start 5 and end 9, one past its last letter, with the
    // "@" counted.
    cursor.insertText(QLatin1Char('@') + name, mentionFormat(name, userId, position, position + name.size() + 1));
    cursor.insertText(QStringLiteral(" "), plainFormat());
}

bool DraftDocument::removeDamagedMention(QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !isMention(fragment.charFormat())
                || fragment.text() == QLatin1Char('@') + mentionName(fragment.charFormat()))
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            // Removal changes the blocks being walked, so the walk ends here; a caller clears
            // several damaged mentions by repeating the call until it returns false.
            return true;
        }
    }
    return false;
}
