// Call status refresh: asks the server which calls shown as running are
// still active, and ends here those it no longer reports.
#include "ZemvoAudioVideoControlMgr.h"

#include "EnvironmentMgr.h"
#include "ZemvoCallRuntime.h"
#include "ZemvoCallStatusContext.h"
#include "ZemvoCallingLog.h"
#include "ZemvoConvo.h"
#include "ZemvoMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QThread>

namespace ZemvoCore {

namespace {

std::optional<QString> domainOf(const ZemvoCallRecord &record)
{
    return record.domain.isNull() ? std::optional<QString>() : std::optional<QString>(record.domain);
}

} // namespace

void ZemvoAudioVideoControlMgr::sendCallStatusRequest(const ZemvoCallStatusContext::CallMap &calls)
{
    if (!m_runtime)
        return;
    auto *context = new ZemvoCallStatusContext(calls);
    if (EnvironmentMgr *environment = m_runtime->environmentMgr())
        context->federatedCalling = environment->federatedCalling();
    context->handler = this;
    if (!m_runtime->makeRequest(context, true))
        delete context;
}

void ZemvoAudioVideoControlMgr::refreshCallStatus(ZemvoConvo *convo)
{
    if (!convo || !convo->currentCall.active || convo->currentCall.vGroupID.isEmpty())
        return;
    sendCallStatusRequest({{convo->vGroupID, {convo->currentCall.vGroupID, domainOf(convo->currentCall)}}});
}

void ZemvoAudioVideoControlMgr::checkActiveCallsStatus()
{
    const QMultiMap<QString, ZemvoCallRecord> active = ZemvoConvo::collectActiveCalls();
    ZemvoCallStatusContext::CallMap calls;
    // A later call of the same conversation replaces an earlier one:
    // values() lists the most recently collected first.
    for (const QString &vGroupID : active.uniqueKeys()) {
        const ZemvoCallRecord latest = active.values(vGroupID).first();
        if (!latest.vGroupID.isEmpty())
            calls.insert(vGroupID, {latest.vGroupID, domainOf(latest)});
    }
    if (!calls.isEmpty())
        sendCallStatusRequest(calls);
}

// The answer is read on the request worker; the call state changes only
// on the manager's thread, so the record travels there as a copy.
void ZemvoAudioVideoControlMgr::endInactiveCall(ZemvoConvo *convo, const ZemvoCallRecord &record)
{
    if (!convo)
        return;
    if (QThread::currentThread() == thread()) {
        endInactiveCallHere(convo, record);
        return;
    }
    // The conversation travels by its id (a sign-out in between releases it).
    QPointer<ZemvoAudioVideoControlMgr> self(this);
    const QString vGroupId = convo->vGroupID;
    QMetaObject::invokeMethod(
        this, [self, vGroupId, record] {
            ZemvoConvo *here = self ? getConvoWithVGroupID(vGroupId) : nullptr;
            if (here)
                self->endInactiveCallHere(here, record);
        },
        Qt::QueuedConnection);
}

void ZemvoAudioVideoControlMgr::endInactiveCallHere(ZemvoConvo *convo, const ZemvoCallRecord &record)
{
    ZemvoMessage *start = convo->getMessageWithMsgID(record.startMsgId);
    if (!start)
        return;
    const auto startCall = ZemvoAudioVideoControlMessage::createFromMessageBody(start->getBody());
    if (!startCall || startCall->kind != ZEMVO_AV_MSG_STARTCALL)
        return;
    ZemvoUser *self = getSelfUser();
    if (self && record.startedBy == self->userIDHash) {
        qCDebug(lcCalling) << "[VV SDK AVCM] ENDING CALL (host): from call status, we generate stop/end call to "
                              "cleanup (if we can).";
        takeCallFromRecord(convo, record);
        return;
    }
    qCDebug(lcCalling) << "[VV SDK AVCM] ENDING CALL (not host): from call status, we simulate call ended for "
                          "client.";
    const auto ended = ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, QString(),
                                                                  record.startMsgId, 0);
    MessageBody body;
    ended.buildBody(body, {});
    start->setBody(body, true, true);
    start->setBodyText(ended.descriptionsInConvo(start->getSenderUser(), convo).statusMsg, true, true);
}

// The host's stale call is hung up as the host would have: with the
// summaries to its participants. A live call of this manager is left
// alone unless it is that very call.
void ZemvoAudioVideoControlMgr::takeCallFromRecord(ZemvoConvo *convo, const ZemvoCallRecord &record)
{
    if (!m_callId.isEmpty()) {
        if (m_callId == record.callId)
            stopAVSession(false);
        else
            sendAVMessage(convo->membership().memberSnapshot() << getSelfUser(), convo, false,
                          ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, record.callId,
                                                                     record.startMsgId, 0),
                          nullptr, nullptr);
        return;
    }
    adoptCall(record.callId, record.callKey, record.hostIP, record.hostIPv6, record.startMsgId);
    ZemvoUser *self = getSelfUser();
    m_participants.clear();
    for (const QString &id : record.participants) {
        ZemvoUser *user = getUserWithServerIDHash(id);
        if (user && user != self)
            m_participants.append(user);
    }
    m_vGroupId = convo->vGroupID;
    m_isGroupCall = convo->convoType != ZemvoConvo::OneToOne;
    // The call was never timed here: its summaries carry no duration.
    setState(VV_FSM_CONNECTED_OUTGOING);
    stopAVSession(false);
}

} // namespace ZemvoCore
