#pragma once

#include <QList>

class QSqlRelationalTableModel;

namespace ZemvoCore {

class ZemvoMessage;

// Writing and deleting the rows of "Zemvo_Message": one row (the message's
// Save), in bulk for the commit worker, the delta and skip-cleanup updates,
// and the deletion of a row with what hangs on it. Statements run under the
// database mutex on the calling thread's connection.
class ZemvoMessagePersistence
{
public:
    ZemvoMessagePersistence() = delete;

    // Writes the row (insert for a new one, else update) whenever called.
    // True on every successful write, and without writing when persistence
    // is off; false for a deleted message or an outbox without conversation.
    static bool save(ZemvoMessage &message);
    // With now: out of the conversation's list, then deleteSafe. Without:
    // only marks the message deleted.
    static void deleteMessage(ZemvoMessage &message, bool now);
    // Deletes the row, its error and thumbnail rows and its attachments'
    // local copies; marks the message deleted. Nothing for a deleted one.
    static void deleteSafe(ZemvoMessage &message);
    // At expiry: closes the decode context and keeps the destruct time aside
    // (destructTime -3, expiryState 2); returns what Save returns.
    static bool closeDecodeContext(ZemvoMessage &message);
};

// Free functions over lists of messages; each returns the rows written.
int bulkInsertMessages(const QList<ZemvoMessage *> &messages, bool resetState);
int bulkUpdateMessages(const QList<ZemvoMessage *> &messages, bool resetState);
int deltaUpdateMessages(const QList<ZemvoMessage *> &messages);
int updateMessagesForCleanup(const QList<ZemvoMessage *> &messages, bool skipCleanup);
// The largest stored _id plus 1 (1 for an empty table).
int nextMessageId();
// A table model on "Zemvo_Message" on this thread's connection, with manual
// submit; the caller deletes it.
QSqlRelationalTableModel *messageTableModel();

} // namespace ZemvoCore
