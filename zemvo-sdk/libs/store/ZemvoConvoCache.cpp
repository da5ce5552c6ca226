// The message cache of conversations: the window of newest messages, the
// messages cached one by one outside it, expiry and read state.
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
#include "ZemvoStoreLog.h"
#include "ZemvoWallClock.h"

#include "EnvironmentMgr.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ZemvoCore {

namespace {

std::atomic<int> g_invalidMessages{0};

qint64 messageTime(const ZemvoMessage *message)
{
    return qint64(message->timestamp) * 1000000 + message->usec;
}

int classOf(const ZemvoMessage *message)
{
    return message->msgClass == MsgClass_Unsupported ? getMsgClass(message->type) : message->msgClass;
}

bool isLoggedAsInvalid(int type)
{
    return type == 0 || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryRequest || type == ZemvoBodyContent::MsgType_Ctrl_RecoveryResponse || (type >= ZemvoBodyContent::MsgType_Ctrl_DeleteMessage && type <= ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty) || type == ZemvoBodyContent::MsgType_Edit
           || type == ZemvoBodyContent::MsgType_ReactionEdit;
}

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

ZemvoDatabaseService *databaseService()
{
    return ZemvoDatabaseService::instance();
}

} // namespace

// ---- the ZemvoConvoLink side messages see ----

ZemvoConvo *ZemvoConvo::linkedConvo()
{
    return this;
}

int ZemvoConvo::convoRowId() const
{
    return id();
}

QString ZemvoConvo::convoVGroupID() const
{
    return vGroupID;
}

int ZemvoConvo::convoKind() const
{
    return convoType;
}

ZemvoMessageList *ZemvoConvo::convoMessageList()
{
    return &messages;
}

void ZemvoConvo::lowerEarliestCleanupTime(int t)
{
    if (t > 0 && t < earliestCleanupTime)
        earliestCleanupTime = t;
}

QList<ZemvoUser *> ZemvoConvo::convoMembers()
{
    return m_membership.memberSnapshot();
}

// ---- taking in new messages ----

void ZemvoConvo::updateFromMessage(ZemvoMessage *message)
{
    if (!message)
        return;
    shouldDisplayInConvoList = true;
    if (message->convo && message->convo->convoRowId() != -1)
        return;
    if (!message->convo)
        message->setConvo(this);
    const qint64 t = messageTime(message);
    const int c = classOf(message);
    bool changed = false;
    if (t >= lastTimestamp) {
        lastTimestamp = t;
        changed = true;
    }
    if (message->isInbox()) {
        if (c != MsgClass_Control && c != MsgClass_Call && !message->isHidden && t >= lastSortingTimestamp) {
            lastSortingTimestamp = t;
            changed = true;
        }
        if (t >= lastInboxTimestamp) {
            lastInboxTimestamp = t;
            lastUser = message->getSenderUser();
            changed = true;
        }
        if (c == MsgClass_Control || c == MsgClass_Call)
            message->markRead(message->timestamp);
        if (message->readTimestamp != 0)
            message->markRead(message->readTimestamp);
        if (c != MsgClass_Control) {
            if (t > lastReadTimestamp) {
                if (!message->isRead && c != MsgClass_KeyVerification)
                    ++unreadMessages;
            } else if (!message->isRead) {
                message->markRead(qint32(lastViewTimestamp));
            }
            changed = true;
        }
        if (message->type == ZemvoBodyContent::MsgType_Text || message->type == ZemvoBodyContent::MsgType_FileShare || message->type == ZemvoBodyContent::MsgType_Location) {
            const qint64 m = maxMessageTTL();
            if (m >= 1 && (message->ttl == 0 || message->ttl > m)) {
                const qint64 now = ZemvoMessageEnvironment::currentClockTime();
                const int limit = int(now >= 0 ? now + m : m - 1);
                const int current = message->getCleanupTime();
                if (current <= 0 || current > limit)
                    message->setCleanupTime(limit);
            }
        }
    } else {
        if (c != MsgClass_Control && t >= lastSortingTimestamp) {
            if (!message->isHidden)
                lastSortingTimestamp = t;
            else if (lastSortingTimestamp == 0)
                lastSortingTimestamp = 1;
            changed = true;
        }
        if (message->type == ZemvoBodyContent::MsgType_Ctrl_ModifyPrivateProperty)
            changed = false;
        // A file message that pins its file to the vault leaves the
        // conversation's settings alone.
        const bool exemptFile =
            message->type == ZemvoBodyContent::MsgType_FileShare && !message->files.isEmpty() && !message->files.first().metadata.pinnedBy.isEmpty();
        const bool takesSettings =
            message->type == ZemvoBodyContent::MsgType_Text || message->type == ZemvoBodyContent::MsgType_Location || (message->type == ZemvoBodyContent::MsgType_FileShare && !exemptFile);
        if (convoType != Room && takesSettings) {
            if (quint32(message->ttl) >= minimumDestructTime && message->ttl != destructTime) {
                destructTime = message->ttl;
                saveAndNotifyChanged();
            }
            if (message->bor != bor) {
                bor = message->bor;
                saveAndNotifyChanged();
            }
            changed = true;
        }
        message->markRead(message->timestamp);
    }
    lastActivityTime = ZemvoWallClock::seconds();
    message->Save();
    messages.insertItem(message->getMsgID(), message);
    noteOldestCachedMessage(message);
    const int cleanup = message->getCleanupTime();
    if (cleanup > 0 && cleanup < earliestCleanupTime)
        earliestCleanupTime = cleanup;
    if (changed)
        saveAndNotifyChanged();
}

