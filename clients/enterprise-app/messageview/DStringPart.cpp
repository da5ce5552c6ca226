#include "DStringPart.h"

#include <algorithm>

DStringPart::DStringPart(const QString &characters, const QString &text, const QString &copy,
                         DStringPartKind kind, const DStringMention &mention)
    : m_textForm(text)
    , m_characterForm(normalised(characters))
    , m_copyForm(copy)
    , m_kind(kind)
{
    if (!mention.name.isEmpty()) {
        m_mentionId = mention.id;
        m_mentionName = mention.name;
        m_mentionStart = mention.start;
        m_mentionEnd = mention.end;
    }
}

DStringPart::DStringPart(const QString &text)
    : m_textForm(text)
    , m_characterForm(text)
{
}

void DStringPart::appendText(const QString &text)
{
    if (m_kind != DStringPartKind::Plain)
        return;
    m_textForm += text;
    m_copyForm += text;
    m_characterForm += text;
}

bool DStringPart::operator==(const DStringPart &other) const
{
    return m_textForm == other.m_textForm && m_characterForm == other.m_characterForm
        && m_copyForm == other.m_copyForm && m_kind == other.m_kind
        && m_markerType == other.m_markerType && m_mentionId == other.m_mentionId
        && m_mentionName == other.m_mentionName && m_mentionStart == other.m_mentionStart
        && m_mentionEnd == other.m_mentionEnd;
}

// A rich-text document holds U+FFFC for an embedded object and the editor
// gives U+2028 for a line break; plain text needs a space and a line feed.
QString DStringPart::normalised(const QString &characters)
{
    if (characters.size() == 1 && characters.at(0) == QChar(0x2028))
        return QStringLiteral("\n");
    // Shared, not copied, when nothing changes: a parse makes a part of
    // every character.
    const auto special = [](QChar c) { return c.unicode() >= 0xFFF9; };
    if (std::none_of(characters.cbegin(), characters.cend(), special))
        return characters;
    QString result = characters;
    std::replace_if(result.begin(), result.end(), special, QLatin1Char(' '));
    return result;
}
