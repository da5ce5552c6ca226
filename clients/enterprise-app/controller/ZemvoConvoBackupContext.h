#pragma once

// The conversation backup request (CONVO BACKUP) as the controller queues
// it: before a logout and on the duty tick. The task worker completes it
// unsent when no conversation changed since the last backup, or while the
// backups are held; otherwise it goes to the network. The upload of the
// backup itself is not built: such a request completes as failed, which a
// logout takes like any other completion.

#include "ZemvoRequestContext.h"

class ZemvoConvoBackupContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoConvoBackupContext(int requestId = 0);

    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override;
    bool processError() override;

signals:
    void signalRequestCompleted(ZemvoConvoBackupContext *context);
};
