// Starting a call (the server's call start request, the start message, the
// media side), answering the ringing call and joining a running one.
#include "ZemvoAudioVideoControlMgr.h"

#include "EnvironmentMgr.h"
#include "ZemvoCallRuntime.h"
#include "ZemvoCallingLog.h"
#include "ZemvoConvo.h"
#include "ZemvoInitCallContext.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QSslCertificate>

namespace ZemvoCore {

namespace {

// Keeps a domain that was never set apart from one that is set but empty, which would look the
// same in the log.
QString domainText(const std::optional<QString> &domain)
{
    return domain ? *domain : QStringLiteral("(null)");
}

// Callbacks are optional, so those in this part of the manager are called through here and an
// empty one is skipped.
void run(const ZemvoAudioVideoControlMgr::Callback &callback)
{
    if (callback)
        callback();
}

} // namespace

// The condition is the same as in chooseAddress() and has to change together with it, or the log
// would name the wrong kind of server.
void ZemvoAudioVideoControlMgr::logJoinAddress(const QString &proxyAddress, const QString &address) const
{
    qCDebug(lcCalling).noquote() << QString(proxyAddress.isEmpty() || m_isFederated
                                                ? "[VV SDK AVCM] CONNECT VOICE/VIDEO SESSION (JOIN): Using default call server: "
                                                : "[VV SDK AVCM] CONNECT VOICE/VIDEO SESSION (JOIN): Using proxy call server: ")
                                            + ZemvoLogger::redacted(address);
}

// Gives the address and the IPv6 address for the media side. A proxy replaces the host but keeps
// the call's port: call URI h:5004 with proxy p gives p:5004 and no IPv6 address. A federated call
// ignores the proxy and uses its own addresses.
QPair<QString, QString> ZemvoAudioVideoControlMgr::chooseAddress(const QString &proxyAddress) const
{
    if (proxyAddress.isEmpty() || m_isFederated)
        return {m_callURI, m_callURIIPv6};
    const QStringList parts = m_callURI.split(':');
    // The port is taken only if the call URI has exactly one colon.
    const QString port = parts.size() == 2 ? parts.at(1) : QString();
    return {proxyAddress + ':' + port, QString()};
}

// First step of an outgoing call. The rest follows in callbacks: the server's answer goes to
// onInitCallCompleted(), which sends the start message, and once that is sent onStartMessageSent()
// starts the media side. Each step first checks that the start has not been given up in the
// meantime.
void ZemvoAudioVideoControlMgr::createCall(ZemvoConvo *convo, const Args &args, const QList<ZemvoUser *> &participants,
                                           bool isBroadcast, const QString &proxyAddress, Callback onSuccess,
                                           Callback onFailure)
{
    if (!convo || m_state != VV_FSM_READY || !m_sessionManager) {
        emit signalEnableEndCallButton(true);
        run(onFailure);
        qCDebug(lcCalling) << "[VV SDK AVCM] start audio videoSession failure " << int(m_state);
        reset();
        return;
    }
    // The media side of an earlier call may still be shutting down. The whole method is run again
    // with the same arguments once it has stopped, so the state is checked anew then, and the
    // callbacks belong to that second run.
    if (m_sessionManager->isRunning()) {
        m_sessionManager->stop(false);
        QPointer<ZemvoAudioVideoControlMgr> self(this);
        m_sessionManager->whenStopped([=] {
            if (self)
                self->createCall(convo, args, participants, isBroadcast, proxyAddress, onSuccess, onFailure);
        });
        return;
    }
    m_vGroupId = convo->vGroupID;
    m_isGroupCall = convo->convoType == ZemvoConvo::Room || convo->convoType == ZemvoConvo::Group;
    m_participants.clear();
    m_externalInvites = AVExternalInvites();
    m_inRoomInvites.clear();

    ZemvoUser *self = getSelfUser();
    // An empty list of participants means the whole conversation.
    const QList<ZemvoUser *> users = participants.isEmpty() ? convo->membership().memberSnapshot() : participants;
    QStringList ids;
    // The self user is left out of m_participants but goes to the server as the last id. With
    // members self, A and B, m_participants holds A and B, and the ids are those of A, B and self.
    // Other methods rely on the self user not being in m_participants and add it themselves.
    for (ZemvoUser *user : users) {
        if (!user || user == self)
            continue;
        ids.append(user->getServerIDHash());
        m_participants.append(user);
    }
    if (self)
        ids.append(self->getServerIDHash());

    // The caller counts as joined from the beginning.
    m_numParticipantsJoined = 1;
    emit signalNumParticipantsJoinedChanged(1);
    m_onStartFailed = onFailure;
    // The end button stays disabled until the start message is sent or the start fails; both
    // onStartMessageSent() and onStartFailed() enable it again. A new way out of the start has to
    // do so too.
    emit signalEnableEndCallButton(false);
    qCDebug(lcCalling).noquote() << "[VV SDK AVCM] Create call with participants:" << ids;

    EnvironmentMgr *environment = m_runtime ? m_runtime->environmentMgr() : nullptr;
    auto *context = new ZemvoInitCallContext(convo, ids, isBroadcast, environment && environment->federatedCalling());
    // The connection is queued so that the answer is handled only after this method has returned,
    // with m_initCallContext and the connecting state in place, even if the request completes at
    // once.
    connect(
        context, &ZemvoInitCallContext::signalRequestCompleted, this,
        [this, proxyAddress, args, onSuccess, onFailure](ZemvoInitCallContext *done) {
            // If the start was given up in the meantime, neither branch runs and the answer is
            // merely released.
            if (startStillOurs() && done->succeeded())
                onInitCallCompleted(done, proxyAddress, args, onSuccess, onFailure);
            else if (startStillOurs())
                onStartFailed();
            done->deleteLater();
        },
        Qt::QueuedConnection);
    // An accepted context is released by the handler above when the request completes. A refused
    // one never gets there, so it is deleted here.
    const bool accepted = m_runtime && m_runtime->makeRequest(context, false);
    if (accepted)
        m_initCallContext = context;
    else
        delete context;
    setState(VV_FSM_CONNECTING);
    // A request the runtime refused never completes: the start fails now
    // rather than leaving the call connecting with its end button disabled.
    if (!accepted)
        onStartFailed();
}

// Takes the call's id and addresses from the server's answer, settles domain and certificates, and
// sends the start message. The media side is not started yet; that waits until the message has
// been sent.
void ZemvoAudioVideoControlMgr::onInitCallCompleted(ZemvoInitCallContext *context, const QString &proxyAddress,
                                                    const Args &args, Callback onSuccess, Callback onFailure)
{
    m_callId = context->eventId;
    // The key is made by the local media side and does not come from the server; the other side
    // learns it from the start message. If the media side is gone the key stays empty, and
    // onStartMessageSent() ends the call.
    m_callKey = m_sessionManager ? m_sessionManager->generateCallKey() : QByteArray();
    m_callURI = context->roomUri;
    m_callURIIPv6 = context->roomUriIpv6;
    qCInfo(lcCalling).noquote() << "[VV SDK AVCM] STARTED VOICE/VIDEO SESSION: Using assigned call URI: "
                                       + ZemvoLogger::redacted(m_callURI);
    // One of the two addresses is enough; the start fails only if both are missing.
    if (m_callURI.isEmpty() && m_callURIIPv6.isEmpty()) {
        qCInfo(lcCalling) << "[VV SDK AVCM] call URI is empty, unable to start call";
        onStartFailed();
        return;
    }
    // Removes what an earlier call left behind, so its certificates and domain cannot end up in
    // this call's start message.
    m_certificates.clear();
    m_domain.reset();
    if (!context->certificates.isEmpty()) {
        if (context->hasDomain)
            m_domain = context->domain;
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM] CALLINFO MESSAGE: Info - server set domain: "
                                            + domainText(m_domain);
        m_isFederated = context->isFederated;
        qCDebug(lcCalling) << "[VV SDK AVCM] CALLINFO MESSAGE: Info - server set isFederated: " << m_isFederated;
        m_certificates = context->certificates;
        qCDebug(lcCalling) << "[VV SDK AVCM] CALLINFO MESSAGE: Info - adding server set cert(s): " << m_certificates;
    }
    EnvironmentMgr *environment = m_runtime ? m_runtime->environmentMgr() : nullptr;
    // With federated calling the client's pinned certificates are added to those of the server,
    // not put in their place. A domain is then always set: the server's if it sent one, otherwise
    // the one from the user's own id.
    if (environment && environment->federatedCalling()) {
        const QList<QSslCertificate> pinned = environment->pinnedCertificates();
        if (!pinned.isEmpty())
            qCDebug(lcCalling) << "[VV SDK AVCM] CALLINFO MESSAGE: Info - adding " << pinned.size() << "certificate(s)";
        for (const QSslCertificate &certificate : pinned) {
            const QString pem = QString::fromLatin1(certificate.toPem());
            qCDebug(lcCalling).noquote() << "[VV SDK AVCM] CALLINFO MESSAGE: Info - cert: " + pem;
            m_certificates.append(pem);
        }
        if (context->hasDomain) {
            m_domain = context->domain;
            qCDebug(lcCalling).noquote() << "[VV SDK AVCM] CALLINFO MESSAGE: Info - domain (server set): " + *m_domain;
        } else {
            ZemvoUser *self = getSelfUser();
            const QString userId = self ? self->getUserID() : QString();
            // The domain is what follows the first at sign: for u@d the position is 1 and the
            // domain is d. An id without the sign gives an empty domain, which
            // withCallServerArgs() treats like none.
            const int at = userId.indexOf('@');
            m_domain = at < 0 ? QString() : userId.mid(at + 1);
            qCDebug(lcCalling).noquote() << "[VV SDK AVCM] CALLINFO MESSAGE: Info - domain (client set): " + *m_domain;
        }
    }
    // The server may have sent a certificate that is pinned here as well; it should be in the
    // start message only once.
    m_certificates.removeDuplicates();

