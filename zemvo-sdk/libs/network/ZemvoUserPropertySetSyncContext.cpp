#include "ZemvoUserPropertySetSyncContext.h"

ZemvoUserPropertySetSyncContext::ZemvoUserPropertySetSyncContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::UserPropertySetSync, id)
{
}

bool ZemvoUserPropertySetSyncContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
