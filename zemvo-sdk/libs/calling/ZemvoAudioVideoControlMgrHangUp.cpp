// Inviting more users, recording the hub's invitations, declining the
// ringing call and hanging up, which tells everybody in the call.
#include "ZemvoAudioVideoControlMgr.h"

#include "ZemvoCallingLog.h"
#include "ZemvoConvo.h"
#include "ZemvoLogger.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

namespace {

bool isRoomOrGroup(ZemvoConvo *convo)
{
    return convo->convoType == ZemvoConvo::Room || convo->convoType == ZemvoConvo::Group;
}

// What an invitation carries, one line each; never its call key.
void logInvitation(const ZemvoAudioVideoControlMessage &invite)
{
    const auto line = [](const char *name, const QString &value) {
        qCDebug(lcCalling).noquote() << QStringLiteral("[VV SDK AVCM] (INVITE): %1: ").arg(QLatin1String(name)) + value;
    };
    line("id", invite.callId);
    line("uri", ZemvoLogger::redacted(invite.callURI));
    line("uriIpv6", ZemvoLogger::redacted(invite.callURIIPv6));
    line("invitees", invite.participants.join(QStringLiteral(", ")));
    line("startMsgId", invite.inviteMsgId);
    line("vgroupId", invite.vGroupId);
    line("domain", invite.domain ? *invite.domain : QStringLiteral("(null)"));
    line("certificates", invite.certificates.join(QStringLiteral(", ")));
    line("isFederated", invite.isFederated ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

ZemvoOutbox *ZemvoAudioVideoControlMgr::sentOutbox(ZemvoSendContext *context)
{
    ZemvoOutbox *outbox = context->outbox();
    if (!outbox)
        qCDebug(lcCalling) << "[VV SDK AVCM] FAILURE: No valid outbox call message.";
    return outbox;
}

bool ZemvoAudioVideoControlMgr::isUserInCall(ZemvoUser *user) const
{
    if (m_participants.contains(user) || m_externalInvites.users.contains(user))
        return true;
    for (const AVInRoomInvite &invite : m_inRoomInvites) {
        if (invite.users.contains(user))
            return true;
    }
    return false;
}

void ZemvoAudioVideoControlMgr::inviteUsersToCall(const QList<ZemvoUser *> &users, ZemvoConvo *convo)
{
    qCDebug(lcCalling) << "[VV SDK AVCM] Invite users to call";
    if ((m_state != VV_FSM_CONNECTED_OUTGOING && m_state != VV_FSM_CONNECTED_INCOMING) || !convo)
        return;
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    QList<ZemvoUser *> inRoom, external;
    for (ZemvoUser *user : users)
        (isRoomOrGroup(convo) && members.contains(user) ? inRoom : external).append(user);
    if (!inRoom.isEmpty())
        inviteUsersInRoom(inRoom, convo);
    for (ZemvoUser *user : qAsConst(external)) {
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM] INVITE EXTERNAL: Adding user to meeting:" << user->getUserID();
        const auto invite = ZemvoAudioVideoControlMessage::makeStart(
            ZEMVO_AV_MSG_STARTCALL, m_callId, m_callKey, m_callURI, m_callURIIPv6, {user->getServerIDHash()},
            m_startMsgId, m_vGroupId, m_domain, m_certificates, m_isFederated);
        logInvitation(invite);
        sendAVMessageToUser(user, true, invite,
                            onInvitationSent(this,
                                             [user](ZemvoAudioVideoControlMgr *mgr, ZemvoOutbox *outbox) {
                                                 if (mgr->isUserInCall(user))
                                                     return;
                                                 AVExternalInvites &invites = mgr->m_externalInvites;
                                                 invites.vGroupId = mgr->m_vGroupId;
                                                 invites.callId = mgr->m_callId;
                                                 invites.inviteMsgIds.insert(user, outbox->getMsgID());
                                                 if (!invites.users.contains(user))
                                                     invites.users.append(user);
                                             }),
                            nullptr);
    }
}

ZemvoAudioVideoControlMgr::SendCallback ZemvoAudioVideoControlMgr::onInvitationSent(
    QPointer<ZemvoAudioVideoControlMgr> self, std::function<void(ZemvoAudioVideoControlMgr *, ZemvoOutbox *)> recorded)
{
    return [self, recorded](ZemvoSendContext *sent) {
        if (!self)
            return;
        self->m_isGroupCall = true;
        if (ZemvoOutbox *outbox = sentOutbox(sent))
            recorded(self, outbox);
    };
}

void ZemvoAudioVideoControlMgr::inviteUsersInRoom(const QList<ZemvoUser *> &users, ZemvoConvo *convo)
{
    if (!convo || convo->convoType == ZemvoConvo::OneToOne)
        return;
    QStringList ids;
    QList<ZemvoUser *> newInvitees;
    for (ZemvoUser *user : users) {
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM] INVITE IN-ROOM: Adding users to meeting:" << user->getUserID();
        ids.append(user->getServerIDHash());
        if (!isUserInCall(user))
            newInvitees.append(user);
    }
    const ZemvoCallRecord &record = convo->currentCall;
    const std::optional<QString> domain =
        record.domain.isNull() ? std::optional<QString>() : std::optional<QString>(record.domain);
    const auto invite = ZemvoAudioVideoControlMessage::makeStart(
        ZEMVO_AV_MSG_STARTCALL, record.callId, record.callKey, record.hostIP, record.hostIPv6, ids, m_startMsgId,
        convo->vGroupID, domain, record.certificates, record.isFederated);
    logInvitation(invite);
    const QString vGroupId = convo->vGroupID;
    const QString callId = record.callId;
    sendAVMessage(users, convo, true, invite,
                  onInvitationSent(this,
                                   [newInvitees, vGroupId, callId](ZemvoAudioVideoControlMgr *mgr,
                                                                   ZemvoOutbox *outbox) {
                                       if (!newInvitees.isEmpty())
                                           mgr->m_inRoomInvites.append(
                                               {vGroupId, callId, outbox->getMsgID(), newInvitees});
                                   }),
                  nullptr);
}

void ZemvoAudioVideoControlMgr::processCallingSystemInvites(const QList<ZemvoUser *> &users)
{
    if (m_state != VV_FSM_CONNECTED_OUTGOING) {
        qCDebug(lcCalling) << "[VV SDK AVCM] PROCESS CALLING SYSTEM INVITES: not the host, nothing recorded";
        return;
    }
    qCDebug(lcCalling) << "[VV SDK AVCM] PROCESS CALLING SYSTEM INVITES: We are host so process invite "
                          "notications from calling system";
    ZemvoConvo *convo = getConvoWithVGroupID(m_vGroupId);
    if (!convo)
        return;
    QList<ZemvoUser *> inRoom;
    for (ZemvoUser *user : users) {
        if (isRoomOrGroup(convo) && convo->hasMember(user)) {
            inRoom.append(user);
            continue;
        }
        m_externalInvites.vGroupId = convo->vGroupID;
        m_externalInvites.callId = m_callId;
        m_externalInvites.inviteMsgIds.insert(user, QString());
        if (!m_externalInvites.users.contains(user))
            m_externalInvites.users.append(user);
    }
    if (!inRoom.isEmpty())
        m_inRoomInvites.append({convo->vGroupID, m_callId, QString(), inRoom});
}

void ZemvoAudioVideoControlMgr::handleCallingSystemInvites(QStringList userIds)
{
    QList<ZemvoUser *> users;
    for (const QString &userId : qAsConst(userIds)) {
        ZemvoUser *user = getUserWithUserID(userId);
        if (user && !users.contains(user))
            users.append(user);
        else if (!user)
            qCDebug(lcCalling) << "[VV SDK AVCM] PROCESS CALLING SYSTEM INVITES: an invitee unknown here, left out";
    }
    if (users.isEmpty())
        return;
    qCInfo(lcCalling) << "[VV SDK AVCM] the hub names" << users.size() << "invited users";
    processCallingSystemInvites(users);
}

void ZemvoAudioVideoControlMgr::declineCall()
{
    if (m_state != VV_FSM_RINGING)
        return;
    sendAVControlMessage(ZemvoAudioVideoControlMessage::makeSilentRing(ZEMVO_AV_MSG_SILENTRING, m_startMsgId),
                         nullptr, nullptr);
    endCall(false, false);
}

void ZemvoAudioVideoControlMgr::stopAVSession(bool abort)
{
    qCInfo(lcCalling) << "[VV SDK AVCM] Stop AV session.  current state: " << int(m_state) << "abort:" << abort;
    if (m_state == VV_FSM_READY || m_state == VV_FSM_ENDING_OBSOLETED)
        return;
    const AVCallState was = m_state;
    setState(VV_FSM_ENDING_OBSOLETED);
    if (abort) {
        endCall(true, true);
        return;
    }
    switch (was) {
    case VV_FSM_CONNECTING:
    case VV_FSM_RINGING:
        endCall(false, false);
        break;
    case VV_FSM_CALLING:
        if (m_isGroupCall) {
            endCall(false, false);
            break;
        }
        sendAVControlMessage(
            ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, m_callId, m_startMsgId, 0), nullptr,
            nullptr);
        endCall(true, true);
        break;
    case VV_FSM_CONNECTED_INCOMING:
        if (m_isGroupCall) {
            endCall(true, false); // leaves the meeting; nothing is sent
            break;
        }
        sendEndCallSummaries();
        break;
    default:
        sendEndCallSummaries();
        break;
    }
}