void ZemvoConvo::noteOldestCachedMessage(ZemvoMessage *message)
{
    const qint64 t = messageTime(message);
    if (oldestCachedTimestamp == -1 || t < oldestCachedTimestamp) {
        oldestCachedTimestamp = t;
        oldestCachedMsgID = message->getMsgID();
    }
}

// ---- completeness ----

bool ZemvoConvo::olderStoredMessagesExist()
{
    if (fullyCached)
        return false;
    if (oldestPersistedTimestamp == -1) {
        oldestPersistedTimestamp = ZemvoDBAdapter::queryOldestPersistedTimestamp(uint(id()));
        if (oldestPersistedTimestamp == -1) {
            fullyCached = true;
            return false;
        }
    }
    return oldestCachedTimestamp == -1 || oldestPersistedTimestamp < oldestCachedTimestamp;
}

bool ZemvoConvo::isFullyCached()
{
    return !olderStoredMessagesExist();
}

// ---- opening and scrolling ----

void ZemvoConvo::prepareActivation(bool asynchronous)
{
    if (!olderStoredMessagesExist())
        return;
    cacheLoadRequested = true;
    ZemvoDatabaseService *service = asynchronous ? databaseService() : nullptr;
    if (service)
        service->cacheMessages(this, pageSize);
    else
        cacheOlderMessages(0, pageSize);
}

void ZemvoConvo::prefetchForRow(int row)
{
    if (cacheLoadRequested || !olderStoredMessagesExist())
        return;
    int n = messages.count() - directCache.size();
    if (n == 0)
        n = messages.count();
    if (quint32(n - row - 1) >= quint32(prefetchDistance))
        return;
    ZemvoDatabaseService *service = databaseService();
    // One page at a time, however many rows ask at once.
    if (service && !cacheLoadRequested.exchange(true))
        service->cacheMessages(this, pageSize);
}

bool ZemvoConvo::cacheOlderMessages(qint64 since, int limit)
{
    if (olderStoredMessagesExist()) {
        QSqlQuery query;
        int count = 0;
        if (ZemvoDBAdapter::queryCacheMessages(query, uint(id()), oldestCachedTimestamp, since, limit))
            cacheMessagesGeneral(query, count);
    }
    cacheLoadRequested = false;
    return true;
}

// ---- loading rows ----


