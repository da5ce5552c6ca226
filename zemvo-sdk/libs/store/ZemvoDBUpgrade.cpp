#include "ZemvoDBUpgrade.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDBSchema.h"
#include "ZemvoStoreLog.h"
#include "zemvoDBEvent.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include "MessageBody.pb.h"
#include "ZemvoBodyContent.h"
#include "ZemvoAppContext.h"

namespace N = ZemvoDBNames;

namespace {

struct UpgradeRun
{
    QSqlDatabase db;
    zemvoDBEvent *sink = nullptr;
    bool changed = false;
    bool cascadesTried = false;
};

using FollowUp = void (*)(UpgradeRun &run);

// One probe: the column's SELECT; when it fails, ALTERs adding the column
// (and the extra columns listed), then the follow-up.
struct ColumnProbe
{
    const QString *table;
    const QString *column;
    const char *type;
    const QString *extra[2];
    const char *movedFrom;  // an old column whose values move into the new one
    FollowUp before;
    FollowUp after;
};

bool runs(const QString &sql, const QSqlDatabase &db)
{
    QSqlQuery query = ZemvoDBAdapter::execQuery(sql, db);
    const bool active = query.isActive();
    query.finish();
    return active;
}

void announceStart(UpgradeRun &run)
{
    if (!run.changed && run.sink)
        run.sink->dbDownloadStarted(true);
}

void fillMessageGroupIds(UpgradeRun &run)
{
    QSqlQuery update(run.db);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = (SELECT c.%3 FROM %4 c WHERE %1.%5 = c.%6)")
                            .arg(N::Zemvo_Message, N::Message::vGroupID, N::Convo::vGroupID, N::Zemvo_Convo,
                                 N::Message::convo, N::Convo::_id);
    if (!update.prepare(sql) || !update.exec())
        qCDebug(lcStore).noquote() << "UPDATE FAILED: " + update.lastError().text();
}

void addFileNameIndex(UpgradeRun &run)
{
    const QString sql = QStringLiteral("CREATE INDEX Zemvo_Message_msgFileName_Index ON %1 (%2)")
                            .arg(N::Zemvo_Message, N::Message::msgFileName);
    runs(sql, run.db);
    ZemvoDBUpgrade::exportFileNames();
}

// The file metadata of every stored file message whose body parses, with
// its row id.
template <typename Visit>
bool forEachStoredFile(Visit visit)
{
    const QString sql = QStringLiteral("SELECT %2, %3 from %1 WHERE %4 = %5")
                            .arg(N::Zemvo_Message, N::Message::_id, N::Message::bodyData, N::Message::type)
                            .arg(int(ZemvoBodyContent::MsgType_FileShare));
    QSqlQuery query = ZemvoDBAdapter::execQuery(sql);
    while (query.next()) {
        const QByteArray bytes = query.value(1).toByteArray();
        MessageBody body;
        if (!body.ParseFromArray(bytes.constData(), bytes.size()) || !body.has_file()
            || !body.file().has_filemetadata())
            continue;
        visit(query.value(0).toLongLong(), body.file().filemetadata());
    }
    return query.isActive();
}

void logVaultCreated(UpgradeRun &)
{
    qCDebug(lcStore).noquote() << N::Zemvo_FileVault << "table created for the first time so need to migrate";
}

void rebuildWithCascades(UpgradeRun &run);

// In order; later probes rely on the columns and tables of earlier ones.
const ColumnProbe columnProbes[] = {
    {&N::Zemvo_Account, &N::Account::refreshKey, "BLOB", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Convo, &N::Convo::convoFlags, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Message, &N::Message::vGroupID, "STRING", {}, nullptr, announceStart, fillMessageGroupIds},
    {&N::Zemvo_Account, &N::Account::networkVersion, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Account, &N::Account::verifyInfo, "BLOB", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_ConvoUser, &N::ConvoUser::userSigningKey, "BLOB", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Convo, &N::Convo::isConvoStarred, "INTEGER DEFAULT 0", {}, "isStarred", nullptr, nullptr},
    {&N::Zemvo_Convo, &N::Convo::pendingRecovery, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Message, &N::Message::isMsgStarred, "INTEGER DEFAULT 0", {}, "isStarred", nullptr, nullptr},
    {&N::Zemvo_Message, &N::Message::msgFileName, "TEXT DEFAULT NULL", {}, nullptr, nullptr, addFileNameIndex},
    {&N::Zemvo_Account, &N::Account::rootKeys, "BLOB", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::networkId, "TEXT", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::isBot, "INTEGER DEFAULT 0", {&N::User::isActiveBot}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::profileRefreshTime, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Message, &N::Message::skipCleanup, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::locationShareAppID, "STRING", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::locationShareMsgID, "STRING", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::locationShareEditTime, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::locationShareExpiration, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::locationShareLatitude, "DOUBLE DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::locationShareLongitude, "DOUBLE DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_FileVault, nullptr, nullptr, {}, nullptr, nullptr, logVaultCreated},
    {&N::Zemvo_User, &N::User::isInactive, "INTEGER DEFAULT 0", {}, "isHidden", nullptr, nullptr},
    {&N::Zemvo_Account, &N::Account::nextClientMSN, "INTEGER DEFAULT 1", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Account, &N::Account::nextExpectedClientMSN, "INTEGER DEFAULT 1", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Message, &N::Message::clientMSN, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::isNoDevices, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::isNotFederated, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::isSuspended, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_SyncMsgEvents, &N::SyncMsgEvents::idStateKey, "BLOB", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Message, &N::Message::isHidden, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_FileVault, &N::FileVault::domain, "TEXT", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Account, &N::Account::complianceBotName, "BLOB",
     {&N::Account::complianceBotUname, &N::Account::complianceBotKey}, nullptr, nullptr, nullptr},
    {&N::Zemvo_User, &N::User::securityLevelId, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Account, &N::Account::migrationDoneOnDeleteCascade, "INTEGER DEFAULT 0", {}, nullptr, nullptr,
     rebuildWithCascades},
    {&N::Zemvo_App, &N::App::serverStatus, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Message, &N::Message::retryCount, "INTEGER DEFAULT 0", {}, nullptr, nullptr, nullptr},
    {&N::Zemvo_Account, &N::Account::restoredContactBackup, "INTEGER DEFAULT 0", {&N::Account::restoredConvoBackup},
     nullptr, nullptr, nullptr},
};

void moveOldColumn(UpgradeRun &run, const QString &table, const QString &column, const QString &old)
{
    if (!runs(QStringLiteral("SELECT %1 from %2").arg(old, table), run.db))
        return;
    runs(QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, column, old), run.db);
    runs(QStringLiteral("UPDATE %1 SET %2 = NULL").arg(table, old), run.db);
}