void ZemvoAudioVideoControlMgr::sendEndCallSummaries()
{
    ZemvoConvo *convo = getConvoWithVGroupID(m_vGroupId);
    if (!convo) {
        // Nobody can be told; the media side still stops.
        endCall(true, true);
        return;
    }
    auto summary = [this](const QString &callId, const QString &startMsgId) {
        return ZemvoAudioVideoControlMessage::makeSummary(ZEMVO_AV_MSG_COMPLETEDCALL, callId, startMsgId,
                                                          callDurationSeconds());
    };
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    if (convo->convoType == ZemvoConvo::OneToOne || m_inRoomInvites.isEmpty()) {
        logParticipants("SEND END CALL STEP #1 (Original Participants, General)", m_vGroupId, members);
        sendAVControlMessage(summary(m_callId, m_startMsgId), nullptr, nullptr);
    } else {
        QList<ZemvoUser *> original = members;
        for (const AVInRoomInvite &invite : qAsConst(m_inRoomInvites)) {
            for (ZemvoUser *user : invite.users)
                original.removeOne(user);
        }
        logParticipants("SEND END CALL STEP #1 (Original Participants, Directed)", m_vGroupId, original);
        original.append(getSelfUser());
        sendAVMessage(original, convo, false, summary(m_callId, m_startMsgId), nullptr, nullptr);
    }
    for (ZemvoUser *user : qAsConst(m_externalInvites.users)) {
        if (!m_externalInvites.inviteMsgIds.contains(user))
            continue;
        logParticipants("SEND END CALL STEP #2 (1:1 Invite, Directed)", m_vGroupId, {user});
        sendAVMessageToUser(user, true, summary(m_externalInvites.callId, m_externalInvites.inviteMsgIds.value(user)),
                            nullptr, nullptr);
    }
    for (const AVInRoomInvite &invite : qAsConst(m_inRoomInvites)) {
        ZemvoConvo *room = getConvoWithVGroupID(invite.vGroupId);
        if (!room)
            continue;
        logParticipants("SEND END CALL STEP #3 (In-Room Invites, Directed)", m_vGroupId, invite.users);
        sendAVMessage(invite.users, room, true, summary(invite.callId, invite.inviteMsgId), nullptr, nullptr);
    }
    convo->clearCallInfo();
    endCall(true, true);
}

void ZemvoAudioVideoControlMgr::logParticipants(const QString &step, const QString &vGroupId,
                                                const QList<ZemvoUser *> &users) const
{
    QString text = "[VV SDK AVCM] " + step + " (" + vGroupId + ") : Participants (listed below)\n\t";
    for (ZemvoUser *user : users)
        text += (user ? ZemvoLogger::redacted(user->getUserID()) : QString()) + "\n\t";
    if (users.isEmpty())
        text += "NONE\n";
    qCDebug(lcCalling).noquote() << text;
}

} // namespace ZemvoCore
