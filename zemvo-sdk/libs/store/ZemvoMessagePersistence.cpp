// Writing and deleting message rows: Save, the bulk writers of the commit
// worker, the delta and skip-cleanup updates and deletion.
#include "ZemvoMessagePersistence.h"

#include "ZemvoAccount.h"
#include "ZemvoBulkCompanion.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageErrors.h"
#include "ZemvoMessageList.h"
#include "ZemvoMessageWriter.h"
#include "ZemvoRowWriter.h"
#include "ZemvoStoreLog.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRelationalTableModel>

#include <vector>

namespace N = ZemvoDBNames;

namespace ZemvoCore {

namespace {

constexpr int fileTransferRemoveLocalCopies = 4;

// Takes the error from the query object itself, so it must be called before that query runs
// another statement.
QString errorText(const QSqlQuery &query)
{
    return query.lastError().text();
}

// The ids a bulk insert gave out, so a failed commit can give them back.
struct InsertedRow
{
    ZemvoMessage *message;
    // The state as it was before resetState set it to MsgState_Ready; a rolled-back insert puts it
    // back.
    int previousState;
    bool previousModified;
};

// What a bulk write settles of the account's download position: the
// server numbers written (or deleted on the way) are handled, those of rows
// it could not write stay outstanding, so they are downloaded again unless a
// later save stores them.
class MsnTracker
{
public:
    // Collects the server number and keeps the message with the highest one, which settle compares
    // with the account. Numbers 7, 9, 8 leave all three in m_handled and the message with 9 in
    // m_best. The flag changes only the log text: a message that was already deleted still counts
    // as handled, so it is not asked for again.
    void written(const ZemvoMessage *m, bool deleted)
    {
        // Zero or less means that the message has no server number, so it says nothing about the
        // download position.
        if (m->serverMSN <= 0)
            return;
        m_handled.push_back(m->serverMSN);
        if (!m_best || m->serverMSN > m_best->serverMSN) {
            m_best = m;
            m_bestDeleted = deleted;
        }
    }
    void failed(const ZemvoMessage *m)
    {
        if (m->serverMSN > 0)
            m_unstored.push_back(m->serverMSN);
    }
    void settle(bool forceOnRefusal) const;

private:
    std::vector<qint64> m_handled;
    std::vector<qint64> m_unstored;
    // A borrowed pointer into the batch: the messages must stay alive until settle has run.
    const ZemvoMessage *m_best = nullptr;
    bool m_bestDeleted = false;
};

// Compares the highest handled number with the account's, then hands both lists to the account's
// position. With the account at 100 and a highest number of 90, the duplicate is logged and
// forceOnRefusal decides whether the account is set to 90; with a highest number of 105 neither
// happens.
void MsnTracker::settle(bool forceOnRefusal) const
{
    ZemvoAccount *account = ZemvoMessageEnvironment::currentAccount();
    // A batch without server numbers leaves the position alone. A batch with only failed rows goes
    // on, with m_best still null, since its numbers must be reported as outstanding.
    if (!account || (m_handled.empty() && m_unstored.empty()))
        return;
    // Rows all at or below the account's number: the server sent again what
    // it had numbered before.
    if (m_best && m_best->serverMSN <= account->lastMsgId()) {
        qCCritical(lcStore).noquote().nospace() << "POSSIBLE DUPLICATE: For SrvMsgID = " << m_best->getMsgID()
                                                << (m_bestDeleted ? "(deleted)" : "");
        if (forceOnRefusal) {
            qCCritical(lcStore).noquote().nospace() << "DOWNLOAD MSN CORRECTION: Current MSN = "
                                                    << account->lastMsgId() << ", New MSN = " << m_best->serverMSN;
            account->setLastMsgId(m_best->serverMSN, true);
        }
    }
    account->serverMsnPosition().settle(m_handled, m_unstored);
}

} // namespace

// The id is not reserved, so the caller has to hold the database mutex from this call until its
// row is written. Both save and bulkInsertMessages do, which means the mutex is locked a second
// time here by the same thread and has to be recursive.
int nextMessageId()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    if (!query.exec(QStringLiteral("SELECT MAX(_id) from Zemvo_Message")) || !query.next())
        return 1;
    // MAX over an empty table still returns one row, holding NULL, hence the separate test. A
    // largest id of 41 gives 42; if row 41 is then deleted and 40 is the largest, 41 is given out
    // again.
    return query.value(0).isNull() ? 1 : query.value(0).toInt() + 1;
}

// The model is returned without a select(), so it holds no rows until the caller asks for them.
QSqlRelationalTableModel *messageTableModel()
{
    auto *model = new QSqlRelationalTableModel(nullptr, ZemvoDBAdapter::getDatabase());
    model->setTable(N::Zemvo_Message);
    // Edits stay in the model until submitAll() is called, instead of reaching the table with each
    // changed field or row.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    return model;
}