    const auto start = ZemvoAudioVideoControlMessage::makeStart(
        ZEMVO_AV_MSG_STARTCALL, m_callId, m_callKey, m_callURI, m_callURIIPv6, context->participants, QString(),
        m_vGroupId, m_domain, m_certificates, m_isFederated);
    // The callbacks may use this directly, because postCallSignal() runs them only while the
    // manager exists. The failure callback can already run inside this call, for instance when the
    // conversation is not found, which is why the check after it looks at the state as well as at
    // the result.
    m_startMessageContext = sendAVControlMessage(
        start,
        [this, proxyAddress, args, onSuccess, onFailure](ZemvoSendContext *sent) {
            if (startStillOurs())
                onStartMessageSent(sent, proxyAddress, args, onSuccess, onFailure);
        },
        [this] {
            if (startStillOurs())
                onStartFailed();
        });
    // A send the runtime refused never completes either.
    if (!m_startMessageContext && m_state == VV_FSM_CONNECTING)
        onStartFailed();
}

// The other side rings from here on. Any failure after this point must therefore also send a
// summary, or the other side would go on ringing for a call that does not exist.
void ZemvoAudioVideoControlMgr::onStartMessageSent(ZemvoSendContext *context, const QString &proxyAddress,
                                                   const Args &args, Callback onSuccess, Callback onFailure)
{
    qCDebug(lcCalling) << "[VV SDK AVCM] STARTCALL msg is sent successfully";
    emit signalEnableEndCallButton(true);
    ZemvoOutbox *outbox = sentOutbox(context);
    if (!outbox) {
        onStartFailed();
        return;
    }
    // This id ties later signals to the call: a received summary is accepted only if it names it,
    // and the summaries sent from here carry it.
    m_startMsgId = outbox->getMsgID();
    ZemvoUser *self = getSelfUser();
    ZemvoCallRecord record;
    record.callId = m_callId;
    record.callKey = m_callKey;
    record.hostIP = m_callURI;
    record.hostIPv6 = m_callURIIPv6;
    record.startedBy = self ? self->userIDHash : QString();
    record.startMsgId = m_startMsgId;
    // Participants are recorded by server id hash, with the self user last. joinCall() expects
    // this form when the host returns to the call.
    for (ZemvoUser *user : qAsConst(m_participants))
        record.participants.append(user->getServerIDHash());
    if (self)
        record.participants.append(self->getServerIDHash());
    record.vGroupID = m_vGroupId;
    record.active = true;
    record.domain = m_domain.value_or(QString());
    record.certificates = m_certificates;
    record.isFederated = m_isFederated;
    // The counterpart of recordReceivedStart() on the caller's side. With this record
    // updateActiveCall() recognizes the call as the current one, and joinCall() finds its
    // settings.
    if (ZemvoConvo *convo = getConvoWithVGroupID(m_vGroupId))
        convo->setCallInfo(record, true);

    // The media side may have gone while the start message was on its way
    // (the program quits during a call start): the call the peer now rings
    // for ends at once.
    if (!m_sessionManager) {
        qCInfo(lcCalling) << "[VV SDK AVCM] no media side any more, the call start ends";
        // Sent before onStartFailed(), because sendAVControlMessage() takes conversation and
        // recipients from fields that belong to the running call.
        sendAVControlMessage(
            ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, m_callId, m_startMsgId, 0), nullptr,
            nullptr);
        onStartFailed();
        return;
    }
    // Waits on the spot, where createCall() would begin again later: the start message is already
    // out, and a second run from the beginning would announce a second call.
    if (m_sessionManager->isRunning()) {
        m_sessionManager->stop(false);
        m_sessionManager->waitForStopped();
    }
    if (!proxyAddress.isEmpty() && m_isFederated)
        qCDebug(lcCalling) << "[VV SDK AVCM] CONNECT VOICE/VIDEO SESSION: callProxyAddress is set but the server "
                              "specified a federated call";
    const auto [address, addressIPv6] = chooseAddress(proxyAddress);
    qCInfo(lcCalling).noquote() << QString(proxyAddress.isEmpty() || m_isFederated
                                               ? "[VV SDK AVCM] CONNECT VOICE/VIDEO SESSION: Using default call server: "
                                               : "[VV SDK AVCM] CONNECT VOICE/VIDEO SESSION: Using proxy call server: ")
                                           + ZemvoLogger::redacted(address);
    const Args startArgs = withCallServerArgs(args, true);
    // The start message has been sent by now, so a media side that fails to start has to be
    // followed by a summary of zero length before the state is reset.
    if (!m_sessionManager->start(m_callId, m_callKey, address, addressIPv6, startArgs)) {
        sendAVControlMessage(
            ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, m_callId, m_startMsgId, 0), nullptr,
            nullptr);
        onStartFailed();
        return;
    }
    // A group call needs nobody to answer: it counts as connected, and as a success, as soon as
    // the media side runs.
    if (m_isGroupCall) {
        setState(VV_FSM_CONNECTED_OUTGOING);
        run(onSuccess);
        return;
    }
    // A one-to-one call has only begun to ring. Success is not reported here; both callbacks are
    // kept until it is known whether the other side answers.
    m_onAnswered = onSuccess;
    m_onNotAnswered = onFailure;
    setState(VV_FSM_CALLING);
}

