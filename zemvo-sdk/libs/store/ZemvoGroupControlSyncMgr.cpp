/*
 * Keeps a room's current control state in a list and mirrors it in a database table. Incoming
 * events pass through addCtlMessageEvent(), which either replaces the whole list with a new state
 * or appends a leave to it; the row is written before the list changes. Loading rebuilds the list
 * from the rows, and a recovery response can fill it without touching the table. Messages behind
 * listed events are marked to skip cleanup and are unmarked when their events are replaced. Table
 * work holds the database mutex around the whole operation and takes m_lock inside it for short
 * sections.
 */
#include "ZemvoGroupControlSyncMgr.h"

#include "ZemvoBodyContent.h"
#include "ZemvoControlContent.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessagePersistence.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoStoreLog.h"

#include "MessageBody.pb.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

namespace N = ZemvoDBNames;

namespace {

// These kinds describe a complete state and so replace the list. A leave is left out because it
// only adds to an existing state.
bool isAuthoritative(int kind)
{
    return kind == ZemvoControlContent::CreateRoom || kind == ZemvoControlContent::ModifyRoomMembers
           || kind == ZemvoControlContent::ModifyRoomParams;
}

// For log lines: the tag is redacted first, and a null conversation gives an empty string, so
// callers need no check of their own.
QString roomName(ZemvoConvo *convo)
{
    return convo ? ZemvoLogger::redacted(convo->getVGroupTag()) : QString();
}

} // namespace

// Both fields change under one write lock, so a reader holding m_lock cannot pair the new row id
// with the old conversation.
void ZemvoGroupControlSyncMgr::attach(int convoId, ZemvoConvo *convo)
{
    ZemvoWriteLocker hold(m_lock);
    m_convoId = convoId;
    m_convo = convo;
}

// The pointer carried by the event wins over a lookup. Events built from table rows have their
// message id filled in but no pointer, so they depend on the attached conversation. Null means
// there is no such message or no conversation to ask.
ZemvoMessage *ZemvoGroupControlSyncMgr::messageOf(const SyncMsgEvent &event) const
{
    if (event.message)
        return event.message;
    return m_convo ? m_convo->getMessageWithMsgID(event.msgID) : nullptr;
}

// Does nothing when the event's message cannot be found. The flag and the modified mark are set
// together, as in shouldSkipCleanupForRoomSync().
void ZemvoGroupControlSyncMgr::markSkipCleanup(const SyncMsgEvent &event)
{
    if (ZemvoMessage *message = messageOf(event)) {
        message->skipCleanup = true;
        message->setModified(true);
    }
}

// ---- table ----

bool ZemvoGroupControlSyncMgr::addDbMsgEvent(const SyncMsgEvent &event)
{
    // saveAllDbMsgEvents() and the two methods that add events already hold this mutex when they
    // call here, so it has to allow locking again on the same thread.
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    int convoId = -1;
    {
        // The lock covers just the copy of the id and is not held while the statement runs.
        ZemvoReadLocker hold(m_lock);
        convoId = m_convoId;
    }
    if (convoId == -1) {
        qCWarning(lcStore) << "INVALID CONVO ID: ZemvoGroupControlSyncMgr::addDbMsgEvent()";
        return false;
    }
    namespace C = N::SyncMsgEvents;
    // OR IGNORE skips a row that would break a uniqueness constraint, and exec() still succeeds.
    // That lets saveAllDbMsgEvents() run again over events that are already stored.
    const QString sql = QStringLiteral("INSERT OR IGNORE into ") + N::Zemvo_SyncMsgEvents + QStringLiteral(" (")
                        + QStringList{C::convoID, C::msgID, C::msgKey, C::senderUserIDHash, C::senderAppIDHash,
                                      C::msgType, C::ctlMsgType, C::timestamp, C::idStateKey}
                              .join(QStringLiteral(", "))
                        + QStringLiteral(") VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    // Values are bound by position, so this order must match the column list above. The id is
    // bound as text here and in the queries that select and delete by it.
    query.addBindValue(QString::number(convoId));
    query.addBindValue(event.msgID);
    query.addBindValue(event.msgKey);
    query.addBindValue(event.senderUserIDHash);
    query.addBindValue(event.senderAppIDHash);
    query.addBindValue(event.msgType);
    // The control kind is stored as its text, not its number; loadAllDbMsgEvents() turns it back
    // with kindForText().
    query.addBindValue(ZemvoControlContent::kindText(event.ctlMsgType));
    query.addBindValue(qlonglong(event.timestamp));
    query.addBindValue(event.idStateKey);
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "DB TRANSACTION FAILED (" + query.lastError().text()
                                            + "): ZemvoGroupControlSyncMgr::addDbMsgEvent()";
        return false;
    }
    return true;
}

