#pragma once

#include "MessageBody.pb.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// A mention as the composer knows it: "@" at `start` (UTF-16 units) followed
// by the name as the editor shows it. userId is the server ID hash, empty
// when the sender could not find the user; everyone marks "@all".
struct ZemvoDraftMention
{
    int start = 0;
    QString name;
    QString userId;
    bool everyone = false;
};

// A mention read from a received text.
struct ZemvoMentionRef
{
    QString userId; // server ID hash; empty for everyone
    quint64 startIndex = 0;
    quint64 endIndex = 0;
    bool everyone = false;
    bool isSelf = false;
};

struct ZemvoMentionReading
{
    QList<ZemvoMentionRef> mentions; // last entry of the body first
    bool mentionsSelf = false;
    bool mentionsEveryone = false;
};

// A link as first sent, before its preview has been collected.
struct ZemvoDraftLink
{
    QString url;
    QString description;
    QString pageTitle;
    QString imageUrl;
    QString favIconUrl;
};

// Text, mention, cut and link rules of MessageBody.Text. Positions count
// UTF-16 code units of the text decoded from UTF-8.
class ZemvoTextContent
{
public:
    // The editor's text as sent: line separators become "\n", white space
    // is trimmed at both ends.
    static QString composedText(const QString &editorText);

    // Mentions are written only in rooms and groups; unresolved ones are
    // left out. endIndex is exclusive: one past the name's last unit.
    static void writeMentions(MessageBody_Text &text, const QList<ZemvoDraftMention> &mentions, bool oneToOne);

    // isKnownUser answers whether a server ID hash belongs to a known user.
    static ZemvoMentionReading readMentions(const MessageBody_Text &text,
                                            const std::function<bool(const QString &)> &isKnownUser,
                                            const QString &selfIdHash);

    // One cut per (start, end) pair; end is inclusive.
    static void writeTextCuts(MessageBody_Text &text, const QList<QPair<quint64, quint64>> &cuts);

    // The text to display: the stored text without the units its valid cuts
    // cover. Cuts are spans of the stored text (overlaps merge) and always
    // take whole code points.
    static QString displayText(const MessageBody_Text &text);

    static void writeDraftLinks(MessageBody_Text &text, const QList<ZemvoDraftLink> &links);

private:
    static QPair<int, int> codePointRange(const QString &text, int first, int last);
    static QString withoutRanges(const QString &text, QList<QPair<int, int>> ranges);
};
