#pragma once

#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class ZemvoStatementBinder;

// Writes rows through one statement that is prepared once per connection and
// reused: the text is the cache key, so a row class builds its statement once
// (insertStatement, updateStatement) and hands the same text every time.
//
// Every method answers the same question: did this step take effect? A write
// that fails is logged once under the action name ("SAVE USER: ...") and
// changes nothing.
//
// The writer holds the database mutex from construction to destruction and
// runs on the calling thread's connection. Outside a transaction, write()
// is one statement the engine commits on its own; inside one (begin() here,
// or any caller's), it joins it and commit() decides.
class ZemvoRowWriter
{
public:
    ZemvoRowWriter(const QString &statement, const char *action);
    ~ZemvoRowWriter();
    ZemvoRowWriter(const ZemvoRowWriter &) = delete;
    ZemvoRowWriter &operator=(const ZemvoRowWriter &) = delete;

    // "INSERT INTO table (a, b) VALUES (:a, :b)"
    static QString insertStatement(const QString &table, const QStringList &columns);
    // "UPDATE table SET a=:a, b=:b WHERE key=:key"
    static QString updateStatement(const QString &table, const QStringList &columns, const QString &key);

    // The statement was prepared on this thread's connection.
    bool isReady() const { return m_ready; }
    // Binds the value of ":column"; bindings stay until bound again.
    void bind(const QString &column, const QVariant &value);
    // Binds every placeholder at once, in the order they appear in the
    // statement: for wide rows written many times.
    void bindRow(const QVector<QVariant> &values);
    // Binds a wide row onto the engine's own statement directly, without
    // Qt's per-value conversions: the next write() steps it with those
    // bindings and clears them. A row whose values did not all bind (or a
    // statement that was not prepared) makes that write fail.
    ZemvoStatementBinder &engineRow();

    // Runs the statement once with the current bindings.
    bool write();
    // A transaction for several writes; a writer destroyed before commit()
    // rolls it back. Inside a transaction already open on the connection,
    // begin() joins it: commit() and rollback() then leave it to its owner.
    bool begin();
    bool commit();
    void rollback();

    // Of the last successful write: the row id SQLite assigned to an insert
    // (-1 when it failed) and the number of rows changed.
    qint64 insertedId() const { return m_insertedId; }
    int rowsChanged() const { return m_rowsChanged; }
    QString lastError() const;

private:
    bool stepEngineRow();
    void clearEngineRow();

    QMutexLocker m_lock;
    bool m_ready = false; // set while m_query is made
    QSqlQuery m_query;
    QSqlDatabase m_db;
    const char *m_action;
    bool m_inTransaction = false; // begun here
    bool m_joined = false;        // begun by the caller
    qint64 m_insertedId = -1;
    int m_rowsChanged = 0;
    std::unique_ptr<ZemvoStatementBinder> m_engineRow; // bound for the next write
    QString m_engineError;               // of the last engine step that failed
};
