#include "ZemvoWalCheckpoint.h"

#include "QSQLCipherDriver.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoStoreLog.h"

#include <QMetaObject>
#include <QObject>
#include <QSqlDatabase>

#include <atomic>
#include <mutex>
#include <sqlite3.h>

namespace {

struct WorkerSlot
{
    std::mutex mutex;
    QObject *worker = nullptr;
};

WorkerSlot &workerSlot()
{
    static WorkerSlot slot;
    return slot;
}

// One request in flight is enough: the checkpoint takes every page
// committed before it starts.
std::atomic<bool> g_requested{false};

// Posts the request to the worker; false when there is none.
bool askWorker()
{
    WorkerSlot &slot = workerSlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.worker)
        return false;
    if (g_requested.exchange(true))
        return true;
    QMetaObject::invokeMethod(slot.worker, &ZemvoWalCheckpoint::runRequested, Qt::QueuedConnection);
    return true;
}

// After each commit, on the committing thread (which holds the database
// lock): the log holds `pages` pages.
int afterCommit(void *, sqlite3 *db, const char *, int pages)
{
    if (pages >= ZemvoWalCheckpoint::inlinePages)
        ZemvoWalCheckpoint::checkpoint(db);
    else if (pages >= ZemvoWalCheckpoint::requestPages && !askWorker())
        ZemvoWalCheckpoint::checkpoint(db);
    return SQLITE_OK;
}

} // namespace

void ZemvoWalCheckpoint::install(sqlite3 *db)
{
    if (db)
        sqlite3_wal_hook(db, &afterCommit, nullptr);
}

void ZemvoWalCheckpoint::setWorker(QObject *worker)
{
    WorkerSlot &slot = workerSlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    slot.worker = worker;
    g_requested = false;
}

void ZemvoWalCheckpoint::clearWorker(QObject *worker)
{
    WorkerSlot &slot = workerSlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.worker != worker)
        return;
    slot.worker = nullptr;
    g_requested = false;
}

void ZemvoWalCheckpoint::runRequested()
{
    if (!g_requested.exchange(false))
        return;
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    auto *driver = db.isOpen() ? qobject_cast<QSQLCipherDriver *>(db.driver()) : nullptr;
    if (driver)
        checkpoint(driver->connection());
}

bool ZemvoWalCheckpoint::checkpoint(sqlite3 *db)
{
    const int rc = db ? sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr)
                      : SQLITE_MISUSE;
    // Busy only means another checkpoint is running; it takes these pages.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        qCWarning(lcStore).noquote() << "DATABASE CHECKPOINT: failed," << sqlite3_errstr(rc);
    return rc == SQLITE_OK;
}
