// What message rows reach above the store: the signed-in session's account
// and clock, the message decoder and the status texts (no file-transfer
// service exists to remove attachments' local copies).
#include "ZemvoRuntime.h"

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
    links.closeDecodeContext = [](const QString &msgID) {
        int status = 0;
        ZemvoMessageDecoder::closeDecodeContext(msgID, status);
    };
    links.statusText = &ZemvoStatusStrings::stringForStatus;
    links.apiCodeText = [](int code) { return ZemvoAPICodeStrings::stringForCode(code, QString()); };
}

} // namespace ZemvoCore
