// The secure room manager's place in the runtime: the first message
// subscriber, the registry's recovery and tombstone source, and where the
// push channel hands the user's own confirmed room changes.
#include "ZemvoRuntime.h"

#include "ZemvoMessageService.h"
#include "ZemvoOutbox.h"
#include "ZemvoSecureRoomMgr.h"

namespace ZemvoCore {

void ZemvoRuntime::createSecureRoomMgr()
{
    auto *manager = new ZemvoSecureRoomMgr;
    m_messageService.load()->subscribers().setSecureRoomMgr(manager);
    m_secureRoomMgr.store(manager);
}

// Rooms and groups go to the secure room manager; one-to-one conversations
// belong to their own manager.
void ZemvoRuntime::applySentControlMessage(ZemvoOutbox *outbox)
{
    const QString &vGroupID = outbox->vGroupID;
    const bool roomOrGroup = vGroupID.startsWith(QLatin1Char('S')) || vGroupID.startsWith(QLatin1Char('G'));
    if (ZemvoSecureRoomMgr *rooms = roomOrGroup ? getSecureRoomMgr() : nullptr)
        rooms->processSentControlMessage(outbox);
}

} // namespace ZemvoCore
