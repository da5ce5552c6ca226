// The message cache of one conversation: the window of newest messages, the
// messages cached one by one outside it, expiry and read state.
#include "ZemvoConvoMessageCache.h"

#include "ConvoBackup.pb.h"
#include "ZemvoConvo.h"
#include "ZemvoBodyContent.h"

#include "ZemvoCallContent.h"
#include "ZemvoConvoCallStart.h"
#include "ZemvoConvoList.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDispatch.h"
#include "ZemvoInbox.h"
#include "ZemvoLogger.h"
#include "ZemvoMessagePersistence.h"
#include "ZemvoOutbox.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoWallClock.h"

#include "EnvironmentMgr.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace ZemvoCore {

namespace {

// Holds the messages of one conversation in memory and keeps its counters and time marks in step
// with them. New messages enter through updateFromMessage, which saves them; stored rows enter
// through loadRows, either as pages of the window or one by one into directCache.
// oldestCachedTimestamp marks how far back the window reaches, and comparing it with the oldest
// stored time tells whether another page is worth asking for. Expiry takes messages out again,
// while the read-state methods move the last-read mark and let markReadMessages apply it to the
// cached messages.
std::atomic<int> g_invalidMessages{0};

// One number in microseconds: 1700000000 seconds and 250 microseconds give 1700000000000250. The
// cast comes before the multiplication so that the product is computed in 64 bits. The
// conversation's last and oldest marks use this unit, so message->timestamp alone must not be
// compared with them.
qint64 messageTime(const ZemvoMessage *message)
{
    return qint64(message->timestamp) * 1000000 + message->usec;
}

// A message whose class is recorded as unsupported gets its class from its type instead, so the
// tests on control and call messages work for it too.
int classOf(const ZemvoMessage *message)
{
    return message->msgClass == MsgClass_Unsupported ? getMsgClass(message->type) : message->msgClass;
}

// Decides only whether loadToCache writes a log line; a message of these types is still loaded.
bool isLoggedAsInvalid(int type)
{
    return type == 0 || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryResponse || (type >= ZemvoBodyContent::MsgType_Ctrl_DeleteMessage && type <= ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty) || type == ZemvoBodyContent::MsgType_Edit
           || type == ZemvoBodyContent::MsgType_ReactionEdit;
}

// 0 stands for no limit, both when there is no environment and when it has no valid value.
qint64 maxMessageTTL()
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    return environment && environment->maxMessageTTL().isValid() ? environment->maxMessageTTL().toLongLong() : 0;
}

QString rowLines(ZemvoMessage *m)
{
    return QStringLiteral("\n\tts      = %1\n\tdbId    = %2\n\tmsgId   = %3\n\tmsgType = %4\n\tsender  = %5")
        .arg(messageTime(m))
        .arg(m->id())
        .arg(m->getMsgID())
        .arg(m->type)
        .arg(ZemvoLogger::redacted(m->senderUserID));
}

// May be null. Most callers then do the work themselves on the calling thread, while
// prefetchForRow does nothing.
ZemvoDatabaseService *databaseService()
{
    return ZemvoDatabaseService::instance();
}

} // namespace

ZemvoConvoMessageCache::ZemvoConvoMessageCache(ZemvoConvo &convo)
    : m_convo(convo)
{
}

// ---- taking in new messages ----

