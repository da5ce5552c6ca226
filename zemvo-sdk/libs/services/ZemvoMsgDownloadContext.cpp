#include "ZemvoMsgDownloadContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoDownloadJobContext.h"
#include "ZemvoMessage.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCoreMessages.h>

ZemvoMsgDownloadContext::ZemvoMsgDownloadContext(ZemvoDownloadJobContext *job_, ZemvoCore::ZemvoMessage *message_,
                                                 int index)
    : ZemvoRequestContext(ZemvoRequestType::MessageDownload, index)
    , job(job_)
    , message(message_)
{
    if (job)
        job->retain();
}

ZemvoMsgDownloadContext::~ZemvoMsgDownloadContext()
{
    if (job)
        job->release();
}

namespace {

QString downloadText(const QString &msgID, qint32 *status)
{
    *status = -6;
    const auto active = ZemvoCore::ZemvoSession::activeSession();
    ZemvoSessionRef session = active ? active->handle() : nullptr;
    if (!session)
        return QString();
    CFStringRef id = cfStringFromQString(msgID);
    int32_t coreStatus = 0;
    CFStringRef text = activeSessionDownloadMsgString(session, id, &coreStatus);
    if (id)
        CFRelease(id);
    *status = coreStatus;
    return qStringFromCFString(text, true);
}

} // namespace

ZemvoHttpRequest *ZemvoMsgDownloadContext::makeRequest()
{
    if (!message || message->expiryState() != 0) {
        qCDebug(lcServices).noquote() << kindName() + ": Can't generate download message string.";
        return nullptr;
    }
    qint32 status = 0;
    const QString text = downloadText(message->getMsgID(), &status);
    if (text.isEmpty() || status != 1) {
        message->deleteMessage(true);
        qCDebug(lcServices).noquote() << kindName() + ": Can't generate download message string.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::downloadMessageURL(), text);
}

bool ZemvoMsgDownloadContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
