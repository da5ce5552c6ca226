#pragma once

#include "ZemvoRequestContext.h"

// Downloads the server's copy of the conversation list and restores it
// (rooms and groups with their settings and members, one-to-one
// conversations); a reply the restore cannot use leaves the local
// conversations as they are. Status 16 means there is no copy: success.
class ZemvoConvoRestoreContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoConvoRestoreContext();

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

signals:
    void signalRequestCompleted(ZemvoConvoRestoreContext *context);
};
