// What message rows reach above the store: the signed-in session's account
// and clock, the network's burn-on-read limit, the file-transfer service,
// the message decoder and the status texts.
#include "ZemvoRuntime.h"

#include "EnvironmentMgr.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoAppClock.h"
#include "ZemvoMessageDecoder.h"
#include "ZemvoMessageLinks.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

namespace ZemvoCore {

void ZemvoRuntime::installMessageLinks()
{
    ZemvoMessageLinks &links = ZemvoMessageLinks::instance();
    links.account = []() -> ZemvoAccount * {
        const ZemvoSession::Ptr session = ZemvoSession::activeSession();
        return session ? session->account() : nullptr;
    };
    links.clockTime = []() -> qint64 {
        const ZemvoSession::Ptr session = ZemvoSession::activeSession();
        ZemvoAppClock *clock = session ? session->appClock() : nullptr;
        return clock ? qint64(clock->currentTime()) : -1;
    };
    links.maxMessageBOR = [] {
        EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
        return environment ? environment->maxMessageBOR().toInt() : 0;
    };
    links.fileTransferCommand = [](int command, const QString &guid) {
        ZemvoRuntime::fileTransferCommand(command, guid);
    };
    links.closeDecodeContext = [](const QString &msgID) {
        int status = 0;
        ZemvoMessageDecoder::closeDecodeContext(msgID, status);
    };
    links.statusText = &ZemvoStatusStrings::stringForStatus;
    links.apiCodeText = [](int code) { return ZemvoAPICodeStrings::stringForCode(code, QString()); };
}

} // namespace ZemvoCore
