#pragma once

#include <QList>
#include <QString>

class ConvoBackup_Message;
class QSqlQuery;

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoMessage;
class ZemvoUser;

// The loaded messages of one conversation: a window from the newest message
// back to the oldest cached one, filled a page at a time (on opening and
// when the view nears its end), plus messages fetched one by one outside
// it; their expiry and the read state. Owned by its conversation and
// working on the row's cache fields (messages, directCache, the oldest
// cached and stored times, the unread count and read times). Not locked:
// page loads and expiry run on the database worker, message arrival on the
// commit worker and the GUI thread, as their callers arrange; the row
// statements run under the database mutex.
class ZemvoConvoMessageCache
{
public:
    explicit ZemvoConvoMessageCache(ZemvoConvo &convo);
    ZemvoConvoMessageCache(const ZemvoConvoMessageCache &) = delete;
    ZemvoConvoMessageCache &operator=(const ZemvoConvoMessageCache &) = delete;

    // ---- taking in messages ----
    void updateFromMessage(ZemvoMessage *message);
    // A message of a conversation backup into the message list (not stored;
    // the restore bulk-inserts them): an inbox when another user sent it.
    // Keeps the conversation's times, last sender and unread count, and
    // lowers earliestCleanup to the message's positive cleanup time.
    ZemvoMessage *addMessageFromBackup(const ConvoBackup_Message &record, ZemvoUser *sender, qint64 &earliestCleanup,
                                       bool inbox);
    void noteOldestCachedMessage(ZemvoMessage *message);

    // ---- completeness and pages ----
    // Whether stored messages lie outside the window (asks the store once).
    bool olderStoredMessagesExist();
    bool isFullyCached();
    void prepareActivation(bool asynchronous);
    void prefetchForRow(int row);
    bool cacheOlderMessages(qint64 since, int limit);
    bool cacheMessagesGeneral(QSqlQuery &query, int &count);
    bool cacheMessagesDirect(QSqlQuery &query, QList<ZemvoMessage *> *out);
    ZemvoMessage *cacheOneMessage(QSqlQuery &query, int &count);
    // One stored row into the cache; null when it belongs elsewhere or is
    // expired. takeCall: a call start among the rows becomes the
    // conversation's current call (a page does; the sign-in's preview row
    // does not, the stored last call within its look-back decides that).
    ZemvoMessage *messageFromRow(QSqlQuery &query, qint64 &earliest, bool takeCall = true);

    // ---- look-ups ----
    ZemvoMessage *getMessageWithMsgID(const QString &msgID);
    ZemvoMessage *getMessageWithClientMSN(qint64 msn);

    // ---- expiry and release ----
    int expireCachedMessages();
    bool expireMessageIfDue(ZemvoMessage *message);
    // Detaches every cached message and hands it to the deferred delete;
    // with deleteRows its stored row goes too.
    void releaseCachedMessages(bool deleteRows);

    // ---- read state ----
    void decrementUnread();
    bool markAllRead();
    bool markReadUpTo(qint64 time);
    bool setLastReadTimestamp(qint64 viewTime, qint64 readTime);
    void markReadMessages(bool isLocal);

private:
    // Runs a prepared query into the cache: into the window (general), or
    // into directCache (direct). -1 when the query fails.
    int loadRows(QSqlQuery &query, bool direct, QList<ZemvoMessage *> *out);
    ZemvoMessage *loadToCache(ZemvoMessage *message, qint64 &earliest, bool takeCall);
    bool expiryDue(ZemvoMessage *message, bool dropUnexpiring, bool &dropOnly);
    static void markExpired(ZemvoMessage *message);

    ZemvoConvo &m_convo;
};

} // namespace ZemvoCore