bool ZemvoMessagePersistence::save(ZemvoMessage &m)
{
    if (!m.isPersist())
        return true;
    if (m.isDeleted() || (!m.isInbox() && !m.convo))
        return false;
    // An id of -1 marks a message without a row. It selects the insert or update template here and
    // the matching way of binding below.
    const bool isNew = m.id() == -1;
    // Held to the end, so that no other holder of the mutex can take the same new id between
    // nextMessageId and the write.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    ZemvoRowWriter writer(isNew ? ZemvoMessageWriter::insertTemplate() : ZemvoMessageWriter::updateTemplate(),
                          "MESSAGE SAVE");
    if (!writer.isReady()) {
        qCWarning(lcStore).noquote().nospace()
            << (isNew ? "MESSAGE SAVE: Failed, can't prepare insert query, id="
                      : "MESSAGE SAVE: Failed, can't prepare update query, id=")
            << m.id() << ", lasterror=" << writer.lastError();
        return false;
    }
    // The id is set only after the statement could be prepared, so a failure above leaves the
    // message new. It has to come before the binding, which reads the values from the message.
    if (isNew)
        m.setId(nextMessageId());
    ZemvoMessageWriter::bindMessageValues(writer, m, !isNew);
    if (!writer.write()) {
        qCWarning(lcStore).noquote().nospace()
            << (isNew ? "MESSAGE SAVE: Failed, NOT inserted id=" : "MESSAGE SAVE: Failed, NOT updated  id=") << m.id()
            << ", lasterror=" << writer.lastError();
        // Without this the next save would take the message for a stored one and update a row that
        // does not exist.
        if (isNew)
            m.setId(-1);
        return false;
    }
    // Cleared only after a successful write; on the failure paths the message keeps its modified
    // mark.
    m.setModified(false);
    return true;
}

int bulkInsertMessages(const QList<ZemvoMessage *> &messages, bool resetState)
{
    return bulkInsertMessages(messages, resetState, nullptr);
}

// Writes the new messages and the companion's own writes as one unit. A single failed row does not
// stop the batch, but a failed companion or commit undoes all of it and returns 0.
int bulkInsertMessages(const QList<ZemvoMessage *> &messages, bool resetState, ZemvoBulkCompanion *alongside)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    ZemvoRowWriter writer(ZemvoMessageWriter::insertTemplate(), "BULK INSERT MESSAGE");
    if (!writer.isReady()) {
        qCCritical(lcStore) << "BULK INSERT MESSAGE: Failed, can't prepare insertQuery.";
        return 0;
    }
    // Read once and counted on in memory, which is valid because the mutex is held throughout. The
    // count moves only after a successful write: with 41 as the largest id and the second of three
    // messages failing, the ids are 42, -1 and 43.
    int next = nextMessageId();
    // Inside a caller's transaction the rows join it and the caller commits.
    const bool batched = writer.begin();
    MsnTracker msn;
    std::vector<InsertedRow> inserted;
    inserted.reserve(size_t(messages.size()));
    const QList<ZemvoMessage *> batch = messages;
    for (ZemvoMessage *m : batch) {
        if (m->isDeleted()) {
            qCWarning(lcStore) << "BULK INSERT MESSAGE: Failed, Omitted message that has previously been deleted.";
            // Its number counts as handled although no row is written, or the server would be
            // asked again for a message that is already deleted.
            msn.written(m, true);
            continue;
        }
        // The message has a row already, and a second insert would duplicate it. Its server number
        // goes into neither list.
        if (m->id() >= 0) {
            qCWarning(lcStore) << "BULK INSERT MESSAGE: Failed, Omitted message that has already been inserted.";
            continue;
        }
        // Has to be taken before resetState changes the message, since the state is restored from
        // it if the commit fails.
        const InsertedRow before{m, m->state, m->isModified()};
        if (resetState) {
            m->state = MsgState_Ready;
            m->setModified(true);
        }
        m->setId(next);
        ZemvoMessageWriter::bindMessageValues(writer, *m, false);
        if (writer.write()) {
            ++next;
            inserted.push_back(before);
            msn.written(m, false);
        } else {
            qCCritical(lcStore).noquote().nospace() << "BULK INSERT MESSAGE: Failed, NOT inserted id=" << m->id()
                                                    << ", lasterror=" << writer.lastError();
            m->setId(-1);
            msn.failed(m);
        }
    }
    // Runs after the rows and before the commit, so that its writes share the transaction. No
    // companion, or one with an empty write function, counts as success.
    const bool companionWritten = !alongside || !alongside->write || alongside->write();
    if (!companionWritten) {
        qCCritical(lcStore) << "BULK INSERT MESSAGE: Failed, the writes that belong with the rows failed.";
        writer.rollback();
    }
    // After a failed companion no commit is tried. When the rows joined a caller's transaction,
    // batched is false and this passes without a commit; the result then holds only if the caller
    // commits.
    if (!companionWritten || (batched && !writer.commit())) {
        qCCritical(lcStore) << "BULK INSERT MESSAGE: Failed, transaction commit failure.";
        // None of the rows exists: the messages stay new and unsaved, and
        // their numbers outstanding.
        MsnTracker unstored;
        for (const InsertedRow &row : inserted) {
            // Back to new, so that a later save inserts the message rather than updating a row
            // that was rolled back.
            row.message->setId(-1);
            row.message->state = row.previousState;
            row.message->setModified(true);
            unstored.failed(row.message);
        }
        // Nothing was stored, so the account's number must not be forced; the numbers are only
        // reported as outstanding.
        unstored.settle(false);
        return 0;
    }
    if (alongside)
        alongside->stored = true;
    // After an insert the account's number may be set back to the batch's highest one.
    msn.settle(true);
    return int(inserted.size());
}

