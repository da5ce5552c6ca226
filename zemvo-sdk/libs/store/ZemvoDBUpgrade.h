#pragma once

#include <QSqlDatabase>
#include <QStringList>

class zemvoDBEvent;

// Repair and upgrade of an opened store. No schema version is stored: each
// probe reads one column (or table) an older file may lack and adds what is
// missing, so the upgrade runs on every sign-in and is idempotent. Every
// function here runs under the database mutex on the given connection.
class ZemvoDBUpgrade
{
public:
    // Runs the column probes in order; returns whether any changed the
    // schema. The sink hears true before the message table's vGroupID fill
    // when nothing changed before it.
    static bool addMissingColumns(const QSqlDatabase &db, zemvoDBEvent *sink);
    // Deletes every row that breaks a foreign key, then validates.
    static void checkForeignKeys(const QSqlDatabase &db);
    // Recreates a table with a new statement and copies its rows over, all
    // in one transaction. Any failed step rolls back, leaving the old table
    // and its rows as they were; returns whether the copy was committed.
    static bool rebuildTable(const QSqlDatabase &db, const QString &table, const QString &createStatement,
                             const QString &copyClause);

    // Fills msgFileName of stored file messages from their bodies; runs on
    // the calling thread's connection.
    static void exportFileNames();
    // The GUIDs of the files of all stored file messages.
    static QStringList fileGuids();
};
