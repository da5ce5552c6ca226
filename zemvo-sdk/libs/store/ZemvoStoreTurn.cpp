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

struct KeyedWrite
{
    const void *key;
    std::function<bool()> write;
};

struct Turn
{
    bool open = false;
    bool hooked = false; // flushed also when the thread finishes
    QVector<KeyedWrite> writes;
    QVector<std::function<void()>> reports;
};

Turn &thisThreadsTurn()
{
    thread_local Turn turn;
    return turn;
}

void keep(Turn &turn, const void *key, std::function<bool()> write)
{
    for (KeyedWrite &kept : turn.writes) {
        if (kept.key == key) {
            kept.write = std::move(write);
            return;
        }
    }
    turn.writes.push_back({key, std::move(write)});
}

// One transaction on this thread's connection; the writes' own statements
// join it. False when it could not be begun or committed (then nothing of
// it is stored).
bool writeTogether(const QVector<KeyedWrite> &writes)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    if (!db.isOpen() || !db.transaction())
        return false;
    for (const KeyedWrite &kept : writes)
        kept.write();
    if (db.commit())
        return true;
    qCCritical(lcStore).noquote() << "STORE TURN: commit failed, writing one by one, lasterror="
                                  << db.lastError().text();
    db.rollback();
    return false;
}

// The write, or nothing once the row it touches is destroyed.
std::function<bool()> whileAlive(const ZemvoDBObject *row, std::function<bool()> write)
{
    if (!row)
        return write;
    return [alive = row->lifetime(), write = std::move(write)] { return !alive.expired() && write(); };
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
    // A thread told to quit drops the flush still posted; what the turn
    // kept is stored and reported as the thread finishes instead.
    if (!turn.hooked) {
        turn.hooked = true;
        QObject::connect(QThread::currentThread(), &QThread::finished, dispatcher, &ZemvoStoreTurn::flush,
                         Qt::DirectConnection);
    }
    turn.open = true;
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
    keep(turn, key, whileAlive(row, std::move(write)));
}

void ZemvoStoreTurn::afterStored(const ZemvoDBObject *row, std::function<void()> report)
{
    if (!row || !isOpen()) {
        afterStored(std::move(report));
        return;
    }
    afterStored([alive = row->lifetime(), report = std::move(report)] {
        if (!alive.expired())
            report();
    });
}

void ZemvoStoreTurn::afterStored(std::function<void()> report)
{
    Turn &turn = thisThreadsTurn();
    if (!turn.open) {
        report();
        return;
    }
    turn.reports.push_back(std::move(report));
}

void ZemvoStoreTurn::flush()
{
    Turn &turn = thisThreadsTurn();
    if (!turn.open)
        return;
    // Taken whole first: a report may open the next turn.
    const QVector<KeyedWrite> writes = std::exchange(turn.writes, {});
    const QVector<std::function<void()>> reports = std::exchange(turn.reports, {});
    turn.open = false;
    if (!writes.isEmpty() && !writeTogether(writes)) {
        // Rows written inside the rolled-back transaction were marked
        // saved; each write runs again on its own and says for itself.
        for (const KeyedWrite &kept : writes)
            kept.write();
    }
    for (const auto &report : reports)
        report();
}
