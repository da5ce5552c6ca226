/*
 * Finds out which of the calls in activeCalls are over and ends them locally. fillRequestJson
 * sends their group ids, and processResponseJson works in two passes: confirm collects the calls
 * that are still running in confirmedGroupIds, then endUnconfirmed handles the rest. A call the
 * answer does not mention therefore counts as over. The handler is optional; records are removed
 * without it too.
 */
#include "ZemvoCallStatusContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoNetworkLog.h"

#include <QJsonArray>
#include <QJsonDocument>

using ZemvoCore::ZemvoConvo;

ZemvoCallStatusContext::ZemvoCallStatusContext(const CallMap &calls, int requestId)
    : ZemvoRequestContext(ZemvoRequestType::CallStatus, requestId), activeCalls(calls)
{
    qRegisterMetaType<ZemvoCallStatusContext *>("ZemvoCallStatusContext*");
    autoDelete = true;
}

ZemvoHttpRequest *ZemvoCallStatusContext::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    // federatedCalling picks the address here and the shape of the body in fillRequestJson, so it
    // has to be set before the request is made and stay unchanged until the body is built.
    const QString endpoint = federatedCalling ? ZemvoAppContext::callStatusURL() : ZemvoAppContext::getCallStatusURL();
    qCDebug(lcNetwork).noquote() << "[VV SDK WR] VV_REST_INIT_CALL_STATUS: url:" << endpoint;
    ZemvoHttpRequest *request = makeSessionMultipartRequest(endpoint);
    if (!request)
        qCWarning(lcNetwork).noquote() << kindName() + ": Can't generate get request string.";
    return request;
}

bool ZemvoCallStatusContext::fillRequestJson(QJsonObject &json)
{
    QJsonObject body;
    if (federatedCalling) {
        QJsonArray groups;
        for (auto it = activeCalls.cbegin(); it != activeCalls.cend(); ++it) {
            if (it->first.isEmpty()) {
                qCDebug(lcNetwork) << "[VV SDK WR] Call status build JSON error, empty groupId";
                continue;
            }
            QJsonObject group{{"groupId", it->first}};
            // The domain is optional: a call without one is sent as its groupId alone.
            if (it->second)
                group.insert("domain", *it->second);
            groups.append(group);
        }
        body.insert("groupDomains", groups);
    } else {
        QJsonArray ids;
        for (auto it = activeCalls.cbegin(); it != activeCalls.cend(); ++it)
            ids.append(it->first);
        body.insert("groupIds", ids);
    }
    qCDebug(lcNetwork).noquote() << "[VV SDK WR] Call status JSON" << QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The body is built apart from json, so the log line above shows only the call list and not
    // what json already held.
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        json.insert(it.key(), it.value());
    return true;
}

void ZemvoCallStatusContext::processResponse()
{
    // One or two bytes are a bare status, and no call is ended on it, not even when it is 0. An
    // empty reply takes the JSON path.
    if (!data.isEmpty() && data.size() <= 2) {
        apiStatus = statusFromBareReply(data);
        if (apiStatus != 0) {
            qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText();
            resultText = statusText();
        }
    } else {
        processJsonResponse();
    }
    emit signalRequestCompleted(this);
}

bool ZemvoCallStatusContext::processResponseJson(QJsonObject &json)
{
    qCDebug(lcNetwork).noquote() << "[VV SDK WR] Call Status Response - "
                                 << QJsonDocument(json).toJson(QJsonDocument::Compact);
    // "meetings" wins if both keys are present. A missing or non-array value reads as an empty
    // list, which confirms nothing.
    const QJsonValue list = json.contains("meetings") ? json.value("meetings") : json.value("data");
    for (const QJsonValue &meeting : list.toArray())
        confirm(meeting.toObject());
    // Runs only after every meeting has been looked at. With calls g1 and g2 and an answer
    // confirming just g1, g2 goes to endUnconfirmed.
    for (auto it = activeCalls.cbegin(); it != activeCalls.cend(); ++it) {
        if (!confirmedGroupIds.contains(it->first))
            endUnconfirmed(it.key(), it->first);
    }
    qCDebug(lcNetwork).noquote() << "[VV SDK WR] Meetings Results"
                                 << "\n\tTotal UI-Active Calls      (input ) = " + QString::number(activeCalls.size())
                                 << "\n\tUpdates Inactive Calls     (output) = " + QString::number(inactiveCount);
    return true;
}

// A meeting the server reports as active, of a call the conversation knows.
void ZemvoCallStatusContext::confirm(const QJsonObject &meeting)
{
    const QString groupId = meeting.value("groupId").toString();
    QString vGroupID;
    // The map is keyed by vGroupID, so the server's group id has to be searched for among the
    // values; the first match counts.
    for (auto it = activeCalls.cbegin(); it != activeCalls.cend(); ++it) {
        if (it->first == groupId) {
            vGroupID = it.key();
            break;
        }
    }
    ZemvoConvo *convo = vGroupID.isEmpty() ? nullptr : ZemvoCore::getConvoWithVGroupID(vGroupID);
    // All three conditions must hold. An active meeting whose eventId the conversation does not
    // know stays unconfirmed, and its call is treated as over.
    if (convo && meeting.value("active").toBool() && convo->hasCallInfo(meeting.value("eventId").toString()))
        confirmedGroupIds.insert(groupId);
}

void ZemvoCallStatusContext::endUnconfirmed(const QString &vGroupID, const QString &groupId)
{
    // Counted before the checks below, so the total includes calls whose conversation is gone or
    // whose record is already inactive.
    ++inactiveCount;
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo)
        return;
    // The call may be the conversation's current one or just one of its stored records; the two
    // are cleared in different ways.
    if (convo->currentCall.vGroupID != groupId) {
        ZemvoCallRecord *record = convo->getCallInfoForVGroupID(groupId);
        if (!record || !record->active)
            return;
        // Copied because the handler may change the conversation's records, while callId is still
        // needed for the removal afterwards.
        const ZemvoCallRecord ended = *record;
        if (handler)
            handler->endInactiveCall(convo, ended);
        convo->removeCallInfo(ended.callId);
        return;
    }
    if (!convo->currentCall.active)
        return;
    // The handler gets a reference to the current call, so it has to run before clearCallInfo.
    if (handler)
        handler->endInactiveCall(convo, convo->currentCall);
    convo->clearCallInfo();
}

bool ZemvoCallStatusContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
