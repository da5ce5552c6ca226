#include "QSQLCipherResult.h"

#include "QSQLCipherDriver.h"

#include <QDateTime>
#include <QSqlField>

#include <sqlite3.h>

namespace {

QVariant::Type typeOfColumn(sqlite3_stmt *stmt, int column)
{
    const char *declared = sqlite3_column_decltype(stmt, column);
    if (!declared) {
        // An expression: describe it by the value of the current row, if any.
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER: return QVariant::LongLong;
        case SQLITE_FLOAT: return QVariant::Double;
        case SQLITE_BLOB: return QVariant::ByteArray;
        default: return QVariant::String;
        }
    }
    const QString t = QString::fromUtf8(declared).toUpper();
    if (t.contains(QLatin1String("INT")))
        return QVariant::LongLong;
    if (t.contains(QLatin1String("BLOB")))
        return QVariant::ByteArray;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return QVariant::Double;
    return QVariant::String;
}

bool onlySeparatorsLeft(const QChar *tail, const QChar *end)
{
    for (const QChar *c = tail; c < end; ++c) {
        if (!c->isSpace() && *c != QLatin1Char(';'))
            return false;
    }
    return true;
}

} // namespace

QSQLCipherResult::QSQLCipherResult(const QSQLCipherDriver *driver)
    : QSqlResult(driver)
{
    driver->attachResult(this);
}

QSQLCipherResult::~QSQLCipherResult()
{
    if (const QSQLCipherDriver *d = cipherDriver())
        d->detachResult(this);
    finalize();
}

const QSQLCipherDriver *QSQLCipherResult::cipherDriver() const
{
    return static_cast<const QSQLCipherDriver *>(driver());
}

QVariant QSQLCipherResult::handle() const
{
    return QVariant::fromValue<void *>(m_stmt);
}

void QSQLCipherResult::finalize()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_hasRow = false;
    m_done = true;
}

void QSQLCipherResult::setEngineError(const QString &context, QSqlError::ErrorType type)
{
    const QSQLCipherDriver *d = cipherDriver();
    setLastError(d ? d->engineError(context, type) : QSqlError(context, QString(), type));
}

