#include "ZemvoStatementBinder.h"

#include <sqlite3.h>

ZemvoStatementBinder::ZemvoStatementBinder(sqlite3_stmt *statement)
    : m_statement(statement)
    , m_ok(statement != nullptr)
{
}

bool ZemvoStatementBinder::bound(int rc)
{
    ++m_next;
    m_ok = m_ok && rc == SQLITE_OK;
    return m_ok;
}

void ZemvoStatementBinder::integer(qint64 value)
{
    if (m_ok)
        bound(sqlite3_bind_int64(m_statement, m_next, value));
}

void ZemvoStatementBinder::text(const QString &value)
{
    if (!m_ok)
        return;
    if (value.isNull()) {
        null();
        return;
    }
    // utf16() of an empty string is a valid pointer, so '' stays '' (a null
    // pointer would bind NULL).
    bound(sqlite3_bind_text16(m_statement, m_next, value.utf16(), value.size() * int(sizeof(QChar)), SQLITE_STATIC));
}

void ZemvoStatementBinder::blob(const QByteArray &value)
{
    if (!m_ok)
        return;
    if (value.isNull()) {
        null();
        return;
    }
    bound(sqlite3_bind_blob(m_statement, m_next, value.constData(), value.size(), SQLITE_STATIC));
}

void ZemvoStatementBinder::null()
{
    if (m_ok)
        bound(sqlite3_bind_null(m_statement, m_next));
}

bool ZemvoStatementBinder::complete() const
{
    return m_ok && m_statement && m_next == sqlite3_bind_parameter_count(m_statement) + 1;
}