// Writes rows that exist already. Rows are handled one by one, so the count returned can be
// smaller than the list when messages were left out or their write failed.
int bulkUpdateMessages(const QList<ZemvoMessage *> &messages, bool resetState)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    ZemvoRowWriter writer(ZemvoMessageWriter::updateTemplate(), "BULK UPDATE MESSAGE");
    if (!writer.isReady()) {
        qCCritical(lcStore) << "BULK UPDATE MESSAGE: Failed, can't prepare updateQuery.";
        return 0;
    }
    // Inside a caller's transaction the rows join it and the caller commits.
    const bool batched = writer.begin();
    MsnTracker msn;
    int count = 0;
    const QList<ZemvoMessage *> batch = messages;
    for (ZemvoMessage *m : batch) {
        if (m->isDeleted()) {
            qCWarning(lcStore) << "BULK UPDATE MESSAGE: Failed, Omitted message that has previously been deleted.";
            msn.written(m, true);
            continue;
        }
        if (m->id() == -1) {
            qCWarning(lcStore) << "BULK UPDATE MESSAGE: Failed, Omitted message as it is INSERT (New) rather than an "
                                  "UPDATE (Existing).";
            continue;
        }
        // Done before the binding, so that the ready state goes into the row as well as into the
        // object.
        if (resetState) {
            m->state = MsgState_Ready;
            m->setModified(true);
        }
        ZemvoMessageWriter::bindMessageValues(writer, *m, true);
        if (writer.write()) {
            ++count;
            msn.written(m, false);
        } else {
            qCCritical(lcStore).noquote().nospace() << "BULK UPDATE MESSAGE: NOT updated id=" << m->id()
                                                    << ", lasterror=" << writer.lastError();
            msn.failed(m);
        }
    }
    if (batched && !writer.commit()) {
        qCCritical(lcStore) << "BULK UPDATE MESSAGE: Failed, transaction commit failure.";
        return 0;
    }
    msn.settle(false); // an update never forces the position
    return count;
}

namespace {

// The loop shared by the delta and skip-cleanup updates; false in
// *committed when nothing was stored.
template <typename Bind>
int updateStoredMessages(const QList<ZemvoMessage *> &messages, const QString &sql, const char *label,
                         const char *prepareFailure, Bind bind, bool *committed)
{
    *committed = false;
    ZemvoRowWriter writer(sql, label);
    if (!writer.isReady()) {
        qCCritical(lcStore).noquote() << label << prepareFailure;
        return 0;
    }
    // Inside a caller's transaction the rows join it and the caller commits.
    const bool batched = writer.begin();
    int count = 0;
    const QList<ZemvoMessage *> batch = messages;
    for (ZemvoMessage *m : batch) {
        if (m->isDeleted()) {
            qCWarning(lcStore).noquote() << label << "Failed, Omitted message that has previously been deleted.";
            continue;
        }
        if (m->id() == -1) {
            qCWarning(lcStore).noquote()
                << label << "Failed, Omitted message as it is INSERT (New) rather than an UPDATE (Existing).";
            continue;
        }
        bind(writer, *m);
        // A failed row is logged and the loop goes on, so *committed can be true with a count
        // below the size of the list.
        if (writer.write())
            ++count;
        else
            qCCritical(lcStore).noquote().nospace()
                << label << " NOT updated id=" << m->id() << ", lasterror=" << writer.lastError();
    }
    if (batched && !writer.commit()) {
        qCCritical(lcStore).noquote() << label << "Failed, transaction commit failure.";
        return 0;
    }
    *committed = true;
    return count;
}

} // namespace

