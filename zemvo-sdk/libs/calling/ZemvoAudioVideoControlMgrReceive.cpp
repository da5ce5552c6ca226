// Receiving call signals: the conversation is kept in order on the commit
// worker (one visible message per call, the call recorded on it), and the
// signal is then applied to the call state on the manager's thread.
#include "ZemvoAudioVideoControlMgr.h"

#include "WindowsPowerEventFilter.h"
#include "ZemvoApp.h"
#include "ZemvoCallingLog.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QThread>

namespace ZemvoCore {

namespace {

// Greatest age in seconds at which a received start still rings: with the clock at 1000, a start
// stamped 970 rings and one stamped 969 is dropped.
constexpr long kRingWindowSeconds = 30;

// Who may end or rewrite a call: its host (the sender of its start), the
// self user's other devices, and in a one-to-one conversation the other
// party. Anyone else who knows the call's id may not.
bool maySettleCall(ZemvoConvo *convo, ZemvoMessage *start, ZemvoUser *sender)
{
    // Checked first because a null sender would compare equal to a null self user, or to the null
    // sender of a start message, and so pass the next test.
    if (!sender)
        return false;
    if (sender == getSelfUser() || start->getSenderUser() == sender)
        return true;
    // In a room or group, membership is not enough: a member who did not start the call gets false
    // here.
    return convo->convoType == ZemvoConvo::OneToOne && convo->hasMember(sender);
}

} // namespace

// Returns false when the message is no usable call signal and leaves it as it was. Returns true
// once the signal has been taken over, even if it then changes nothing in the call state, for
// instance because it belongs to another call.
bool ZemvoAudioVideoControlMgr::processControlMessage(ZemvoMessage *message)
{
    if (!message)
        return false;
    // The class stored on the message wins; only an unsupported one is worked out again from the
    // message type.
    const int messageClass = message->msgClass == MsgClass_Unsupported ? getMsgClass(message->type) : message->msgClass;
    if (messageClass != MsgClass_Call)
        return false;
    std::shared_ptr<ZemvoAudioVideoControlMessage> avMsg =
        ZemvoAudioVideoControlMessage::createFromMessageBody(message->getBody());
    if (!avMsg) {
        qCDebug(lcCalling) << "[VV SDK AVCM] AV CONTROL MANAGER: Failed to create av control message (inbox), "
                              "aborting processing.";
        return false;
    }
    if (!avMsg->isApiVersionCompatible())
        return false;
    ZemvoUser *sender = message->getSenderUser();
    if (!sender) {
        qCDebug(lcCalling) << "[VV SDK AVCM] Warning: Incoming message has null sender";
        return false;
    }
    ZemvoConvo *convo = getConvoWithVGroupID(message->vGroupID);
    if (!convo) {
        qCDebug(lcCalling) << "[VV SDK AVCM] Warning: Incoming message has null convo";
        return false;
    }
    // Must come before the switch. A repeated page for a call whose start message is already in
    // the conversation would otherwise be recorded as a new start, giving a second visible message
    // and a new call record. The page itself is deleted and the original message stays.
    if (handleReInvite(convo, sender, *avMsg, message->timestamp)) {
        message->deleteMessage(true);
        return true;
    }
    ZemvoApp *app = message->getSenderApp();
    qCDebug(lcCalling).noquote() << "[VV SDK AVCM] Sending AV message, sender:" << sender->getUserID()
                                 << " sender app ID: " << (app ? message->getSenderAppID() : QString());
    logCallMessage(true, *avMsg);

    QString callStartMsgId;
    // Each branch settles which start message the signal belongs to. That id is what the state
    // machine later compares with m_startMsgId, so a kind without a branch is delivered with an
    // empty id.
    switch (avMsg->kind) {
    case ZEMVO_AV_MSG_STARTCALL:
        callStartMsgId = message->getMsgID();
        recordReceivedStart(convo, message, sender, *avMsg);
        break;
    case ZEMVO_AV_MSG_COMPLETEDCALL:
    case ZEMVO_AV_MSG_MISSEDCALL:
    case ZEMVO_AV_MSG_DECLINEDCALL:
        // Only a zero is replaced. The value counts microseconds, so 1 still lies below the time
        // of any real start and does not keep recordReceivedStart() from moving it forward.
        if (convo->lastSortingTimestamp == 0)
            convo->lastSortingTimestamp = 1;
        callStartMsgId = avMsg->startMsgId();
        // Has to run before the delivery below, because it may replace callStartMsgId with the id
        // of the message it found, or clear it to keep the summary away from the running call.
        updateActiveCall(convo, message, sender, callStartMsgId, avMsg->callId);
        break;
    case ZEMVO_AV_MSG_SILENTRING:
        callStartMsgId = avMsg->startMsgId();
        message->deleteMessage(true);
        break;
    default:
        break;
    }
    deliverToStateMachine(convo, sender, avMsg, message->timestamp, callStartMsgId);
    return true;
}

// Makes the start message the one visible entry of the call and stores what is needed to join it
// later: joinCall() reads certificates, domain and the federated flag back from this record.
void ZemvoAudioVideoControlMgr::recordReceivedStart(ZemvoConvo *convo, ZemvoMessage *message, ZemvoUser *sender,
                                                    const ZemvoAudioVideoControlMessage &avMsg)
{
    // Seconds and microseconds become one number: timestamp 5 with usec 20 gives 5000020. The cast
    // comes before the multiplication, since the product no longer fits 32 bits from 2148 seconds
    // on.
    const qint64 time = qint64(message->timestamp) * 1000000 + message->usec;
    // A start that arrives late does not move the conversation back in time, and a hidden one does
    // not move it at all. The call record below is written in both cases.
    if (time >= convo->lastSortingTimestamp && !message->isHidden) {
        convo->lastSortingTimestamp = time;
        convo->saveAndNotifyChanged();
    }
    message->setBodyText(avMsg.descriptionsInConvo(sender, convo).statusMsg, true, true);
    ZemvoCallRecord record;
    record.callId = avMsg.callId;
    record.callKey = avMsg.callKey;
    record.hostIP = avMsg.callURI;
    record.hostIPv6 = avMsg.callURIIPv6;
    record.startedBy = sender->userIDHash;
    record.startMsgId = message->getMsgID();
    record.participants = avMsg.participants;
    record.vGroupID = avMsg.vGroupId;
    record.isInvite = !avMsg.inviteMsgId.isEmpty();
    record.active = true;
    record.domain = avMsg.domain.value_or(QString());
    record.certificates = avMsg.certificates;
    record.isFederated = avMsg.isFederated;
    // An invitation in a one-to-one conversation belongs to a call held elsewhere, so it is stored
    // by its call id and does not take the place of the conversation's own current call.
    // updateActiveCall() makes the same distinction when it removes the record, and the two must
    // stay in step.
    if (record.isInvite && convo->convoType == ZemvoConvo::OneToOne)
        convo->setCallInfoForCallId(record);
    else
        convo->setCallInfo(record, true);
}

// The state machine runs on the manager's thread; the signal travels as a
// copy, so the commit worker may go on with the message. The conversation
// and the sender travel by their ids and are looked up again there: a
// sign-out in between releases both, and the signal then goes nowhere.
void ZemvoAudioVideoControlMgr::deliverToStateMachine(ZemvoConvo *convo, ZemvoUser *sender,
                                                      std::shared_ptr<ZemvoAudioVideoControlMessage> avMsg,
                                                      long callTimestamp, const QString &callStartMsgId)
{
    // On the manager's own thread the signal is applied before this method returns; from another
    // thread it is applied later. Callers must therefore not count on the call state having
    // changed.
    if (QThread::currentThread() == thread()) {
        slotRecvCallMessage(convo, sender, avMsg.get(), callTimestamp, callStartMsgId);
        return;
    }
    const QString vGroupId = convo->vGroupID;
    const QString senderIdHash = sender->userIDHash;
    // The manager is the context object of the queued call, so Qt drops the call if the manager is
    // destroyed first. The captured shared pointer keeps the parsed signal alive until the slot
    // has returned; the slot gets a raw pointer and must not keep it.
    QMetaObject::invokeMethod(
        this, [this, vGroupId, senderIdHash, avMsg, callTimestamp, callStartMsgId] {
            ZemvoConvo *here = getConvoWithVGroupID(vGroupId);
            ZemvoUser *from = here ? findUser(senderIdHash) : nullptr;
            if (!here || !from) {
                qCDebug(lcCalling) << "[VV SDK AVCM] call signal dropped: its conversation or sender is gone";
                return;
            }
            slotRecvCallMessage(here, from, avMsg.get(), callTimestamp, callStartMsgId);
        },
        Qt::QueuedConnection);
}

// Returns true when the start pages the user again for a call whose start message this
// conversation already holds; the caller then deletes the page. On false, be it another kind, no
// invite id, no message found or an unreadable original, the signal takes the ordinary path.
bool ZemvoAudioVideoControlMgr::handleReInvite(ZemvoConvo *convo, ZemvoUser *sender,
                                               const ZemvoAudioVideoControlMessage &avMsg, long callTimestamp)
{
    if (avMsg.kind != ZEMVO_AV_MSG_STARTCALL || avMsg.inviteMsgId.isEmpty())
        return false;
    ZemvoMessage *start = findCallStartMessage(convo, avMsg.inviteMsgId, avMsg.callId);
    if (!start)
        return false;
    qCDebug(lcCalling) << "[VV SDK AVCM] CALL RE-INVITE: client being paged for previous active call.";
    const auto original = ZemvoAudioVideoControlMessage::createFromMessageBody(start->getBody());
    if (!original) {
        qCDebug(lcCalling) << "[VV SDK AVCM] CALL RE-INVITE: Failed to create original av control message.";
        return false;
    }
    // The message found may itself point to an earlier start, and that one then identifies the
    // call. If message B names start A, the id is A; if it names none, the id is B.
    const QString id = original->startMsgId().isEmpty() ? start->getMsgID() : original->startMsgId();
    // The signal is copied because delivery may be queued and outlive the reference passed in.
    deliverToStateMachine(convo, sender, std::make_shared<ZemvoAudioVideoControlMessage>(avMsg), callTimestamp, id);
    return true;
}

// Only within the conversation: a call of another conversation is not this
// conversation's to end.
ZemvoMessage *ZemvoAudioVideoControlMgr::findCallStartMessage(ZemvoConvo *convo, const QString &msgId,
                                                              const QString &callId) const
{
    if (!convo)
        return nullptr;
    // The message id is tried first. The call id is the fallback, both when no message id was
    // given and when the conversation does not hold that message. The result is null if neither
    // leads anywhere.
    if (!msgId.isEmpty()) {
        if (ZemvoMessage *start = convo->getMessageWithMsgID(msgId))
            return start;
    }
    return callId.isEmpty() ? nullptr : convo->getCallStartMessage(callId);
}

// Folds a call summary into the call's start message. callStartMsgId goes in as the summary gave
// it and comes out unchanged if no start was found, empty if the sender may not settle the call,
// and otherwise as the id of the start message found, even when that call is no longer the current
// one.
void ZemvoAudioVideoControlMgr::updateActiveCall(ZemvoConvo *&convo, ZemvoMessage *summary, ZemvoUser *sender,
                                                 QString &callStartMsgId, const QString &callId)
{
    ZemvoMessage *start = findCallStartMessage(convo, callStartMsgId, callId);
    if (!start) {
        qCDebug(lcCalling) << "[VV SDK AVCM] UPDATE ACTIVE CALL: Could not resolve original call from call summary "
                              "message.";
    } else if (!maySettleCall(convo, start, sender)) {
        qCWarning(lcCalling) << "[VV SDK AVCM] UPDATE ACTIVE CALL: call summary from a user who may not end the "
                                "call, ignored.";
        // With an empty id receiveSummaryFromOther() returns at once, so a refused summary cannot
        // end the running call either.
        callStartMsgId.clear();
    } else {
        const auto original = ZemvoAudioVideoControlMessage::createFromMessageBody(start->getBody());
        // The message found may already hold a summary, since a first summary replaces the body of
        // the start. For a repeated summary the call id is then empty and the message no longer
        // counts as an invitation, so the call's entry is not rewritten on its account.
        const QString startCallId =
            original && original->kind == ZEMVO_AV_MSG_STARTCALL ? original->callId : QString();
        const bool invitation = convo->convoType == ZemvoConvo::OneToOne && original
            && original->kind == ZEMVO_AV_MSG_STARTCALL && !original->inviteMsgId.isEmpty();
        callStartMsgId = start->getMsgID();
        // Comparing the ids keeps a late summary of an earlier call from clearing the record of a
        // call that has begun since.
        const bool current = convo->currentCall.active && convo->currentCall.callId == startCallId;
        if (current || invitation) {
            qCDebug(lcCalling) << "[VV SDK AVCM] UPDATE ACTIVE CALL: Editing original start call message with call "
                                  "summary information";
            start->setBody(summary->getBody(), true, true);
            if (const auto ended = ZemvoAudioVideoControlMessage::createFromMessageBody(summary->getBody()))
                start->setBodyText(ended->descriptionsInConvo(sender, convo).statusMsg, true, true);
            if (invitation)
                convo->removeCallInfo(startCallId);
            else
                convo->clearCallInfo();
        } else {
            qCDebug(lcCalling) << "[VV SDK AVCM] UPDATE ACTIVE CALL: received call summary for call that was not "
                                  "currently active, and was not a call invite.";
        }
    }
    // Reached on each path, including the refused and the unresolved one: a received summary does
    // not stay in the conversation as a message of its own.
    summary->deleteMessage(true);
}

// Applies a signal to the call state and must run on the manager's thread. Signals from the self
// user never start or end a call here, with one exception: a silent ring for the ringing call.
void ZemvoAudioVideoControlMgr::slotRecvCallMessage(ZemvoConvo *convo, ZemvoUser *sender,
                                                    ZemvoAudioVideoControlMessage *avMsg, long callTimestamp,
                                                    QString callStartMsgId)
{
    if (!convo || !sender || !avMsg)
        return;
    if (sender == getSelfUser()) {
        // joinIncomingCall() sends a silent ring with the start id once another device has
        // answered. This device stops ringing only if it rings for that same start.
        if (avMsg->kind == ZEMVO_AV_MSG_SILENTRING && m_state == VV_FSM_RINGING && !callStartMsgId.isEmpty()
            && callStartMsgId == m_startMsgId)
            endCall(false, false);
        return;
    }
    if (avMsg->kind == ZEMVO_AV_MSG_STARTCALL) {
        receiveStartFromOther(convo, sender, *avMsg, callTimestamp, callStartMsgId);
        return;
    }
    // Only a party of the call ends it here: the host of a call joined, or
    // the peer of a one-to-one call.
    if (avMsg->kind != ZEMVO_AV_MSG_SILENTRING && m_participants.contains(sender))
        receiveSummaryFromOther(avMsg->kind, callStartMsgId);
}

// Makes an idle manager ring, settles two calls that cross in the same one-to-one conversation,
// and otherwise leaves the current call as it is without telling the caller.
void ZemvoAudioVideoControlMgr::receiveStartFromOther(ZemvoConvo *convo, ZemvoUser *sender,
                                                      const ZemvoAudioVideoControlMessage &avMsg, long callTimestamp,
                                                      const QString &callStartMsgId)
{
    const qint64 now = ZemvoMessageEnvironment::currentClockTime();
    // Just after the computer wakes, starts are ignored whatever their age.
    if (callTimestamp < now - kRingWindowSeconds || WindowsPowerEventFilter::isJustResumed())
        return;
    const bool invitation = !avMsg.inviteMsgId.isEmpty();
    // The call's fields are filled in before the state changes and the signal goes out, so whoever
    // reacts to either finds the complete call. The sender becomes the only participant, which
    // also makes them the only other user whose summary slotRecvCallMessage() will accept.
    if (m_state == VV_FSM_READY) {
        adoptCall(avMsg.callId, avMsg.callKey, avMsg.callURI, avMsg.callURIIPv6, callStartMsgId);
        m_participants = {sender};
        m_externalInvites = AVExternalInvites();
        m_inRoomInvites.clear();
        m_vGroupId = convo->vGroupID;
        // An invitation counts as a group call even when it arrives in a one-to-one conversation,
        // because the call it leads to is not limited to these two users.
        m_isGroupCall = convo->convoType != ZemvoConvo::OneToOne || invitation;
        m_domain = avMsg.domain;
        m_certificates = avMsg.certificates;
        m_isFederated = avMsg.isFederated;
        setState(VV_FSM_RINGING);
        const AVMessageDescriptions texts = avMsg.descriptionsInConvo(sender, convo);
        emit signalIncomingCall(texts.statusMsg, texts.subStatusMsg, texts.notificationMsg, sender, convo,
                                texts.invitation);
        return;
    }
    // Two calls cross only if this side is itself calling out, one to one, in the same
    // conversation. Any other start that arrives during a call is ignored.
    const bool simultaneous = (m_state == VV_FSM_CONNECTING || m_state == VV_FSM_CALLING) && !m_isGroupCall
        && convo->vGroupID == m_vGroupId && !invitation;
    if (!simultaneous)
        return;
    qCDebug(lcCalling) << "[VV SDK AVCM] Simulataneous incoming call";
    // Both sides decide alike: the call with the greater id goes ahead.
    // Only a start that has no call id yet (its request is still out)
    // yields at once: once the id is known, the own start may already
    // have reached the peer, which then decides by the ids too, and two
    // yielding sides would leave both ringing.
    const bool ownStartUnsent = m_state == VV_FSM_CONNECTING && m_callId.isEmpty();
    // The ids are compared as strings. With own id a1 and incoming id b7 the incoming call wins
    // here; on the peer's side b7 is not less than a1, so the peer keeps its own call. Both then
    // continue with b7.
    const bool incomingWins = ownStartUnsent || m_callId < avMsg.callId;
    if (!incomingWins)
        return;
    if (m_state == VV_FSM_CONNECTING)
        m_startError = 2;
    // Participants and conversation stay as createCall() set them, because the crossing call has
    // the same peer and the same conversation.
    adoptCall(avMsg.callId, avMsg.callKey, avMsg.callURI, avMsg.callURIIPv6, callStartMsgId);
    // Leaving VV_FSM_CONNECTING makes startStillOurs() false, so answers to the abandoned start
    // that are still queued have no effect on the adopted call.
    setState(VV_FSM_RINGING);
    emit signalIncomingSimultaneousReciprocalCall();
}

// Ends the current call if the summary names its start message; a summary of any other call is
// ignored. What each kind may end depends on the state, so a summary that arrives too late does
// nothing.
void ZemvoAudioVideoControlMgr::receiveSummaryFromOther(int kind, const QString &callStartMsgId)
{
    if (callStartMsgId.isEmpty() || callStartMsgId != m_startMsgId)
        return;
    switch (kind) {
    case ZEMVO_AV_MSG_COMPLETEDCALL:
        // A group call this user hosts is left out: a participant's summary must not end it for
        // the host.
        if (m_state == VV_FSM_CONNECTED_INCOMING || (m_state == VV_FSM_CONNECTED_OUTGOING && !m_isGroupCall)) {
            setState(VV_FSM_ENDING_OBSOLETED);
            emit signalCallEnded(m_isGroupCall ? tr("Meeting ended by host.") : QString());
            endCall(true, false);
        } else if (m_state == VV_FSM_RINGING) {
            endCall(false, false);
        }
        break;
    case ZEMVO_AV_MSG_MISSEDCALL:
        // A missed call only stops the ringing; once the call has been answered it no longer
        // applies.
        if (m_state == VV_FSM_RINGING)
            endCall(false, false);
        break;
    case ZEMVO_AV_MSG_DECLINEDCALL:
        // Only a call still waiting for an answer can be declined. The error is set to 0 before
        // the call ends, which tells a refusal apart from a failed start, where it is 1.
        if (m_state == VV_FSM_CALLING) {
            m_startError = 0;
            endCall(true, true);
        }
        break;
    default:
        break;
    }
}

} // namespace ZemvoCore