bool QSQLCipherResult::compile(const QString &query)
{
    finalize();
    m_record.clear();
    m_changes = -1;
    m_lastInsertId = 0;
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    const QSQLCipherDriver *d = cipherDriver();
    if (!d || !d->connection()) {
        setLastError(QSqlError(QStringLiteral("Driver not open"), QString(), QSqlError::ConnectionError));
        return false;
    }
    const void *tail = nullptr;
    const int bytes = query.size() * int(sizeof(QChar));
    const int rc = sqlite3_prepare16_v2(d->connection(), query.constData(), bytes, &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        setEngineError(QStringLiteral("Unable to prepare statement"), QSqlError::StatementError);
        finalize();
        return false;
    }
    // One statement per query: a second one would silently be dropped.
    if (tail && !onlySeparatorsLeft(static_cast<const QChar *>(tail), query.constData() + query.size())) {
        setLastError(QSqlError(QStringLiteral("Unable to prepare statement"),
                               QStringLiteral("only one statement may be run at a time"),
                               QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
        finalize();
        return false;
    }
    if (!m_stmt) {
        // Only a comment or white space: nothing to run.
        setLastError(QSqlError(QStringLiteral("Unable to prepare statement"), QStringLiteral("empty statement"),
                               QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
        return false;
    }
    buildRecord();
    return true;
}

void QSQLCipherResult::buildRecord()
{
    m_record.clear();
    const int columns = sqlite3_column_count(m_stmt);
    for (int i = 0; i < columns; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        const char *table = sqlite3_column_table_name(m_stmt, i);
        QSqlField field(name, typeOfColumn(m_stmt, i), table ? QString::fromUtf8(table) : QString());
        m_record.append(field);
    }
}

bool QSQLCipherResult::reset(const QString &query)
{
    if (!compile(query))
        return false;
    return stepFirst();
}

bool QSQLCipherResult::prepare(const QString &query)
{
    return compile(query);
}

bool QSQLCipherResult::exec()
{
    if (!m_stmt) {
        setLastError(QSqlError(QStringLiteral("Unable to execute statement"), QStringLiteral("no statement prepared"),
                               QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
        return false;
    }
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    if (!bindAll())
        return false;
    return stepFirst();
}

bool QSQLCipherResult::bindAll()
{
    const QVector<QVariant> values = boundValues();
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (values.size() != expected) {
        setLastError(QSqlError(QStringLiteral("Unable to bind parameters"),
                               QStringLiteral("parameter count mismatch: %1 bound, %2 expected")
                                   .arg(values.size()).arg(expected),
                               QSqlError::StatementError, QString::number(SQLITE_RANGE)));
        return false;
    }
    for (int i = 0; i < expected; ++i) {
        if (!bindOne(i + 1, values.at(i))) {
            setEngineError(QStringLiteral("Unable to bind parameters"), QSqlError::StatementError);
            return false;
        }
    }
    return true;
}

bool QSQLCipherResult::bindOne(int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
    int rc = SQLITE_OK;
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        rc = sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value.toULongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime:
        rc = sqlite3_bind_text16(m_stmt, index, value.toDateTime().toString(Qt::ISODateWithMs).utf16(), -1,
                                 SQLITE_TRANSIENT);
        break;
    default: {
        const QString text = value.toString();
        rc = sqlite3_bind_text16(m_stmt, index, text.utf16(), text.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
        break;
    }
    }
    return rc == SQLITE_OK;
}

bool QSQLCipherResult::stepFirst()
{
    m_pos = -1;
    const int rc = step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        setEngineError(QStringLiteral("Unable to fetch row"), QSqlError::StatementError);
        sqlite3_reset(m_stmt);
        setActive(false);
        return false;
    }
    sqlite3 *db = sqlite3_db_handle(m_stmt);
    if (sqlite3_stmt_readonly(m_stmt)) {
        m_changes = -1;
        m_lastInsertId = 0;
    } else {
        m_changes = sqlite3_changes(db);
        m_lastInsertId = m_changes > 0 ? sqlite3_last_insert_rowid(db) : 0;
    }
    if (rc == SQLITE_DONE) {
        // Writes hold no engine state; releasing it at once lets the
        // connection commit, checkpoint and vacuum.
        sqlite3_reset(m_stmt);
    }
    setSelect(sqlite3_column_count(m_stmt) > 0);
    setActive(true);
    return true;
}

int QSQLCipherResult::step()
{
    const int rc = sqlite3_step(m_stmt);
    m_hasRow = rc == SQLITE_ROW;
    m_done = !m_hasRow;
    if (m_hasRow)
        ++m_pos;
    return rc;
}

bool QSQLCipherResult::rewind()
{
    // Re-running a write would repeat it; only reads can move backwards.
    if (!m_stmt || !sqlite3_stmt_readonly(m_stmt))
        return false;
    sqlite3_reset(m_stmt); // the bindings stay
    m_pos = -1;
    const int rc = step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        setEngineError(QStringLiteral("Unable to fetch row"), QSqlError::StatementError);
    return m_hasRow;
}

bool QSQLCipherResult::fetch(int index)
{
    if (index < 0 || !isActive() || !isSelect() || !m_stmt)
        return false;
    if (m_hasRow && index == m_pos) {
        setAt(index);
        return true;
    }
    if (index <= m_pos && !rewind())
        return false;
    while (m_hasRow && m_pos < index) {
        const int rc = step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            setEngineError(QStringLiteral("Unable to fetch row"), QSqlError::StatementError);
            return false;
        }
    }
    if (!m_hasRow)
        return false;
    setAt(index);
    return true;
}

bool QSQLCipherResult::fetchFirst()
{
    return fetch(0);
}

bool QSQLCipherResult::fetchNext()
{
    return fetch(at() < 0 ? 0 : at() + 1);
}

bool QSQLCipherResult::fetchLast()
{
    if (!isActive() || !isSelect() || !m_stmt)
        return false;
    while (m_hasRow) {
        const int rc = step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            setEngineError(QStringLiteral("Unable to fetch row"), QSqlError::StatementError);
            return false;
        }
    }
    return m_pos >= 0 && fetch(m_pos);
}

QVariant QSQLCipherResult::data(int field)
{
    if (!m_hasRow || field < 0 || field >= sqlite3_column_count(m_stmt))
        return QVariant();
    switch (sqlite3_column_type(m_stmt, field)) {
    case SQLITE_INTEGER: {
        const qint64 value = sqlite3_column_int64(m_stmt, field);
        if (numericalPrecisionPolicy() == QSql::LowPrecisionInt32)
            return QVariant(int(value));
        return QVariant(value);
    }
    case SQLITE_FLOAT:
        if (numericalPrecisionPolicy() == QSql::HighPrecision)
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, field)));
        return QVariant(sqlite3_column_double(m_stmt, field));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const QChar *>(sqlite3_column_text16(m_stmt, field));
        return QString(text, sqlite3_column_bytes16(m_stmt, field) / int(sizeof(QChar)));
    }
    case SQLITE_BLOB: {
        const char *bytes = static_cast<const char *>(sqlite3_column_blob(m_stmt, field));
        return QByteArray(bytes, sqlite3_column_bytes(m_stmt, field));
    }
    default:
        return QVariant(m_record.field(field).type());
    }
}

bool QSQLCipherResult::isNull(int field)
{
    if (!m_hasRow || field < 0 || field >= sqlite3_column_count(m_stmt))
        return true;
    return sqlite3_column_type(m_stmt, field) == SQLITE_NULL;
}

int QSQLCipherResult::size()
{
    return -1;
}

int QSQLCipherResult::numRowsAffected()
{
    return m_changes;
}

QVariant QSQLCipherResult::lastInsertId() const
{
    return m_lastInsertId > 0 ? QVariant(m_lastInsertId) : QVariant();
}

QSqlRecord QSQLCipherResult::record() const
{
    return isActive() && isSelect() ? m_record : QSqlRecord();
}

void QSQLCipherResult::detachFromResultSet()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_hasRow = false;
    m_done = true;
    m_pos = -1;
}

bool QSQLCipherResult::setBoundRow(const QVector<QVariant> &values)
{
    if (!m_stmt || values.size() != sqlite3_bind_parameter_count(m_stmt))
        return false;
    boundValues() = values;
    return true;
}

void QSQLCipherResult::virtual_hook(int id, void *data)
{
    QSqlResult::virtual_hook(id, data);
}
