#pragma once

#include "ZemvoRequestContext.h"

// Uploads the sealed contact backup with its digest, version and count of
// contacts outside the network. The account's bVersion takes the uploaded
// version only once the server accepted it; a failed upload leaves the
// account as it was, so the next backup goes out again.
class ZemvoContactBackupContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoContactBackupContext();

    // Sent only while the account needs a backup.
    bool checkPreconditions() override;
    bool fillRequestJson(QJsonObject &json) override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QByteArray blob;
    qint64 version = -1; // the version the upload carries

signals:
    void signalRequestCompleted(ZemvoContactBackupContext *context);
};
