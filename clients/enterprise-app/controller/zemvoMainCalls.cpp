// The application controller's part in calls: what a logout ends.
#include "zemvoMain.h"

#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoRuntime.h"
#include "zemvoQuickMain.h"

void zemvoMain::endCallForLogout()
{
    if (m_quickMain)
        m_quickMain->dismissCallWindow(true);
    if (ZemvoCore::ZemvoAudioVideoControlMgr *calls = ZemvoCore::ZemvoRuntime::getAudioVideoControlMgr()) {
        calls->stopAVSession(true);
        calls->reset();
    }
}
