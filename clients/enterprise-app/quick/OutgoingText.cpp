/*
 * Normalises the draft, then walks its parts once, building the text and recording mentions and
 * emoji on the way.
 */
#include "OutgoingText.h"

#include "EmojiFormatter.h"

OutgoingText::OutgoingText(DString &draft)
{
    // Must come before the merge: a plain part is dropped whole when it starts with a space, so a
    // merged " hi" would lose its word too.
    dropLeadingBlanks(draft);
    DString::mergeTextParts(draft);
    DString::convertEmoticons(draft);
    for (const DStringPart &part : draft) {
        if (part.kind() == DStringPartKind::MentionStart) {
            const bool all = part.mentionId() == QLatin1String("all") && part.mentionName() == QLatin1String("all");
            // The end is exclusive and the 1 counts the "@": "@Ann" at 3 gives 3 to 7.
            const int start = m_text.size();
            m_mentions.append({all ? QString() : part.mentionId(), all, start,
                               start + 1 + int(part.mentionName().size())});
        } else if (part.kind() == DStringPartKind::Emoji) {
            m_emoji.append(part.textForm());
        }
        m_text += EmojiFormatter::transportCharacters(part);
    }
    // Leading blanks are gone, so trimming moves no position.
    m_text = m_text.trimmed();
}

void OutgoingText::dropLeadingBlanks(DString &draft)
{
    while (!draft.isEmpty() && draft.first().kind() == DStringPartKind::Plain
           && (draft.first().characterForm().isEmpty() || draft.first().characterForm().at(0).isSpace()))
        draft.removeFirst();
}
