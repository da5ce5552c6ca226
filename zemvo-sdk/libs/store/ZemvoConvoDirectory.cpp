// The process-wide set of conversations: loading it with its repairs,
// look-ups, deletion, the active switch, the expiry sweep, unread totals and
// the release when the database closes.
#include "ZemvoConvoDirectory.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoWallClock.h"

#include <QMutexLocker>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>

namespace ZemvoCore {

namespace N = ZemvoDBNames;

namespace {

std::atomic<int> g_loaded[3];
// How the last load cached messages; a conversation loaded later does the same.
std::atomic<bool> g_onDemand{false};
// Seconds of the process-wide last sweep of stored messages outside the
// caches; -1 until the first expiry pass that needed one.
std::atomic<qint64> g_lastSweepTime{-1};

// Deleted conversations stay readable (their reason) until the database
// closes; guarded by the database mutex.
QList<ZemvoConvo *> &deletedConvos()
{
    static QList<ZemvoConvo *> convos;
    return convos;
}

void removeRows(const QString &table, const QString &column, int rowId)
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, column));
    query.addBindValue(rowId);
    if (!query.exec())
        qCWarning(lcStore).noquote() << "deleteConvoEverywhere:" << table << query.lastError().text();
}

// Asked for every received message whose conversation is not listed: the
// statement is kept.
int storedConvoRow(const QString &groupID)
{
    static const QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(N::Convo::_id, N::Zemvo_Convo, N::Convo::vGroupID);
    QSqlQuery query = ZemvoDBAdapter::preparedStatement(sql);
    query.bindValue(0, groupID);
    const int row = query.exec() && query.next() ? query.value(0).toInt() : -1;
    query.finish(); // a kept statement must not hold the read open
    return row;
}

} // namespace

ZemvoConvoList *getConvoList()
{
    return &ZemvoConvoList::instance();
}

// ---- loading and releasing ----

int ZemvoConvoDirectory::loadedCount(int type)
{
    return type >= 0 && type < 3 ? g_loaded[type].load() : 0;
}

// Conversations a look-up listed already stay as they are.
bool ZemvoConvoDirectory::loadAllConvos(bool onDemand, bool dump)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    g_onDemand = onDemand;
    if (list.count() == 0) {
        for (auto &count : g_loaded)
            count = 0;
    }
    QList<int> ids;
    {
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.exec(QStringLiteral("SELECT _id, vGroupID from Zemvo_Convo ORDER BY lastTimestamp DESC"));
        while (query.next()) {
            const QString vGroupID = query.value(1).toString();
            if (vGroupID.isEmpty() || !list.getItem(vGroupID))
                ids << query.value(0).toInt();
        }
        // A read that broke off (a damaged page) must not pass for a
        // store with fewer conversations.
        if (!query.isActive() || query.lastError().isValid()) {
            qCCritical(lcStore) << "ZemvoConvo::loadAllConvos, Error=" << query.lastError().text();
            return false;
        }
    }
    for (int rowId : qAsConst(ids)) {
        // The room-state messages the rooms keep must outlive their expiry.
        if (ZemvoConvo *convo = listStoredConvo(rowId, onDemand, dump))
            convo->syncMgr.markEventMessagesSkipCleanup();
    }
    if (onDemand)
        cacheNewestMessages();
    return true;
}