// A start's answers may already be queued when the peer's call wins the
// tie-break and this side rings for it instead: they belong to a start
// that was given up, and must neither connect nor end the adopted call.
bool ZemvoAudioVideoControlMgr::startStillOurs() const
{
    // The state alone is enough, because receiveStartFromOther() switches to ringing when the
    // incoming call wins.
    return m_state == VV_FSM_CONNECTING;
}

// Common end of a start that did not work out. It enables the end button that createCall()
// disabled, and sets the error before the reset.
void ZemvoAudioVideoControlMgr::onStartFailed()
{
    qCDebug(lcCalling) << "[VV SDK AVCM] start audio video session failed";
    emit signalEnableEndCallButton(true);
    m_startError = 1;
    reset();
}

// Works on a copy, so the caller's arguments stay as they are. An empty domain is left out just
// like a missing one. Values set here replace those the caller passed under the same key.
ZemvoAudioVideoControlMgr::Args ZemvoAudioVideoControlMgr::withCallServerArgs(const Args &args,
                                                                              bool withCertificates) const
{
    Args startArgs = args;
    if (m_domain && !m_domain->isEmpty())
        startArgs.insert(ZemvoAudioVideoSessionManager::CallDomain, *m_domain);
    if (withCertificates && !m_certificates.isEmpty())
        startArgs.insert(ZemvoAudioVideoSessionManager::CallCertificates, m_certificates);
    return startArgs;
}