void ZemvoConvoMessageCache::updateFromMessage(ZemvoMessage *message)
{
    if (!message)
        return;
    m_convo.shouldDisplayInConvoList = true;
    // A message already attached to a conversation with a row id stops here and is not counted,
    // saved or cached again. The display flag above is set even then.
    if (message->convo && message->convo->convoRowId() != -1)
        return;
    if (!message->convo)
        message->setConvo(&m_convo);
    const qint64 t = messageTime(message);
    const int c = classOf(message);
    bool changed = false;
    // An equal time also counts as newer, so of two messages with the same time the one taken in
    // last sets the mark.
    if (t >= m_convo.lastTimestamp) {
        m_convo.lastTimestamp = t;
        changed = true;
    }
    if (message->isInbox()) {
        // Control, call and hidden messages do not move the sorting time, though they do move
        // lastTimestamp and lastInboxTimestamp.
        if (c != MsgClass_Control && c != MsgClass_Call && !message->isHidden && t >= m_convo.lastSortingTimestamp) {
            m_convo.lastSortingTimestamp = t;
            changed = true;
        }
        if (t >= m_convo.lastInboxTimestamp) {
            m_convo.lastInboxTimestamp = t;
            m_convo.lastUser = message->getSenderUser();
            changed = true;
        }
        // Done before the unread count below looks at isRead. A control or call message takes its
        // own time as its read time.
        if (c == MsgClass_Control || c == MsgClass_Call)
            message->markRead(message->timestamp);
        if (message->readTimestamp != 0)
            message->markRead(message->readTimestamp);
        if (c != MsgClass_Control) {
            // With the last-read mark at 500, an unread message at 600 adds to the count, while
            // one at 400 was covered by an earlier reading and is marked read with the last view
            // time. Key verification messages are never counted.
            if (t > m_convo.lastReadTimestamp) {
                if (!message->isRead && c != MsgClass_KeyVerification)
                    ++m_convo.unreadMessages;
            } else if (!message->isRead) {
                message->markRead(m_convo.lastViewTimestamp);
            }
            changed = true;
        }
        if (message->type == ZemvoBodyContent::MsgType_Text || message->type == ZemvoBodyContent::MsgType_FileShare || message->type == ZemvoBodyContent::MsgType_Location) {
            const qint64 m = maxMessageTTL();
            // The limit acts on messages with no lifetime or one longer than allowed. A maximum
            // below 1 switches it off.
            if (m >= 1 && (message->ttl == 0 || message->ttl > m)) {
                const qint64 now = ZemvoMessageEnvironment::currentClockTime();
                // With a maximum of 3600 and a clock at 10000 the message must go by 13600. A
                // later cleanup time, or none, is replaced by that; an earlier one stays. A
                // negative clock value gives 3599 instead.
                const qint64 limit = now >= 0 ? now + m : m - 1;
                const qint64 current = message->getCleanupTime();
                if (current <= 0 || current > limit)
                    message->setCleanupTime(limit);
            }
        }
    } else {
        if (c != MsgClass_Control && t >= m_convo.lastSortingTimestamp) {
            // A hidden outgoing message does not move the sorting time, except that a value still
            // at 0 becomes 1, which any later visible message exceeds.
            if (!message->isHidden)
                m_convo.lastSortingTimestamp = t;
            else if (m_convo.lastSortingTimestamp == 0)
                m_convo.lastSortingTimestamp = 1;
            changed = true;
        }
        // Drops the changes noted so far, the newer lastTimestamp included, so this message type
        // does not cause the save and notification at the end.
        if (message->type == ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty)
            changed = false;
        // A file message that pins its file to the vault leaves the
        // conversation's settings alone.
        const bool exemptFile =
            message->type == ZemvoBodyContent::MsgType_FileShare && !message->files.isEmpty() && !message->files.first().metadata.pinnedBy.isEmpty();
        const bool takesSettings =
            message->type == ZemvoBodyContent::MsgType_Text || message->type == ZemvoBodyContent::MsgType_Location || (message->type == ZemvoBodyContent::MsgType_FileShare && !exemptFile);
        // Outside rooms, what the user sends sets the conversation: its destructTime and bor
        // follow the latest outgoing text, location or file message. A ttl below the minimum
        // leaves destructTime alone.
        if (m_convo.convoType != ZemvoConvo::Room && takesSettings) {
            if (quint32(message->ttl) >= ZemvoConvo::minimumDestructTime && message->ttl != m_convo.destructTime) {
                m_convo.destructTime = message->ttl;
                m_convo.saveAndNotifyChanged();
            }
            if (message->bor != m_convo.bor) {
                m_convo.bor = message->bor;
                m_convo.saveAndNotifyChanged();
            }
            changed = true;
        }
        message->markRead(message->timestamp);
    }
    m_convo.lastActivityTime = ZemvoWallClock::seconds();
    // Comes after the read marks and the cleanup time have been set, so that the message is saved
    // with them.
    message->Save();
    m_convo.messages.insertItem(message->getMsgID(), message);
    noteOldestCachedMessage(message);
    const qint64 cleanup = message->getCleanupTime();
    // earliestCleanupTime is the smallest cleanup time among the cached messages. A time of 0 or
    // less means there is none and must not lower it.
    if (cleanup > 0 && cleanup < m_convo.earliestCleanupTime)
        m_convo.earliestCleanupTime = cleanup;
    if (changed)
        m_convo.saveAndNotifyChanged();
}

