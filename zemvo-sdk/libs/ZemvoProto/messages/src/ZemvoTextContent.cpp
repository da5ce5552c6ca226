#include "ZemvoTextContent.h"

#include "ZemvoProtoLog.h"

#include <algorithm>

namespace {

const QString kEveryone = QStringLiteral("@all");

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
        entry->set_endindex(static_cast<quint64>(mention.start + 1 + mention.name.size()));
        entry->set_userid(mention.everyone ? kEveryone.toStdString() : mention.userId.toStdString());
    }
}

ZemvoMentionReading ZemvoTextContent::readMentions(const MessageBody_Text &text,
                                                   const std::function<bool(const QString &)> &isKnownUser,
                                                   const QString &selfIdHash)
{
    ZemvoMentionReading reading;
    for (int i = text.mentionlist_size() - 1; i >= 0; --i) {
        const MessageBody_Text_MentionMsg &entry = text.mentionlist(i);
        const QString userId = QString::fromStdString(entry.userid());
        ZemvoMentionRef ref;
        ref.startIndex = entry.startindex();
        ref.endIndex = entry.endindex();
        ref.everyone = userId == kEveryone || userId == QLatin1String("all");
        if (!ref.everyone) {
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
    QString display = QString::fromStdString(text.text());
    const quint64 length = static_cast<quint64>(display.size());
    QList<QPair<quint64, quint64>> valid;
    for (const MessageBody_Text_TextCut &cut : text.textcut()) {
        if (cut.startindex() <= cut.endindex() && cut.endindex() <= length) {
            valid.append({cut.startindex(), cut.endindex()});
            continue;
        }
        qCWarning(zemvoProtoLog).nospace() << "Invalid TextCut values: startindex()=" << cut.startindex()
                                           << ", endindex()=" << cut.endindex();
    }
    // Highest start first, so earlier positions stay where they were.
    std::stable_sort(valid.begin(), valid.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &cut : valid) {
        // Both ends are within the text, so the int conversions are exact.
        display.remove(static_cast<int>(cut.first), static_cast<int>(cut.second - cut.first + 1));
    }
    return display;
}

void ZemvoTextContent::writeDraftLinks(MessageBody_Text &text, const QList<ZemvoDraftLink> &links)
{
    text.clear_links();
    for (const ZemvoDraftLink &draft : links) {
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