// Returns true if an earlier session was still running; the caller must then return at once,
// because its work is done later through again. The session manager is used without a check, so
// the caller has to make sure of it first. The function receives the manager as an argument, so it
// need not hold a pointer that could outlive it.
bool ZemvoAudioVideoControlMgr::retryOnceSessionStopped(const std::function<void(ZemvoAudioVideoControlMgr *)> &again)
{
    if (!m_sessionManager->isRunning())
        return false;
    m_sessionManager->stop(false);
    QPointer<ZemvoAudioVideoControlMgr> self(this);
    m_sessionManager->whenStopped([self, again] {
        if (self)
            again(self);
    });
    return true;
}

// Takes over only what identifies the call and where it runs. Participants, conversation, domain
// and certificates are left to the caller, which may want to keep them, as in the case of crossing
// calls.
void ZemvoAudioVideoControlMgr::adoptCall(const QString &callId, const QByteArray &callKey, const QString &callURI,
                                          const QString &callURIIPv6, const QString &startMsgId)
{
    m_callId = callId;
    m_callKey = callKey;
    m_callURI = callURI;
    m_callURIIPv6 = callURIIPv6;
    m_startMsgId = startMsgId;
}

// Answers the ringing call with the data receiveStartFromOther() stored. It fails if nothing rings
// any more, which can also happen on the second run after waiting for an earlier session.
void ZemvoAudioVideoControlMgr::joinIncomingCall(const Args &args, const QString &proxyAddress, Callback onSuccess,
                                                 Callback onFailure)
{
    if (m_state != VV_FSM_RINGING || !m_sessionManager) {
        reset();
        run(onFailure);
        return;
    }
    if (retryOnceSessionStopped([=](ZemvoAudioVideoControlMgr *mgr) {
            mgr->joinIncomingCall(args, proxyAddress, onSuccess, onFailure);
        }))
        return;
    qCInfo(lcCalling).noquote() << "[VV SDK AVCM] JOINED VOICE/VIDEO SESSION: call URI: "
                                       + ZemvoLogger::redacted(m_callURI);
    const auto [address, addressIPv6] = chooseAddress(proxyAddress);
    logJoinAddress(proxyAddress, address);
    if (address.isEmpty() && addressIPv6.isEmpty()) {
        qCInfo(lcCalling) << "[VV SDK AVCM] connectURI is empty, unable to join incoming call";
        run(onFailure);
        return;
    }
    // Certificates are passed on only when no proxy address is given; the domain is passed either
    // way.
    Args startArgs = withCallServerArgs(args, proxyAddress.isEmpty());
    // Set even when false, so a value the caller may have passed cannot contradict the call.
    startArgs.insert(ZemvoAudioVideoSessionManager::FederatedCall, m_isFederated);
    qCDebug(lcCalling).noquote() << "[VV SDK AVCM] (JOIN INCOMING): Certificates: " << m_certificates
                                 << "Domain: " << domainText(m_domain) << "isFederated: " << m_isFederated;
    if (!m_sessionManager->start(m_callId, m_callKey, address, addressIPv6, startArgs)) {
        reset();
        run(onFailure);
        return;
    }
    // Sent only once the media side has started: the signal stops the user's other devices from
    // ringing, and after a failed start the call should still be answerable there.
    sendAVControlMessage(ZemvoAudioVideoControlMessage::makeSilentRing(ZEMVO_AV_MSG_SILENTRING, m_startMsgId),
                         nullptr, nullptr);
    setState(VV_FSM_CONNECTED_INCOMING);
    m_numParticipantsJoined = 1;
    emit signalNumParticipantsJoinedChanged(1);
    run(onSuccess);
}