// Writes the events in list order and stops at the first failure; rows written before it are not
// removed here. An empty list counts as success once the id is valid.
bool ZemvoGroupControlSyncMgr::saveAllDbMsgEvents(int convoId, ZemvoConvo *convo)
{
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    attach(convoId, convo);
    if (convoId == -1) {
        qCWarning(lcStore) << "INVALID CONVO ID: ZemvoGroupControlSyncMgr::saveAllDbMsgEvents()";
        return false;
    }
    // events() returns a copy, so m_lock is free while the rows are written.
    for (const Event &event : events()) {
        if (!addDbMsgEvent(*event)) {
            qCWarning(lcStore) << "DB TRANSACTION FAILED: ZemvoGroupControlSyncMgr::saveAllDbMsgEvents()";
            return false;
        }
    }
    return true;
}

// Reads m_convoId without locking, so the caller must hold m_lock, and the database mutex before
// it. Deleting when no row matches still returns true.
bool ZemvoGroupControlSyncMgr::deleteRows()
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE from ") + N::Zemvo_SyncMsgEvents + QStringLiteral(" where ")
                  + N::SyncMsgEvents::convoID + QStringLiteral(" = ?"));
    query.addBindValue(QString::number(m_convoId));
    if (query.exec())
        return true;
    qCWarning(lcStore).noquote() << "ZemvoGroupControlSyncMgr::clearAllDbMsgEvents: " + query.lastError().text();
    qCWarning(lcStore).noquote() << "DB TRANSACTION FAILED (" + query.lastError().text()
                                        + "): ZemvoGroupControlSyncMgr::clearAllDbMsgEvents()";
    return false;
}

bool ZemvoGroupControlSyncMgr::clearAllDbMsgEvents()
{
    // Held from the check to the delete, so no other table operation of this class can add a row
    // in between.
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    {
        ZemvoReadLocker hold(m_lock);
        if (m_convoId == -1) {
            qCWarning(lcStore) << "INVALID CONVO ID: ZemvoGroupControlSyncMgr::clearAllDbMsgEvents()";
            return false;
        }
        if (m_events.isEmpty())
            return false;
    }
    // Empties the list and unmarks its messages before the rows go. The read lock above has ended
    // by now, because this call takes the write lock.
    clearEventList(true);
    ZemvoReadLocker hold(m_lock);
    return deleteRows();
}