void runProbe(const ColumnProbe &probe, UpgradeRun &run)
{
    const QString &table = *probe.table;
    if (!probe.column) {
        // The vault table itself, in its first form; later probes add the
        // domain column and the cascade.
        if (runs(QStringLiteral("SELECT 1 from ") + table + QStringLiteral(" LIMIT 1;"), run.db))
            return;
        runs(QStringLiteral("CREATE TABLE ") + table
                 + QStringLiteral(" (convo INTEGER, guid TEXT, key BLOB, version INTEGER, fileHash TEXT, "
                                  "timestamp INTEGER, fileData BLOB, FOREIGN KEY(convo) REFERENCES Zemvo_Convo(_id));"),
             run.db);
    } else {
        if (runs(QStringLiteral("SELECT %1 from %2").arg(*probe.column, table), run.db))
            return;
        if (probe.before)
            probe.before(run);
        const QString alter = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 ") + QLatin1String(probe.type);
        runs(alter.arg(table, *probe.column), run.db);
        for (const QString *extra : probe.extra) {
            if (extra)
                runs(alter.arg(table, *extra), run.db);
        }
        if (probe.movedFrom)
            moveOldColumn(run, table, *probe.column, QLatin1String(probe.movedFrom));
    }
    if (probe.after)
        probe.after(run);
    run.changed = true;
}

struct CascadeRebuild
{
    const QString *table;
    const char *label;
    const char *copyClause;
};

void rebuildWithCascades(UpgradeRun &run)
{
    static const CascadeRebuild rebuilds[] = {
        {&N::Zemvo_ConvoUser, "ConvoUser", "(user, convo, userSigningKey) SELECT user, convo, userSigningKey"},
        {&N::Zemvo_RoomMaster, "RoomMaster", "(master, room) SELECT master, room"},
        {&N::Zemvo_SyncMsgEvents, "SyncMsgEvents",
         "(convoID, msgID, msgKey, senderUserIDHash, senderAppIDHash, msgType, ctlMsgType, timestamp, idStateKey) "
         "SELECT convoID, msgID, msgKey, senderUserIDHash, senderAppIDHash, msgType, ctlMsgType, timestamp, "
         "idStateKey"},
        {&N::Zemvo_FileVault, "FileVault",
         "(convo, guid, domain, key, version, fileHash, timestamp, fileData) "
         "SELECT convo, guid, domain, key, version, fileHash, timestamp, fileData"},
    };
    run.cascadesTried = true;
    bool all = true;
    for (const CascadeRebuild &rebuild : rebuilds) {
        const bool ok = ZemvoDBUpgrade::rebuildTable(run.db, *rebuild.table,
                                                     ZemvoDBSchema::createTableStatement(*rebuild.table),
                                                     QLatin1String(rebuild.copyClause));
        all = all && ok;
        if (ok)
            qCInfo(lcStore).noquote().nospace() << "MIGRATION: " << rebuild.label << " Table migrated.";
        else
            qCCritical(lcStore).noquote().nospace() << "MIGRATION: Failed, " << rebuild.label << " Table not migrated.";
    }
    // The marker says every table has its cascades; a rebuild that rolled
    // back leaves it unset, so the next sign-in tries again.
    if (all)
        runs(QStringLiteral("UPDATE %1 SET %2 = 1").arg(N::Zemvo_Account, N::Account::migrationDoneOnDeleteCascade),
             run.db);
}

