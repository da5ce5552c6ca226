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
// when the backup does not open or is refused (another kind or account, or
// older than the newest restored: ZemvoBackupEnvelope). Only a merged backup (status 0) clears the
// account's needsBackup; a backup that is not newer than the account's
// bVersion changes no row.
struct ZemvoContactRestoreOutcome {
    int status = 0;
    int updated = 0;
    QString error; // why a backup that came was refused
};
ZemvoContactRestoreOutcome restoreContactsFromBackup(const QByteArray &data);

// A push-channel contact backup frame: its data is merged at once (the
// status as above); without data the current contact manager fetches the
// backup on its own thread (0). Not restored (1) while nobody is signed in.
int restoreContactsFromFrame(const QByteArray &blob);
