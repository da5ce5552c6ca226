/*
 * Writes the composer's mentions, cuts and links into a text message and reads them back for
 * display. Each writer clears its repeated field first, so a second call replaces the entries
 * instead of adding to them. For display, displayText validates the cuts, codePointRange widens
 * them and withoutRanges copies what lies between them. Mention ends are exclusive and cut ends
 * inclusive, so the two kinds of position must not be mixed.
 */
#include "ZemvoTextContent.h"

#include "ZemvoProtoLog.h"

#include <algorithm>

namespace {

const QString kEveryone = QStringLiteral("@all");

// An empty value leaves the field unset rather than present and empty.
void setIfNotEmpty(const QString &value, const std::function<void(const std::string &)> &setter)
{
    if (!value.isEmpty())
        setter(value.toStdString());
}

} // namespace

QString ZemvoTextContent::composedText(const QString &editorText)
{
    QString text = editorText;
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    return text.trimmed();
}

void ZemvoTextContent::writeMentions(MessageBody_Text &text, const QList<ZemvoDraftMention> &mentions,
                                     bool oneToOne)
{
    text.clear_mentionlist();
    if (oneToOne)
        return;
    for (const ZemvoDraftMention &mention : mentions) {
        if (!mention.everyone && mention.userId.isEmpty())
            continue;
        MessageBody_Text_MentionMsg *entry = text.add_mentionlist();
        entry->set_startindex(static_cast<quint64>(mention.start));
        // The 1 counts the "@" itself. In "Hi @Ann" the mention starts at 3 and the name has 3
        // units, so the end is 3 + 1 + 3 = 7, the length of the text.
        entry->set_endindex(static_cast<quint64>(mention.start + 1 + mention.name.size()));
        entry->set_userid(mention.everyone ? kEveryone.toStdString() : mention.userId.toStdString());
    }
}

ZemvoMentionReading ZemvoTextContent::readMentions(const MessageBody_Text &text,
                                                   const std::function<bool(const QString &)> &isKnownUser,
                                                   const QString &selfIdHash)
{
    ZemvoMentionReading reading;
    // Going backwards lets a caller replace mentions in result order without shifting earlier
    // ones, provided the entries follow the text.
    for (int i = text.mentionlist_size() - 1; i >= 0; --i) {
        const MessageBody_Text_MentionMsg &entry = text.mentionlist(i);
        const QString userId = QString::fromStdString(entry.userid());
        ZemvoMentionRef ref;
        ref.startIndex = entry.startindex();
        ref.endIndex = entry.endindex();
        // Both spellings count as everyone, and neither needs to pass the known-user test.
        ref.everyone = userId == kEveryone || userId == QLatin1String("all");
        if (!ref.everyone) {
            // An empty std::function throws when called, so it is tested first; without one, only
            // mentions of everyone are kept. Skipping here also means that the user's own hash
            // sets mentionsSelf only if isKnownUser accepts it.
            if (userId.isEmpty() || !isKnownUser || !isKnownUser(userId))
                continue;
            ref.userId = userId;
            ref.isSelf = !selfIdHash.isEmpty() && userId == selfIdHash;
        }
        reading.mentionsSelf = reading.mentionsSelf || ref.isSelf;
        reading.mentionsEveryone = reading.mentionsEveryone || ref.everyone;
        reading.mentions.append(ref);
    }
    return reading;
}

// Pairs are stored as given; displayText does the checking.
void ZemvoTextContent::writeTextCuts(MessageBody_Text &text, const QList<QPair<quint64, quint64>> &cuts)
{
    text.clear_textcut();
    for (const auto &cut : cuts) {
        MessageBody_Text_TextCut *entry = text.add_textcut();
        entry->set_startindex(cut.first);
        entry->set_endindex(cut.second);
    }
}

QString ZemvoTextContent::displayText(const MessageBody_Text &text)
{
    const QString stored = QString::fromStdString(text.text());
    const quint64 length = static_cast<quint64>(stored.size());
    QList<QPair<int, int>> ranges; // [first, last] units of the stored text
    for (const MessageBody_Text_TextCut &cut : text.textcut()) {
        // With "Hello" (length 5) the cut (3, 5) is valid: last becomes min(5, 4) = 4 and "lo"
        // goes. A cut (3, 6) is logged and ignored.
        if (cut.startindex() <= cut.endindex() && cut.endindex() <= length) {
            // An end equal to the length removes up to the end of the text.
            const int last = static_cast<int>(qMin<quint64>(cut.endindex(), length - 1));
            // For an empty text the cut (0, 0) is valid but has nothing to remove, so it is
            // neither logged nor recorded.
            if (length > 0)
                ranges.append(codePointRange(stored, static_cast<int>(cut.startindex()), last));
            continue;
        }
        qCWarning(zemvoProtoLog).nospace() << "Invalid TextCut values: startindex()=" << cut.startindex()
                                           << ", endindex()=" << cut.endindex();
    }
    return withoutRanges(stored, ranges);
}

QPair<int, int> ZemvoTextContent::codePointRange(const QString &text, int first, int last)
{
    // A cut never splits a surrogate pair: it takes the whole code point.
    if (first > 0 && text.at(first).isLowSurrogate() && text.at(first - 1).isHighSurrogate())
        --first;
    // If units 1 and 2 form a pair, the cut (1, 1) and the cut (2, 2) both become [1, 2].
    if (last + 1 < text.size() && text.at(last).isHighSurrogate() && text.at(last + 1).isLowSurrogate())
        ++last;
    return {first, last};
}

QString ZemvoTextContent::withoutRanges(const QString &text, QList<QPair<int, int>> ranges)
{
    // Every range is a span of the original text; overlapping spans merge,
    // so only units that some cut covers go.
    std::sort(ranges.begin(), ranges.end());
    QString display;
    display.reserve(text.size());
    int keepFrom = 0;
    for (const auto &range : ranges) {
        if (range.first > keepFrom)
            display.append(QStringView(text).mid(keepFrom, range.first - keepFrom));
        // The maximum keeps a range inside an earlier one from moving the position back. For
        // "abcdef" with [1, 3] and [2, 2], keepFrom goes 0, 4, 4 and "aef" remains.
        keepFrom = qMax(keepFrom, range.second + 1);
    }
    if (keepFrom < text.size())
        display.append(QStringView(text).mid(keepFrom));
    return display;
}

void ZemvoTextContent::writeDraftLinks(MessageBody_Text &text, const QList<ZemvoDraftLink> &links)
{
    text.clear_links();
    for (const ZemvoDraftLink &draft : links) {
        // A draft without a URL is dropped together with its other details.
        if (draft.url.isEmpty())
            continue;
        Link *link = text.add_links();
        link->set_url(draft.url.toStdString());
        setIfNotEmpty(draft.description, [link](const std::string &v) { link->set_description(v); });
        setIfNotEmpty(draft.pageTitle, [link](const std::string &v) { link->set_pagetitle(v); });
        setIfNotEmpty(draft.imageUrl, [link](const std::string &v) { link->set_imageurl(v); });
        setIfNotEmpty(draft.favIconUrl, [link](const std::string &v) { link->set_faviconurl(v); });
    }
}
