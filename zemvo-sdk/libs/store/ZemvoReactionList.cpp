/*
 * Presents a message's reactions as a list model, one row for each emoji, with two sorted views
 * over it. Reactions come in whole through loadFromBody or vote by vote through addReaction and
 * removeReaction, and writeToBody puts them back. A row is listed only while its reaction is valid
 * and has a voter: the first vote creates the row and losing the last one removes it. Edits find
 * their row through indexOf, so either form of an identifier reaches the same item.
 */
#include "ZemvoReactionList.h"

#include "ZemvoReactionItem.h"
#include "ZemvoReactionSortProxy.h"
#include "ZemvoReactionUserList.h"
#include "ZemvoReactions.h"
#include "ZemvoStoreLog.h"

#include <QCoreApplication>
#include <QThread>

namespace ZemvoCore {

ZemvoReactionList::ZemvoReactionList(QObject *parent) : QAbstractListModel(parent)
{
    // The views read the (empty) list as they are made.
    m_byType = new ZemvoReactionSortProxy(this, SortKeyRole, Qt::AscendingOrder, this);
    m_byVotes = new ZemvoReactionSortProxy(this, TotalVotedRole, Qt::DescendingOrder, this);
}

ZemvoReactionList::~ZemvoReactionList()
{
    // The sorted views go first, while the items behind them still exist. Deleting a child also
    // takes it off its parent, so QObject's destructor won't delete views or items a second time.
    delete m_byType;
    delete m_byVotes;
    m_byType = m_byVotes = nullptr;
    qDeleteAll(m_items);
}

int ZemvoReactionList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

QVariant ZemvoReactionList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return QVariant();
    const ZemvoReactionItem *item = m_items.at(index.row());
    switch (role) {
    case SortKeyRole: return item->type();
    case IsValidRole: return item->isValid() && item->voteCount() > 0;
    case SelfVotedRole: return item->selfVoted();
    case TotalVotedRole: return uint(item->voteCount());
    case UnicodeIDRole: return item->unicodeID();
    case DisplayIDRole: return item->displayID();
    case ShortcutRole: return item->shortcut();
    case SortedUsersListRole: return item->voters()->votersText();
    case SortedModelRole: return QVariant::fromValue(item->voters()->sortedModel());
    default: return QVariant();
    }
}

QHash<int, QByteArray> ZemvoReactionList::roleNames() const
{
    return {{SortKeyRole, "d_sortKey"},         {IsValidRole, "d_isValid"},
            {SelfVotedRole, "d_selfVoted"},     {TotalVotedRole, "d_totalVoted"},
            {UnicodeIDRole, "d_unicodeID"},     {DisplayIDRole, "d_displayID"},
            {ShortcutRole, "d_shortcut"},       {SortedUsersListRole, "d_sortedUsersList"},
            {SortedModelRole, "d_sortedModel"}};
}

int ZemvoReactionList::indexOf(const QString &identifier) const
{
    const QString emoji = ZemvoReactions::canonicalIdentifier(identifier);
    if (emoji.isNull())
        return -1;
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->unicodeID() == emoji)
            return row;
    }
    return -1;
}

bool ZemvoReactionList::hasSelfVoted(const QString &identifier) const
{
    const int row = indexOf(identifier);
    return row >= 0 && m_items.at(row)->selfVoted();
}

void ZemvoReactionList::logSuccess(const char *what, const QString &msgID, const QString &identifier,
                                   const QString &userHash, int votes) const
{
    qCDebug(lcStore).noquote() << QString::fromLatin1(what) + msgID + ", Unicode = " + identifier +
                                      ", userHash = " + userHash + ", votes = " + QString::number(votes);
}