ZemvoMessage *ZemvoConvoMessageCache::addMessageFromBackup(const ConvoBackup_Message &record, ZemvoUser *sender,
                                               qint64 &earliestCleanup, bool inbox)
{
    // Unlike updateFromMessage this saves and notifies nothing; both are left to the caller. The
    // sender must not be null. The earliest cleanup time is kept in the caller's variable, so one
    // value can run through a whole series of records.
    ZemvoMessage *message = nullptr;
    if (inbox)
        message = new ZemvoInbox(record, sender->userIDHash, m_convo.vGroupID, m_convo.lastReadTimestamp);
    else
        message = new ZemvoOutbox(record, sender->userIDHash, ZemvoSessionSeal::sessionAppID(), m_convo.vGroupID);
    message->convo = &m_convo;
    const qint64 t = qint64(message->timestamp) * 1000000 + message->usec;
    // Backup records may come in any order, so the marks only ever move forward.
    m_convo.lastTimestamp = qMax(m_convo.lastTimestamp, t);
    if (message->msgClass != MsgClass_Control)
        m_convo.lastSortingTimestamp = qMax(m_convo.lastSortingTimestamp, t);
    if (inbox) {
        if (t >= m_convo.lastInboxTimestamp) {
            m_convo.lastInboxTimestamp = t;
            m_convo.lastUser = sender;
        }
        if (message->msgClass != MsgClass_Control && message->msgClass != MsgClass_KeyVerification
            && t > m_convo.lastReadTimestamp && !message->isRead)
            ++m_convo.unreadMessages;
    }
    const qint64 cleanup = message->getCleanupTime();
    if (cleanup > 0 && cleanup < earliestCleanup)
        earliestCleanup = cleanup;
    m_convo.messages.insertItem(message->getMsgID(), message);
    return message;
}

void ZemvoConvoMessageCache::noteOldestCachedMessage(ZemvoMessage *message)
{
    const qint64 t = messageTime(message);
    // -1 means that nothing has been noted yet. At an equal time the first message noted keeps its
    // place.
    if (m_convo.oldestCachedTimestamp == -1 || t < m_convo.oldestCachedTimestamp) {
        m_convo.oldestCachedTimestamp = t;
        m_convo.oldestCachedMsgID = message->getMsgID();
    }
}

// ---- completeness ----

bool ZemvoConvoMessageCache::olderStoredMessagesExist()
{
    // The oldest stored time is asked for once and then remembered; -1 means not asked yet. If the
    // query also answers -1 there are no stored messages, and fullyCached spares any later query.
    if (m_convo.fullyCached)
        return false;
    if (m_convo.oldestPersistedTimestamp == -1) {
        m_convo.oldestPersistedTimestamp = ZemvoDBAdapter::queryOldestPersistedTimestamp(uint(m_convo.id()));
        if (m_convo.oldestPersistedTimestamp == -1) {
            m_convo.fullyCached = true;
            return false;
        }
    }
    // With the oldest stored message at 300 and the window reaching back to 900 there is more to
    // load; at 300 and 300 there is not. An empty window counts as having more, since a stored
    // message is known to exist here.
    return m_convo.oldestCachedTimestamp == -1 || m_convo.oldestPersistedTimestamp < m_convo.oldestCachedTimestamp;
}

bool ZemvoConvoMessageCache::isFullyCached()
{
    return !olderStoredMessagesExist();
}

