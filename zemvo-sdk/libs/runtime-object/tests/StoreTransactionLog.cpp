/*
 * Groups the rows a store connection writes by transaction: each row goes into an open list, a
 * commit moves that list to the finished ones, and a rollback empties it. One mutex guards both
 * lists, so they can be read from a thread other than the writing one.
 */
#include "StoreTransactionLog.h"

#include "QSQLCipherDriver.h"
#include "ZemvoDBAdapter.h"

#include <sqlite3.h>

bool StoreTransactionLog::install()
{
    const QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    const auto *driver = qobject_cast<const QSQLCipherDriver *>(db.driver());
    m_db = driver ? driver->connection() : nullptr;
    if (!m_db)
        return false;
    // SQLite keeps one hook of each kind per connection, so these replace any set before.
    sqlite3_update_hook(m_db, &StoreTransactionLog::onRow, this);
    sqlite3_commit_hook(m_db, &StoreTransactionLog::onCommit, this);
    sqlite3_rollback_hook(m_db, &StoreTransactionLog::onRollback, this);
    return true;
}

void StoreTransactionLog::remove()
{
    if (!m_db)
        return;
    sqlite3_update_hook(m_db, nullptr, nullptr);
    sqlite3_commit_hook(m_db, nullptr, nullptr);
    sqlite3_rollback_hook(m_db, nullptr, nullptr);
    m_db = nullptr;
}

QList<QStringList> StoreTransactionLog::committed() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_committed;
}

void StoreTransactionLog::onRow(void *self, int op, const char *, const char *table, long long)
{
    auto *log = static_cast<StoreTransactionLog *>(self);
    const char *kind = op == SQLITE_INSERT ? "insert " : op == SQLITE_UPDATE ? "update " : "delete ";
    const std::lock_guard<std::mutex> lock(log->m_mutex);
    log->m_open.append(QLatin1String(kind) + QString::fromUtf8(table));
}

int StoreTransactionLog::onCommit(void *self)
{
    auto *log = static_cast<StoreTransactionLog *>(self);
    const std::lock_guard<std::mutex> lock(log->m_mutex);
    // A commit with no recorded rows adds no entry, and the exchange leaves the open list empty
    // for the next transaction.
    if (!log->m_open.isEmpty())
        log->m_committed.append(std::exchange(log->m_open, {}));
    return 0; // let it commit
}

void StoreTransactionLog::onRollback(void *self)
{
    auto *log = static_cast<StoreTransactionLog *>(self);
    const std::lock_guard<std::mutex> lock(log->m_mutex);
    log->m_open.clear();
}
