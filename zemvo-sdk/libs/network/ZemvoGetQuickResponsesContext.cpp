#include "ZemvoGetQuickResponsesContext.h"

#include "ZemvoAppContext.h"

ZemvoGetQuickResponsesContext::ZemvoGetQuickResponsesContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::GetQuickResponses, id)
{
    qRegisterMetaType<ZemvoGetQuickResponsesContext *>("ZemvoGetQuickResponsesContext*");
}

ZemvoHttpRequest *ZemvoGetQuickResponsesContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::getQuickResponsesURL());
}

void ZemvoGetQuickResponsesContext::processResponse()
{
    processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoGetQuickResponsesContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoGetQuickResponsesContext::processResponseJson(QJsonObject &json)
{
    if (!json.value("quickResponses").isArray())
        return true;
    for (const QJsonValue &text : json.value("quickResponses").toArray()) {
        if (!text.toString().isEmpty())
            quickResponses.append(text.toString());
    }
    return true;
}
