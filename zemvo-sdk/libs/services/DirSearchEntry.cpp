/*
 * Builds directory search entries, either from separate values or as a copy of another entry.
 */
#include "DirSearchEntry.h"

namespace ZemvoCore {

DirSearchEntry::DirSearchEntry(int entryType, int entryIndex, const QString &name, const QString &hash,
                               const QString &full, bool network, bool bot, ZemvoUser *listed)
    : type(entryType)
    , index(entryIndex)
    , username(name)
    , uname(hash)
    , fullName(full)
    , inNetwork(network)
    , isBot(bot)
    , user(listed)
{
}

// QObject state is not copied: the new entry starts without the connections of the old one, and
// user points to the same listed user.
DirSearchEntry::DirSearchEntry(const DirSearchEntry &other)
    : ZemvoSearchResult(nullptr)
    , type(other.type)
    , index(other.index)
    , username(other.username)
    , uname(other.uname)
    , fullName(other.fullName)
    , inNetwork(other.inNetwork)
    , isBot(other.isBot)
    , user(other.user)
{
}

} // namespace ZemvoCore
