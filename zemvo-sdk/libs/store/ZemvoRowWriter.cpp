/*
 * Writes rows through one prepared statement while holding the database mutex. Values go in either
 * through the Qt query or straight into the engine's statement by way of engineRow(), and write()
 * runs whichever was used, leaving the row ID and change count or an error. begin() and commit()
 * can wrap several writes, and the destructor rolls back a transaction begun here and not
 * committed.
 */
#include "ZemvoRowWriter.h"

#include "QSQLCipherDriver.h"
#include "QSQLCipherResult.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoStatementBinder.h"
#include "ZemvoStoreLog.h"

#include <QSqlError>

#include <sqlite3.h>

// A statement that can't be prepared leaves m_ready false, and write() and begin() then return
// false without touching the database.
ZemvoRowWriter::ZemvoRowWriter(const QString &statement, const char *action)
    : m_lock(&ZemvoDBAdapter::databaseMutex())
    , m_query(ZemvoDBAdapter::preparedStatement(statement, &m_ready))
    , m_action(action)
{
    if (m_ready)
        m_db = ZemvoDBAdapter::getDatabase(); // the connection the statement was prepared on
    else
        qCWarning(lcStore).noquote() << QLatin1String(m_action) + QStringLiteral(": can't prepare the statement, lasterror=")
                                     << m_query.lastError().text();
}

ZemvoRowWriter::~ZemvoRowWriter()
{
    clearEngineRow(); // values bound without a copy must not outlive their row
    if (m_inTransaction)
        rollback();
}

// Table t with columns a and b gives "INSERT INTO t (a, b) VALUES (:a, :b)"; the template supplies
// the first colon, the join the others.
QString ZemvoRowWriter::insertStatement(const QString &table, const QStringList &columns)
{
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
        .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :")));
}

// Columns a and b with key id give "UPDATE t SET a=:a, b=:b WHERE id=:id", so the key has to be
// bound as well.
QString ZemvoRowWriter::updateStatement(const QString &table, const QStringList &columns, const QString &key)
{
    QStringList sets;
    for (const QString &column : columns)
        sets << column + QStringLiteral("=:") + column;
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3=:%3").arg(table, sets.join(QStringLiteral(", ")), key);
}

void ZemvoRowWriter::bind(const QString &column, const QVariant &value)
{
    m_query.bindValue(QLatin1Char(':') + column, value);
}

void ZemvoRowWriter::bindRow(const QVector<QVariant> &values)
{
    // The driver takes the row whole; Qt's own positional binding would
    // build a placeholder name for every value.
    auto *result = dynamic_cast<QSQLCipherResult *>(const_cast<QSqlResult *>(m_query.result()));
    if (result && result->setBoundRow(values))
        return;
    // Reached when the result is of another class or does not accept the row; the values are then
    // bound one by one by position.
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values.at(i));
}

// Starts a new row and drops one not yet written. The reference is valid until the next write() or
// engineRow().
ZemvoStatementBinder &ZemvoRowWriter::engineRow()
{
    clearEngineRow();
    void *statement = m_ready && m_query.result() ? m_query.result()->handle().value<void *>() : nullptr;
    m_engineRow = std::make_unique<ZemvoStatementBinder>(static_cast<sqlite3_stmt *>(statement));
    return *m_engineRow;
}

void ZemvoRowWriter::clearEngineRow()
{
    if (!m_engineRow)
        return;
    // SQLite refuses new bindings on a statement that was stepped and not reset, and clearing them
    // drops pointers into the caller's values.
    if (sqlite3_stmt *statement = m_engineRow->statement()) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    m_engineRow.reset();
}

bool ZemvoRowWriter::stepEngineRow()
{
    // Stopped before the step, because SQLite takes a parameter without a value as NULL.
    if (!m_engineRow->complete()) {
        m_engineError = QStringLiteral("the row's values do not fit the statement");
        clearEngineRow();
        qCWarning(lcStore).noquote() << QLatin1String(m_action) + QStringLiteral(": NOT written, lasterror=")
                                     << m_engineError;
        return false;
    }
    sqlite3_stmt *statement = m_engineRow->statement();
    const int rc = sqlite3_step(statement);
    sqlite3 *db = sqlite3_db_handle(statement);
    if (rc != SQLITE_DONE) {
        // An insert or update yields no rows: anything but done is a failure
        // (a constraint, a full disk), and the engine has undone the statement.
        const auto *driver = qobject_cast<const QSQLCipherDriver *>(m_db.driver());
        // The message is read before the row is cleared, since later calls on the connection may
        // replace it.
        m_engineError = driver ? driver->engineError(QStringLiteral("Unable to fetch row"), QSqlError::StatementError).text()
                               : QString::fromUtf8(sqlite3_errmsg(db));
        clearEngineRow();
        qCWarning(lcStore).noquote() << QLatin1String(m_action) + QStringLiteral(": NOT written, lasterror=")
                                     << m_engineError;
        return false;
    }
    m_rowsChanged = sqlite3_changes(db);
    // SQLite keeps the row ID of an earlier insert on the connection, so a write that changed no
    // row reports -1 instead.
    m_insertedId = m_rowsChanged > 0 ? sqlite3_last_insert_rowid(db) : -1;
    clearEngineRow();
    return true;
}

bool ZemvoRowWriter::write()
{
    if (!m_ready)
        return false;
    // One writer can write many rows; clearing first keeps a failed write from showing the results
    // of the one before.
    m_insertedId = -1;
    m_rowsChanged = 0;
    m_engineError.clear();
    if (m_engineRow)
        return stepEngineRow();
    if (!m_query.exec()) {
        qCWarning(lcStore).noquote() << QLatin1String(m_action) + QStringLiteral(": NOT written, lasterror=")
                                     << m_query.lastError().text();
        return false;
    }
    const QVariant id = m_query.lastInsertId();
    m_insertedId = id.isValid() ? id.toLongLong() : -1;
    m_rowsChanged = m_query.numRowsAffected();
    return true;
}

bool ZemvoRowWriter::begin()
{
    if (!m_ready)
        return false;
    const auto *driver = qobject_cast<const QSQLCipherDriver *>(m_db.driver());
    // SQLite has no nested BEGIN. In a joined transaction commit() reports success without
    // committing.
    if (driver && driver->inTransaction()) {
        m_joined = true; // the caller's transaction: its owner commits
        return true;
    }
    if (!m_db.transaction()) {
        qCCritical(lcStore).noquote() << QLatin1String(m_action) + QStringLiteral(": transaction failed, lasterror=")
                                      << m_db.lastError().text();
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool ZemvoRowWriter::commit()
{
    if (m_joined) {
        m_joined = false;
        return true;
    }
    if (!m_inTransaction)
        return false;
    // Cleared before the attempt: a failed commit is rolled back right here, and the destructor
    // must not do so again.
    m_inTransaction = false;
    if (m_db.commit())
        return true;
    qCCritical(lcStore).noquote() << QLatin1String(m_action) + QStringLiteral(": commit failed, lasterror=")
                                  << m_db.lastError().text();
    m_db.rollback();
    return false;
}

// A joined transaction is only let go: rows already written stay in it for its owner to decide.
void ZemvoRowWriter::rollback()
{
    m_joined = false;
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    m_db.rollback();
}

QString ZemvoRowWriter::lastError() const
{
    // The query knows nothing of errors from the engine row, so those are kept apart and come
    // first.
    if (!m_engineError.isEmpty())
        return m_engineError;
    return m_query.lastError().text();
}
