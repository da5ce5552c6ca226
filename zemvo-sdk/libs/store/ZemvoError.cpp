/*
 * Stores errors as rows whose text is sealed, and loads, updates and deletes them. A new error is
 * saved from its constructor: the insert yields the row id, the text is sealed for that id, and a
 * second statement in the same transaction writes it. A loaded error holds only the sealed bytes
 * until errorText() opens them. Loading and deleting take the database mutex here; the writes go
 * through ZemvoRowWriter.
 */
#include "ZemvoError.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoRowWriter.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace N = ZemvoDBNames;

using ZemvoCore::ZemvoError;

const QString ZemvoError::unknownErrorText = QStringLiteral("An unknown error has occured");

ZemvoError::ZemvoError(int code, const QString &text, int msgRef, const QString &userRef)
    : m_code(code)
    , m_text(text)
    , m_userRef(userRef)
    , m_msgRef(msgRef)
{
    Save();
}

namespace {

// The text's seal site: the error row, by its row id (given at insert and
// kept for the row's life).
ZemvoSealSite textSite(int rowId)
{
    // Sealing and opening must name the same site, so both build it here; row 7 gives the
    // reference "7".
    return ZemvoSealSite{N::Zemvo_Error, N::Error::stringSec, QString::number(rowId)};
}

}

ZemvoError::ZemvoError(int id)
{
    if (id == -1)
        return;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT %2, %3, %4, %5 FROM %1 WHERE %6 = ?")
                      .arg(N::Zemvo_Error, N::Error::stringSec, N::Error::code, N::Error::userRef, N::Error::msgRef,
                           N::Error::_id));
    query.addBindValue(id);
    if (!query.exec()) {
        qCDebug(lcStore).noquote() << query.lastError().text();
        return;
    }
    if (!query.next())
        return;
    setId(id);
    m_stringSec = query.value(0).toByteArray();
    m_code = query.value(1).toInt();
    m_userRef = query.value(2).toString();
    m_msgRef = query.value(3).toInt();
}

bool ZemvoError::Save()
{
    if (!ZemvoDBObject::Save())
        return false;
    if (!isPersist())
        return false;
    const bool inserted = id() == -1;
    const bool written = inserted ? insertRow() : updateRow();
    if (!written)
        return false; // stays unsaved (new) or modified, so a later save retries
    setModified(false);
    // A successful update also gives false, so false alone does not mean that the write failed.
    return inserted;
}

// The text is sealed for the row id the insert gives, then written, both in
// one transaction: a failed step leaves no row.
bool ZemvoError::insertRow()
{
    static const QString sql =
        ZemvoRowWriter::insertStatement(N::Zemvo_Error, {N::Error::msgRef, N::Error::userRef, N::Error::code});
    static const QString textSql = ZemvoRowWriter::updateStatement(N::Zemvo_Error, {N::Error::stringSec}, N::Error::_id);
    ZemvoRowWriter writer(sql, "SAVE ERROR: insert");
    if (!writer.begin())
        return false;
    // Zero and empty are written as NULL and read back as 0 and an empty string;
    // deleteErrorsForMessageAndUser() finds the errors that concern no user by that NULL.
    writer.bind(N::Error::msgRef, m_msgRef != 0 ? QVariant(m_msgRef) : QVariant(QVariant::Int));
    writer.bind(N::Error::userRef, m_userRef.isEmpty() ? QVariant(QVariant::String) : QVariant(m_userRef));
    writer.bind(N::Error::code, m_code);
    if (!writer.write() || writer.insertedId() == -1)
        return false;
    const int rowId = int(writer.insertedId());
    int status = 0;
    const QByteArray sealed = ZemvoSessionSeal::sealString(textSite(rowId), m_text, &status);
    if (status != 1)
        qCDebug(lcStore) << "error in encrypting error string"; // the row is kept without its text
    ZemvoRowWriter text(textSql, "SAVE ERROR: text");
    text.bind(N::Error::stringSec, sealed);
    text.bind(N::Error::_id, rowId);
    // The text must be written before the commit, since its update belongs to the transaction that
    // writer began. After a failed seal the update is skipped and the commit still runs.
    if ((status == 1 && !text.write()) || !writer.commit())
        return false;
    // The members change only after the commit, so a failed insert leaves id() at -1 and a later
    // Save() inserts again.
    m_stringSec = sealed;
    setId(rowId);
    return true;
}

bool ZemvoError::updateRow()
{
    // An empty user reference or a zero message reference leaves the stored one.
    QStringList columns{N::Error::code, N::Error::stringSec};
    if (!m_userRef.isEmpty())
        columns << N::Error::userRef;
    if (m_msgRef != 0)
        columns << N::Error::msgRef;
    // Columns and binds must follow the same conditions: with no user reference and message 5, the
    // statement sets code, stringSec and msgRef, and just those are bound besides the id.
    ZemvoRowWriter writer(ZemvoRowWriter::updateStatement(N::Zemvo_Error, columns, N::Error::_id),
                          "SAVE ERROR: update");
    writer.bind(N::Error::code, m_code);
    writer.bind(N::Error::stringSec, m_stringSec);
    if (!m_userRef.isEmpty())
        writer.bind(N::Error::userRef, m_userRef);
    if (m_msgRef != 0)
        writer.bind(N::Error::msgRef, m_msgRef);
    writer.bind(N::Error::_id, id());
    return writer.write();
}

QString ZemvoError::errorText()
{
    if (m_text.isEmpty()) {
        int status = 0;
        // The outcome is cached, a failure included: after one failed opening this object keeps
        // answering with unknownErrorText. An empty text that opens well is opened again on each
        // call.
        m_text = ZemvoSessionSeal::openString(textSite(id()), m_stringSec, &status);
        if (status != 1)
            m_text = unknownErrorText;
    }
    return m_text;
}

void ZemvoError::deleteErrorsForMessage(int msgRef)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(N::Zemvo_Error, N::Error::msgRef));
    query.addBindValue(msgRef);
    if (!query.exec())
        qCDebug(lcStore).noquote() << query.lastError().text();
}

void ZemvoError::deleteErrorsForMessageAndUser(int msgRef, const QString &userRef)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    // In SQL a comparison with NULL is never true, so "= ?" would miss the rows without a user; IS
    // NULL finds them.
    if (userRef.isEmpty()) {
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 IS NULL")
                          .arg(N::Zemvo_Error, N::Error::msgRef, N::Error::userRef));
        query.addBindValue(msgRef);
    } else {
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?")
                          .arg(N::Zemvo_Error, N::Error::msgRef, N::Error::userRef));
        query.addBindValue(msgRef);
        query.addBindValue(userRef);
    }
    if (!query.exec())
        qCDebug(lcStore).noquote() << query.lastError().text();
}