// Runs a prepared query into the cache: into the window (general), or
// into directCache (direct). -1 when the query fails.
int ZemvoConvo::loadRows(QSqlQuery &query, bool direct, QList<ZemvoMessage *> *out)
{
    const char *kind = direct ? "(direct)" : "(general)";
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (!query.exec()) {
        qCWarning(lcStore).noquote().nospace() << "MESSAGE LOAD " << kind << ": Error executing query, lasterror="
                                               << query.lastError().text();
        qCWarning(lcStore).noquote().nospace() << "MESSAGE LOAD " << kind << ": Bad query=" << query.lastQuery();
        return -1;
    }
    qint32 earliest = earliestCleanupTime;
    int count = 0;
    while (query.next()) {
        // A message fetched on its own is not loaded again with its page.
        const QString msgID = query.value(ZemvoDBNames::Message::msgID).toString();
        if (!direct && !msgID.isEmpty() && directCache.contains(msgID))
            continue;
        ZemvoMessage *message = messageFromRow(query, earliest);
        if (!message)
            continue;
        if (direct)
            directCache.insert(message->getMsgID(), message);
        else
            noteOldestCachedMessage(message);
        if (out)
            out->append(message);
        ++count;
    }
    if (count > 0) {
        lastActivityTime = ZemvoWallClock::seconds();
        earliestCleanupTime = earliest;
        qCDebug(lcStore).noquote().nospace() << "CACHED MESSAGES " << kind << ": " << count
                                             << " messages cached, Total Cached = " << messages.count()
                                             << " messages.";
    }
    return count;
}

bool ZemvoConvo::cacheMessagesGeneral(QSqlQuery &query, int &count)
{
    count = loadRows(query, false, nullptr);
    if (count >= 0)
        return true;
    count = 0;
    return false;
}

bool ZemvoConvo::cacheMessagesDirect(QSqlQuery &query, QList<ZemvoMessage *> *out)
{
    return loadRows(query, true, out) >= 0;
}

ZemvoMessage *ZemvoConvo::cacheOneMessage(QSqlQuery &query, int &count)
{
    QList<ZemvoMessage *> loaded;
    cacheMessagesDirect(query, &loaded);
    count = loaded.size();
    return loaded.isEmpty() ? nullptr : loaded.first();
}

ZemvoMessage *ZemvoConvo::messageFromRow(QSqlQuery &query, qint32 &earliest, bool takeCall)
{
    const MessageColumnIndexes columns(query.record());
    const int rowConvo = query.value(columns.convo).toInt();
    const QString rowGroup = query.value(columns.vGroupID).toString();
    if (rowConvo != id() || rowGroup != vGroupID) {
        qCDebug(lcStore).noquote().nospace()
            << "CACHE CONSISTENCY CHECK: { cid = " << id() << ", c-vgrp = " << vGroupID << ", m-cid = " << rowConvo
            << ", m-vgrp = " << rowGroup
            << ", m-txt = " << ZemvoLogger::redacted(query.value(columns.bodyText).toString()) << " }";
        return nullptr;
    }
    switch (query.value(columns.class_).toInt()) {
    case 1:
        return loadToCache(new ZemvoInbox(query, columns, this), earliest, takeCall);
    case 2:
        return loadToCache(new ZemvoOutbox(query, columns, this), earliest, takeCall);
    default:
        return nullptr;
    }
}

ZemvoMessage *ZemvoConvo::loadToCache(ZemvoMessage *message, qint32 &earliest, bool takeCall)
{
    const bool inbox = message->isInbox();
    auto where = [&] {
        return QStringLiteral("(%1%2, %3):")
            .arg(QLatin1String(inbox ? "inbox," : "outbox,"), ZemvoLogger::redacted(vGroupTag), vGroupID);
    };
    const int before = messages.count();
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
    if (expireMessageIfDue(message)) {
        qCInfo(lcStore).noquote() << (inbox ? "LOAD INBOX TO CACHE: Deleting expired message."
                                            : "LOAD OUTBOX TO CACHE: Deleting expired message.");
        return nullptr;
    }
    const int cleanup = message->getCleanupTime();
    if (cleanup > 0 && cleanup < earliest)
        earliest = cleanup;
    if (takeCall)
        updateCallInfoFromMessage(message);
    if (!inbox && message->state == MsgState_Waiting) {
        message->state = MsgState_Failed;
        message->setModified(true);
    }
    messages.insertItem(message->getMsgID(), message);
    if (messages.count() == before)
        qCDebug(lcStore).noquote().nospace() << "DUPLICATE RECORD DETECTED " << where() << rowLines(message);
    return message;
}

