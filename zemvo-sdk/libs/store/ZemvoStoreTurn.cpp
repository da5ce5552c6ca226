#include "ZemvoStoreTurn.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBObject.h"
#include "ZemvoStoreLog.h"

#include <QAbstractEventDispatcher>
#include <QMutexLocker>
#include <QSqlError>
#include <QThread>
#include <QVector>

#include <utility>

namespace {

// A write (keyed) or a report, tied to the row it touches when given one;
// dropped once that row is destroyed.
struct Kept
{
    const ZemvoDBObject *row = nullptr;
    const void *key = nullptr;
    std::function<bool()> write;
    std::function<void()> report;
    bool dropped = false;
};

struct Batch
{
    QVector<Kept> writes;
    QVector<Kept> reports;
};

struct Turn
{
    bool open = false;
    bool hooked = false; // flushed also when the thread finishes
    Batch kept;
    QVector<Batch *> flushing; // taken by flushes still running
};

Turn &thisThreadsTurn()
{
    thread_local Turn turn;
    return turn;
}

// Trivially destructible, so a row destroyed as the thread ends may still
// look at it after the turn itself is gone.
thread_local bool t_keeping = false;

void updateKeeping(const Turn &turn)
{
    t_keeping = turn.open || !turn.flushing.isEmpty();
}

void dropRow(QVector<Kept> &entries, const ZemvoDBObject *row)
{
    for (Kept &kept : entries) {
        if (kept.row == row)
            kept.dropped = true;
    }
}

// A row's destructor, on the thread destroying it: what this thread's turn
// keeps for the row is never run.
void forgetRow(const ZemvoDBObject *row)
{
    if (!t_keeping)
        return;
    Turn &turn = thisThreadsTurn();
    for (Batch *batch : turn.flushing) {
        dropRow(batch->writes, row);
        dropRow(batch->reports, row);
    }
    dropRow(turn.kept.writes, row);
    dropRow(turn.kept.reports, row);
}

void keep(Turn &turn, const ZemvoDBObject *row, const void *key, std::function<bool()> write)
{
    for (Kept &kept : turn.kept.writes) {
        if (kept.key == key) {
            kept = Kept{row, key, std::move(write), {}, false};
            return;
        }
    }
    turn.kept.writes.push_back(Kept{row, key, std::move(write), {}, false});
}

void runWrites(QVector<Kept> &writes)
{
    for (int i = 0; i < writes.size(); ++i) {
        if (!writes.at(i).dropped)
            writes[i].write();
    }
}

// One transaction on this thread's connection; the writes' own statements
// join it. False when it could not be begun or committed (then nothing of
// it is stored).
bool writeTogether(QVector<Kept> &writes)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    if (!db.isOpen() || !db.transaction())
        return false;
    runWrites(writes);
    if (db.commit())
        return true;
    qCCritical(lcStore).noquote() << "STORE TURN: commit failed, writing one by one, lasterror="
                                  << db.lastError().text();
    db.rollback();
    return false;
}

} // namespace

bool ZemvoStoreTurn::open()
{
    Turn &turn = thisThreadsTurn();
    if (turn.open)
        return true;
    // Only from inside a running loop: a caller outside one would wait for
    // a flush that no loop runs.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || QThread::currentThread()->loopLevel() == 0)
        return false;
    // Rows tell their end from the first turn on.
    static const bool watchingRows = (ZemvoDBObject::setDestroyedHook(&forgetRow), true);
    Q_UNUSED(watchingRows);
    // A thread told to quit drops the flush still posted; what the turn
    // kept is stored and reported as the thread finishes instead.
    if (!turn.hooked) {
        turn.hooked = true;
        QObject::connect(QThread::currentThread(), &QThread::finished, dispatcher, &ZemvoStoreTurn::flush,
                         Qt::DirectConnection);
    }
    turn.open = true;
    updateKeeping(turn);
    // Posted behind everything this turn is handling, so the writes of the
    // events already waiting share the transaction.
    QMetaObject::invokeMethod(dispatcher, &ZemvoStoreTurn::flush, Qt::QueuedConnection);
    return true;
}

bool ZemvoStoreTurn::isOpen()
{
    return thisThreadsTurn().open;
}

void ZemvoStoreTurn::save(ZemvoDBObject *row)
{
    if (!row)
        return;
    // A new row takes its id from the insert: it is written at once, so a
    // rolled-back turn never leaves it with an id it does not have.
    if (row->id() == -1) {
        row->Save();
        return;
    }
    // Modified again at write time: a turn whose commit failed writes the
    // row a second time, after the first marked it saved.
    write(row, row, [row] {
        row->setModified(true);
        return row->Save();
    });
}

void ZemvoStoreTurn::write(const ZemvoDBObject *row, const void *key, std::function<bool()> write)
{
    Turn &turn = thisThreadsTurn();
    if (!turn.open) {
        write();
        return;
    }
    keep(turn, row, key, std::move(write));
}

void ZemvoStoreTurn::afterStored(std::function<void()> report)
{
    afterStored(nullptr, std::move(report));
}

void ZemvoStoreTurn::afterStored(const ZemvoDBObject *row, std::function<void()> report)
{
    Turn &turn = thisThreadsTurn();
    if (!turn.open) {
        report();
        return;
    }
    turn.kept.reports.push_back(Kept{row, nullptr, {}, std::move(report), false});
}

void ZemvoStoreTurn::flush()
{
    Turn &turn = thisThreadsTurn();
    if (!turn.open)
        return;
    // Taken whole first: a report may open the next turn. Still reachable
    // while it runs, so a row destroyed meanwhile is dropped from it.
    Batch batch = std::exchange(turn.kept, {});
    turn.open = false;
    turn.flushing.push_back(&batch);
    updateKeeping(turn);
    if (!batch.writes.isEmpty() && !writeTogether(batch.writes)) {
        // Rows written inside the rolled-back transaction were marked
        // saved; each write runs again on its own and says for itself.
        runWrites(batch.writes);
    }
    for (int i = 0; i < batch.reports.size(); ++i) {
        if (!batch.reports.at(i).dropped)
            batch.reports[i].report();
    }
    turn.flushing.removeOne(&batch);
    updateKeeping(turn);
}