// Works in three steps: drop the old list, read the rows into two groups, then publish them
// together. Without an authoritative event the list stays empty and the result is false, even if
// leaves were found.
bool ZemvoGroupControlSyncMgr::loadAllDbMsgEvents(int convoId, ZemvoConvo *convo)
{
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    attach(convoId, convo);
    if (convo && convo->getPendingRecovery() != 0)
        qCInfo(lcStore).noquote() << "Room Pending Recovery:\n\tROOM NAME        : " + roomName(convo)
                                         + "\n\tROOM VGROUP-ID   : " + convo->vGroupID;
    if (convoId == -1) {
        qCWarning(lcStore) << "INVALID CONVO ID: ZemvoGroupControlSyncMgr::loadAllDbMsgEvents()";
        return false;
    }
    // Passing false leaves the skip marks on the messages, since the same events are about to be
    // read back.
    clearEventList(false);
    namespace C = N::SyncMsgEvents;
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT msgID,msgKey,senderUserIDHash,senderAppIDHash,msgType,ctlMsgType,timestamp,"
                                 "idStateKey from ")
                  + N::Zemvo_SyncMsgEvents + QStringLiteral(" where ") + C::convoID + QStringLiteral(" = ?"));
    query.addBindValue(QString::number(convoId));
    if (!query.exec())
        qCWarning(lcStore).noquote() << "ZemvoGroupControlSyncMgr::loadAllDbMsgEvents: " + query.lastError().text();
    // The query asks for no order, so rows are sorted into two groups. Rows read as leave, member
    // change, leave end up as member change, leave, leave. The state must come first because
    // getCurrentStateId() and getLastSyncTime() read the first event.
    QList<Event> authoritative;
    QList<Event> leaves;
    while (query.next()) {
        auto event = std::make_shared<SyncMsgEvent>();
        // The group id is not a column of this table; it comes from the conversation and stays
        // empty without one.
        event->vGroupID = convo ? convo->vGroupID : QString();
        event->msgID = query.value(0).toString();
        event->msgKey = query.value(1).toByteArray();
        event->senderUserIDHash = query.value(2).toString();
        event->senderAppIDHash = query.value(3).toString();
        event->msgType = query.value(4).toString().toInt();
        event->ctlMsgType = ZemvoControlContent::kindForText(query.value(5).toString());
        event->timestamp = query.value(6).toLongLong();
        event->idStateKey = query.value(7).toByteArray();
        // An event whose message expired or was deleted cannot be sent on.
        if (!messageOf(*event))
            continue;
        (event->msgType == ZemvoBodyContent::MsgType_Ctrl_LeaveRoom ? leaves : authoritative).append(event);
    }
    // Checked after the loop because next() also returns false when fetching a row fails, which
    // looks the same as reaching the end.
    const QString error = query.lastError().isValid() ? query.lastError().text() : QString();
    if (authoritative.isEmpty()) {
        qCInfo(lcStore).noquote() << "Sync event message not found:\n\tROOM NAME        : " + roomName(convo)
                                         + "\n\tROOM VGROUP-ID   : " + (convo ? convo->vGroupID : QString());
        // With a value of 2 a recovery request is already out, so both the rows and the pending
        // state are left as they are.
        if (convo && convo->getPendingRecovery() != 2) {
            // The rows name messages that are gone: they go too, or every
            // load would find them again.
            {
                // The lock is needed for the row id that deleteRows() reads, and it ends before
                // the conversation is called.
                ZemvoReadLocker hold(m_lock);
                deleteRows();
            }
            convo->setPendingRecovery(1, true);
        }
        return false;
    }
    {
        ZemvoWriteLocker hold(m_lock);
        m_events = authoritative + leaves;
    }
    // Events read before the error stay in the list, although the caller is told that the load
    // failed.
    if (!error.isEmpty()) {
        qCWarning(lcStore).noquote() << "DB TRANSACTION FAILED (" + error
                                            + "): ZemvoGroupControlSyncMgr::loadAllDbMsgEvents()";
        return false;
    }
    return true;
}

// ---- events ----

bool ZemvoGroupControlSyncMgr::addCtlMessageEvent(const Event &event)
{
    if (!event)
        return false;
    // Sorts by control kind, not by message type. A kind that is neither a full state nor a leave
    // is refused without touching the list or the table.
    if (isAuthoritative(event->ctlMsgType))
        return updAuthoritativeCtlMessageEvent(event);
    if (event->ctlMsgType == ZemvoControlContent::LeaveRoom)
        return addNonAuthoritativeCtlMessageEvent(event);
    return false;
}

// Checks, stores the row, then appends. A failed insert therefore leaves the list unchanged and
// the message unmarked.
bool ZemvoGroupControlSyncMgr::addNonAuthoritativeCtlMessageEvent(const Event &event)
{
    // Held throughout, so updAuthoritativeCtlMessageEvent() cannot replace the state between the
    // timestamp check and the append.
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    {
        // Equal times pass: with a state at 1000, a leave at 1000 is accepted and one at 999 is
        // refused.
        ZemvoReadLocker hold(m_lock);
        if (m_convoId == -1) {
            qCWarning(lcStore) << "INVALID CONVO ID: ZemvoGroupControlSyncMgr::addNonAuthoritativeCtlMessageEvent()";
            return false;
        }
        // A leave only follows the state it leaves.
        if (m_events.isEmpty() || event->timestamp < m_events.first()->timestamp)
            return false;
    }
    if (!addDbMsgEvent(*event)) {
        qCWarning(lcStore) << "DB TRANSACTION FAILED: ZemvoGroupControlSyncMgr::addNonAuthoritativeCtlMessageEvent()";
        return false;
    }
    {
        ZemvoWriteLocker hold(m_lock);
        m_events.append(event);
    }
    markSkipCleanup(*event);
    return true;
}