// Joins a call that is already running, from the data of its record. If the self user started it,
// this is a return to the user's own call, which then counts as outgoing again.
void ZemvoAudioVideoControlMgr::joinCall(const QString &callId, const QByteArray &callKey, const QString &callURI,
                                         const QString &callURIIPv6, const QString &proxyAddress,
                                         const QString &vGroupId, const QString &hostIdHash,
                                         const QString &startMsgId, const QStringList &participantIds,
                                         const Args &args, Callback onSuccess, Callback onFailure)
{
    // Comes before the state check, because a ringing call would otherwise make the join fail.
    if (m_state == VV_FSM_RINGING)
        endCall(false, false);
    if (!m_sessionManager || m_state != VV_FSM_READY) {
        reset();
        run(onFailure);
        return;
    }
    // The arguments are captured by value, since the references passed in may no longer be valid
    // when the second run takes place.
    if (retryOnceSessionStopped([=](ZemvoAudioVideoControlMgr *mgr) {
            mgr->joinCall(callId, callKey, callURI, callURIIPv6, proxyAddress, vGroupId, hostIdHash, startMsgId,
                          participantIds, args, onSuccess, onFailure);
        }))
        return;
    // Without a known host the join is given up: the host is the participant whose summary ends
    // the call here.
    ZemvoUser *host = findUser(hostIdHash);
    if (!host) {
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM] Failed to join AV session. Couldn't find sender from"
                                     << hostIdHash;
        reset();
        run(onFailure);
        return;
    }
    ZemvoUser *self = getSelfUser();
    const bool ownCall = host == self;
    m_participants.clear();
    m_externalInvites = AVExternalInvites();
    m_inRoomInvites.clear();
    // The host gets all known participants except the self user; ids that match no user are
    // skipped. Anyone else gets only the host, so slotRecvCallMessage() ignores summaries from
    // other participants.
    if (ownCall) {
        for (const QString &id : participantIds) {
            ZemvoUser *user = getUserWithServerIDHash(id);
            if (user && user != self)
                m_participants.append(user);
        }
    } else {
        m_participants.append(host);
    }
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupId);
    // An invite id in the start message marks a call that reaches beyond the conversation. Such a
    // call counts as a group call below, even in a one-to-one conversation.
    bool invited = false;
    if (ZemvoMessage *start = convo ? convo->getMessageWithMsgID(startMsgId) : nullptr) {
        if (auto control = ZemvoAudioVideoControlMessage::createFromMessageBody(start->getBody()))
            invited = !control->inviteMsgId.isEmpty();
    }
    adoptCall(callId, callKey, callURI, callURIIPv6, startMsgId);
    m_vGroupId = vGroupId;
    if (callURI.isEmpty() && callURIIPv6.isEmpty()) {
        qCInfo(lcCalling) << "[VV SDK AVCM] call URI is empty, unable to join call";
        run(onFailure);
        return;
    }
    Args startArgs = args;
    const ZemvoCallRecord *record = convo ? convo->getCallInfo(callId) : nullptr;
    // The record holds the settings that came with the start. Without one the join still goes
    // ahead, with just the arguments the caller passed.
    if (record) {
        m_certificates = record->certificates;
        m_domain = record->domain;
        m_isFederated = record->isFederated;
        // The same rule as in joinIncomingCall(): no certificates when a proxy is given.
        if (proxyAddress.isEmpty())
            startArgs.insert(ZemvoAudioVideoSessionManager::CallCertificates, m_certificates);
        // Unlike in withCallServerArgs(), an empty domain is passed on here too.
        startArgs.insert(ZemvoAudioVideoSessionManager::CallDomain, record->domain);
        startArgs.insert(ZemvoAudioVideoSessionManager::FederatedCall, m_isFederated);
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM] (JOIN): Certificates: " << m_certificates
                                     << "Domain: " << record->domain << "isFederated: " << m_isFederated;
    } else {
        qCInfo(lcCalling) << "[VV SDK AVCM] CONNECT VOICE/VIDEO SESSION (JOIN): can't find call status for convo";
    }
    // Without its conversation the call counts as one-to-one.
    m_isGroupCall = (convo && convo->convoType != ZemvoConvo::OneToOne) || invited;
    m_numParticipantsJoined = 1;
    // The direction matters later: a summary from another user ends a joined call, but not a group
    // call hosted by the self user.
    setState(ownCall ? VV_FSM_CONNECTED_OUTGOING : VV_FSM_CONNECTED_INCOMING);
    qCInfo(lcCalling).noquote() << QString("[VV SDK AVCM] ") + (ownCall ? "STARTED" : "JOINED")
                                       + " VOICE/VIDEO SESSION: call URI: " + ZemvoLogger::redacted(m_callURI);
    const auto [address, addressIPv6] = chooseAddress(proxyAddress);
    logJoinAddress(proxyAddress, address);
    // The state already says connected at this point, so a media side that fails to start has to
    // be followed by a reset before the failure is reported.
    if (m_sessionManager->start(m_callId, m_callKey, address, addressIPv6, startArgs)) {
        run(onSuccess);
        return;
    }
    reset();
    run(onFailure);
}

} // namespace ZemvoCore
