// What each transaction of one store connection wrote, as SQLite reports it
// to the connection's hooks: one entry per row ("insert Zemvo_Message",
// "update Zemvo_KeyPair", ...), grouped by the commit that ended them. A
// rolled-back transaction leaves nothing. The hooks run on the thread that
// writes; install and remove on that thread too.
#pragma once

#include <QList>
#include <QStringList>

#include <mutex>

struct sqlite3;

class StoreTransactionLog
{
public:
    StoreTransactionLog() = default;
    StoreTransactionLog(const StoreTransactionLog &) = delete;
    StoreTransactionLog &operator=(const StoreTransactionLog &) = delete;

    // On the calling thread's store connection.
    bool install();
    void remove();
    QList<QStringList> committed() const;

private:
    static void onRow(void *self, int op, const char *database, const char *table, long long rowid);
    static int onCommit(void *self);
    static void onRollback(void *self);

    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_open;
    QList<QStringList> m_committed;
};
