/*
 * Mirrors the store's users as rows and lays the results of a directory search among them.
 * attachUserList copies the current users and then connects to the list, so later additions,
 * changes, deletions and search batches arrive through queued slots. Additions and changes both
 * end in updateUser, which appends a row, refreshes it or, for a released user, takes it out. A
 * row that came from a search is found by the same user ID and becomes the user's own row, so the
 * person is not listed twice. Apart from this, a guarded pointer holds the one model shared across
 * the application.
 */
#include "ZemvoUserDirectoryModel.h"

#include "DirSearchEntry.h"
#include "ZemvoLogger.h"
#include "ZemvoNotifyList.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QPointer>
#include <QQmlEngine>

using ZemvoCore::DirSearchEntry;
using ZemvoCore::ZemvoUser;

namespace {
ZemvoUser *asUser(ZemvoDBObject *item)
{
    return dynamic_cast<ZemvoUser *>(item);
}

QPointer<ZemvoUserDirectoryModel> &application()
{
    // A QPointer turns null when the model is destroyed, so applicationDirectory then returns null
    // and not a dangling pointer. It does not own the model.
    static QPointer<ZemvoUserDirectoryModel> directory;
    return directory;
}
} // namespace

ZemvoUserDirectoryModel *ZemvoUserDirectoryModel::applicationDirectory()
{
    return application().data();
}

void ZemvoUserDirectoryModel::setApplicationDirectory(ZemvoUserDirectoryModel *directory)
{
    application() = directory;
}

ZemvoUserDirectoryModel::ZemvoUserDirectoryModel(QObject *parent)
    : UserListModel(parent)
{
    // Queued connections carry the search batches; registering the map also
    // registers its associative-iterable conversion.
    qRegisterMetaType<ZemvoSearchResult *>("ZemvoSearchResult*");
    qRegisterMetaType<ZemvoCore::ZemvoUser *>("ZemvoCore::ZemvoUser*");
    qRegisterMetaType<QMap<QString, ZemvoSearchResult *>>("QMap<QString,ZemvoSearchResult*>");
}

ZemvoUserDirectoryModel::~ZemvoUserDirectoryModel()
{
    detachUserList();
}

void ZemvoUserDirectoryModel::setContactSearchQuery(const QString &query)
{
    if (query == searchText)
        return;
    searchText = query;
    emit contactSearchQueryChanged();
}

void ZemvoUserDirectoryModel::attachUserList(ZemvoNotifyList *list)
{
    // Comes before the null check, so the signed-in user is updated even when there is no list to
    // follow.
    if (ZemvoUser *self = ZemvoCore::getSelfUser()) {
        self->setInactive(false, true);
        self->setVerifiedWithApps();
    }
    if (!list)
        return;
    // A second attach starts over: without this the rows and the connections would both be
    // doubled.
    detachUserList();
    m_userList = list;
    // The list stays locked from the copy until the connections exist, so
    // no change between the two is lost.
    const QList<ZemvoDBObject *> users = list->lockAndGetItems(false);
    for (ZemvoDBObject *item : users) {
        if (asUser(item))
            updateUser(item, false);
    }
    // Queued delivery runs the slots in this object's thread, whichever thread changed the list.
    // The handles are kept so that detachUserList can cut just these connections.
    m_connections << connect(list, &ZemvoNotifyList::addedItem, this, &ZemvoUserDirectoryModel::slotUserAdded,
                             Qt::QueuedConnection)
                  << connect(list, &ZemvoNotifyList::changedItem, this, &ZemvoUserDirectoryModel::slotUserChanged,
                             Qt::QueuedConnection)
                  << connect(list, &ZemvoNotifyList::deletedItem, this, &ZemvoUserDirectoryModel::slotUserDeleted,
                             Qt::QueuedConnection)
                  << connect(list, &ZemvoNotifyList::searchItems, this, &ZemvoUserDirectoryModel::slotSearchItems,
                             Qt::QueuedConnection);
    list->unlock();
}

