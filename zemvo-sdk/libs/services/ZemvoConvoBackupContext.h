#pragma once

#include "ZemvoRequestContext.h"

// Uploads the server's copy of the conversation list: the sealed backup of
// the current conversations (no messages) for the clock's time now, with
// its SHA-256 and version. The task worker sends it only while the
// conversations changed since the last successful upload, which clears
// that mark.
class ZemvoConvoBackupContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoConvoBackupContext();

    ZemvoHttpRequest *makeRequest() override;
    bool fillRequestJson(QJsonObject &json) override;
    void processResponse() override;
    bool processResponseJson(QJsonObject &json) override;
    bool processError() override;

    QString hash;    // lower-case hex SHA-256 of the uploaded blob
    qint64 version = 0;

signals:
    void signalRequestCompleted(ZemvoConvoBackupContext *context);

private:
    QByteArray m_blob;
};
