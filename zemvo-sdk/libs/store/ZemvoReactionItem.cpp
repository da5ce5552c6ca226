/*
 * Holds one reaction with its voters, fills it from an identifier and user hashes, and writes it
 * out to protobuf. The voters live in a child list, while addUser, removeUser and loadFromReaction
 * keep m_selfVoted in step with it, so a change made straight on the voter list would leave the
 * flag behind.
 */
#include "ZemvoReactionItem.h"

#include "ZemvoReactionUserList.h"
#include "ZemvoReactions.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

ZemvoReactionItem::ZemvoReactionItem(QObject *parent) : QObject(parent), m_voters(new ZemvoReactionUserList(this)) {}

bool ZemvoReactionItem::setReactionCode(const QString &identifier)
{
    const QString emoji = ZemvoReactions::canonicalIdentifier(identifier);
    if (emoji.isNull()) {
        qCDebug(lcStore).noquote() << "REACTION ITEM: Invalid/Unsupported reaction code, Unicode = " + identifier;
        // Only the type is reset; the identifier, display id and shortcut keep their earlier
        // values.
        m_type = -1;
        return false;
    }
    m_type = ZemvoReactions::typeOf(emoji);
    m_unicodeID = emoji;
    // The first code point in hex: thumbs up, U+1F44D, gives "1f44d".
    m_displayID = QString::number(emoji.toUcs4().value(0), 16);
    m_shortcut = ZemvoReactions::shortCode(emoji);
    return true;
}

bool ZemvoReactionItem::addUser(const QString &serverIDHash)
{
    ZemvoUser *user = serverIDHash.isEmpty() ? nullptr : getUserWithServerIDHash(serverIDHash);
    if (!user || m_voters->contains(user))
        return false;
    m_voters->appendUser(user);
    if (user->isSelf())
        m_selfVoted = true;
    return true;
}

ZemvoUser *ZemvoReactionItem::removeUser(const QString &serverIDHash)
{
    ZemvoUser *user = m_voters->removeUser(serverIDHash);
    if (user && user->isSelf())
        m_selfVoted = false;
    return user;
}

int ZemvoReactionItem::voteCount() const
{
    return m_voters->count();
}

void ZemvoReactionItem::loadFromReaction(const QString &identifier, const QStringList &serverIDHashes)
{
    m_type = -1;
    m_valid = false;
    m_selfVoted = false;
    m_displayID.clear();
    m_voters->clear();
    m_unicodeID = identifier;
    for (const QString &hash : serverIDHashes)
        addUser(hash); // unknown and repeated voters are skipped
    // On success this replaces the raw identifier set above with the canonical one. Validity says
    // nothing of voters, so the reaction list checks the vote count as well.
    m_valid = setReactionCode(identifier);
}

void ZemvoReactionItem::writeToReaction(MessageBody_Reaction *reaction) const
{
    reaction->set_identifier(m_unicodeID.toStdString());
    // Without this, writing into a reaction that already has voters would append to them.
    reaction->clear_userids();
    for (const QString &hash : m_voters->serverIDHashes())
        reaction->add_userids(hash.toStdString());
}

} // namespace ZemvoCore