// Replaces the complete state, leaves included. If the new row cannot be stored the list ends up
// empty, because the events it held no longer have rows to match.
bool ZemvoGroupControlSyncMgr::updAuthoritativeCtlMessageEvent(const Event &event)
{
    if (!event)
        return false;
    QMutexLocker db(&ZemvoDBAdapter::databaseMutex());
    {
        // An equal timestamp still replaces: with a current state at 1000, an event at 1000 goes
        // through and one at 999 is refused.
        ZemvoReadLocker hold(m_lock);
        if (m_convoId == -1) {
            qCWarning(lcStore) << "INVALID CONVO ID: ZemvoGroupControlSyncMgr::updAuthoritativeCtlMessageEvent()";
            return false;
        }
        // An older state never replaces a newer one.
        if (!m_events.isEmpty() && event->timestamp < m_events.first()->timestamp)
            return false;
    }
    // The rows go first; the events in memory are replaced in one step
    // once the new row is stored, so a reader on another thread never sees
    // the room without a state in between.
    if (hasRoomSyncEvents()) {
        ZemvoReadLocker hold(m_lock);
        deleteRows();
    }
    if (m_convo) {
        m_convo->pendingRecovery = 0;
        qCInfo(lcStore).noquote() << "RECOVERY: Completed recovery request\nROOM NAME (hash)            : "
                                         + m_convo->getVGroupTagHash() + "\nROOM VGROUP-ID              : "
                                         + m_convo->vGroupID + "\nROOM MSG ID                 : " + event->msgID;
        qCDebug(lcStore).noquote() << "\nROOM NAME                   : " + roomName(m_convo);
    }
    // The result is kept instead of returning at once, because the old events must leave the list
    // and their messages must be released in either case.
    const bool stored = addDbMsgEvent(*event);
    QList<Event> replaced;
    {
        // The swap empties the list and keeps the old events alive in a local, so their messages
        // can be looked up after the lock is released.
        ZemvoWriteLocker hold(m_lock);
        replaced.swap(m_events);
        if (stored)
            m_events = {event};
    }
    QList<ZemvoMessage *> released;
    for (const Event &old : qAsConst(replaced)) {
        if (ZemvoMessage *message = messageOf(*old))
            released.append(message);
    }
    if (!released.isEmpty())
        updateMessagesForCleanup(released, false);
    if (!stored) {
        qCWarning(lcStore) << "DB TRANSACTION FAILED: ZemvoGroupControlSyncMgr::updAuthoritativeCtlMessageEvent()";
        return false;
    }
    // Has to follow the release above. If the new event refers to the same message as a replaced
    // one, that message has just been unmarked and must end up marked.
    markSkipCleanup(*event);
    return true;
}

// Swaps the list out under the lock and looks up messages afterwards. An empty result does not
// mean there were no events: it also occurs when collection is off or the messages are gone.
QList<ZemvoMessage *> ZemvoGroupControlSyncMgr::takeEvents(bool collectMessages)
{
    QList<Event> taken;
    {
        ZemvoWriteLocker hold(m_lock);
        taken.swap(m_events);
    }
    QList<ZemvoMessage *> messages;
    if (collectMessages) {
        for (const Event &event : qAsConst(taken)) {
            if (ZemvoMessage *message = messageOf(*event))
                messages.append(message);
        }
    }
    return messages;
}

// Affects memory alone; the rows stay until deleteRows() runs. With false the messages keep their
// skip marks.
void ZemvoGroupControlSyncMgr::clearEventList(bool unmarkMessages)
{
    const QList<ZemvoMessage *> messages = takeEvents(unmarkMessages);
    if (!messages.isEmpty())
        updateMessagesForCleanup(messages, false);
}

// ---- readers ----

bool ZemvoGroupControlSyncMgr::hasRoomSyncEvents() const
{
    ZemvoReadLocker hold(m_lock);
    return !m_events.isEmpty();
}

// An empty list gives false, and one event that fails its own check makes the whole list invalid.
bool ZemvoGroupControlSyncMgr::hasValidSyncEvents() const
{
    ZemvoReadLocker hold(m_lock);
    if (m_events.isEmpty())
        return false;
    for (const Event &event : m_events) {
        if (!event->isValidSyncEvent())
            return false;
    }
    return true;
}

QByteArray ZemvoGroupControlSyncMgr::getCurrentStateId() const
{
    ZemvoReadLocker hold(m_lock);
    return m_events.isEmpty() ? QByteArray() : m_events.first()->idStateKey;
}

// 0 stands for a room without events.
qint64 ZemvoGroupControlSyncMgr::getLastSyncTime() const
{
    ZemvoReadLocker hold(m_lock);
    return m_events.isEmpty() ? 0 : m_events.first()->timestamp;
}

bool ZemvoGroupControlSyncMgr::hasEventWithMsgID(const QString &msgID) const
{
    return findEventByMsgID(msgID) != nullptr;
}

// The shared pointer keeps the event alive even if the list is replaced right after the lock is
// released.
ZemvoGroupControlSyncMgr::Event ZemvoGroupControlSyncMgr::findEventByMsgID(const QString &msgID) const
{
    ZemvoReadLocker hold(m_lock);
    for (const Event &event : m_events) {
        if (event->msgID == msgID)
            return event;
    }
    return nullptr;
}

