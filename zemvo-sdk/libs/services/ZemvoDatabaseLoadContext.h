#pragma once

#include "ZemvoRequestContext.h"

#include <QSqlDatabase>

class DeviceBackup;
struct DeviceTransferStats;

namespace ZemvoCore {
struct ZemvoContactBackupResult;
}

// The local job that prepares the store of a fresh sign-in, before anything
// is received: it cleans the message table (invalid types, duplicates,
// expired and undownloaded rows) and loads every user and conversation into
// memory, so that what arrives later finds its conversation and sender
// instead of making a second row for them. With a device backup received
// from another device it restores that instead: its contacts, then its
// conversations with their messages (all of them or none); a step that
// fails ends the job, reporting its failure, as does a store whose users or
// conversations cannot be read. It never talks to the server:
// the database worker runs it, on its connection, and it completes once.
class ZemvoDatabaseLoadContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // onDemandCaching: each conversation caches only its newest page (the
    // "cacheSettingsEnabled" setting), else every stored message.
    // dumpDatabase: the loaded users and conversations are logged.
    ZemvoDatabaseLoadContext(bool onDemandCaching, bool dumpDatabase, int requestId);
    // backup and stats: not owned, both outlive the job; a null backup is
    // an ordinary sign-in.
    ZemvoDatabaseLoadContext(DeviceBackup *backup, DeviceTransferStats *stats, bool onDemandCaching,
                             bool dumpDatabase, int requestId);

    bool checkPreconditions() override { return true; }
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override;
    bool executeJob() override;

    DeviceBackup *deviceBackup = nullptr;
    DeviceTransferStats *restoreStats = nullptr;
    bool onDemandCaching;
    bool dumpDatabase;

signals:
    void signalRequestCompleted(ZemvoDatabaseLoadContext *context);

private:
    void cleanMessages();
    bool restoreDeviceBackup();
    bool beginRestore(QSqlDatabase &db);
    bool commitRestore(QSqlDatabase &db);
    // Rolls the restore back and ends it as failRestore does.
    bool undoRestore(QSqlDatabase &db, const ZemvoCore::ZemvoContactBackupResult &contacts,
                     const DeviceTransferStats &stats);
    // Ends the restore on its failing step: result -1, the step's error text.
    bool failRestore(const DeviceTransferStats &stats);
    // Ends an ordinary load that could not read the store: result -1.
    bool failLoad(const QString &text);
    void logDeleted(int count, const char *what) const;
};
