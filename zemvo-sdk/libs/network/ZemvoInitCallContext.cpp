/*
 * Starts a call in a conversation and reads what the server says about it. makeRequest() picks the
 * address by useCallApi, and fillRequestJson() supplies the conversation, the broadcast flag and
 * the participants. processResponse() sorts the reply into a server code in apiStatus, a core
 * status in result, or an answer that takeAnswer() copies into the members. Each way of finishing
 * ends with signalRequestCompleted, so listeners ask succeeded() first.
 */
#include "ZemvoInitCallContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

#include <QJsonArray>

ZemvoInitCallContext::ZemvoInitCallContext(ZemvoCore::ZemvoConvo *forConvo, const QStringList &ids, bool broadcast,
                                           bool callApi, int requestId)
    : ZemvoRequestContext(ZemvoRequestType::InitCall, requestId)
    , convo(forConvo)
    , participants(ids)
    , isBroadcast(broadcast)
    , useCallApi(callApi)
{
    // Lets the signal's pointer argument travel through a queued connection to another thread.
    qRegisterMetaType<ZemvoInitCallContext *>("ZemvoInitCallContext*");
}

ZemvoHttpRequest *ZemvoInitCallContext::makeRequest()
{
    if (!convo || !requireActiveSession())
        return nullptr;
    const QString endpoint = useCallApi ? ZemvoAppContext::callStartURL() : ZemvoAppContext::initCallURL();
    ZemvoHttpRequest *request = makeSessionMultipartRequest(endpoint);
    if (!request) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Can't generate get request string.";
        return nullptr;
    }
    // The request's body and id carry the session's identity: they stay out of the log.
    qCDebug(lcNetwork).noquote() << "VV_REST_INIT_CALL_REQUEST: url:" << endpoint;
    return request;
}

bool ZemvoInitCallContext::fillRequestJson(QJsonObject &json)
{
    // Reads convo without a null check; makeRequest() returns before it builds anything when convo
    // is null.
    json.insert("groupId", convo->vGroupID);
    json.insert("is_broadcast", isBroadcast);
    json.insert("participants", QJsonArray::fromStringList(participants));
    return true;
}

void ZemvoInitCallContext::processResponse()
{
    qint32 status = 1;
    QVariantMap answer;
    // A reply of one or two bytes is a bare server code. Anything else, an empty reply included,
    // goes to the session, which reports through status.
    if (!data.isEmpty() && data.size() <= 2) {
        apiStatus = statusFromBareReply(data);
    } else if (ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession()) {
        answer = session->parseInitCallResult(data, status);
    } else {
        // Without a session the reply cannot be read; the core status -6 supplies the failure text
        // below.
        status = -6;
    }
    result = status;
    if (!answer.isEmpty() && result == 1 && apiStatus == 0) {
        takeAnswer(answer);
        emit signalRequestCompleted(this);
        return;
    }
    // A server code takes precedence over the core status when the text is chosen.
    const QString failure = apiStatus != 0 ? statusText() : ZemvoStatusStrings::stringForStatus(result);
    qCWarning(lcNetwork).noquote() << "VV_REST_INIT_CALL_RESPONSE: status: FAILED; error: " + failure;
    // Both codes say success but the answer was empty. result is changed so that succeeded() is
    // false.
    if (result == 1 && apiStatus == 0) {
        result = -1;
        resultText = QStringLiteral("No calling information returned in response.");
    } else {
        resultText = failure;
    }
    emit signalRequestCompleted(this);
}

void ZemvoInitCallContext::takeAnswer(const QVariantMap &answer)
{
    if (answer.contains("isFederated"))
        isFederated = answer.value("isFederated").toBool();
    // hasDomain tells an answer without a domain from one with an empty domain. The other members
    // keep their earlier value when their key is absent.
    hasDomain = answer.contains("domain");
    domain = hasDomain ? answer.value("domain").toString() : QString();
    if (answer.contains("certificates"))
        certificates = answer.value("certificates").toStringList();
    if (answer.contains("eventID"))
        eventId = answer.value("eventID").toString();
    if (answer.contains("roomURI"))
        roomUri = answer.value("roomURI").toString();
    if (answer.contains("roomURIIPv6"))
        roomUriIpv6 = answer.value("roomURIIPv6").toString();
}

bool ZemvoInitCallContext::processError()
{
    // A failure that set no code would look like a success; a code already set is kept.
    if (result == 1 && apiStatus == 0)
        result = -1;
    emit signalRequestCompleted(this);
    return true;
}
