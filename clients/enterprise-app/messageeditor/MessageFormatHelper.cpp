/*
 * Lookups here read what the highlighter left on each text block, and do no matching of their own.
 * A document without a highlighter therefore has no links or numbers to find. Positions come in
 * relative to the document and are turned into offsets within a block, as the recorded spans are.
 */
#include "MessageFormatHelper.h"

#include "DisplayTextCap.h"
#include "EmojiFormatter.h"
#include "MarkupScanner.h"
#include "MessageSyntaxHighlighter.h"
#include "SyntaxData.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const SyntaxData *dataAt(QQuickTextDocument *document, int pos, int *offset)
{
    if (!document || !document->textDocument())
        return nullptr;
    const QTextBlock block = document->textDocument()->findBlock(pos);
    if (!block.isValid())
        return nullptr;
    *offset = pos - block.position();
    // Gives null when the block has no data or data of another type, and the lookups then answer
    // with an empty string.
    return dynamic_cast<const SyntaxData *>(block.userData());
}

} // namespace

void MessageFormatHelper::attachSyntaxHighlighter(QQuickTextDocument *document, const QString &linkColor,
                                                  const QString &spellingErrorColor)
{
    if (!document || !document->textDocument())
        return;
    // The document becomes the parent and deletes it, so no pointer is kept. Each call adds
    // another highlighter, so one call per document is enough.
    new MessageSyntaxHighlighter(QColor(linkColor), QColor(spellingErrorColor), document->textDocument(), false,
                                 QString());
}

QString MessageFormatHelper::linkAt(QQuickTextDocument *document, int pos) const
{
    int offset = 0;
    const SyntaxData *data = dataAt(document, pos, &offset);
    if (!data)
        return QString();
    for (const SyntaxSpan &span : data->links) {
        // A span of start 5 and length 10 answers for offsets 6 to 14: at 5 the position is still
        // in front of the link.
        if (span.start < offset && offset < span.start + span.length)
            return span.target;
    }
    return QString();
}

QString MessageFormatHelper::numberAt(QQuickTextDocument *document, int pos) const
{
    int offset = 0;
    const SyntaxData *data = dataAt(document, pos, &offset);
    if (!data)
        return QString();
    for (const SyntaxSpan &span : data->numbers) {
        if (span.start <= offset && offset < span.start + span.length)
            return span.target;
    }
    return QString();
}

DString MessageFormatHelper::messageSource(const QString &text) const
{
    static const EmojiFormatter formatter;
    const DisplayTextCap::Cut cut = DisplayTextCap::piece(text, 0);
    // Cutting comes first, so emoji and markup work is spent only on the piece that is shown.
    DString parts = formatter.createDString(text.left(cut.end));
    scanMarkup(parts);
    return parts;
}
