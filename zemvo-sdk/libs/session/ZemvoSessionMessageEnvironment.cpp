/*
 * Answers for the account, the time and the default time-to-live from whichever session is active
 * when the call is made, keeping no state of its own, and passes context closing on to the
 * decoder. Without a session the account is null and both numbers are -1.
 */
#include "ZemvoSessionMessageEnvironment.h"

#include "ZemvoAppClock.h"
#include "ZemvoMessageDecoder.h"
#include "ZemvoSession.h"

namespace ZemvoCore {

ZemvoAccount *ZemvoSessionMessageEnvironment::account() const
{
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return session ? session->account() : nullptr;
}

qint64 ZemvoSessionMessageEnvironment::clockTime() const
{
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    // A session whose clock is null reads as -1 too, just like no session.
    ZemvoAppClock *clock = session ? session->appClock() : nullptr;
    return clock ? qint64(clock->currentTime()) : -1;
}

qint64 ZemvoSessionMessageEnvironment::defaultTTL() const
{
    const ZemvoSession::Ptr session = ZemvoSession::activeSession();
    return session ? qint64(session->defaultTTL()) : qint64(-1);
}

void ZemvoSessionMessageEnvironment::closeDecodeContext(const QString &msgID)
{
    int status = 0;
    ZemvoMessageDecoder::closeDecodeContext(msgID, status);
}

} // namespace ZemvoCore