// A store whose cascade rebuild failed before keeps the marker unset.
bool cascadesPending(const QSqlDatabase &db)
{
    QSqlQuery query = ZemvoDBAdapter::execQuery(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 LIMIT 1").arg(N::Zemvo_Account, N::Account::migrationDoneOnDeleteCascade),
        db);
    return query.next();
}

// One step of a rebuild; a failure ends the rebuild with a rollback.
bool step(const QSqlDatabase &db, const QString &sql)
{
    return runs(sql, db);
}

} // namespace

bool ZemvoDBUpgrade::addMissingColumns(const QSqlDatabase &db, zemvoDBEvent *sink)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    UpgradeRun run{db, sink, false};
    for (const ColumnProbe &probe : columnProbes)
        runProbe(probe, run);
    if (!run.cascadesTried && cascadesPending(db)) {
        rebuildWithCascades(run);
        run.changed = true;
    }
    return run.changed;
}

bool ZemvoDBUpgrade::rebuildTable(const QSqlDatabase &db, const QString &table, const QString &createStatement,
                                  const QString &copyClause)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase conn = db;
    step(conn, QStringLiteral("PRAGMA foreign_keys = OFF;"));
    bool ok = conn.transaction();
    ok = ok && step(conn, QStringLiteral("ALTER TABLE %1 RENAME TO _%1_old;").arg(table));
    ok = ok && step(conn, createStatement);
    ok = ok && step(conn, QStringLiteral("INSERT INTO %1 ").arg(table) + copyClause
                              + QStringLiteral(" FROM _%1_old;").arg(table));
    ok = ok && step(conn, QStringLiteral("DROP TABLE _%1_old").arg(table));
    if (ok && table == N::Zemvo_ConvoUser) {
        step(conn, QStringLiteral("DROP INDEX IF EXISTS Zemvo_ConvoUser_convo_user_Index"));
        ok = step(conn, QStringLiteral("CREATE INDEX Zemvo_ConvoUser_convo_user_Index ON %1 (%2, %3)")
                            .arg(N::Zemvo_ConvoUser, N::ConvoUser::convo, N::ConvoUser::user));
    }
    if (ok) {
        ok = conn.commit();
        if (!ok)
            qCCritical(lcStore).noquote() << "TABLE MIGRATION: commit failed for table migration of " + table;
    }
    if (!ok) {
        // Keep the old table and every row: nothing of the rebuild stays.
        conn.rollback();
        qCCritical(lcStore).noquote() << "TABLE MIGRATION: rolled back the migration of " + table;
    }
    step(conn, QStringLiteral("PRAGMA foreign_keys = ON;"));
    return ok;
}