// ---- opening and scrolling ----

void ZemvoConvoMessageCache::prepareActivation(bool asynchronous)
{
    if (!olderStoredMessagesExist())
        return;
    // Set before the load begins, so that prefetchForRow does not ask for the same page meanwhile.
    // cacheOlderMessages clears it when it is done.
    m_convo.cacheLoadRequested = true;
    ZemvoDatabaseService *service = asynchronous ? databaseService() : nullptr;
    if (service)
        service->cacheMessages(&m_convo, ZemvoConvo::pageSize);
    else
        cacheOlderMessages(0, ZemvoConvo::pageSize);
}

void ZemvoConvoMessageCache::prefetchForRow(int row)
{
    if (m_convo.cacheLoadRequested || !olderStoredMessagesExist())
        return;
    // Messages fetched one by one are not part of the continuous window and are left out of its
    // length. If nothing else is cached, the full count is used.
    int n = m_convo.messages.count() - m_convo.directCache.size();
    if (n == 0)
        n = m_convo.messages.count();
    // With 50 rows and row 45 there are 4 rows left, so a distance of 10 would start a load and a
    // distance of 4 would not. A row past the end gives a negative number, which becomes very
    // large as unsigned, so that case returns here as well.
    if (quint32(n - row - 1) >= quint32(ZemvoConvo::prefetchDistance))
        return;
    ZemvoDatabaseService *service = databaseService();
    // One page at a time, however many rows ask at once.
    if (service && !m_convo.cacheLoadRequested.exchange(true))
        service->cacheMessages(&m_convo, ZemvoConvo::pageSize);
}

bool ZemvoConvoMessageCache::cacheOlderMessages(qint64 since, int limit)
{
    if (olderStoredMessagesExist()) {
        QSqlQuery query;
        int count = 0;
        if (ZemvoDBAdapter::queryCacheMessages(query, uint(m_convo.id()), m_convo.oldestCachedTimestamp, since, limit))
            cacheMessagesGeneral(query, count);
    }
    // Cleared even when there was nothing to load or the query failed. If it stayed set,
    // prefetchForRow would never ask for a page again.
    m_convo.cacheLoadRequested = false;
    return true;
}

// ---- loading rows ----


// Runs a prepared query into the cache: into the window (general), or
// into directCache (direct). -1 when the query fails.
int ZemvoConvoMessageCache::loadRows(QSqlQuery &query, bool direct, QList<ZemvoMessage *> *out)
{
    const char *kind = direct ? "(direct)" : "(general)";
    // Held from the query to the last row, so the whole read is one unit for other users of the
    // database.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (!query.exec()) {
        qCWarning(lcStore).noquote().nospace() << "MESSAGE LOAD " << kind << ": Error executing query, lasterror="
                                               << query.lastError().text();
        qCWarning(lcStore).noquote().nospace() << "MESSAGE LOAD " << kind << ": Bad query=" << query.lastQuery();
        return -1;
    }
    // The minimum is gathered in a local variable and stored only if at least one row was loaded.
    qint64 earliest = m_convo.earliestCleanupTime;
    int count = 0;
    while (query.next()) {
        // A message fetched on its own is not loaded again with its page.
        const QString msgID = query.value(ZemvoDBNames::Message::msgID).toString();
        if (!direct && !msgID.isEmpty() && m_convo.directCache.contains(msgID))
            continue;
        // Null for a row of another conversation, a row of unknown class or a message that expired
        // on loading. Such rows are not counted.
        ZemvoMessage *message = messageFromRow(query, earliest);
        if (!message)
            continue;
        // A message fetched on its own must not move the window mark. With the window reaching
        // back to 900 and the oldest stored message at 300, noting a direct fetch of 300 would
        // make olderStoredMessagesExist answer false, and everything between would never be
        // loaded.
        if (direct)
            m_convo.directCache.insert(message->getMsgID(), message);
        else
            noteOldestCachedMessage(message);
        if (out)
            out->append(message);
        ++count;
    }
    if (count > 0) {
        m_convo.lastActivityTime = ZemvoWallClock::seconds();
        m_convo.earliestCleanupTime = earliest;
        qCDebug(lcStore).noquote().nospace() << "CACHED MESSAGES " << kind << ": " << count
                                             << " messages cached, Total Cached = " << m_convo.messages.count()
                                             << " messages.";
    }
    return count;
}