// ---- look-ups ----

ZemvoMessage *ZemvoConvo::getMessageWithMsgID(const QString &msgID)
{
    if (msgID.isEmpty())
        return nullptr;
    if (auto *cached = dynamic_cast<ZemvoMessage *>(messages.getItem(msgID)))
        return cached;
    for (ZemvoDBObject *item : messages.lockAndGetItems(true)) {
        auto *message = dynamic_cast<ZemvoMessage *>(item);
        if (message && message->msgID == msgID)
            return message;
    }
    if (!olderStoredMessagesExist())
        return nullptr;
    QSqlQuery query;
    int count = 0;
    return ZemvoDBAdapter::queryMessageByMsgID(query, uint(id()), msgID) ? cacheOneMessage(query, count) : nullptr;
}

ZemvoMessage *ZemvoConvo::getMessageWithClientMSN(qint64 msn)
{
    for (ZemvoDBObject *item : messages.lockAndGetItems(true)) {
        auto *message = dynamic_cast<ZemvoMessage *>(item);
        if (message && message->clientMSN == msn)
            return message;
    }
    if (!olderStoredMessagesExist())
        return nullptr;
    QSqlQuery query;
    int count = 0;
    return ZemvoDBAdapter::queryMessageByClientMSN(query, uint(id()), msn) ? cacheOneMessage(query, count) : nullptr;
}

void ZemvoConvo::updateCallInfoFromMessage(ZemvoMessage *message)
{
    if (currentCall.active || !message || message->type != ZemvoBodyContent::MsgType_Call || message->isHidden)
        return;
    ZemvoCallRecord record;
    if (!ZemvoConvoCallStart::read(message->getBody(), message->getMsgID(),
                                   convoType == OneToOne ? vGroupID : QString(), record))
        return;
    record.startedBy = message->senderUserID;
    record.active = true;
    setCallInfo(record, false);
}

// ---- expiry ----

