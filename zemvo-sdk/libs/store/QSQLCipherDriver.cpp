#include "QSQLCipherDriver.h"

#include "QSQLCipherResult.h"

#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QStringList>

#include <sqlite3.h>
#include <string.h>

namespace {

// Qt value type a column of the given declared type reads as; follows the
// engine's affinity rules so that a record describes what data() returns.
QVariant::Type typeOfDeclaration(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return QVariant::LongLong;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("STRING")))
        return QVariant::String;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return QVariant::ByteArray;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")))
        return QVariant::Double;
    return QVariant::String;
}

int busyTimeoutFrom(const QString &options)
{
    int timeout = QSQLCipherDriver::defaultBusyTimeoutMs;
    const QStringList parts = options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString option = part.trimmed();
        if (option.startsWith(QLatin1String("ZEMVO_BUSY_TIMEOUT="))) {
            bool ok = false;
            const int value = option.mid(19).toInt(&ok);
            if (ok && value >= 0)
                timeout = value;
        }
    }
    return timeout;
}

} // namespace

QSQLCipherDriver::QSQLCipherDriver(QObject *parent)
    : QSqlDriver(parent)
{
}

QSQLCipherDriver::~QSQLCipherDriver()
{
    close();
}

bool QSQLCipherDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LastInsertId:
    case SimpleLocking:
    case LowPrecisionNumbers:
    case FinishQuery:
        return true;
    // Named binds are rewritten to positional ones by QSqlResult, so a name
    // used twice in one statement binds every occurrence.
    case NamedPlaceholders:
    case QuerySize:
    case BatchOperations:
    case EventNotifications:
    case MultipleResultSets:
    case CancelQuery:
        return false;
    }
    return false;
}

bool QSQLCipherDriver::open(const QString &db, const QString &, const QString &,
                            const QString &, int, const QString &options)
{
    if (isOpen())
        close();
    const QByteArray path = db.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        setLastError(m_db ? engineError(tr("Error opening database"), QSqlError::ConnectionError)
                          : QSqlError(tr("Error opening database"), QString::fromUtf8(sqlite3_errstr(rc)),
                                      QSqlError::ConnectionError, QString::number(rc)));
        sqlite3_close(m_db);
        m_db = nullptr;
        setOpenError(true);
        return false;
    }
    sqlite3_busy_timeout(m_db, busyTimeoutFrom(options));
    setOpen(true);
    setOpenError(false);
    return true;
}

void QSQLCipherDriver::close()
{
    if (!m_db)
        return;
    const QSet<QSQLCipherResult *> live = m_results;
    for (QSQLCipherResult *result : live)
        result->finalize();
    m_results.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    setOpen(false);
    setOpenError(false);
}

QSqlResult *QSQLCipherDriver::createResult() const
{
    return new QSQLCipherResult(this);
}

bool QSQLCipherDriver::execSimple(const char *sql, const QString &context, QSqlError::ErrorType type)
{
    if (!m_db)
        return false;
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) {
        setLastError(engineError(context, type));
        return false;
    }
    return true;
}

bool QSQLCipherDriver::beginTransaction()
{
    return execSimple("BEGIN", tr("Unable to begin transaction"), QSqlError::TransactionError);
}

bool QSQLCipherDriver::commitTransaction()
{
    return execSimple("COMMIT", tr("Unable to commit transaction"), QSqlError::TransactionError);
}

bool QSQLCipherDriver::rollbackTransaction()
{
    return execSimple("ROLLBACK", tr("Unable to roll back transaction"), QSqlError::TransactionError);
}

QStringList QSQLCipherDriver::tables(QSql::TableType type) const
{
    QStringList names;
    if (!m_db)
        return names;
    QStringList clauses;
    if (type & QSql::Tables)
        clauses << QStringLiteral("(type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\')");
    if (type & QSql::Views)
        clauses << QStringLiteral("type = 'view'");
    if (type & QSql::SystemTables)
        clauses << QStringLiteral("(type = 'table' AND name LIKE 'sqlite\\_%' ESCAPE '\\')");
    if (clauses.isEmpty())
        return names;
    const QByteArray sql = QStringLiteral("SELECT name FROM sqlite_master WHERE %1 ORDER BY name")
                               .arg(clauses.join(QLatin1String(" OR "))).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), sql.size(), &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return names;
}

