#pragma once

#include "ZemvoRecursiveRWLock.h"
#include "ZemvoSyncMsgEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class MessageBody_Control_StateRecoveryResponse;

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoMessage;

// The control messages that make up a room's or group's current state: the
// latest authoritative one (create room, member change or settings change)
// first, then the leaves received after it, mirrored in
// "Zemvo_SyncMsgEvents". A room with at least one event is synced; its
// state id and last sync time are the first event's. Embedded in every
// conversation; every table operation fails (logged) until the
// conversation's row id is known.
//
// Locks: readers take the read lock, every change the write lock. Table
// work takes the database mutex first and this lock inside it, because a
// conversation's Save (under the database mutex) writes the events too.
class ZemvoGroupControlSyncMgr
{
public:
    using Event = std::shared_ptr<SyncMsgEvent>;

    ZemvoGroupControlSyncMgr() = default;
    ZemvoGroupControlSyncMgr(const ZemvoGroupControlSyncMgr &) = delete;
    ZemvoGroupControlSyncMgr &operator=(const ZemvoGroupControlSyncMgr &) = delete;

    // Sets the row id and conversation without touching the table (the
    // conversation's row was just inserted).
    void attach(int convoId, ZemvoConvo *convo);
    // Reads the room's events; rows whose message is gone are dropped, and
    // without an authoritative one the room waits for recovery
    // (pendingRecovery 1, unless a request is already out).
    bool loadAllDbMsgEvents(int convoId, ZemvoConvo *convo);
    bool saveAllDbMsgEvents(int convoId, ZemvoConvo *convo);
    // Forgets every event and its rows; false (and no statement) when
    // there are none.
    bool clearAllDbMsgEvents();
    // One row (an existing row counts as written).
    bool addDbMsgEvent(const SyncMsgEvent &event);

    // An authoritative event replaces every event unless it is older than
    // the current first one; a leave is appended when the room is synced
    // and it is not older than the first one. False for anything refused.
    bool addCtlMessageEvent(const Event &event);
    bool updAuthoritativeCtlMessageEvent(const Event &event);

    bool hasRoomSyncEvents() const;
    // At least one event, and each can be fetched again by another device.
    bool hasValidSyncEvents() const;
    QByteArray getCurrentStateId() const;
    qint64 getLastSyncTime() const;
    bool hasEventWithMsgID(const QString &msgID) const;
    Event findEventByMsgID(const QString &msgID) const;
    QList<Event> events() const;

    // Keeps a room-state message that an event refers to from expiring;
    // true when it marked it now.
    bool shouldSkipCleanupForRoomSync(ZemvoMessage *message);
    void markEventMessagesSkipCleanup();
    void clearEventList(bool unmarkMessages);

    // One response entry per event, in order.
    void fillRecoveryResponse(MessageBody_Control_StateRecoveryResponse &response) const;
    // The events become the response's entries, leaves last, each with the
    // given state id.
    void restoreFromRecoveryResponse(const MessageBody_Control_StateRecoveryResponse &response,
                                     const QByteArray &idStateKey);
    void logEventReferences() const;

private:
    bool addNonAuthoritativeCtlMessageEvent(const Event &event);
    // The event's message, else the conversation's message of its id.
    ZemvoMessage *messageOf(const SyncMsgEvent &event) const;
    void markSkipCleanup(const SyncMsgEvent &event);
    // Removes every event; their messages when asked.
    QList<ZemvoMessage *> takeEvents(bool collectMessages);
    bool deleteRows();

    mutable ZemvoRecursiveRWLock m_lock;
    QList<Event> m_events;
    ZemvoConvo *m_convo = nullptr;
    int m_convoId = -1;
};

} // namespace ZemvoCore
