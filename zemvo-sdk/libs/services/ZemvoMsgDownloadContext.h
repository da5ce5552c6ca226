#pragma once

#include "ZemvoRequestContext.h"

class ZemvoDownloadJobContext;

namespace ZemvoCore {
class ZemvoMessage;
}

// The download of one message of a download job ("/downloadMessage.php").
// Its request id is the message's index in the job. The download worker
// posts it; the commit worker takes over its reply and deletes it.
class ZemvoMsgDownloadContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // Holds the job until it is deleted.
    ZemvoMsgDownloadContext(ZemvoDownloadJobContext *job, ZemvoCore::ZemvoMessage *message, int index);
    ~ZemvoMsgDownloadContext() override;

    // The body with the core library's download text for the message's
    // server id, or none: an expired message is not asked for, and a message
    // whose text cannot be built is deleted.
    ZemvoHttpRequest *makeRequest() override;
    // The reply is read by the commit worker (processDownloadedMessage).
    void processResponse() override {}
    bool processError() override;

    ZemvoDownloadJobContext *job;
    ZemvoCore::ZemvoMessage *message;

signals:
    void signalRequestCompleted(ZemvoMsgDownloadContext *context);
};
