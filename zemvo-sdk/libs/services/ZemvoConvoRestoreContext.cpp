#include "ZemvoConvoRestoreContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoConvoBackupPayload.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"

namespace {
constexpr int kNoBackupOnServer = 16;
}

ZemvoConvoRestoreContext::ZemvoConvoRestoreContext()
    : ZemvoRequestContext(ZemvoRequestType::ConvoRestore, 0)
{
    qRegisterMetaType<ZemvoConvoRestoreContext *>("ZemvoConvoRestoreContext*");
}

ZemvoHttpRequest *ZemvoConvoRestoreContext::makeRequest()
{
    if (!ZemvoCore::ZemvoSession::activeSession())
        return nullptr;
    const QString text = ZemvoCore::ZemvoConvoStrings::getConvoDownloadString(result);
    if (text.isEmpty()) {
        qCWarning(lcServices).noquote() << kindName() + ": Can't generate get request string.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::getGroupBackupURL(), text);
}

void ZemvoConvoRestoreContext::processResponse()
{
    if (data.size() > 2) {
        QString error;
        if (restoreConvoBackupPayload(data, &error)) {
            result = 1;
            qCInfo(lcServices).noquote() << kindName() + ": Restore succeeded.";
        } else {
            result = -1;
            apiStatus = -1;
            qCWarning(lcServices).noquote() << kindName() + ": Restore failed. Error = " + error;
            resultText = error.isEmpty() ? statusText() : error;
        }
    } else {
        apiStatus = statusFromBareReply(data);
        if (apiStatus == kNoBackupOnServer) {
            apiStatus = 0;
        } else {
            resultText = statusText();
            qCWarning(lcServices).noquote() << kindName() + ": Request failed. API Status = " + resultText;
        }
    }
    emit signalRequestCompleted(this);
}

bool ZemvoConvoRestoreContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
