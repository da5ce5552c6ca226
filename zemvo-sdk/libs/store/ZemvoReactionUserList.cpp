/*
 * Keeps the voters of one reaction as model rows in voting order, with a sorted proxy over the
 * same rows. Changes are bracketed by the model's begin and end calls, which is how the proxy and
 * attached views follow them. The voter text reads through the proxy and so has the sorted order,
 * while the hashes come straight from the stored list.
 */
#include "ZemvoReactionUserList.h"

#include "ZemvoReactionSortProxy.h"
#include "ZemvoReactionUser.h"
#include "ZemvoUser.h"

namespace ZemvoCore {

namespace {
constexpr int kNamesWritten = 20;
}

ZemvoReactionUserList::ZemvoReactionUserList(QObject *parent) : QAbstractListModel(parent)
{
    // The view reads the (empty) list as it is made.
    m_sorted = new ZemvoReactionSortProxy(this, UserSortKeyRole, Qt::AscendingOrder, this);
}

ZemvoReactionUserList::~ZemvoReactionUserList()
{
    // The view goes first, so it sees no rows vanish.
    delete m_sorted;
    m_sorted = nullptr;
    qDeleteAll(m_voters);
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int ZemvoReactionUserList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_voters.size();
}

QVariant ZemvoReactionUserList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_voters.size())
        return QVariant();
    const ZemvoReactionUser *voter = m_voters.at(index.row());
    ZemvoUser *user = voter->user();
    switch (role) {
    case UserSortKeyRole: return voter->userSortKey();
    case CustomNameRole: return user->userCustomName;
    case FullNameRole: return user->getFullName();
    case UserNameRole: return user->getUserID();
    case DisplayNameRole: return user->getDisplayName(true);
    case InNetworkRole: return user->getNetworkFlag() != 0;
    case IsInactiveRole: return user->isInactiveFlag;
    case IsBotRole: return user->isBot;
    default: return QVariant();
    }
}

QHash<int, QByteArray> ZemvoReactionUserList::roleNames() const
{
    return {{UserSortKeyRole, "d_userSortKey"}, {CustomNameRole, "d_customName"},
            {FullNameRole, "d_fullName"},       {UserNameRole, "d_userName"},
            {DisplayNameRole, "d_displayName"}, {InNetworkRole, "d_inNetwork"},
            {IsInactiveRole, "d_isInactive"},   {IsBotRole, "d_isBot"}};
}

// Compares addresses, not hashes, so an equal user held in another object is not found.
bool ZemvoReactionUserList::contains(const ZemvoUser *user) const
{
    for (const ZemvoReactionUser *voter : m_voters) {
        if (voter->user() == user)
            return true;
    }
    return false;
}

QStringList ZemvoReactionUserList::serverIDHashes() const
{
    QStringList hashes;
    for (const ZemvoReactionUser *voter : m_voters)
        hashes << voter->user()->getServerIDHash();
    return hashes;
}

// The user must not be null, as data() and removeUser() read it directly. Duplicates are not
// refused here; contains() can be asked first.
void ZemvoReactionUserList::appendUser(ZemvoUser *user)
{
    beginInsertRows(QModelIndex(), m_voters.size(), m_voters.size());
    m_voters.append(new ZemvoReactionUser(user));
    endInsertRows();
}

// Takes out the first voter with that hash. Just the wrapper is deleted, so the returned user is
// still valid.
ZemvoUser *ZemvoReactionUserList::removeUser(const QString &serverIDHash)
{
    for (int row = 0; row < m_voters.size(); ++row) {
        ZemvoUser *user = m_voters.at(row)->user();
        if (user->getServerIDHash() != serverIDHash)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        delete m_voters.takeAt(row);
        endRemoveRows();
        return user;
    }
    return nullptr;
}

void ZemvoReactionUserList::clear()
{
    beginResetModel();
    qDeleteAll(m_voters);
    m_voters.clear();
    endResetModel();
}

// With 23 voters 20 are written: row 0 as the bare name, rows 1 to 18 after a comma, row 19 as ",
// and name.", then " + 3 others.". A single voter gives the name without a full stop, no voter an
// empty text.
QString ZemvoReactionUserList::votersText() const
{
    const int total = m_sorted->rowCount();
    const int written = qMin(total, kNamesWritten);
    QString text;
    for (int row = 0; row < written; ++row) {
        const QString name = m_sorted->index(row, 0).data(DisplayNameRole).toString();
        if (row == 0)
            text = name;
        else if (row + 1 < written)
            text += tr(", %1").arg(name);
        else
            text += tr(", and %1.").arg(name);
    }
    if (total > written)
        text += tr(" + %1 others.").arg(total - written);
    return text;
}

} // namespace ZemvoCore
