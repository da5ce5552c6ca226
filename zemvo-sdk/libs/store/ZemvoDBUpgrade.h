#pragma once

#include <QSqlDatabase>
#include <QStringList>

class zemvoDBEvent;

// Repair and upgrade of an opened store. No schema version is stored: each
// probe reads one column (or table) an older file may lack and adds what is
// missing, so the upgrade runs on every sign-in and is idempotent. The
// store's user_version holds only the day of the last foreign-key check. Every
// function here runs under the database mutex on the given connection.
class ZemvoDBUpgrade
{
public:
    // Runs the column probes in order; returns whether any changed the
    // schema. The sink hears true before the message table's vGroupID fill
    // when nothing changed before it.
    static bool addMissingColumns(const QSqlDatabase &db, zemvoDBEvent *sink);
    // Deletes every row that breaks a foreign key except messages, which
    // are kept and reported, then validates. Returns the orphan messages
    // kept, or -1 when the check could not run.
    static int checkForeignKeys(const QSqlDatabase &db);
    // What a maintenance pass did.
    struct Maintenance
    {
        bool checked = false;  // the foreign-key check ran
        bool vacuumed = false; // VACUUM ran
    };
    // Days between two foreign-key checks when no upgrade asks for one.
    static constexpr qint64 checkIntervalDays = 7;
    // VACUUM runs only when at least this share of the file's pages (and
    // at least minFreePages) are free.
    static constexpr qint64 freePagesPercent = 25;
    static constexpr qint64 minFreePages = 256;
    // Marks the foreign-key check due at the next maintenance pass (after
    // an upgrade).
    static void markCheckDue(const QSqlDatabase &db);
    // The foreign-key check when due (marked, or checkIntervalDays after the
    // last one; the day of the last check is the store's user_version), then
    // VACUUM when the free pages pass the threshold. `nowSeconds` is Unix
    // time. Runs on the database worker after sign-in.
    static Maintenance runMaintenance(const QSqlDatabase &db, qint64 nowSeconds);
    // Recreates a table with a new statement and copies its rows over, all
    // in one transaction. Any failed step rolls back, leaving the old table
    // and its rows as they were; returns whether the copy was committed.
    static bool rebuildTable(const QSqlDatabase &db, const QString &table, const QString &createStatement,
                             const QString &copyClause);

    // Fills msgFileName of stored file messages from their bodies; runs on
    // the calling thread's connection.
    static void exportFileNames();
    // The GUIDs of the files of all stored file messages; false when the
    // messages could not be read.
    static bool fileGuids(QStringList *guids);
};
