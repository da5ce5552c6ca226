#pragma once

#include "ZemvoConvoRecords.h"

#include <QList>
#include <QMultiMap>
#include <QString>

class ZemvoConvoList;

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoMessage;
class ZemvoUser;

// The process-wide set of conversations, as registered in ZemvoConvoList:
// loading them all from the store (with their repairs), look-ups, deletion,
// the active conversation switch, the expiry sweep over all of them, unread
// totals, pending notifications and the release when the database closes.
// Its state (load counts, the deleted conversations, the last sweep) lives
// in its source file; deleted conversations are guarded by the database
// mutex.
class ZemvoConvoDirectory
{
public:
    // False when the stored conversations could not be read. Conversations
    // a look-up listed already stay as they are.
    static bool loadAllConvos(bool onDemand, bool dump);
    // Lists one stored row (repaired, its messages cached); null for an
    // invalid row, which is deleted. The caller holds the database lock.
    static ZemvoConvo *listStoredConvo(int rowId, bool onDemand, bool dump);
    // Caches the newest stored message of each listed conversation that has
    // nothing cached, all in one query, so that its preview shows before it
    // opens. The caller holds the database lock.
    static void cacheNewestMessages();
    // Hands every conversation, listed or deleted, to the deferred delete.
    static void releaseAllConvos();
    // How many conversations of a type the loads listed.
    static int loadedCount(int convoType);

    // The listed conversation, or the stored one loaded and listed now;
    // null when neither exists.
    static ZemvoConvo *find(const QString &vGroupID);
    static QString findGroupConvoWithMembers(const QList<ZemvoUser *> &users);
    // Removes the conversation's rows; the object stays readable (its
    // reason) until releaseAllConvos.
    static void deleteEverywhere(ZemvoConvo *convo, int reason, bool locally);

    static void switchActiveConvo(ZemvoConvo *previous, ZemvoConvo *next);
    // Expires due cached messages of every conversation and, at most every
    // interval seconds, the stored ones outside the caches.
    static void processExpirations(qint64 now, int interval);
    // Forgets when the stored messages outside the caches were last swept.
    static void resetSweepTime();
    static int totalUnreadCount();
    static void flushPendingNotifications();

    static QMultiMap<QString, ZemvoCallRecord> collectActiveCalls();
    static ZemvoMessage *getCallStartMessageForCallId(const QString &callId);
    // Loads stored messages of a conversation into its cache: mode 0 the
    // page from msgID, 1 that one message, 2 the room's control messages.
    static bool cacheMessagesForConvo(const QString &msgID, const QString &vGroupID, int mode, int &count);
};

ZemvoConvoList *getConvoList();
ZemvoConvo *getConvoWithVGroupID(const QString &vGroupID);
void deleteConvoEverywhere(ZemvoConvo *convo, int reason, bool locally);
QString createConvoNameForGroup(ZemvoConvo *convo);
int getTotalUnreadCount();

} // namespace ZemvoCore
