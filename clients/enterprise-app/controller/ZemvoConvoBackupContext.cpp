/*
 * Reports success and failure through the same signal, so a listener hears of the completion
 * either way; processError() returns true in both uses.
 */
#include "ZemvoConvoBackupContext.h"

#include "ZemvoRequestType.h"

ZemvoConvoBackupContext::ZemvoConvoBackupContext(int requestId)
    : ZemvoRequestContext(ZemvoRequestType::ConvoBackup, requestId)
{
}

void ZemvoConvoBackupContext::processResponse()
{
    emit signalRequestCompleted(this);
}

bool ZemvoConvoBackupContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
