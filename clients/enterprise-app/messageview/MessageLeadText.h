#pragma once

#include <QString>

// One piece of a message text as a message row shows it (see
// DisplayTextCap): its display markup, for the labels that render the
// item's own markup, and, when the piece is nothing but characters (no
// emoji, formatting marker, mention, link or address in it), those
// characters, which a row can lay out as plain text without a document.
// Most texts are such, and most are ASCII: those are not parsed at all.
// No state; any thread.
class MessageLeadText
{
public:
    // The piece for `text`, which is the piece's part of the stored text.
    static MessageLeadText of(const QString &text);

    // Escaped characters, emoji as image tags, spans as tags, line breaks
    // as "<br/>".
    const QString &html() const { return m_html; }
    // Empty when the piece needs the rich rendering.
    const QString &plainCharacters() const { return m_plainCharacters; }

private:
    static bool needsNoParse(const QString &text);
    static bool showsAsPlainText(const QString &characters);
    static QString loosenNoBreakSpaces(QString html);

    QString m_html;
    QString m_plainCharacters;
};
