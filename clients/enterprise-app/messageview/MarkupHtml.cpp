/*
 * Turns scanned message parts into an HTML string in one forward pass. markupDisplayHtml() appends
 * text and image tags to the output itself, while TagStack appends the style tags to the same
 * string, so the order of calls is the order of the markup. The stack is what keeps tags nested
 * when marked spans overlap. Line breaks next to a code block are dropped by looking one part back
 * and up to three parts ahead.
 */
#include "MarkupHtml.h"

#include "EmojiFormatter.h"

#include <QVector>

namespace {

enum class Style { Bold, Italic, Strike, Code, Block };

const char *openTag(Style style)
{
    switch (style) {
    case Style::Bold: return "<b>";
    case Style::Italic: return "<i>";
    case Style::Strike: return "<s>";
    // A grey that lets the bubble show through, on light and dark themes.
    case Style::Code: return "<code style=\"background-color:rgba(128,128,128,20%)\">";
    case Style::Block: return "<pre style=\"background-color:rgba(128,128,128,20%)\">";
    }
    // Reached only by a value outside the enum, since the switch covers each style.
    return "";
}

const char *closeTag(Style style)
{
    switch (style) {
    case Style::Bold: return "</b>";
    case Style::Italic: return "</i>";
    case Style::Strike: return "</s>";
    case Style::Code: return "</code>";
    case Style::Block: return "</pre>";
    }
    return "";
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

bool isLineBreak(const DStringPart &part)
{
    const QString &c = part.characterForm();
    // The kind matters too: a line break that the scan has turned into a marker is no longer text
    // and must not use up skipBreak.
    return part.kind() == DStringPartKind::Plain &&
           (c == QLatin1String("\n") || c == QString(QChar(0x2028)));
}

// The tags of the open spans, innermost last.
class TagStack
{
public:
    explicit TagStack(QString &out)
        : m_out(out)
    {
    }

    void open(Style style)
    {
        // A style is on the stack at most once, so a repeated opener writes nothing and a single
        // closer ends the style.
        if (m_open.contains(style))
            return;
        m_open.append(style);
        m_out += QLatin1String(openTag(style));
    }

    // Closes the span and every span opened inside it, then reopens those.
    void close(Style style)
    {
        const int at = m_open.lastIndexOf(style);
        if (at < 0)
            return;
        for (int i = m_open.size() - 1; i >= at; --i)
            m_out += QLatin1String(closeTag(m_open.at(i)));
        // The inner styles are copied before the stack shrinks, and it must shrink before they
        // reopen, or open() would find them still listed and write no tag. With Code then Bold
        // open, closing Code writes the end tags of Bold and Code, then opens Bold again.
        const QVector<Style> inner = m_open.mid(at + 1);
        m_open.resize(at);
        for (Style s : inner)
            open(s);
    }

    void closeAll()
    {
        for (int i = m_open.size() - 1; i >= 0; --i)
            m_out += QLatin1String(closeTag(m_open.at(i)));
        m_open.clear();
    }

private:
    QString &m_out;
    QVector<Style> m_open;
};

// True when a fence of a code block (two hidden backticks and its opening or
// closing marker) follows part i.
bool beforeFence(const DString &parts, int i)
{
    // The fence takes parts i + 1 to i + 3, so a part with fewer than three after it cannot stand
    // before one.
    if (i + 3 >= parts.size())
        return false;
    const DStringMarkerType fence = parts.at(i + 3).markerType();
    return parts.at(i + 1).markerType() == DStringMarkerType::Hidden &&
           parts.at(i + 2).markerType() == DStringMarkerType::Hidden &&
           (fence == DStringMarkerType::BlockOpen || fence == DStringMarkerType::BlockClose);
}

} // namespace

QString markupDisplayHtml(const DString &parts, bool smallEmojis)
{
    QString out;
    TagStack tags(out);
    // A code block is a block of its own: the line breaks that only set it
    // off from the text around it would show as empty lines.
    bool skipBreak = false;
    for (int i = 0; i < parts.size(); ++i) {
        const DStringPart &part = parts.at(i);
        // For the text "a", a fence, "x", a fence and "b", each on its own line, all four breaks
        // go: two because a fence follows them, two because a block marker has just set skipBreak.
        // Only one break is dropped after a marker, so further empty lines remain.
        if (isLineBreak(part) && (skipBreak || beforeFence(parts, i))) {
            skipBreak = false;
            continue;
        }
        skipBreak = false;
        switch (part.kind()) {
        case DStringPartKind::Plain: out += escaped(part.textForm()); break;
        case DStringPartKind::Emoji: out += EmojiFormatter::imageTag(part.textForm(), smallEmojis); break;
        case DStringPartKind::MentionStart: out += escaped(part.mentionName()); break;
        case DStringPartKind::Marker:
            switch (part.markerType()) {
            case DStringMarkerType::BoldOpen: tags.open(Style::Bold); break;
            case DStringMarkerType::BoldClose: tags.close(Style::Bold); break;
            case DStringMarkerType::ItalicOpen: tags.open(Style::Italic); break;
            case DStringMarkerType::ItalicClose: tags.close(Style::Italic); break;
            case DStringMarkerType::StrikeOpen: tags.open(Style::Strike); break;
            case DStringMarkerType::StrikeClose: tags.close(Style::Strike); break;
            case DStringMarkerType::CodeOpen: tags.open(Style::Code); break;
            case DStringMarkerType::CodeClose: tags.close(Style::Code); break;
            case DStringMarkerType::BlockOpen:
                tags.open(Style::Block);
                skipBreak = true;
                break;
            case DStringMarkerType::BlockClose:
                tags.close(Style::Block);
                skipBreak = true;
                break;
            // Hidden markers write nothing, which is how the outer backticks of a fence and the
            // blanks just inside a span disappear.
            default: break;
            }
            break;
        default: break;
        }
    }
    tags.closeAll();
    return out;
}