// One stored conversation into the list, repaired and cached; null when
// the row is invalid (and then deleted). Under the database lock.
ZemvoConvo *ZemvoConvoDirectory::listStoredConvo(int rowId, bool onDemand, bool dump)
{
    auto *convo = new ZemvoConvo(rowId);
    if (dump)
        ZemvoConvo::dumpInfo(convo, false);
    if (convo->bor == -1) {
        qCWarning(lcStore).noquote() << "Convo" << convo->vGroupID << "has BOR of -1! Setting to 0";
        convo->bor = 0;
        convo->saveAndNotifyChanged();
    }
    if (convo->convoType == ZemvoConvo::Group) {
        const QList<ZemvoUser *> keyed = convo->getKeyedMembers();
        if (convo->membership().moderatorSnapshot().size() != keyed.size()) {
            qCWarning(lcStore) << "WARNING (patching group convo): moderator count != members count!";
            {
                ZemvoWriteLocker hold(convo->moderatorsLock);
                convo->moderators = keyed;
                convo->masterOfRoom = false;
                for (ZemvoUser *user : keyed) {
                    if (convo->selfUser && user->userIDHash == convo->selfUser->userIDHash)
                        convo->masterOfRoom = true;
                }
            }
            // The stored moderators are replaced too, or the next load
            // would patch the group again.
            convo->setModified(true);
            convo->Save();
            convo->saveModeratorsDb(true);
            ZemvoConvoList::instance().notifyChangedItem(convo, false);
        }
    }
    if (convo->vGroupID.isEmpty()) {
        qCWarning(lcStore) << "REMOVING INVALID CONVO FROM DB: No VGroupID";
        deleteEverywhere(convo, ZemvoConvo::RemovedInvalid, true);
        return nullptr;
    }
    ZemvoConvoList::instance().insertItem(convo->vGroupID, convo);
    if (convo->convoType != ZemvoConvo::OneToOne)
        convo->syncMgr.loadAllDbMsgEvents(convo->id(), convo);
    if (onDemand) {
        const int before = convo->messages.count();
        convo->cacheOlderMessages(0, -1);
        if (convo->messages.count() == before && !convo->isFullyCached())
            convo->loadLastActiveCall();
    } else {
        convo->cacheOlderMessages(0, 0);
    }
    if (convo->convoType >= 0 && convo->convoType < 3)
        ++g_loaded[convo->convoType];
    return convo;
}

void ZemvoConvoDirectory::cacheNewestMessages()
{
    QSqlQuery query;
    if (!ZemvoDBAdapter::queryNewestMessages(query))
        return;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "MESSAGE LOAD (newest): Error executing query, lasterror="
                                     << query.lastError().text();
        return;
    }
    int count = 0;
    QSet<ZemvoConvo *> filled;
    while (query.next()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(
            ZemvoConvoList::instance().getItem(query.value(ZemvoDBNames::Message::vGroupID).toString()));
        // A conversation with cached messages (its unread ones) already
        // has its preview; one more row there would leave a gap.
        if (!convo || (convo->oldestCachedTimestamp != -1 && !filled.contains(convo)))
            continue;
        filled.insert(convo);
        qint64 earliest = convo->earliestCleanupTime;
        ZemvoMessage *message = convo->messageCache().messageFromRow(query, earliest, false);
        if (!message)
            continue;
        convo->noteOldestCachedMessage(message);
        convo->earliestCleanupTime = earliest;
        ++count;
    }
    if (count > 0)
        qCDebug(lcStore).noquote().nospace() << "CACHED MESSAGES (newest): " << count << " messages of "
                                             << filled.size() << " conversations.";
}

// Receivers of the queued deleted-item signal may still read a
// conversation, so each one goes to the deferred release like the users.
void ZemvoConvoDirectory::releaseAllConvos()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    for (ZemvoConvo *convo : qAsConst(deletedConvos()))
        ZemvoDBObject::deferredDelete(convo);
    deletedConvos().clear();
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.removeItem(key));
        if (!convo)
            continue;
        convo->messageCache().releaseCachedMessages(false);
        ZemvoDBObject::deferredDelete(convo);
    }
}

// ---- look-ups and deletion ----