// Passes only the delta template and its binder to the shared loop. The committed flag is not
// needed, as nothing in the messages depends on it.
int deltaUpdateMessages(const QList<ZemvoMessage *> &messages)
{
    bool committed = false;
    return updateStoredMessages(messages, ZemvoMessageWriter::deltaTemplate(), "DELTA UPDATE:",
                                "Failed, can't prepare deltaQuery.", &ZemvoMessageWriter::bindMessageDeltaValues,
                                &committed);
}

int updateMessagesForCleanup(const QList<ZemvoMessage *> &messages, bool skipCleanup)
{
    bool committed = false;
    const int count = updateStoredMessages(
        messages, ZemvoMessageWriter::skipCleanupTemplate(), "SKIP CLEANUP UPDATE:",
        "Failed, can't prepare deltaQuery.",
        [skipCleanup](ZemvoRowWriter &writer, const ZemvoMessage &m) {
            // The statement takes just the flag and the row id, so other unsaved changes in the
            // message are not written by it.
            writer.bind(N::Message::skipCleanup, skipCleanup ? 1 : 0);
            writer.bind(N::Message::_id, m.id());
        },
        &committed);
    // Tests committed and not the count: when preparing or committing failed, the objects keep
    // their old flag. Otherwise each message in the list takes the new one and is marked modified.
    if (committed) {
        for (ZemvoMessage *m : messages) {
            m->skipCleanup = skipCleanup;
            m->setModified(true);
        }
    }
    return count;
}

// ---- deletion ----

void ZemvoMessagePersistence::deleteMessage(ZemvoMessage &m, bool now)
{
    if (m.isDeleted())
        return;
    // The row, the attachment copies and the list entry stay as they are.
    if (!now) {
        m.markReleased();
        return;
    }
    // deleteSafe does not touch the conversation's list, so the entry is taken out here, while the
    // message still has the ID it is listed under.
    if (m.convo && m.convo->convoMessageList())
        m.convo->convoMessageList()->removeItem(m.getMsgID());
    deleteSafe(m);
}

// Removes what hangs on the row first, then the row, then the state in memory. The message is
// marked deleted only near the end, because that mark makes this method return at once.
void ZemvoMessagePersistence::deleteSafe(ZemvoMessage &m)
{
    if (m.isDeleted())
        return;
    ZemvoMessageErrors::deleteAll(m);

    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    ZemvoMessageEnvironment &environment = ZemvoMessageEnvironment::current();
    for (const FileInfo &file : qAsConst(m.files)) {
        QList<const ZemvoFileMetadata *> metas{&file.metadata};
        // The index picks one further metadata entry and may point to none. With two entries,
        // index 1 adds the second one, while -1 or 2 leaves just the file's main metadata.
        if (file.index >= 0 && file.index < file.otherMetadata.size())
            metas.append(&file.otherMetadata.at(file.index));
        for (const ZemvoFileMetadata *meta : metas) {
            for (const ZemvoCloudLocation &location : meta->cloudLocations)
                environment.removeAttachmentCopies(location.guid);
        }
    }
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    // Thumbnails refer to the row without a cascade: they go first, or the
    // row could not be deleted while one exists.
    QSqlQuery thumbnails(db);
    thumbnails.prepare(QStringLiteral("DELETE FROM ") + N::Zemvo_Thumbnail + QStringLiteral(" WHERE msgRef = ?"));
    thumbnails.addBindValue(QString::number(m.id()));
    if (!thumbnails.exec())
        qCDebug(lcStore).noquote() << "ZemvoMessage::deleteSafe, Error=" << errorText(thumbnails);
    // A message that was never saved has no row, but its attachments, text and decode context are
    // still cleaned up.
    if (m.id() != -1) {
        QSqlQuery row(db);
        row.prepare(QStringLiteral("DELETE FROM Zemvo_Message WHERE _id = ?"));
        row.addBindValue(m.id());
        if (!row.exec())
            qCWarning(lcStore).noquote() << "ZemvoMessage::deleteSafe, Error=" << errorText(row);
    }
    m.bodyText.clear();
    m.markReleased();
    m.releaseReactionList();
    // A context closed at expiry is gone already; closing it twice would
    // hand the library an id it no longer knows.
    if (m.destructTime != -3)
        environment.closeDecodeContext(m.getMsgID());
    m.decodeContextOpen = false;
}

bool ZemvoMessagePersistence::closeDecodeContext(ZemvoMessage &m)
{
    ZemvoMessageEnvironment::current().closeDecodeContext(m.getMsgID());
    m.decodeContextOpen = false;
    // The order matters: the real time has to be copied before -3 replaces it. A destructTime of
    // 5000 becomes savedDestructTime 5000 and destructTime -3, which later tells deleteSafe not to
    // close the context again. A second call would overwrite the saved time with -3.
    m.savedDestructTime = m.destructTime;
    m.destructTime = -3;
    m.setModified(true);
    return m.Save();
}

} // namespace ZemvoCore