bool ZemvoConvoMessageCache::cacheMessagesGeneral(QSqlQuery &query, int &count)
{
    count = loadRows(query, false, nullptr);
    if (count >= 0)
        return true;
    // The -1 for a failed query is turned into 0, so the caller can add up counts without a check;
    // only the return value tells of the failure.
    count = 0;
    return false;
}

bool ZemvoConvoMessageCache::cacheMessagesDirect(QSqlQuery &query, QList<ZemvoMessage *> *out)
{
    // A query that finds no rows still returns true; only a failed one gives false.
    return loadRows(query, true, out) >= 0;
}

ZemvoMessage *ZemvoConvoMessageCache::cacheOneMessage(QSqlQuery &query, int &count)
{
    QList<ZemvoMessage *> loaded;
    cacheMessagesDirect(query, &loaded);
    count = loaded.size();
    // Null covers a failed query, no match and a message that was dropped on loading. If several
    // rows match, all are cached and the first is returned.
    return loaded.isEmpty() ? nullptr : loaded.first();
}

ZemvoMessage *ZemvoConvoMessageCache::messageFromRow(QSqlQuery &query, qint64 &earliest, bool takeCall)
{
    const MessageColumnIndexes columns(query.record());
    const int rowConvo = query.value(columns.convo).toInt();
    const QString rowGroup = query.value(columns.vGroupID).toString();
    // Both the row id and the group ID must match. A row that fails either test is logged, with
    // its text redacted, and left out of this conversation's cache.
    if (rowConvo != m_convo.id() || rowGroup != m_convo.vGroupID) {
        qCDebug(lcStore).noquote().nospace()
            << "CACHE CONSISTENCY CHECK: { cid = " << m_convo.id() << ", c-vgrp = " << m_convo.vGroupID << ", m-cid = " << rowConvo
            << ", m-vgrp = " << rowGroup
            << ", m-txt = " << ZemvoLogger::redacted(query.value(columns.bodyText).toString()) << " }";
        return nullptr;
    }
    // Class 1 is built as an incoming message and class 2 as an outgoing one; a row with any other
    // class is skipped.
    switch (query.value(columns.class_).toInt()) {
    case 1:
        return loadToCache(new ZemvoInbox(query, columns, &m_convo), earliest, takeCall);
    case 2:
        return loadToCache(new ZemvoOutbox(query, columns, &m_convo), earliest, takeCall);
    default:
        return nullptr;
    }
}

ZemvoMessage *ZemvoConvoMessageCache::loadToCache(ZemvoMessage *message, qint64 &earliest, bool takeCall)
{
    // Kept in a variable because the log line after expireMessageIfDue needs it when the message
    // has already been handed over for deletion.
    const bool inbox = message->isInbox();
    auto where = [&] {
        return QStringLiteral("(%1%2, %3):")
            .arg(QLatin1String(inbox ? "inbox," : "outbox,"), ZemvoLogger::redacted(m_convo.vGroupTag), m_convo.vGroupID);
    };
    const int before = m_convo.messages.count();
    if (isLoggedAsInvalid(message->type)) {
        const QString typeName = msgTypeName(message->type);
        qCDebug(lcStore).noquote().nospace()
            << "INVALID DB MESSAGE: MsgType = "
            << (typeName == QLatin1String("MsgType_Unsupported") ? QString::number(message->type) : typeName)
            << ", Secs = " << message->timestamp << ", Usecs = " << message->usec
            << ", Text = " << ZemvoLogger::redacted(message->bodyText) << ", COUNT = " << ++g_invalidMessages;
    }
    if (message->getCleanupTime() == 0 && classOf(message) != MsgClass_Control)
        qCDebug(lcStore).noquote().nospace() << "INVALID DESTRUCT TIME " << where() << rowLines(message)
                                             << "\n\tdt      = " << message->getCleanupTime();
    // Must come before the insert, so that a message already due never enters the cache. On true
    // the object has been given up, and null tells the caller not to count it.
    if (expireMessageIfDue(message)) {
        qCInfo(lcStore).noquote() << (inbox ? "LOAD INBOX TO CACHE: Deleting expired message."
                                            : "LOAD OUTBOX TO CACHE: Deleting expired message.");
        return nullptr;
    }
    const qint64 cleanup = message->getCleanupTime();
    if (cleanup > 0 && cleanup < earliest)
        earliest = cleanup;
    if (takeCall)
        m_convo.updateCallInfoFromMessage(message);
    // An outgoing message that was stored while waiting to be sent is shown as failed when it is
    // read back. It is only flagged as modified here, not saved.
    if (!inbox && message->state == MsgState_Waiting) {
        message->state = MsgState_Failed;
        message->setModified(true);
    }
    m_convo.messages.insertItem(message->getMsgID(), message);
    // If the count did not grow, the cache already had an item under this message ID.
    if (m_convo.messages.count() == before)
        qCDebug(lcStore).noquote().nospace() << "DUPLICATE RECORD DETECTED " << where() << rowLines(message);
    return message;
}