// A stored conversation that is not listed yet (nothing loaded the list, or
// not yet) is loaded, so nobody makes a second row for its id. The database
// lock makes threads asking at once load it once.
ZemvoConvo *ZemvoConvoDirectory::find(const QString &groupID)
{
    if (groupID.isEmpty())
        return nullptr;
    // The list is keyed by vGroupID: a keyed look-up, no list of them all.
    auto listed = [&groupID]() -> ZemvoConvo * {
        return dynamic_cast<ZemvoConvo *>(ZemvoConvoList::instance().getItem(groupID));
    };
    if (ZemvoConvo *convo = listed())
        return convo;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (ZemvoConvo *convo = listed())
        return convo;
    if (!ZemvoDBAdapter::isOpen())
        return nullptr;
    const int rowId = storedConvoRow(groupID);
    return rowId == -1 ? nullptr : listStoredConvo(rowId, g_onDemand, false);
}

ZemvoConvo *getConvoWithVGroupID(const QString &groupID)
{
    return ZemvoConvoDirectory::find(groupID);
}

QString ZemvoConvoDirectory::findGroupConvoWithMembers(const QList<ZemvoUser *> &users)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    const QList<ZemvoDBObject *> items = list.lockAndGetItems(false);
    QString found;
    for (ZemvoDBObject *item : items) {
        auto *convo = dynamic_cast<ZemvoConvo *>(item);
        if (!convo || convo->convoType != ZemvoConvo::Group)
            continue;
        const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
        if (members.size() != users.size())
            continue;
        const bool all = std::all_of(users.begin(), users.end(), [&members](ZemvoUser *wanted) {
            return wanted && std::any_of(members.begin(), members.end(), [wanted](ZemvoUser *member) {
                       return member->getUserID() == wanted->getUserID();
                   });
        });
        if (all) {
            found = convo->vGroupID;
            break;
        }
    }
    list.unlock();
    return found;
}

void ZemvoConvoDirectory::deleteEverywhere(ZemvoConvo *convo, int reason, bool locally)
{
    if (!convo)
        return;
    convo->deleteReason = reason;
    convo->deletedLocally = locally;
    convo->messageCache().releaseCachedMessages(true);
    const int rowId = convo->id();
    QMutexLocker held(&ZemvoDBAdapter::databaseMutex());
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlDatabase db = ZemvoDBAdapter::getDatabase();
        const bool ownTransaction = db.transaction();
        removeRows(N::Zemvo_Message, N::Message::convo, rowId);
        removeRows(N::Zemvo_ConvoUser, N::ConvoUser::convo, rowId);
        removeRows(N::Zemvo_RoomMaster, N::RoomMaster::room, rowId);
        removeRows(N::Zemvo_SyncMsgEvents, N::SyncMsgEvents::convoID, rowId);
        if (ownTransaction && !db.commit())
            db.rollback();
    }
    // The vault row goes with its files before the conversation row, whose
    // deletion would cascade to it and leave the pinned files on disk.
    convo->vault = ZemvoVaultRef();
    convo->clearFileVaultDb(true);
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        removeRows(N::Zemvo_Convo, N::Convo::_id, rowId);
    }
    if (!convo->vGroupID.isEmpty() && ZemvoConvoList::instance().getItem(convo->vGroupID) == convo)
        ZemvoConvoList::instance().removeItem(convo->vGroupID);
    convo->markReleased();
    deletedConvos().append(convo);
}

void deleteConvoEverywhere(ZemvoConvo *convo, int reason, bool locally)
{
    ZemvoConvoDirectory::deleteEverywhere(convo, reason, locally);
}

// ---- the active conversation, expiry, unread totals ----

void ZemvoConvoDirectory::switchActiveConvo(ZemvoConvo *previous, ZemvoConvo *next)
{
    if (previous)
        previous->isActive = false;
    if (next) {
        next->isActive = true;
        next->lastActivityTime = ZemvoWallClock::seconds();
    }
}

