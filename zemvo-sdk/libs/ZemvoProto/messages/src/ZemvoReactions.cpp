#include "ZemvoReactions.h"

#include "ZemvoDistinctStrings.h"
#include "ZemvoProtoLog.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct ReactionKind
{
    char32_t codePoint;
    const char *shortCode;
    const char *utf8;    // the emoji as written on the wire
    const char *decimal; // its code point in decimal, also accepted
};

const ReactionKind kReactions[] = {
    {0x2764, ":heart:", "\xE2\x9D\xA4", "10084"},     {0x1F44D, ":+1:", "\xF0\x9F\x91\x8D", "128077"},
    {0x1F44E, ":-1:", "\xF0\x9F\x91\x8E", "128078"}, {0x1F602, ":joy:", "\xF0\x9F\x98\x82", "128514"},
    {0x1F622, ":cry:", "\xF0\x9F\x98\xA2", "128546"}, {0x1F621, ":rage:", "\xF0\x9F\x98\xA1", "128545"},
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

// The same answer as decoding the bytes first, without a string per entry
// in the common case: the exact wire forms are compared as bytes. Only a
// short identifier with bytes outside ASCII can still decode to one of the
// six in another form (after a byte-order mark, say); longer ones cannot.
const ReactionKind *findKind(const std::string &identifier)
{
    for (const ReactionKind &kind : kReactions) {
        if (identifier == kind.utf8 || identifier == kind.decimal)
            return &kind;
    }
    constexpr size_t kLongestDecodable = 16;
    const bool ascii = std::all_of(identifier.begin(), identifier.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || identifier.size() > kLongestDecodable)
        return nullptr;
    return findKind(QString::fromStdString(identifier));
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

int ZemvoReactions::typeOf(const QString &identifier)
{
    const ReactionKind *kind = findKind(identifier);
    return kind ? int(kind - kReactions) : -1;
}

QList<ZemvoReaction> ZemvoReactions::load(const MessageBody &body)
{
    // One pass: a body is outside input, so the users of each emoji are
    // collected in a flat look-up table rather than by scanning the list.
    struct Collected
    {
        const ReactionKind *kind;
        ZemvoDistinctStrings users;
    };
    std::vector<Collected> collected; // at most one per reaction kind
    for (const MessageBody_Reaction &entry : body.reactions()) {
        const ReactionKind *kind = findKind(entry.identifier());
        if (!kind || entry.userids_size() == 0) {
            qCWarning(zemvoProtoLog) << "FROM PROTOBUF: could not load reaction, invalid.";
            continue;
        }
        // "❤" and "10084" name the same reaction: merge them.
        auto found = std::find_if(collected.begin(), collected.end(),
                                  [kind](const Collected &c) { return c.kind == kind; });
        if (found == collected.end())
            found = collected.insert(collected.end(), {kind, ZemvoDistinctStrings(entry.userids_size())});
        found->users.addAll(entry.userids(), true);
    }
    QList<ZemvoReaction> reactions;
    for (Collected &c : collected) {
        // An entry whose users were all empty or repeated names nobody.
        if (!c.users.isEmpty())
            reactions.append({emojiFor(c.kind->codePoint), c.users.take()});
    }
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
