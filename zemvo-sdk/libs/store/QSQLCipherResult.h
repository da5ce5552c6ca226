#pragma once

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVector>

struct sqlite3_stmt;
class QSQLCipherDriver;

// One statement of a QSQLCipherDriver connection. The engine steps forward
// only; a backward move re-runs the statement with its bindings and steps to
// the wanted row, so models that seek freely still see every row.
class QSQLCipherResult : public QSqlResult
{
public:
    explicit QSQLCipherResult(const QSQLCipherDriver *driver);
    ~QSQLCipherResult() override;

    QVariant handle() const override;
    // Called by the driver when the connection closes under a live result.
    void finalize();
    // Sets every positional value at once, for a writer that binds a whole
    // row in statement order; false (nothing changed) when the count is not
    // the statement's number of placeholders.
    bool setBoundRow(const QVector<QVariant> &values);

protected:
    bool reset(const QString &query) override;
    bool prepare(const QString &query) override;
    bool exec() override;
    bool fetch(int index) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    bool fetchNext() override;
    QVariant data(int field) override;
    bool isNull(int field) override;
    int size() override;
    int numRowsAffected() override;
    QVariant lastInsertId() const override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;
    void virtual_hook(int id, void *data) override;

private:
    const QSQLCipherDriver *cipherDriver() const;
    bool compile(const QString &query);
    bool bindAll();
    bool bindOne(int index, const QVariant &value);
    bool stepFirst();
    int step();
    bool rewind();
    void buildRecord();
    void setEngineError(const QString &context, QSqlError::ErrorType type);

    sqlite3_stmt *m_stmt = nullptr;
    QSqlRecord m_record;
    int m_changes = -1;
    qint64 m_lastInsertId = 0;
    int m_pos = -1;          // index of the row the statement stands on
    bool m_hasRow = false;   // the statement stands on row m_pos
    bool m_done = true;      // the statement has passed its last row
};