void ZemvoConvoDirectory::processExpirations(qint64 now, int interval)
{
    int cached = 0;
    int uncached = 0;
    bool uncachedExist = false;
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        if (!convo)
            continue;
        if (convo->messageCache().olderStoredMessagesExist())
            uncachedExist = true;
        if (now >= convo->earliestCleanupTime)
            cached += convo->expireCachedMessages();
    }
    if (uncachedExist) {
        if (g_lastSweepTime == -1) {
            g_lastSweepTime = now;
        } else if (now - g_lastSweepTime >= interval) {
            uncached = ZemvoDBAdapter::queryDeleteOldMessage(now);
            g_lastSweepTime = now;
        }
    }
    if (cached != 0 || uncached != 0)
        qCDebug(lcStore).noquote().nospace() << "CACHE MAINTENANCE (cache expirations): " << cached
                                             << " messages expired (cached), " << uncached
                                             << " messages expired (non-cached).";
}

void ZemvoConvoDirectory::resetSweepTime()
{
    g_lastSweepTime = -1;
}

int ZemvoConvoDirectory::totalUnreadCount()
{
    int total = 0;
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        if (auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key)))
            total += convo->unreadMessages;
    }
    return total;
}

int getTotalUnreadCount()
{
    return ZemvoConvoDirectory::totalUnreadCount();
}

void ZemvoConvoDirectory::flushPendingNotifications()
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys())
        ZemvoConvo::saveAndNotify(dynamic_cast<ZemvoConvo *>(list.getItem(key)));
}

// ---- calls and pages over all conversations ----

// One entry per active call, each naming the conversation's call to query:
// the current call, and for one-to-one conversations every active call of
// the map as well (each entry then carries the map record's own vGroupID
// and domain, which is what the status check queries).
QMultiMap<QString, ZemvoCallRecord> ZemvoConvoDirectory::collectActiveCalls()
{
    QMultiMap<QString, ZemvoCallRecord> active;
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        if (!convo)
            continue;
        auto addEntry = [&](const ZemvoCallRecord &from) {
            ZemvoCallRecord entry;
            entry.vGroupID = from.vGroupID;
            entry.domain = from.domain;
            active.insert(convo->vGroupID, entry);
        };
        if (convo->currentCall.active && !convo->currentCall.vGroupID.isEmpty())
            addEntry(convo->currentCall);
        if (convo->convoType != ZemvoConvo::OneToOne)
            continue;
        for (const ZemvoCallRecord &record : qAsConst(convo->calls)) {
            if (record.active && !record.vGroupID.isEmpty())
                addEntry(record);
        }
    }
    return active;
}

ZemvoMessage *ZemvoConvoDirectory::getCallStartMessageForCallId(const QString &callId)
{
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        if (!convo || !convo->hasCallInfo(callId))
            continue;
        const ZemvoCallRecord *record = convo->getCallInfo(callId);
        return record->startMsgId.isEmpty() ? nullptr : convo->getMessageWithMsgID(record->startMsgId);
    }
    return nullptr;
}

bool ZemvoConvoDirectory::cacheMessagesForConvo(const QString &msgID, const QString &groupID, int mode, int &count)
{
    count = 0;
    ZemvoConvo *convo = groupID.isEmpty() ? nullptr : find(groupID);
    if (!convo || convo->isFullyCached())
        return false;
    QSqlQuery query;
    switch (mode) {
    case 0:
        if (ZemvoDBAdapter::queryCacheMessagesFrom(query, uint(convo->id()), convo->oldestCachedTimestamp, msgID))
            convo->cacheMessagesGeneral(query, count);
        return true;
    case 1:
        if (ZemvoDBAdapter::queryMessageByMsgID(query, uint(convo->id()), msgID))
            convo->cacheOneMessage(query, count);
        return true;
    case 2:
        if (!convo->controlMessagesCached
            && ZemvoDBAdapter::queryControlMessages(query, uint(convo->id()), convo->oldestCachedTimestamp)) {
            QList<ZemvoMessage *> loaded;
            convo->cacheMessagesDirect(query, &loaded);
            count = loaded.size();
        }
        convo->controlMessagesCached = true;
        return true;
    default:
        return false;
    }
}

} // namespace ZemvoCore
