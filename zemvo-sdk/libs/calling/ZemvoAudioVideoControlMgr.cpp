// The call state machine: states and their exit and entry actions, ending
// and resetting a call, and the media side's events.
#include "ZemvoAudioVideoControlMgr.h"

#include "ZemvoCallClock.h"
#include "ZemvoCallTimer.h"
#include "ZemvoCallingLog.h"
#include "ZemvoConvo.h"
#include "ZemvoUser.h"
#include "ZemvoInitCallContext.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoSendContext.h"


namespace ZemvoCore {

namespace {

// Runs a callback once: it is taken out first, so that a callback which
// starts something new finds the member empty.
void runOnce(ZemvoAudioVideoControlMgr::Callback &callback)
{
    ZemvoAudioVideoControlMgr::Callback taken = std::move(callback);
    callback = nullptr;
    if (taken)
        taken();
}

// A completed request that no longer reaches the manager deletes itself.
template <typename Context>
void detach(QPointer<Context> &pointer)
{
    if (Context *context = pointer.data()) {
        QObject::disconnect(context, &Context::signalRequestCompleted, nullptr, nullptr);
        QObject::connect(context, &Context::signalRequestCompleted, context, &QObject::deleteLater);
    }
    pointer.clear();
}

} // namespace

ZemvoAudioVideoControlMgr::ZemvoAudioVideoControlMgr(ZemvoCallClock *clock, QObject *parent)
    : ZemvoMsgSubscriber(parent), m_clock(clock ? clock : ZemvoCallClock::processClock())
{
    qRegisterMetaType<ZemvoCore::ZemvoUser *>("ZemvoCore::ZemvoUser*");
    qRegisterMetaType<ZemvoCore::ZemvoConvo *>("ZemvoCore::ZemvoConvo*");
    m_outgoingRingTimer = new ZemvoCallTimer(m_clock, ringTimeoutMs, this);
    m_incomingRingTimer = new ZemvoCallTimer(m_clock, ringTimeoutMs, this);
    connect(m_incomingRingTimer, &ZemvoCallTimer::timeout, this, &ZemvoAudioVideoControlMgr::onIncomingRingTimeout);
    connect(m_outgoingRingTimer, &ZemvoCallTimer::timeout, this, &ZemvoAudioVideoControlMgr::onOutgoingRingTimeout);
    connect(this, &ZemvoAudioVideoControlMgr::signalIncomingRingTimerStart, this,
            &ZemvoAudioVideoControlMgr::incomingRingTimerStartSlot, Qt::QueuedConnection);
    connect(this, &ZemvoAudioVideoControlMgr::signalOutgoingRingTimerStart, this,
            &ZemvoAudioVideoControlMgr::outgoingRingTimerStartSlot, Qt::QueuedConnection);
}

ZemvoAudioVideoControlMgr::~ZemvoAudioVideoControlMgr()
{
    detach(m_initCallContext);
    detach(m_startMessageContext);
}

bool ZemvoAudioVideoControlMgr::handlesMessageType(int, int messageType, bool)
{
    return getMsgClass(messageType) == MsgClass_Call;
}

void ZemvoAudioVideoControlMgr::incomingRingTimerStartSlot()
{
    m_incomingRingTimer->start();
}

void ZemvoAudioVideoControlMgr::outgoingRingTimerStartSlot()
{
    m_outgoingRingTimer->start();
}

quint64 ZemvoAudioVideoControlMgr::callDurationSeconds() const
{
    if (m_callTimerStartMs < 0)
        return 0;
    const qint64 elapsed = m_clock->nowMs() - m_callTimerStartMs;
    return elapsed > 0 ? quint64(elapsed / 1000) : 0;
}

void ZemvoAudioVideoControlMgr::detachStartRequests()
{
    detach(m_initCallContext);
    detach(m_startMessageContext);
}

void ZemvoAudioVideoControlMgr::setState(AVCallState state)
{
    const AVCallState old = m_state;
    // Exit actions, also when the state stays the same.
    if (old == VV_FSM_CONNECTING) {
        detachStartRequests();
        if (state != VV_FSM_CALLING && state != VV_FSM_CONNECTED_OUTGOING)
            runOnce(m_onStartFailed);
        m_onStartFailed = nullptr;
    }
    if (old == VV_FSM_CALLING) {
        m_outgoingRingTimer->stop();
        Callback answered = std::move(m_onAnswered);
        Callback notAnswered = std::move(m_onNotAnswered);
        m_onAnswered = m_onNotAnswered = nullptr;
        Callback &run = state == VV_FSM_CONNECTED_OUTGOING ? answered : notAnswered;
        if (run)
            run();
    }
    if (old == VV_FSM_RINGING) {
        if (state != VV_FSM_CONNECTED_INCOMING)
            emit signalNoMoreIncomingCall();
        m_incomingRingTimer->stop();
    }

    m_state = state;
    const char *mode = m_isGroupCall ? "GROUP" : "1TO1";
    switch (state) {
    case VV_FSM_READY:
        qCDebug(lcCalling) << "[VV SDK AVCM] VV_FSM_READY";
        break;
    case VV_FSM_CONNECTING:
        qCDebug(lcCalling) << "[VV SDK AVCM] VV_FSM_CONNECTING: mode:" << mode;
        break;
    case VV_FSM_CALLING:
        qCDebug(lcCalling) << "[VV SDK AVCM] VV_FSM_CALLING: mode:" << mode;
        break;
    case VV_FSM_CONNECTED_OUTGOING:
        qCDebug(lcCalling) << "[VV SDK AVCM] VV_FSM_CONNECTED: dir: OUTGOING; mode:" << mode;
        break;
    case VV_FSM_RINGING:
        qCDebug(lcCalling) << "[VV SDK AVCM] VV_FSM_RINGING: mode:" << mode;
        break;
    case VV_FSM_CONNECTED_INCOMING:
        qCDebug(lcCalling) << "[VV SDK AVCM] VV_FSM_CONNECTED: dir: INCOMING; mode:" << mode;
        break;
    case VV_FSM_ENDING_OBSOLETED:
        qCDebug(lcCalling) << "[VV SDK AVCM] VV_FSM_ENDING_OBSOLETED: mode:" << mode;
        break;
    }

    // Entry actions.
    if (state == VV_FSM_CALLING)
        emit signalOutgoingRingTimerStart();
    else if (state == VV_FSM_RINGING)
        emit signalIncomingRingTimerStart();
    else if (state == VV_FSM_CONNECTED_OUTGOING || state == VV_FSM_CONNECTED_INCOMING)
        m_callTimerStartMs = m_clock->nowMs();

    const bool host = state == VV_FSM_CONNECTED_OUTGOING;
    if (host != m_isHost) {
        m_isHost = host;
        emit isHostChanged();
    }
}

void ZemvoAudioVideoControlMgr::endCall(bool proxyShutdown, bool endSession)
{
    qCInfo(lcCalling).noquote() << "[VV SDK AVCM] Call to end. eventID:" << ZemvoLogger::redacted(m_callId)
                                << "proxy shutdown:" << proxyShutdown << "end session, " << endSession;
    setState(VV_FSM_READY);
    m_vGroupId.clear();
    m_isGroupCall = false;
    m_participants.clear();
    m_externalInvites = AVExternalInvites();
    m_inRoomInvites.clear();
    m_startMsgId.clear();
    m_certificates.clear();
    m_domain.reset();
    m_callId.clear();
    m_callKey.clear();
    m_callURI.clear();
    m_callURIIPv6.clear();
    m_isFederated = false;
    if (m_sessionManager && proxyShutdown)
        m_sessionManager->stop(endSession);
}

void ZemvoAudioVideoControlMgr::reset()
{
    qCDebug(lcCalling) << "[VV SDK AVCM] reset";
    endCall(false, false);
    m_numParticipantsJoined = 0;
}

void ZemvoAudioVideoControlMgr::handleUserJoined()
{
    qCInfo(lcCalling) << "[VV SDK AVCM] User joined the call";
    if (m_state == VV_FSM_CALLING)
        setState(VV_FSM_CONNECTED_OUTGOING);
    ++m_numParticipantsJoined;
    emit signalNumParticipantsJoinedChanged(m_numParticipantsJoined);
}

void ZemvoAudioVideoControlMgr::handleUserLeft()
{
    qCInfo(lcCalling) << "[VV SDK AVCM] User left the call";
    if (m_numParticipantsJoined > 0)
        --m_numParticipantsJoined;
    emit signalNumParticipantsJoinedChanged(m_numParticipantsJoined);
    const bool connected = m_state == VV_FSM_CONNECTED_OUTGOING || m_state == VV_FSM_CONNECTED_INCOMING;
    if (connected && !m_isGroupCall && m_numParticipantsJoined == 1) {
        qCInfo(lcCalling) << "[VV SDK AVCM] Ending call on 1:1 since the other user left";
        emit signalCallEnded(QString());
        stopAVSession(false);
    }
}

void ZemvoAudioVideoControlMgr::handleNetworkChanged()
{
    qCInfo(lcCalling) << "[VV SDK AVCM] network changed";
    m_numParticipantsJoined = 1;
    emit signalNumParticipantsJoinedChanged(1);
}

QString ZemvoAudioVideoControlMgr::connectionEndedText(bool connectionLost, const QString &error) const
{
    if (!connectionLost) {
        if (error == QLatin1String("mic_error"))
            return tr("Could not start the call because microphone is not available");
        if (error == QLatin1String("spk_error"))
            return tr("Could not start the call because speaker is not available");
        return QString();
    }
    static const struct {
        const char *error;
        const char *text;
    } reasons[] = {
        {"maximum_users_in_room",
         QT_TR_NOOP("Sorry, the meeting has reached its capacity and you cannot join at this time.")},
        {"maximum_device_per_user",
         QT_TR_NOOP("Sorry, you already have another device on this call and you cannot join at this time.")},
        {"eventId_mismatch", QT_TR_NOOP("Sorry, the call is not available and you cannot join at this time.")},
        {"shutting_down", QT_TR_NOOP("Sorry, the call is already ended and you cannot join at this time.")},
        {"bye_new_device_joined", QT_TR_NOOP("You have joined this call on another device")},
        {"bye_unknown_reason", QT_TR_NOOP("Sorry, the call is disconnected for an unknown reason")},
    };
    for (const auto &reason : reasons) {
        if (error == QLatin1String(reason.error))
            return tr(reason.text);
    }
    if (m_state == VV_FSM_CALLING)
        return tr("Failed to start call: Unable to connect to server.");
    if (error == QLatin1String("call_dropped"))
        return tr("A connection error caused this call to drop.  Please check your connection and try again later.");
    return tr("Connection problem: Please check your network connection and try again.");
}

void ZemvoAudioVideoControlMgr::handleConnectionEnded(bool connectionLost, QString error)
{
    qCInfo(lcCalling).noquote() << "[VV SDK AVCM] Connection ended, connection lost:" << connectionLost
                                << "error:" << error << "current state" << int(m_state);
    if (m_state == VV_FSM_READY || m_state == VV_FSM_ENDING_OBSOLETED)
        return;
    if (m_state == VV_FSM_CALLING || m_state == VV_FSM_CONNECTED_OUTGOING || m_state == VV_FSM_CONNECTED_INCOMING) {
        const QString text = connectionEndedText(connectionLost, error);
        setState(VV_FSM_ENDING_OBSOLETED);
        emit signalCallEnded(text);
    }
    endCall(true, false);
    reset();
}

void ZemvoAudioVideoControlMgr::onIncomingRingTimeout()
{
    qCDebug(lcCalling) << "[VV SDK AVCM] Incoming ring timer timeout";
    if (m_deferIncomingRingTimeout) {
        qCDebug(lcCalling) << "[VV SDK AVCM] Incoming ring timer deferred";
        emit signalIncomingRingTimerStart();
        return;
    }
    if (m_state == VV_FSM_RINGING)
        endCall(false, false);
}

void ZemvoAudioVideoControlMgr::onOutgoingRingTimeout()
{
    if (m_state != VV_FSM_CALLING)
        return;
    if (!m_isGroupCall)
        sendAVControlMessage(ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_MISSEDCALL, m_callId,
                                                                        m_startMsgId, 0),
                             nullptr, nullptr);
    // The caller never receives its own summary: the call stops being the
    // conversation's running one here, as at a hang-up.
    if (ZemvoConvo *convo = getConvoWithVGroupID(m_vGroupId); convo && convo->currentCall.callId == m_callId)
        convo->clearCallInfo();
    endCall(true, true);
}

} // namespace ZemvoCore