// ---- look-ups ----

ZemvoMessage *ZemvoConvoMessageCache::getMessageWithMsgID(const QString &msgID)
{
    if (msgID.isEmpty())
        return nullptr;
    if (auto *cached = dynamic_cast<ZemvoMessage *>(m_convo.messages.getItem(msgID)))
        return cached;
    // The cache key is what getMsgID() returned on insertion, while this scan compares the msgID
    // field itself, so it also finds a message for which the two differ.
    for (ZemvoDBObject *item : m_convo.messages.lockAndGetItems(true)) {
        auto *message = dynamic_cast<ZemvoMessage *>(item);
        if (message && message->msgID == msgID)
            return message;
    }
    // When the window reaches back to the oldest stored message, the database is not asked for a
    // message the cache does not have.
    if (!olderStoredMessagesExist())
        return nullptr;
    QSqlQuery query;
    int count = 0;
    // The row found goes into directCache as well, so the next look-up ends in memory and a later
    // page skips it.
    return ZemvoDBAdapter::queryMessageByMsgID(query, uint(m_convo.id()), msgID) ? cacheOneMessage(query, count) : nullptr;
}

ZemvoMessage *ZemvoConvoMessageCache::getMessageWithClientMSN(qint64 msn)
{
    // The cache is keyed by message ID, so a look-up by client MSN has to go through all items
    // before it turns to the database.
    for (ZemvoDBObject *item : m_convo.messages.lockAndGetItems(true)) {
        auto *message = dynamic_cast<ZemvoMessage *>(item);
        if (message && message->clientMSN == msn)
            return message;
    }
    if (!olderStoredMessagesExist())
        return nullptr;
    QSqlQuery query;
    int count = 0;
    return ZemvoDBAdapter::queryMessageByClientMSN(query, uint(m_convo.id()), msn) ? cacheOneMessage(query, count) : nullptr;
}

// ---- expiry ----

// Whether a message is due. dropOnly: an inbox message that never expires
// leaves the cache but stays stored (only when dropUnexpiring is set).
bool ZemvoConvoMessageCache::expiryDue(ZemvoMessage *message, bool dropUnexpiring, bool &dropOnly)
{
    dropOnly = false;
    // Only messages in the ready or sent state can expire; any other state keeps the message
    // whatever its cleanup time says.
    if (message->skipCleanup || (message->state != MsgState_Ready && message->state != MsgState_Sent))
        return false;
    // A message that the room sync still needs is saved and kept for now. The test is made again
    // on the next expiry pass.
    if (m_convo.syncMgr.shouldSkipCleanupForRoomSync(message)) {
        message->Save();
        return false;
    }
    if (!message->isInbox())
        return message->isExpired();
    // State 0 never expires, so it returns false, and a caller that passes dropUnexpiring has to
    // look at dropOnly as well. State 1 is due when its time has run out: a ttl of 60 with 0
    // seconds left is due, a ttl of 0 is not. State 2 is due at once.
    switch (message->expiryState()) {
    case 0:
        dropOnly = dropUnexpiring;
        return false;
    case 1:
        return message->ttl != 0 && message->secondsToExpiry() <= 0;
    case 2:
        return true;
    default:
        return false;
    }
}