int ZemvoDBUpgrade::checkForeignKeys(const QSqlDatabase &db)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    struct Orphan { QString table; qint64 rowId; QString parent; };
    QVector<Orphan> orphans;
    {
        QSqlQuery check(db);
        if (!check.prepare(QStringLiteral("PRAGMA foreign_key_check")) || !check.exec()) {
            qCWarning(lcStore) << "FOREIGN KEY CHECK: integrity check failed.";
            return -1;
        }
        while (check.next())
            orphans.append({check.value(0).toString(), check.value(1).toLongLong(), check.value(2).toString()});
    }
    qCInfo(lcStore) << "FOREIGN KEY CHECK: performing integrity check to remove orphan table records. "
                       "(PRODUCTION MODE)";
    // A message is what the user wrote or read: it is never removed here,
    // only reported, whatever row it lost. Rows of the other tables are links
    // or caches that mean nothing without their parent.
    int keptMessages = 0;
    for (const Orphan &orphan : qAsConst(orphans)) {
        if (orphan.table == N::Zemvo_Message) {
            ++keptMessages;
            qCWarning(lcStore).noquote().nospace() << "\tKept Orphan Message (" << orphan.table << ":" << orphan.rowId
                                                   << ") Parent = " << orphan.parent;
            continue;
        }
        runs(QStringLiteral("DELETE FROM %1 WHERE ROWID = %2;").arg(orphan.table).arg(orphan.rowId), db);
        qCInfo(lcStore).noquote().nospace() << "\tDeleted Orphan (" << orphan.table << ":" << orphan.rowId
                                            << ") Parent = " << orphan.parent;
    }
    qCInfo(lcStore).noquote() << "FOREIGN KEY CHECK: Total Orphans Found = " + QString::number(orphans.size());
    if (keptMessages > 0)
        qCWarning(lcStore).noquote() << "FOREIGN KEY CHECK: Orphan messages kept = " + QString::number(keptMessages);
    if (orphans.size() == keptMessages)
        return keptMessages;
    QSqlQuery validate(db);
    int remaining = 0;
    if (!validate.prepare(QStringLiteral("PRAGMA foreign_key_check")) || !validate.exec()) {
        qCWarning(lcStore) << "FOREIGN KEY CHECK: Validation integrity check failed.";
        return keptMessages;
    }
    while (validate.next())
        remaining += validate.value(0).toString() == N::Zemvo_Message ? 0 : 1;
    if (remaining > 0)
        qCWarning(lcStore) << "FOREIGN KEY CHECK: Validation failed, issues still persist. Check will be re-run on "
                              "app re-start.";
    else
        qCInfo(lcStore) << "FOREIGN KEY CHECK: Validation succeeded. No further issues found, all good!";
    return keptMessages;
}

namespace {

qint64 pragmaNumber(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery query = ZemvoDBAdapter::execQuery(QStringLiteral("PRAGMA ") + name, db);
    return query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

void ZemvoDBUpgrade::markCheckDue(const QSqlDatabase &db)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    runs(QStringLiteral("PRAGMA user_version = 0"), db);
}

ZemvoDBUpgrade::Maintenance ZemvoDBUpgrade::runMaintenance(const QSqlDatabase &db, qint64 nowSeconds)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    Maintenance done;
    const qint64 today = nowSeconds / 86400;
    const qint64 lastDay = pragmaNumber(db, QStringLiteral("user_version"));
    if (lastDay <= 0 || today - lastDay >= checkIntervalDays || today < lastDay) {
        done.checked = checkForeignKeys(db) >= 0;
        if (done.checked)
            runs(QStringLiteral("PRAGMA user_version = %1").arg(today), db);
    }
    const qint64 pages = pragmaNumber(db, QStringLiteral("page_count"));
    const qint64 freePages = pragmaNumber(db, QStringLiteral("freelist_count"));
    if (pages > 0 && freePages >= minFreePages && freePages * 100 >= pages * freePagesPercent) {
        qCInfo(lcStore).noquote() << "DATABASE MAINTENANCE: VACUUM, free pages " + QString::number(freePages) + " of "
                                         + QString::number(pages);
        done.vacuumed = runs(QStringLiteral("VACUUM"), db);
    }
    return done;
}

void ZemvoDBUpgrade::exportFileNames()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QVector<QPair<qint64, QString>> names;
    forEachStoredFile([&names](qint64 id, const MessageBody::File::Metadata &meta) {
        if (meta.has_name())
            names.append({id, ZemvoAppContext::filterIllegalCharacters(QString::fromStdString(meta.name()))});
    });
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    QSqlQuery update(db);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = :%2 WHERE %3 = :%3")
                            .arg(N::Zemvo_Message, N::Message::msgFileName, N::Message::_id);
    if (names.isEmpty() || !update.prepare(sql)) {
        qCWarning(lcStore) << "ZemvoDBAdapter::exportFileNamesFromStoredMsgData: Failed, can't prepare update query.";
        return;
    }
    db.transaction();
    for (const auto &entry : qAsConst(names)) {
        update.bindValue(QLatin1Char(':') + N::Message::_id, entry.first);
        update.bindValue(QLatin1Char(':') + N::Message::msgFileName, entry.second);
        update.exec();
    }
    db.commit();
    const QSqlError error = db.lastError();
    if (!error.nativeErrorCode().isEmpty())
        qCDebug(lcStore).noquote().nospace()
            << "ZemvoDBAdapter::exportFileNamesFromStoredMsgData: Error get count for exporting message file name in "
            << N::Zemvo_Message << "," << error.nativeErrorCode() << ", " << error.text();
}

bool ZemvoDBUpgrade::fileGuids(QStringList *guids)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    guids->clear();
    return forEachStoredFile([guids](qint64, const MessageBody::File::Metadata &meta) {
        if (meta.has_guid())
            guids->append(QString::fromStdString(meta.guid()));
    });
}
