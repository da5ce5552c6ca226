#pragma once

#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoAudioVideoSessionManager.h"
#include "ZemvoCallStatusContext.h"
#include "ZemvoMsgSubscriber.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ZemvoInitCallContext;
class ZemvoSendContext;

namespace ZemvoCore {

class ZemvoCallClock;
class ZemvoCallRuntime;
class ZemvoCallTimer;
class ZemvoConvo;
class ZemvoMessage;
class ZemvoOutbox;
class ZemvoUser;

// Users invited to the call through one-to-one conversations or by the hub.
struct AVExternalInvites
{
    QString vGroupId;
    QString callId;
    QMap<ZemvoUser *, QString> inviteMsgIds; // empty id: invited by the hub
    QList<ZemvoUser *> users;                // no repeats, in invitation order
};

// Users invited to the call inside a room or group.
struct AVInRoomInvite
{
    QString vGroupId;
    QString callId;
    QString inviteMsgId; // empty: invited by the hub
    QList<ZemvoUser *> users;
};

// The call signalling manager: one call at a time, signalled by call
// control messages inside ordinary conversation messages. It turns what it
// sends and receives into one call state, asks the server to start calls,
// drives the media side and tells the user interface through its signals.
//
// Threads: a GUI-thread object. Received call signals arrive on the commit
// worker: the conversation's records are kept there, and the state machine
// runs on the manager's thread (the signal is handed over queued). Call
// status answers arrive on the request worker and are handed over the same
// way. Ring timers start through queued self-signals.
class ZemvoAudioVideoControlMgr : public ZemvoMsgSubscriber, public ZemvoInactiveCallHandler
{
    Q_OBJECT
    Q_PROPERTY(bool isHost READ isHost NOTIFY isHostChanged)
public:
    enum AVCallState : qint32 {
        VV_FSM_READY = 0,
        VV_FSM_CONNECTING = 1,
        VV_FSM_CALLING = 2,
        VV_FSM_CONNECTED_OUTGOING = 3,
        VV_FSM_RINGING = 4,
        VV_FSM_CONNECTED_INCOMING = 5,
        VV_FSM_ENDING_OBSOLETED = 6,
    };
    Q_ENUM(AVCallState)

    static constexpr int ringTimeoutMs = 30000;

    using Callback = std::function<void()>;
    using SendCallback = std::function<void(ZemvoSendContext *)>;
    using Args = ZemvoAudioVideoSessionManager::Args;

    // clock: the ring timers' and call duration's clock (the process clock
    // when null).
    explicit ZemvoAudioVideoControlMgr(ZemvoCallClock *clock = nullptr, QObject *parent = nullptr);
    ~ZemvoAudioVideoControlMgr() override;

    void setSessionManager(ZemvoAudioVideoSessionManager *sessionManager) { m_sessionManager = sessionManager; }
    void setRuntime(ZemvoCallRuntime *runtime) { m_runtime = runtime; }

    // ---- subscriber (commit worker) ----
    bool handlesMessageType(int convoKind, int messageType, bool sentBySelf) override;
    bool processControlMessage(ZemvoMessage *message) override;

    // ---- state ----
    AVCallState state() const { return m_state; }
    bool isHost() const { return m_isHost; }
    QString vGroupId() const { return m_vGroupId; }
    QString callId() const { return m_callId; }
    QString startMsgId() const { return m_startMsgId; }
    bool isGroupCall() const { return m_isGroupCall; }
    int numParticipantsJoined() const { return m_numParticipantsJoined; }
    int startError() const { return m_startError; }
    void setStartError(int error) { m_startError = error; }
    const QList<ZemvoUser *> &participants() const { return m_participants; }
    const AVExternalInvites &externalInvites() const { return m_externalInvites; }
    const QList<AVInRoomInvite> &inRoomInvites() const { return m_inRoomInvites; }
    void setIncomingRingDeferred(bool deferred) { m_deferIncomingRingTimeout = deferred; }
    // Whole seconds since the call connected; 0 before.
    quint64 callDurationSeconds() const;

    void setState(AVCallState state);
    void endCall(bool proxyShutdown, bool endSession);
    void reset();

    // ---- starting and joining ----
    void createCall(ZemvoConvo *convo, const Args &args, const QList<ZemvoUser *> &participants, bool isBroadcast,
                    const QString &proxyAddress, Callback onSuccess, Callback onFailure);
    void joinIncomingCall(const Args &args, const QString &proxyAddress, Callback onSuccess, Callback onFailure);
    void joinCall(const QString &callId, const QByteArray &callKey, const QString &callURI,
                  const QString &callURIIPv6, const QString &proxyAddress, const QString &vGroupId,
                  const QString &hostIdHash, const QString &startMsgId, const QStringList &participantIds,
                  const Args &args, Callback onSuccess, Callback onFailure);

