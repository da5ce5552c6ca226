#pragma once

#include <functional>

class ZemvoDBObject;

// The store writes of one turn of a thread's event loop, made durable in one
// transaction. A burst of sends changes the same few rows (the message, its
// peer, the account's counters) once per text; written one by one, each
// change is a commit of its own and every other thread waits for the
// database mutex behind it. Inside a turn the changes are kept, the same
// row or counter is written once, and what must not be told before it is
// stored (a send's completion, a row's change notice, a frame that carries
// a stored counter) runs after the commit.
//
// A thread without an event loop, or code that runs with no turn open,
// writes and reports at once, as before. Each thread has its own turn;
// nothing here crosses threads.
//
// A row kept by a turn may be destroyed before the turn ends: its writes
// and the reports about it are then dropped, never run on the gone row.
class ZemvoStoreTurn
{
public:
    // Opens a turn on this thread unless one is open: it ends when control
    // is back in the thread's event loop. False when the thread has no
    // event loop (nothing is kept then).
    static bool open();
    static bool isOpen();

    // Saves the row with the turn, or now when no turn is open or the row is
    // new. A row saved twice in a turn is written once, with its state at
    // the end.
    static void save(ZemvoDBObject *row);
    // A write that is not a whole row (a counter of `row`, which may be
    // null): the last one given for the same key in a turn is the one made,
    // unless the row is gone by then. Now when no turn is open.
    static void write(const ZemvoDBObject *row, const void *key, std::function<bool()> write);
    // Runs once the turn's writes are stored (or now, with no turn open),
    // in the order given.
    static void afterStored(std::function<void()> report);
    // The same, for a report about the row: dropped if the row is gone.
    static void afterStored(const ZemvoDBObject *row, std::function<void()> report);

    // Ends this thread's open turn now: one transaction for its writes, then
    // its reports. A transaction that cannot be committed is rolled back
    // and each write is made again on its own, so nothing is reported as
    // stored that was not tried.
    static void flush();
};