void ZemvoUserDirectoryModel::detachUserList()
{
    removeAll();
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
}

// With exists false a row is appended without looking for one, so the caller must know that there
// is none. With true the row is looked up again, and nothing is redrawn if it has gone.
void ZemvoUserDirectoryModel::updateUser(ZemvoDBObject *item, bool exists)
{
    ZemvoUser *user = asUser(item);
    if (!user)
        return;
    if (user->isReleased()) {
        slotUserDeleted(item);
        return;
    }
    const QString userID = user->getUserID();
    if (userID.isEmpty())
        return;
    emit signalUserChanged(user);
    if (!exists) {
        appendItem(new UserItem(user));
        return;
    }
    int row = -1;
    UserItem *found = findItemRow(userID, row);
    if (!found)
        return;
    if (found->isServerContactRow())
        turnIntoUserRow(found, user);
    rowChanged(row);
}

// The row object and its place stay, so views see a change and not a removal and an insertion. The
// row owned its search entry, which is deleted and nulled here.
void ZemvoUserDirectoryModel::turnIntoUserRow(UserItem *row, ZemvoUser *user)
{
    row->user = user;
    row->userName = user->getUserID();
    row->isSelf = user == ZemvoCore::getSelfUser();
    row->nameText.clear();
    row->isSearchResult = false;
    delete row->searchEntry;
    row->searchEntry = nullptr;
    row->searchHit = 1;
}

void ZemvoUserDirectoryModel::slotUserAdded(ZemvoDBObject *item)
{
    ZemvoUser *user = asUser(item);
    if (!user)
        return;
    // A released user gets no lookup by ID: updateUser sends it on to slotUserDeleted, which finds
    // the row by pointer.
    const QString userID = user->isReleased() ? QString() : user->getUserID();
    int row = -1;
    UserItem *found = userID.trimmed().isEmpty() ? nullptr : findItemRow(userID, row);
    if (found)
        QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
    updateUser(item, found != nullptr);
}

void ZemvoUserDirectoryModel::slotUserChanged(ZemvoDBObject *item)
{
    if (asUser(item))
        slotUserAdded(item);
}

// Compares addresses and reads nothing from item, so no user ID is needed. Rows of people only the
// server knows have no user and are passed over.
void ZemvoUserDirectoryModel::slotUserDeleted(ZemvoDBObject *item)
{
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->user && static_cast<ZemvoDBObject *>(items.at(row)->user) == item) {
            removeItemAt(row);
            return;
        }
    }
}

// Takes over the objects in the map: each is either deleted later or handed to the new row made
// from it.
void ZemvoUserDirectoryModel::slotSearchItems(QMap<QString, ZemvoSearchResult *> sortedResults)
{
    clearSearchResults();
    qDebug().noquote().nospace() << "NEW SEARCH RESULTS : " << sortedResults.size() << " items received.";
    for (auto it = sortedResults.cbegin(); it != sortedResults.cend(); ++it) {
        auto *entry = qobject_cast<DirSearchEntry *>(it.value());
        if (!entry) {
            if (it.value())
                it.value()->deleteLater();
            continue;
        }
        qDebug().noquote() << ZemvoLogger::redacted(entry->username) << entry->index;
        // A known user gets no second row. Their existing row is marked as a hit, unless it
        // already is one, and the entry is then no longer needed.
        if (entry->user) {
            int row = -1;
            UserItem *found = findItemRow(entry->username, row);
            if (found && found->searchHit == 0) {
                found->searchRank = entry->index;
                found->searchHit = 1;
                found->isSearchResult = true;
                rowChanged(row);
            }
            entry->deleteLater();
            continue;
        }
        auto *row = new UserItem(entry->username, entry->fullName);
        row->searchEntry = entry;
        row->isSearchResult = true;
        row->searchRank = entry->index;
        row->searchHit = entry->type != 0 ? 2 : 1;
        appendItem(row);
    }
}