// A due inbox message whose expiry was only set is marked expired: its
// decode context closes here, once, before the row goes.
void ZemvoConvoMessageCache::markExpired(ZemvoMessage *message)
{
    if (message->isInbox() && message->expiryState() == 1)
        message->closeMessageDecodeContext();
}

int ZemvoConvoMessageCache::expireCachedMessages()
{
    // The minimum starts from no cleanup time and is rebuilt from the messages that stay, because
    // the message that set the old value may be among those leaving.
    qint64 earliest = ZemvoConvo::noCleanupTime;
    int expired = 0;
    // Goes by keys and looks each one up again, since messages leave the cache during the pass; a
    // key whose message is gone is skipped.
    for (const QString &key : m_convo.messages.getKeys()) {
        auto *message = dynamic_cast<ZemvoMessage *>(m_convo.messages.getItem(key));
        if (!message)
            continue;
        bool dropOnly = false;
        if (expiryDue(message, true, dropOnly)) {
            markExpired(message);
            ZemvoDispatch::instance()->messageExpired(message->getMsgID());
            if (message->isInbox() && !message->isRead && m_convo.unreadMessages > 0) {
                --m_convo.unreadMessages;
                m_convo.saveAndNotifyChanged();
            }
            // directCache holds plain pointers, so the entry must go before the object is handed
            // to deferredDelete.
            m_convo.directCache.remove(message->getMsgID());
            message->deleteMessage(true);
            ZemvoDBObject::deferredDelete(message);
            ++expired;
            continue;
        }
        // The message leaves both caches but its row stays, so it can be loaded again. The unread
        // count is left alone for the same reason.
        if (dropOnly) {
            m_convo.messages.removeItem(key);
            m_convo.directCache.remove(key);
            message->convo = nullptr;
            ZemvoDBObject::deferredDelete(message);
            continue;
        }
        const qint64 cleanup = message->getCleanupTime();
        if (cleanup > 0 && cleanup < earliest)
            earliest = cleanup;
    }
    m_convo.earliestCleanupTime = earliest;
    return expired;
}

bool ZemvoConvoMessageCache::expireMessageIfDue(ZemvoMessage *message)
{
    bool dropOnly = false;
    // Passes false, so a message that never expires is kept when it is being loaded. On a true
    // result the message belongs to deferredDelete and the caller must not use it any more.
    if (!expiryDue(message, false, dropOnly))
        return false;
    markExpired(message);
    // unreadMessages also covers stored messages that are not cached, so an unread one that
    // expires while being loaded has to be taken off.
    if (message->isInbox() && !message->isRead)
        decrementUnread();
    message->deleteMessage(true);
    ZemvoDBObject::deferredDelete(message);
    return true;
}

void ZemvoConvoMessageCache::decrementUnread()
{
    if (m_convo.unreadMessages <= 0)
        return;
    --m_convo.unreadMessages;
    m_convo.saveAndNotifyChanged();
}

void ZemvoConvoMessageCache::releaseCachedMessages(bool deleteRows)
{
    for (const QString &key : m_convo.messages.getKeys()) {
        auto *message = dynamic_cast<ZemvoMessage *>(m_convo.messages.getItem(key));
        if (!message)
            continue;
        // Cleared first, because the object is deleted later and must not lead back to a
        // conversation that has let go of it.
        message->convo = nullptr;
        if (deleteRows)
            message->deleteSafe();
        ZemvoDBObject::deferredDelete(message);
    }
    // Both containers still hold the released pointers after the loop, so they are emptied
    // together before anything can look them up.
    m_convo.messages.clear();
    m_convo.directCache.clear();
}

