/*
 * Re-emits an expired message's id as a signal of one static object, so views can connect without
 * knowing who reports it.
 */
#include "ZemvoDispatch.h"

#include "ZemvoStoreLog.h"

namespace {
ZemvoCore::ZemvoDispatch dispatchObject; // built before main, destroyed at exit
}

ZemvoCore::ZemvoDispatch *ZemvoCore::ZemvoDispatch::instance()
{
    return &dispatchObject;
}

void ZemvoCore::ZemvoDispatch::messageExpired(const QString &msgid)
{
    qCDebug(lcStore).noquote() << "Expiring" << msgid;
    emit signalMessageExpired(msgid);
}