// Whether a message is due. dropOnly: an inbox message that never expires
// leaves the cache but stays stored (only when dropUnexpiring is set).
bool ZemvoConvo::expiryDue(ZemvoMessage *message, bool dropUnexpiring, bool &dropOnly)
{
    dropOnly = false;
    if (message->skipCleanup || (message->state != MsgState_Ready && message->state != MsgState_Sent))
        return false;
    if (syncMgr.shouldSkipCleanupForRoomSync(message)) {
        message->Save();
        return false;
    }
    if (!message->isInbox())
        return message->isExpired();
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
void ZemvoConvo::markExpired(ZemvoMessage *message)
{
    if (message->isInbox() && message->expiryState() == 1)
        message->closeMessageDecodeContext();
}

int ZemvoConvo::expireCachedMessages()
{
    qint32 earliest = INT_MAX;
    int expired = 0;
    for (const QString &key : messages.getKeys()) {
        auto *message = dynamic_cast<ZemvoMessage *>(messages.getItem(key));
        if (!message)
            continue;
        bool dropOnly = false;
        if (expiryDue(message, true, dropOnly)) {
            markExpired(message);
            ZemvoDispatch::instance()->messageExpired(message->getMsgID());
            if (message->isInbox() && !message->isRead && unreadMessages > 0) {
                --unreadMessages;
                saveAndNotifyChanged();
            }
            directCache.remove(message->getMsgID());
            message->deleteMessage(true);
            ZemvoDBObject::deferredDelete(message);
            ++expired;
            continue;
        }
        if (dropOnly) {
            messages.removeItem(key);
            directCache.remove(key);
            message->convo = nullptr;
            ZemvoDBObject::deferredDelete(message);
            continue;
        }
        const int cleanup = message->getCleanupTime();
        if (cleanup > 0 && cleanup < earliest)
            earliest = cleanup;
    }
    earliestCleanupTime = earliest;
    return expired;
}

bool ZemvoConvo::expireMessageIfDue(ZemvoMessage *message)
{
    bool dropOnly = false;
    if (!expiryDue(message, false, dropOnly))
        return false;
    markExpired(message);
    if (message->isInbox() && !message->isRead)
        decrementUnread();
    message->deleteMessage(true);
    ZemvoDBObject::deferredDelete(message);
    return true;
}

void ZemvoConvo::decrementUnread()
{
    if (unreadMessages <= 0)
        return;
    --unreadMessages;
    saveAndNotifyChanged();
}

void ZemvoConvo::releaseCachedMessages(bool deleteRows)
{
    for (const QString &key : messages.getKeys()) {
        auto *message = dynamic_cast<ZemvoMessage *>(messages.getItem(key));
        if (!message)
            continue;
        message->convo = nullptr;
        if (deleteRows)
            message->deleteSafe();
        ZemvoDBObject::deferredDelete(message);
    }
    messages.clear();
    directCache.clear();
}

// ---- read state ----

bool ZemvoConvo::markAllRead()
{
    if (unreadMessages == 0)
        return false;
    lastViewTimestamp = ZemvoMessageEnvironment::currentClockTime();
    lastReadTimestamp = lastInboxTimestamp;
    unreadMessages = 0;
    if (ZemvoDatabaseService *service = databaseService())
        service->markReadMsgs(this, true);
    else
        markReadMessages(true);
    return true;
}

bool ZemvoConvo::markReadUpTo(qint64 time)
{
    if (unreadMessages == 0)
        return false;
    lastViewTimestamp = ZemvoMessageEnvironment::currentClockTime();
    if (time > lastReadTimestamp)
        lastReadTimestamp = time;
    if (ZemvoDatabaseService *service = databaseService())
        service->markReadMsgs(this, true);
    else
        markReadMessages(true);
    return true;
}

bool ZemvoConvo::setLastReadTimestamp(qint64 viewTime, qint64 readTime)
{
    if (readTime > lastReadTimestamp) {
        lastViewTimestamp = viewTime;
        lastReadTimestamp = readTime;
        unreadMessages = readTime < lastInboxTimestamp ? ZemvoDBAdapter::queryUnreadCount(uint(id()), readTime) : 0;
    } else if (readTime == lastReadTimestamp && viewTime <= lastViewTimestamp) {
        lastViewTimestamp = viewTime;
    } else {
        return false;
    }
    if (ZemvoDatabaseService *service = databaseService())
        service->markReadMsgs(this, false);
    else
        markReadMessages(false);
    return true;
}

void ZemvoConvo::markReadMessages(bool isLocal)
{
    QList<ZemvoMessage *> marked;
    for (ZemvoDBObject *item : messages.lockAndGetItems(true)) {
        auto *message = dynamic_cast<ZemvoMessage *>(item);
        if (!message || !message->isInbox() || message->isRead)
            continue;
        const int c = classOf(message);
        if (c == MsgClass_Control || c == MsgClass_Call || messageTime(message) > lastReadTimestamp)
            continue;
        qCDebug(lcStore).noquote().nospace() << "MESSAGE READ-SYNC: User Device Sync, marked is-read ("
                                             << message->timestamp << ", " << message->usec << ")";
        message->setPersist(false);
        message->markRead(qint32(lastViewTimestamp));
        message->setPersist(true);
        marked << message;
        if (isLocal && unreadMessages > 0)
            --unreadMessages;
    }
    if (!marked.isEmpty()) {
        deltaUpdateMessages(marked);
        readSyncApplied = true;
    }
    setModified(true);
    Save();
    ZemvoConvoList::instance().notifyChangedItem(this, true);
}

} // namespace ZemvoCore
