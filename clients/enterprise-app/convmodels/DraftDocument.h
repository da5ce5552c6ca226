#pragma once

#include "DString.h"

#include <QTextFormat>

class QObject;
class QTextDocument;

// The message entry's rich-text document as a draft and back. A mention is
// the text "@" + name in a character format of its own object type that
// carries the name, the user id and the mention's positions; the text
// written after it has a plain format of its own type. Emoji are images of
// the emoji resources; other text becomes one plain part per character,
// paragraphs joined by line separators (U+2028).
class DraftDocument
{
public:
    static constexpr int mentionObjectType = QTextFormat::UserObject + 1;
    static constexpr int plainObjectType = 2;
    enum MentionProperty { NameProperty = QTextFormat::UserProperty + 1, UserIdProperty, StartProperty, EndProperty };

    // Registers a handler (parented to `owner`) for the mention format.
    static void registerMentionHandler(QTextDocument *document, QObject *owner);
    static DString toDString(const QTextDocument *document);
    // Replaces the document's content with the draft, the cursor at its end.
    static void fill(QTextDocument *document, const DString &draft);
    // "@" + name at the position, then a plain space.
    static void insertMention(QTextDocument *document, int position, const QString &name, const QString &userId);
    // Removes the first mention whose text no longer reads "@" + its name
    // (a character typed inside it); false when every mention is whole.
    static bool removeDamagedMention(QTextDocument *document);
};
