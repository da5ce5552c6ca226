#pragma once

#include <QSqlDriver>
#include <QSqlError>
#include <QSet>

struct sqlite3;
class QSQLCipherResult;

// Qt SQL driver over SQLCipher's C API. One driver object owns one engine
// handle; Qt uses a connection from the thread that opened it only, and so
// does this driver. Results register themselves so that closing the driver
// finalises their statements before the handle goes away.
class QSQLCipherDriver : public QSqlDriver
{
    Q_OBJECT

public:
    static constexpr int defaultBusyTimeoutMs = 5000;

    explicit QSQLCipherDriver(QObject *parent = nullptr);
    ~QSQLCipherDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password,
              const QString &host, int port, const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;

    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;

    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString &tableName) const override;
    QSqlIndex primaryIndex(const QString &tableName) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    QString formatValue(const QSqlField &field, bool trimStrings) const override;
    QVariant handle() const override;

    // Runs one statement that carries secret material (the key pragma)
    // without keeping any copy of its text, then overwrites the buffer with
    // zero bytes whether the statement succeeded or not.
    bool execSecretStatement(QByteArray &statement);

    sqlite3 *connection() const { return m_db; }
    // A transaction is open on the connection (the engine is out of
    // autocommit mode).
    bool inTransaction() const;
    QSqlError engineError(const QString &context, QSqlError::ErrorType type) const;

private:
    friend class QSQLCipherResult;
    void attachResult(QSQLCipherResult *result) const;
    void detachResult(QSQLCipherResult *result) const;
    bool execSimple(const char *sql, const QString &context, QSqlError::ErrorType type);

    sqlite3 *m_db = nullptr;
    mutable QSet<QSQLCipherResult *> m_results;
};