bool ZemvoReactionList::addReaction(const QString &msgID, const QString &identifier, const QString &userHash)
{
    const int row = indexOf(identifier);
    // An unsupported identifier also has row -1, so it enters this branch and is turned down by
    // setReactionCode.
    if (row < 0) {
        auto *item = new ZemvoReactionItem(this);
        // The && stops at the first failure, so a voter is looked up only for a supported
        // reaction. The item is still outside the model, so a failure can delete it without
        // telling the views.
        item->setValid(item->setReactionCode(identifier) && !userHash.isEmpty() && item->addUser(userHash));
        if (!item->isValid() || item->voteCount() == 0) {
            qCWarning(lcStore) << "ADD REACTION FAILED: User could not be added to new reaction.";
            delete item;
            return false;
        }
        // Qt wants the row announced before it is added: with two items listed, the new row is 2.
        beginInsertRows(QModelIndex(), m_items.size(), m_items.size());
        m_items.append(item);
        endInsertRows();
        logSuccess("ADD REACTION (create): Success, MsgID = ", msgID, identifier, userHash, item->voteCount());
        return true;
    }
    ZemvoReactionItem *item = m_items.at(row);
    // addUser comes last because it changes the item. It refuses a repeated or unknown voter, and
    // then no dataChanged is sent.
    if (!item->isValid() || item->voteCount() == 0 || !item->addUser(userHash)) {
        qCWarning(lcStore) << "ADD REACTION FAILED: User could not be added to existing reaction.";
        return false;
    }
    emit dataChanged(index(row), index(row));
    logSuccess("ADD REACTION (edit): Success, MsgID = ", msgID, identifier, userHash, item->voteCount());
    return true;
}

bool ZemvoReactionList::removeReaction(const QString &msgID, const QString &identifier, const QString &userHash)
{
    const int row = indexOf(identifier);
    if (row < 0) {
        qCWarning(lcStore) << "DELETE REACTION FAILED: Reaction does not exist";
        return false;
    }
    ZemvoReactionItem *item = m_items.at(row);
    if (!item->isValid() || item->voteCount() == 0 || !item->removeUser(userHash)) {
        qCWarning(lcStore) << "DELETE REACTION FAILED: Reaction does not contain user.";
        return false;
    }
    // With two voters, removing one leaves a count of 1 and only refreshes the row; removing the
    // other reaches 0 and drops the row.
    if (item->voteCount() > 0) {
        emit dataChanged(index(row), index(row));
        logSuccess("DELETE REACTION (edit): Success, MsgID = ", msgID, identifier, userHash, item->voteCount());
        return true;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    endRemoveRows();
    // removeAt dropped only the pointer. The item goes once the views know the row is gone, and
    // the log call below passes 0 because it can no longer ask the item.
    delete item;
    logSuccess("DELETE REACTION (destroy): Success, MsgID = ", msgID, identifier, userHash, 0);
    return true;
}

// A null body leaves the list empty. The model reset covers the whole exchange, so no single row
// is announced.
void ZemvoReactionList::loadFromBody(const MessageBody *body)
{
    beginResetModel();
    qDeleteAll(m_items);
    m_items.clear();
    // The body's reader merges the two forms of an identifier and drops
    // unknown identifiers; voters unknown here are dropped below.
    const QList<ZemvoReaction> reactions = body ? ZemvoReactions::load(*body) : QList<ZemvoReaction>();
    for (const ZemvoReaction &reaction : reactions) {
        auto *item = new ZemvoReactionItem(this);
        item->loadFromReaction(reaction.identifier, reaction.users);
        if (item->isValid() && item->voteCount() > 0) {
            m_items.append(item);
            continue;
        }
        qCDebug(lcStore) << "FROM PROTOBUF: could not load reaction, invalid.";
        delete item;
    }
    endResetModel();
}

void ZemvoReactionList::writeToBody(MessageBody *body) const
{
    // Clearing first makes the body's reactions match the list, whatever they were before.
    body->clear_reactions();
    for (const ZemvoReactionItem *item : m_items)
        item->writeToReaction(body->add_reactions());
}

void ZemvoReactionList::clearReactions()
{
    beginResetModel();
    qDeleteAll(m_items);
    m_items.clear();
    endResetModel();
}

// A null body gives an empty list ready for a first vote, while a body without usable reactions
// gives null, so callers must check. The list has no parent and belongs to the caller.
ZemvoReactionList *buildReactionList(const MessageBody *body)
{
    if (body && body->reactions_size() == 0)
        return nullptr;
    qRegisterMetaType<ZemvoReactionItem *>("ZemvoReactionItem");
    auto *list = new ZemvoReactionList;
    if (body) {
        list->loadFromBody(body);
        if (list->rowCount() == 0) {
            delete list;
            return nullptr;
        }
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Qt lets an object be pushed only from the thread it lives in, here the one that built it,
    // and only while it has no parent. Items and sorted views are children and move along.
    if (app && list->thread() != app->thread())
        list->moveToThread(app->thread());
    return list;
}

} // namespace ZemvoCore