    // ---- sending call signals ----
    QPointer<ZemvoSendContext> sendAVMessage(const QList<ZemvoUser *> &recipients, ZemvoConvo *convo, bool directed,
                                             const ZemvoAudioVideoControlMessage &message, SendCallback onSuccess,
                                             Callback onFailure);
    QPointer<ZemvoSendContext> sendAVControlMessage(const ZemvoAudioVideoControlMessage &message,
                                                    SendCallback onSuccess, Callback onFailure);
    QPointer<ZemvoSendContext> sendAVMessageToUser(ZemvoUser *user, bool directed,
                                                   const ZemvoAudioVideoControlMessage &message,
                                                   SendCallback onSuccess, Callback onFailure);
    void logCallMessage(bool inbound, const ZemvoAudioVideoControlMessage &message) const;

    // ---- invitations, declining, hanging up ----
    void inviteUsersToCall(const QList<ZemvoUser *> &users, ZemvoConvo *convo);
    void inviteUsersInRoom(const QList<ZemvoUser *> &users, ZemvoConvo *convo);
    void processCallingSystemInvites(const QList<ZemvoUser *> &users);
    bool isUserInCall(ZemvoUser *user) const;
    void declineCall();
    void stopAVSession(bool abort);

    // ---- call status ----
    void refreshCallStatus(ZemvoConvo *convo);
    void checkActiveCallsStatus();
    // From the status answer, on any thread: ends the record's call here.
    void endInactiveCall(ZemvoConvo *convo, const ZemvoCallRecord &record) override;

signals:
    void signalIncomingCall(QString statusMsg, QString subStatusMsg, QString notificationMsg,
                            ZemvoCore::ZemvoUser *caller, ZemvoCore::ZemvoConvo *convo, bool invitation);
    void signalIncomingSimultaneousReciprocalCall();
    void signalNoMoreIncomingCall();
    void signalNumParticipantsJoinedChanged(int numParticipantsJoined);
    void signalCallEnded(QString error = QString());
    void signalEnableEndCallButton(bool enable);
    void isHostChanged();
    void signalIncomingRingTimerStart();
    void signalOutgoingRingTimerStart();

public slots:
    void slotRecvCallMessage(ZemvoCore::ZemvoConvo *convo, ZemvoCore::ZemvoUser *sender,
                             ZemvoCore::ZemvoAudioVideoControlMessage *avMsg, long callTimestamp,
                             QString callStartMsgId);
    void handleUserJoined();
    void handleUserLeft();
    void handleConnectionEnded(bool connectionLost, QString error);
    void handleNetworkChanged();
    // The hub's word that users (by user ID) were invited into the call;
    // those this client does not know are left out.
    void handleCallingSystemInvites(QStringList userIds);
    void incomingRingTimerStartSlot();
    void outgoingRingTimerStartSlot();

private:
    // ---- state machine helpers ----
    void detachStartRequests();
    void onIncomingRingTimeout();
    void onOutgoingRingTimeout();
    QString connectionEndedText(bool connectionLost, const QString &error) const;

    // ---- start steps ----
    void onInitCallCompleted(ZemvoInitCallContext *context, const QString &proxyAddress, const Args &args,
                             Callback onSuccess, Callback onFailure);
    void onStartMessageSent(ZemvoSendContext *context, const QString &proxyAddress, const Args &args,
                            Callback onSuccess, Callback onFailure);
    bool startStillOurs() const;
    void onStartFailed();
    // With a session still running, stops it and runs again once it has
    // stopped (unless this manager is gone by then); false when none runs.
    // The caller's arguments with the call's domain (when not empty) and,
    // when asked, its certificates (when there are any).
    Args withCallServerArgs(const Args &args, bool withCertificates) const;
    bool retryOnceSessionStopped(const std::function<void(ZemvoAudioVideoControlMgr *)> &again);
    // The hub address and IPv6 address passed to the media side.
    QPair<QString, QString> chooseAddress(const QString &proxyAddress) const;
    void logJoinAddress(const QString &proxyAddress, const QString &address) const;

