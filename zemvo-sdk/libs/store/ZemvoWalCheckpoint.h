#pragma once


class QObject;
struct sqlite3;

// When the write-ahead log is copied back into the store file. The engine
// does it inside whichever commit crosses its threshold, with two disk
// syncs, so a burst of sends paid for it every few texts on the sending
// thread. Here each connection's commits only ask for a checkpoint, and the
// store's housekeeping thread runs it on its own connection, without the
// database lock, while writers go on.
//
// A commit is as durable either way: it is in the log before it returns,
// and a checkpoint only moves it. So that the log cannot grow without
// bound when nobody takes the request (no worker, or one held up by a long
// job), a commit past a far larger log checkpoints at once, as before.
class ZemvoWalCheckpoint
{
public:
    // Log pages at which a commit asks for a checkpoint (the engine's own
    // threshold), and at which it makes one itself.
    static constexpr int requestPages = 1000;
    static constexpr int inlinePages = 16000;

    // Takes over the connection's checkpoints from the engine.
    static void install(sqlite3 *db);

    // The object whose thread runs the checkpoints (its own connection
    // there). The worker clears itself before it goes; commits then
    // checkpoint at the engine's threshold themselves again.
    static void setWorker(QObject *worker);
    static void clearWorker(QObject *worker);

    // Runs a passive checkpoint on the calling thread's connection if one
    // was asked for; the worker's thread calls it.
    static void runRequested();

    // A passive checkpoint on `db` now (the worker's and the writer's own):
    // false when the engine refused it or another one was running.
    static bool checkpoint(sqlite3 *db);
};
