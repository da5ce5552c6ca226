/*
 * Both answers come from a null-checked call, so a null conversation, or a room manager that is
 * missing or already destroyed, gives false.
 */
#include "ConvoSecureRoomStates.h"

#include "ZemvoConvo.h"
#include "ZemvoSecureRoomMgr.h"

using namespace ZemvoCore;

ConvoSecureRoomStates::ConvoSecureRoomStates(ZemvoSecureRoomMgr *manager)
    : m_manager(manager)
{
}

bool ConvoSecureRoomStates::hasRoomSyncEvents(ZemvoConvo *convo) const
{
    return convo && convo->hasRoomSyncEvents();
}

bool ConvoSecureRoomStates::isTombstoned(const QString &vGroupID) const
{
    return m_manager && m_manager->isTombstoned(vGroupID);
}
