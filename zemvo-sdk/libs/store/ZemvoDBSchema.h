#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The schema a new store receives: fourteen tables and ten indexes. Older
// files reach the same columns through the upgrade in ZemvoDBUpgrade.
class ZemvoDBSchema
{
public:
    // The CREATE TABLE statement of one of the fourteen tables; empty for
    // any other name.
    static QString createTableStatement(const QString &table);
    // The ten CREATE INDEX statements, in creation order.
    static QStringList indexStatements();

    // Runs every CREATE TABLE in order, then createIndexes. The caller holds
    // the database mutex; failures are logged by the query runner and the
    // next statement runs.
    static void createTables(const QSqlDatabase &db);
    // Creates the indexes quietly: on an existing file each one fails.
    static void createIndexes(const QSqlDatabase &db);
};
