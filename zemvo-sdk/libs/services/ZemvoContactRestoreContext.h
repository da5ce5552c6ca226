#pragma once

#include "ZemvoRequestContext.h"

// Downloads the account's contact backup and merges it into the user rows
// (restoreContactsFromBackup).
class ZemvoContactRestoreContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoContactRestoreContext();

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    int updatedCount = 0;

signals:
    void signalRequestCompleted(ZemvoContactRestoreContext *context);
    void signalEmptyContactBackupRestored();
};

// Merges a downloaded contact backup (the reply body): status 0 and the
// users saved, or the server's status (a reply of one or two bytes), or 9
// when the backup does not open. Only a merged backup (status 0) clears the
// account's needsBackup; a backup that is not newer than the account's
// bVersion changes no row.
struct ZemvoContactRestoreOutcome {
    int status = 0;
    int updated = 0;
};
ZemvoContactRestoreOutcome restoreContactsFromBackup(const QByteArray &data);