// ---- read state ----

bool ZemvoConvoMessageCache::markAllRead()
{
    if (m_convo.unreadMessages == 0)
        return false;
    m_convo.lastViewTimestamp = ZemvoMessageEnvironment::currentClockTime();
    // Set before the messages are marked, because markReadMessages skips everything later than
    // this mark. Using the last inbox time covers all messages received so far.
    m_convo.lastReadTimestamp = m_convo.lastInboxTimestamp;
    m_convo.unreadMessages = 0;
    if (ZemvoDatabaseService *service = databaseService())
        service->markReadMsgs(&m_convo, true);
    else
        markReadMessages(true);
    return true;
}

bool ZemvoConvoMessageCache::markReadUpTo(qint64 time)
{
    if (m_convo.unreadMessages == 0)
        return false;
    m_convo.lastViewTimestamp = ZemvoMessageEnvironment::currentClockTime();
    // The mark only moves forward; an earlier time leaves it where it is. The count is not reset
    // here: markReadMessages(true) lowers it by one for each message it marks.
    if (time > m_convo.lastReadTimestamp)
        m_convo.lastReadTimestamp = time;
    if (ZemvoDatabaseService *service = databaseService())
        service->markReadMsgs(&m_convo, true);
    else
        markReadMessages(true);
    return true;
}

bool ZemvoConvoMessageCache::setLastReadTimestamp(qint64 viewTime, qint64 readTime)
{
    if (readTime > m_convo.lastReadTimestamp) {
        m_convo.lastViewTimestamp = viewTime;
        m_convo.lastReadTimestamp = readTime;
        // With the last inbox message at 900, a read time of 700 counts the unread rows in the
        // database, while 900 or later gives 0 without a query. Because the count is final here,
        // the marking below runs with isLocal false.
        m_convo.unreadMessages = readTime < m_convo.lastInboxTimestamp ? ZemvoDBAdapter::queryUnreadCount(uint(m_convo.id()), readTime) : 0;
    } else if (readTime == m_convo.lastReadTimestamp && viewTime <= m_convo.lastViewTimestamp) {
        // For the same read position the earlier view time wins. Any other combination, such as an
        // older read time, returns false and changes nothing.
        m_convo.lastViewTimestamp = viewTime;
    } else {
        return false;
    }
    if (ZemvoDatabaseService *service = databaseService())
        service->markReadMsgs(&m_convo, false);
    else
        markReadMessages(false);
    return true;
}

void ZemvoConvoMessageCache::markReadMessages(bool isLocal)
{
    QList<ZemvoMessage *> marked;
    for (ZemvoDBObject *item : m_convo.messages.lockAndGetItems(true)) {
        auto *message = dynamic_cast<ZemvoMessage *>(item);
        if (!message || !message->isInbox() || message->isRead)
            continue;
        const int c = classOf(message);
        // Messages later than the last-read mark stay unread, so callers must set
        // lastReadTimestamp first.
        if (c == MsgClass_Control || c == MsgClass_Call || messageTime(message) > m_convo.lastReadTimestamp)
            continue;
        qCDebug(lcStore).noquote().nospace() << "MESSAGE READ-SYNC: User Device Sync, marked is-read ("
                                             << message->timestamp << ", " << message->usec << ")";
        // Persisting is switched off around markRead so that the rows are written together by
        // deltaUpdateMessages below instead of one at a time. It has to be switched on again, or
        // later saves of this message would be affected.
        message->setPersist(false);
        message->markRead(m_convo.lastViewTimestamp);
        message->setPersist(true);
        marked << message;
        if (isLocal && m_convo.unreadMessages > 0)
            --m_convo.unreadMessages;
    }
    if (!marked.isEmpty()) {
        deltaUpdateMessages(marked);
        m_convo.readSyncApplied = true;
    }
    // Saved even when no message was marked, because the callers have already changed the read and
    // view times of the conversation.
    m_convo.setModified(true);
    m_convo.Save();
    ZemvoConvoList::instance().notifyChangedItem(&m_convo, true);
}

} // namespace ZemvoCore