QSqlRecord QSQLCipherDriver::record(const QString &tableName) const
{
    QSqlRecord rec;
    if (!m_db || tableName.isEmpty())
        return rec;
    const QString table = stripDelimiters(tableName, TableName);
    const QByteArray sql = QStringLiteral("PRAGMA table_info(%1)")
                               .arg(escapeIdentifier(table, TableName)).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), sql.size(), &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            const QString declared = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
            QSqlField field(name, typeOfDeclaration(declared), table);
            field.setRequired(sqlite3_column_int(stmt, 3) != 0);
            if (sqlite3_column_type(stmt, 4) != SQLITE_NULL)
                field.setDefaultValue(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 4))));
            const bool primary = sqlite3_column_int(stmt, 5) != 0;
            field.setAutoValue(primary && declared.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0);
            rec.append(field);
        }
    }
    sqlite3_finalize(stmt);
    return rec;
}

QSqlIndex QSQLCipherDriver::primaryIndex(const QString &tableName) const
{
    const QString table = stripDelimiters(tableName, TableName);
    QSqlIndex index(table);
    if (!m_db || table.isEmpty())
        return index;
    const QSqlRecord columns = record(table);
    const QByteArray sql = QStringLiteral("PRAGMA table_info(%1)")
                               .arg(escapeIdentifier(table, TableName)).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    QMap<int, QString> keyColumns; // position in the key -> column
    if (sqlite3_prepare_v2(m_db, sql.constData(), sql.size(), &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int position = sqlite3_column_int(stmt, 5);
            if (position > 0)
                keyColumns.insert(position, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
        }
    }
    sqlite3_finalize(stmt);
    for (const QString &column : qAsConst(keyColumns))
        index.append(columns.field(column));
    return index;
}

QString QSQLCipherDriver::escapeIdentifier(const QString &identifier, IdentifierType) const
{
    if (identifier.size() >= 2 && identifier.startsWith(QLatin1Char('"')) && identifier.endsWith(QLatin1Char('"')))
        return identifier;
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString QSQLCipherDriver::formatValue(const QSqlField &field, bool trimStrings) const
{
    if (field.isNull())
        return QStringLiteral("NULL");
    switch (field.type()) {
    case QVariant::ByteArray:
        return QLatin1String("X'") + QString::fromLatin1(field.value().toByteArray().toHex()) + QLatin1Char('\'');
    case QVariant::Bool:
        return field.value().toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QSqlDriver::formatValue(field, trimStrings);
    }
}

QVariant QSQLCipherDriver::handle() const
{
    return QVariant::fromValue<void *>(m_db);
}

bool QSQLCipherDriver::execSecretStatement(QByteArray &statement)
{
    char *text = statement.data(); // detaches first: the bytes wiped are the bytes run
    const int size = statement.size();
    bool ok = false;
    if (m_db) {
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, text, size, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
        }
        if (!ok)
            setLastError(engineError(tr("Unable to execute statement"), QSqlError::StatementError));
        sqlite3_finalize(stmt);
    }
    explicit_bzero(text, static_cast<size_t>(size));
    return ok;
}

QSqlError QSQLCipherDriver::engineError(const QString &context, QSqlError::ErrorType type) const
{
    if (!m_db)
        return QSqlError(context, QString(), type);
    return QSqlError(context, QString::fromUtf8(sqlite3_errmsg(m_db)), type,
                     QString::number(sqlite3_errcode(m_db)));
}

bool QSQLCipherDriver::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void QSQLCipherDriver::attachResult(QSQLCipherResult *result) const
{
    m_results.insert(result);
}

void QSQLCipherDriver::detachResult(QSQLCipherResult *result) const
{
    m_results.remove(result);
}
