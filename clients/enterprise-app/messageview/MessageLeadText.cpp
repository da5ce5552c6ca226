#include "MessageLeadText.h"

#include "DString.h"
#include "EmojiNames.h"
#include "EmojiParser.h"
#include "MarkupHtml.h"
#include "MarkupScanner.h"

namespace {

const QChar kNoBreakSpace(0x00A0);

bool isMarkerCharacter(char16_t u)
{
    return u == '*' || u == '_' || u == '~' || u == '`';
}

QString withLineBreaks(QString html)
{
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return html;
}

} // namespace

MessageLeadText MessageLeadText::of(const QString &text)
{
    MessageLeadText piece;
    if (needsNoParse(text)) {
        piece.m_html = withLineBreaks(text.toHtmlEscaped());
        if (showsAsPlainText(text))
            piece.m_plainCharacters = text;
        return piece;
    }
    DString parts = EmojiParser::parse(text);
    scanMarkup(parts);
    piece.m_html = loosenNoBreakSpaces(withLineBreaks(markupDisplayHtml(parts, false)));
    QString characters;
    characters.reserve(parts.size());
    for (const DStringPart &part : qAsConst(parts)) {
        if (part.kind() != DStringPartKind::Plain)
            return piece;
        characters += part.characterForm();
    }
    if (showsAsPlainText(characters))
        piece.m_plainCharacters = characters == text ? text : characters;
    return piece;
}

// Printable ASCII and line feeds, none of them a formatting marker or an
// emoji of its own: the parse would make one plain part of each character
// and the scan would leave them all so.
bool MessageLeadText::needsNoParse(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool printable = (u >= 0x20 && u < 0x7F) || u == '\n';
        if (!printable || isMarkerCharacter(u) || EmojiNames::isAvailableAlone(u))
            return false;
    }
    return true;
}

// What the bubble's highlighter would colour (links, addresses, mentions)
// and what a plain text item lays out otherwise than a document (control
// characters, tabs, and line breaks, after which a document is as wide as
// its text on one line) keeps the rich rendering.
bool MessageLeadText::showsAsPlainText(const QString &characters)
{
    if (characters.isEmpty() || characters.contains(QLatin1Char('@'))
        || characters.contains(QLatin1String("://")))
        return false;
    for (const QChar c : characters) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// Each no-break space followed by anything but another one becomes a
// space, so a word run keeps one hard space at the start of a run of them.
QString MessageLeadText::loosenNoBreakSpaces(QString html)
{
    if (html.size() <= 2)
        return html;
    for (int i = 0; i + 1 < html.size(); ++i) {
        if (html[i] == kNoBreakSpace && html[i + 1] != kNoBreakSpace)
            html[i] = QLatin1Char(' ');
    }
    return html;
}
