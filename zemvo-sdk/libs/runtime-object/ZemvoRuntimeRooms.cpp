// The secure room manager's place in the runtime: the first message
// subscriber, the registry's recovery and tombstone source, and where the
// push channel hands the user's own confirmed room changes.
#include "ZemvoRuntime.h"

#include "ZemvoMessageService.h"
#include "ZemvoOutbox.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoSwitchboardThread.h"

namespace ZemvoCore {

void ZemvoRuntime::createSecureRoomMgr()
{
    auto *manager = new ZemvoSecureRoomMgr;
    m_messageService.load()->subscribers().setSecureRoomMgr(manager);
    m_secureRoomMgr.store(manager);
    // Direct: the change is applied on the channel's thread before it reads
    // the next frame, which may build on that room state.
    QObject::connect(m_switchboardService.load()->worker(), &ZemvoSwitchboardThread::signalControlMessageConfirmed,
                     manager, &ZemvoSecureRoomMgr::processSentControlMessage, Qt::DirectConnection);
}

} // namespace ZemvoCore