    // ---- send helpers ----
    // The signal's body for these recipients; empty (logged, the failure
    // run) when it cannot be written.
    static QByteArray serializeOrFail(const ZemvoAudioVideoControlMessage &message,
                                      const QList<ZemvoUser *> &recipients, const char *emptyLine,
                                      const Callback &onFailure);
    QPointer<ZemvoSendContext> postCallSignal(ZemvoSendContext *context, const QString &statusMsg,
                                              const QByteArray &body, bool startRewritten, bool keepsMessage,
                                              const char *failureLine,
                                              const char *failureTail, SendCallback onSuccess, Callback onFailure);
    static bool rewriteStartMessage(ZemvoConvo *convo, const ZemvoAudioVideoControlMessage &message,
                                    const QString &statusMsg, const QByteArray &body);
    static QString statusText(const ZemvoAudioVideoControlMessage &message, ZemvoConvo *convo);
    // The outbox of a sent signal; null (logged) when the send made none.
    static ZemvoOutbox *sentOutbox(ZemvoSendContext *context);

    // ---- receive helpers ----
    bool handleReInvite(ZemvoConvo *convo, ZemvoUser *sender, const ZemvoAudioVideoControlMessage &avMsg,
                        long callTimestamp);
    ZemvoMessage *findCallStartMessage(ZemvoConvo *convo, const QString &msgId, const QString &callId) const;
    void updateActiveCall(ZemvoConvo *&convo, ZemvoMessage *summary, ZemvoUser *sender, QString &callStartMsgId,
                          const QString &callId);
    void recordReceivedStart(ZemvoConvo *convo, ZemvoMessage *message, ZemvoUser *sender,
                             const ZemvoAudioVideoControlMessage &avMsg);
    void deliverToStateMachine(ZemvoConvo *convo, ZemvoUser *sender,
                               std::shared_ptr<ZemvoAudioVideoControlMessage> avMsg, long callTimestamp,
                               const QString &callStartMsgId);
    void receiveStartFromOther(ZemvoConvo *convo, ZemvoUser *sender, const ZemvoAudioVideoControlMessage &avMsg,
                               long callTimestamp, const QString &callStartMsgId);
    void receiveSummaryFromOther(int kind, const QString &callStartMsgId);

    // ---- hang-up helpers ----
    void sendEndCallSummaries();
    void logParticipants(const QString &step, const QString &vGroupId, const QList<ZemvoUser *> &users) const;
    // What joins and rings of one call need: its id, key, hub addresses
    // and start message.
    void adoptCall(const QString &callId, const QByteArray &callKey, const QString &callURI,
                   const QString &callURIIPv6, const QString &startMsgId);
    // The send callback of an invitation: marks the call a meeting and
    // hands the invitation's outbox on (nothing without one, or once this
    // manager is gone).
    static SendCallback onInvitationSent(QPointer<ZemvoAudioVideoControlMgr> self,
                                         std::function<void(ZemvoAudioVideoControlMgr *, ZemvoOutbox *)> recorded);
    void takeCallFromRecord(ZemvoConvo *convo, const ZemvoCallRecord &record);
    void endInactiveCallHere(ZemvoConvo *convo, const ZemvoCallRecord &record);
    void sendCallStatusRequest(const ZemvoCallStatusContext::CallMap &calls);

    ZemvoAudioVideoSessionManager *m_sessionManager = nullptr;
    AVCallState m_state = VV_FSM_READY;
    Callback m_onAnswered;
    Callback m_onNotAnswered;
    ZemvoCallTimer *m_outgoingRingTimer;
    Callback m_onStartFailed;
    QPointer<ZemvoInitCallContext> m_initCallContext;
    QPointer<ZemvoSendContext> m_startMessageContext;
    ZemvoCallTimer *m_incomingRingTimer;
    qint64 m_callTimerStartMs = -1; // on m_clock; -1 until a call connects
    QString m_callId;
    QByteArray m_callKey;
    QString m_callURI;
    QString m_callURIIPv6;
    std::optional<QString> m_domain;
    QStringList m_certificates;
    bool m_isFederated = false;
    QString m_vGroupId;
    bool m_isGroupCall = false;
    QString m_startMsgId;
    QList<ZemvoUser *> m_participants;
    AVExternalInvites m_externalInvites;
    QList<AVInRoomInvite> m_inRoomInvites;
    int m_numParticipantsJoined = 0;
    int m_startError = 0;
    bool m_isHost = false;
    bool m_deferIncomingRingTimeout = false;

    ZemvoCallClock *m_clock;
    ZemvoCallRuntime *m_runtime = nullptr;
};

} // namespace ZemvoCore