// Returns a copy of the list, so callers can loop without holding m_lock while the list is
// replaced. The events themselves are shared, not copied.
QList<ZemvoGroupControlSyncMgr::Event> ZemvoGroupControlSyncMgr::events() const
{
    ZemvoReadLocker hold(m_lock);
    return m_events;
}

// ---- cleanup ----

bool ZemvoGroupControlSyncMgr::shouldSkipCleanupForRoomSync(ZemvoMessage *message)
{
    // A message that is already marked gives false as well, so of two calls in a row for one
    // message only the first can return true.
    if (!message || !isRoomStateControlType(message->type) || message->skipCleanup)
        return false;
    if (!hasEventWithMsgID(message->getMsgID()))
        return false;
    qCDebug(lcStore) << "SKIP CLEANUP/EXPIRATION: marked room sync control message.";
    message->skipCleanup = true;
    message->setModified(true);
    return true;
}

// Looks messages up by id through the conversation and does not use a pointer carried by the
// event. Missing ones are logged and passed over; the rest are collected for a single update.
void ZemvoGroupControlSyncMgr::markEventMessagesSkipCleanup()
{
    QList<ZemvoMessage *> toMark;
    for (const Event &event : events()) {
        ZemvoMessage *message = m_convo ? m_convo->getMessageWithMsgID(event->msgID) : nullptr;
        if (!message) {
            // An empty tag falls back to the group id, so the warning still names the room.
            const QString name = m_convo ? m_convo->getVGroupTag() : QString();
            qCWarning(lcStore).noquote()
                << "ROOM SYNC (MESSAGE EXPIRED/DELETED IN DB): Convo = "
                       + ZemvoLogger::redacted(name.isEmpty() && m_convo ? m_convo->vGroupID : name)
                       + ", msgType = "
                       + ZemvoControlContent::kindText(ZemvoControlContent::kindForMessageType(event->msgType)) + "("
                       + QString::number(event->msgType) + ")";
            continue;
        }
        if (!message->skipCleanup)
            toMark.append(message);
    }
    if (!toMark.isEmpty())
        updateMessagesForCleanup(toMark, true);
}

// ---- recovery responses ----

void ZemvoGroupControlSyncMgr::fillRecoveryResponse(MessageBody_Control_StateRecoveryResponse &response) const
{
    // add_responses() appends a blank entry and returns it for the event to fill, so the entries
    // keep the order of the list.
    for (const Event &event : events())
        event->writeResponseEntry(*response.add_responses());
}

// Changes memory alone; rows for these events are written by a later saveAllDbMsgEvents(). A
// response without entries leaves the list empty.
void ZemvoGroupControlSyncMgr::restoreFromRecoveryResponse(const MessageBody_Control_StateRecoveryResponse &response,
                                                           const QByteArray &idStateKey)
{
    const QString vGroupID = m_convo ? m_convo->vGroupID : QString();
    QList<Event> states;
    QList<Event> leaves;
    for (const auto &info : response.responses()) {
        auto event = std::make_shared<SyncMsgEvent>(SyncMsgEvent::fromResponseEntry(info, vGroupID, idStateKey));
        // The control kind is derived from the message type here, so it agrees with the type that
        // decides the grouping on the next line.
        event->ctlMsgType = ZemvoControlContent::kindForMessageType(event->msgType);
        (event->msgType == ZemvoBodyContent::MsgType_Ctrl_LeaveRoom ? leaves : states).append(event);
    }
    // Taken after all entries are converted, so readers see either the old list or the complete
    // new one.
    ZemvoWriteLocker hold(m_lock);
    m_events = states + leaves;
}

// Logs from a copy of the list. The message key appears as a digest, not as its bytes.
void ZemvoGroupControlSyncMgr::logEventReferences() const
{
    for (const Event &event : events()) {
        qCInfo(lcStore).noquote().nospace()
            << "        RESTORING RECOVERY RESPONSE MSG REFERENCE : "
            << "\n        ID                 : " << event->msgID
            << "\n        KEY DIGEST         : " << keyLogDigest(event->msgKey)
            << "\n        SENDER USERID HASH : " << event->senderUserIDHash
            << "\n        SENDER APPID HASH  : " << event->senderAppIDHash
            << "\n        TYPE               : " << event->msgType
            << "\n        CONTROL MSGTYPE    : " << ZemvoControlContent::kindText(event->ctlMsgType)
            << "\n        TIMESTAMP          : " << event->timestamp
            << "\n------------------------------------------------------";
    }
}

} // namespace ZemvoCore
