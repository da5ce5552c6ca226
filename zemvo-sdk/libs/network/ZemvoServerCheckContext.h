#pragma once

#include "ZemvoRequestContext.h"

// Probes a server with "/heartbeat.php"; succeeds on HTTP status 200. The
// certificates given are pinned for this request when pinning is on.
class ZemvoServerCheckContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoServerCheckContext(const QString &host, const QStringList &certificates, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString host;
    QStringList certificates;

signals:
    void signalRequestCompleted(ZemvoServerCheckContext *context);
};
