#include "ZemvoReactions.h"

#include "ZemvoProtoLog.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace {

struct ReactionKind
{
    char32_t codePoint;
    const char *shortCode;
};

const ReactionKind kReactions[] = {
    {0x2764, ":heart:"}, {0x1F44D, ":+1:"}, {0x1F44E, ":-1:"},
    {0x1F602, ":joy:"},  {0x1F622, ":cry:"}, {0x1F621, ":rage:"},
};

QString emojiFor(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

const ReactionKind *findKind(const QString &identifier)
{
    for (const ReactionKind &kind : kReactions) {
        if (identifier == emojiFor(kind.codePoint) || identifier == QString::number(kind.codePoint))
            return &kind;
    }
    return nullptr;
}

int indexOf(const QList<ZemvoReaction> &reactions, const QString &emoji)
{
    for (int i = 0; i < reactions.size(); ++i) {
        if (reactions.at(i).identifier == emoji)
            return i;
    }
    return -1;
}

} // namespace

QString ZemvoReactions::canonicalIdentifier(const QString &identifier)
{
    const ReactionKind *kind = findKind(identifier);
    return kind ? emojiFor(kind->codePoint) : QString();
}

QString ZemvoReactions::shortCode(const QString &identifier)
{
    const ReactionKind *kind = findKind(identifier);
    return kind ? QString::fromLatin1(kind->shortCode) : QString();
}

QList<ZemvoReaction> ZemvoReactions::load(const MessageBody &body)
{
    // One pass with look-up sets: a body is outside input, and a list scan
    // per user would make a large reaction list quadratic.
    QList<ZemvoReaction> reactions;
    QHash<QString, int> indexOfEmoji;
    QVector<QSet<QString>> usersOf;
    for (const MessageBody_Reaction &entry : body.reactions()) {
        const QString emoji = canonicalIdentifier(QString::fromStdString(entry.identifier()));
        if (emoji.isNull() || entry.userids_size() == 0) {
            qCWarning(zemvoProtoLog) << "FROM PROTOBUF: could not load reaction, invalid.";
            continue;
        }
        // "❤" and "10084" name the same reaction: merge them.
        auto found = indexOfEmoji.constFind(emoji);
        if (found == indexOfEmoji.constEnd()) {
            found = indexOfEmoji.insert(emoji, reactions.size());
            reactions.append({emoji, {}});
            usersOf.append(QSet<QString>());
        }
        ZemvoReaction &reaction = reactions[*found];
        QSet<QString> &seen = usersOf[*found];
        for (const std::string &user : entry.userids()) {
            const QString userIdHash = QString::fromStdString(user);
            if (userIdHash.isEmpty() || seen.contains(userIdHash))
                continue;
            seen.insert(userIdHash);
            reaction.users.append(userIdHash);
        }
    }
    // An entry whose users were all empty or repeated names nobody.
    reactions.erase(std::remove_if(reactions.begin(), reactions.end(),
                                   [](const ZemvoReaction &r) { return r.users.isEmpty(); }),
                    reactions.end());
    return reactions;
}

bool ZemvoReactions::apply(QList<ZemvoReaction> &reactions, const QString &identifier, const QString &userIdHash,
                           bool added)
{
    const QString emoji = canonicalIdentifier(identifier);
    if (emoji.isNull() || userIdHash.isEmpty())
        return false;
    int index = indexOf(reactions, emoji);
    if (added) {
        if (index < 0) {
            reactions.append({emoji, {}});
            index = reactions.size() - 1;
        }
        if (reactions[index].users.contains(userIdHash))
            return false;
        reactions[index].users.append(userIdHash);
        return true;
    }
    if (index < 0 || reactions[index].users.removeAll(userIdHash) == 0)
        return false;
    if (reactions.at(index).users.isEmpty())
        reactions.removeAt(index);
    return true;
}

void ZemvoReactions::write(MessageBody &body, const QList<ZemvoReaction> &reactions)
{
    body.clear_reactions();
    for (const ZemvoReaction &reaction : reactions) {
        if (reaction.users.isEmpty())
            continue;
        MessageBody_Reaction *entry = body.add_reactions();
        entry->set_identifier(reaction.identifier.toStdString());
        for (const QString &user : reaction.users)
            entry->add_userids(user.toStdString());
    }
}
