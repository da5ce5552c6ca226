#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3_stmt;

// Binds the values of one row straight onto an engine statement, in the
// order of its placeholders, for the writers of wide rows that are written
// many times. Texts and blobs are bound without a copy: they must outlive
// the statement's next step, after which the owner clears the bindings.
// A null text or blob binds NULL; an empty one binds an empty value.
class ZemvoStatementBinder
{
public:
    explicit ZemvoStatementBinder(sqlite3_stmt *statement);

    void integer(qint64 value);
    void text(const QString &value);
    void blob(const QByteArray &value);
    void null();

    // Every bind so far succeeded and the statement had that many
    // placeholders exactly.
    bool complete() const;
    sqlite3_stmt *statement() const { return m_statement; }

private:
    bool bound(int rc);

    sqlite3_stmt *m_statement;
    int m_next = 1;
    bool m_ok;
};
