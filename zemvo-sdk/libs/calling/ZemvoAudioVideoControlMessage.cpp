/*
 * Turns a call signal into a protobuf MessageBody and back, and words it for display. Sending goes
 * from one of the make functions through serialize and buildBody, which hand the fields to
 * ZemvoCallContent by way of a ZemvoCallInfo; receiving runs the other way in
 * createFromMessageBody. For display, descriptions picks the start or the summary wording from the
 * kind, the conversation and whether the self user sent the signal. The self user comes from
 * getSelfUser at each call, so the same message reads differently for its sender and its
 * receivers.
 */
#include "ZemvoAudioVideoControlMessage.h"

#include "MessageBody.pb.h"
#include "ZemvoCallContent.h"
#include "ZemvoCallingLog.h"
#include "ZemvoConvo.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QCoreApplication>

namespace ZemvoCore {

namespace {

QString tr(const char *text)
{
    // The lookup key is this context plus the English text, so changing either loses the
    // translation and the English is shown instead.
    return QCoreApplication::translate("ZemvoAudioVideoControlMessage", text);
}

ZemvoCallInfo toCallInfo(const ZemvoAudioVideoControlMessage &m)
{
    ZemvoCallInfo info;
    info.kind = m.kind;
    info.status = m.callStatus;
    info.eventID = m.callId;
    info.meetingKey = m.callKey;
    info.hostIP = m.callURI;
    info.hostIPv6 = m.callURIIPv6;
    info.participants = m.participants;
    // The signed version crosses as unsigned and createFromMessageBody casts it back, so even -1
    // survives the round trip.
    info.version = quint64(m.version);
    info.inviteMsgId = m.inviteMsgId;
    info.vGroupID = m.vGroupId;
    // A set domain is handed on as a non-null string even when it is empty; an unset one leaves
    // the field as constructed.
    if (m.domain)
        info.domain = m.domain->isNull() ? QStringLiteral("") : *m.domain;
    info.certificates = m.certificates;
    info.isFederated = m.isFederated;
    info.startMsgId = m.startMessageId;
    info.callDuration = m.callDuration;
    return info;
}

// The peer of a one-to-one conversation: the one member left once the self
// user is taken out, or nobody.
QString peerName(const ZemvoAVConvoInfo &convo)
{
    // Works on a copy, so the caller's member list keeps the self user. Users are matched by
    // pointer, and with three or more members the name stays empty, just as when the self user is
    // alone.
    QList<ZemvoUser *> others = convo.members;
    others.removeAll(getSelfUser());
    return others.size() == 1 ? others.first()->getDisplayName(true) : QString();
}

} // namespace

ZemvoAudioVideoControlMessage ZemvoAudioVideoControlMessage::makeStart(
    int kind, const QString &callId, const QByteArray &callKey, const QString &callURI, const QString &callURIIPv6,
    const QStringList &participants, const QString &inviteMsgId, const QString &vGroupId,
    const std::optional<QString> &domain, const QStringList &certificates, bool isFederated)
{
    ZemvoAudioVideoControlMessage m;
    // Status mirrors kind here, while version keeps its default, ClientApiVersion.
    m.kind = m.callStatus = kind;
    m.callId = callId;
    m.callKey = callKey;
    m.callURI = callURI;
    m.callURIIPv6 = callURIIPv6;
    m.participants = participants;
    m.inviteMsgId = inviteMsgId;
    m.vGroupId = vGroupId;
    m.domain = domain;
    m.certificates = certificates;
    m.isFederated = isFederated;
    return m;
}

ZemvoAudioVideoControlMessage ZemvoAudioVideoControlMessage::makeSummary(int kind, const QString &callId,
                                                                         const QString &startMsgId,
                                                                         quint64 callDuration)
{
    ZemvoAudioVideoControlMessage m;
    m.kind = m.callStatus = kind;
    m.callId = callId;
    m.startMessageId = startMsgId;
    m.callDuration = callDuration;
    return m;
}

ZemvoAudioVideoControlMessage ZemvoAudioVideoControlMessage::makeSilentRing(int kind, const QString &startMsgId)
{
    // Only the kind and the start's id are set: callId stays empty and callStatus stays 0.
    ZemvoAudioVideoControlMessage m;
    m.kind = kind;
    m.startMessageId = startMsgId;
    return m;
}

// Fills only the fields that belong to the part found, testing for a summary, then a silent ring,
// and taking what is left as a start. The first two return before version is read, so they keep
// the default and pass isApiVersionCompatible whatever the sender runs.
std::unique_ptr<ZemvoAudioVideoControlMessage> ZemvoAudioVideoControlMessage::createFromMessageBody(
    const MessageBody &body)
{
    if (body.content_case() != MessageBody::kCallmessage)
        return nullptr;
    ZemvoCallInfo info;
    if (!ZemvoCallContent::read(body, &info))
        return nullptr;
    auto m = std::make_unique<ZemvoAudioVideoControlMessage>();
    m->kind = info.kind;
    m->callId = info.eventID;
    m->startMessageId = info.startMsgId;
    if (body.callmessage().has_summary()) {
        m->callStatus = info.kind;
        m->callDuration = info.callDuration;
        return m;
    }
    if (body.callmessage().has_synccall())
        return m;
    // A start reads as a start whatever its status field says.
    m->callKey = info.meetingKey;
    m->callURI = info.hostIP;
    m->callURIIPv6 = info.hostIPv6;
    m->participants = info.participants;
    m->certificates = info.certificates;
    // Presence is asked of the protobuf field, because the string alone can't tell an absent
    // domain from an empty one. A present but empty domain becomes a set, non-null "".
    if (body.callmessage().startinfo().has_domain())
        m->domain = info.domain.isNull() ? QStringLiteral("") : info.domain;
    m->inviteMsgId = info.inviteMsgId;
    m->version = qint64(info.version);
    m->vGroupId = info.vGroupID;
    m->isFederated = info.isFederated;
    return m;
}

void ZemvoAudioVideoControlMessage::buildBody(MessageBody &body, const QList<ZemvoUser *> &recipients) const
{
    ZemvoUser *self = getSelfUser();
    const QString selfId = self ? self->getUserID() : QString();
    QStringList targets;
    for (ZemvoUser *user : recipients) {
        const QString id = user->getUserID();
        // Compared by ID, not by pointer, so another object for the self user is left out too.
        // With no self user selfId is empty, and only recipients with an empty ID are dropped.
        if (id != selfId)
            targets.append(id);
    }
    ZemvoCallContent::write(body, selfId, targets, toCallInfo(*this));
}

QByteArray ZemvoAudioVideoControlMessage::serialize(const QList<ZemvoUser *> &recipients) const
{
    MessageBody body;
    buildBody(body, recipients);
    QByteArray wire;
    // On failure the log gets protobuf's list of missing required fields and the caller gets an
    // empty array, which it must check before sending.
    if (!ZemvoProtoSerializer::serialize(body, &wire)) {
        qCWarning(lcCalling).noquote()
            << "[VV SDK AVCMsg] CALLINFO MESSAGE: Error - Failed to Serialize Message:\n" +
                   QString::fromStdString(body.InitializationErrorString());
        return {};
    }
    return wire;
}

QString ZemvoAudioVideoControlMessage::startMsgId() const
{
    // A start read from a body may have startMessageId filled in as well; the kind decides, so
    // that value is not passed on.
    return kind == ZEMVO_AV_MSG_STARTCALL ? QString() : startMessageId;
}

bool ZemvoAudioVideoControlMessage::isApiVersionCompatible() const
{
    // Only an exact match passes: with a client version of 2, both 1 and 3 are refused.
    if (version == ClientApiVersion)
        return true;
    qCWarning(lcCalling).noquote().nospace()
        << "[VV SDK AVCMsg] AV CONTROL MESSAGE: Caller API Version " << version
        << ", mistmatches Client API Version " << ClientApiVersion;
    return false;
}

ZemvoAVConvoInfo ZemvoAudioVideoControlMessage::convoInfo(ZemvoConvo *convo)
{
    ZemvoAVConvoInfo info;
    // Copied as a plain number and later compared with ZemvoAVConvoInfo::Type, so the two enums
    // must keep equal values for Room and Group.
    info.convoType = convo->convoType;
    if (convo->convoType == ZemvoConvo::Room)
        info.name = convo->getVGroupTag();
    else if (convo->convoType == ZemvoConvo::Group)
        info.name = createConvoNameForGroup(convo);
    info.members = convo->membership().memberSnapshot();
    return info;
}

AVMessageDescriptions ZemvoAudioVideoControlMessage::descriptionsInConvo(ZemvoUser *sender, ZemvoConvo *convo) const
{
    // Passing null on gives this case the same warning and empty texts as a direct call.
    if (!convo)
        return descriptions(sender, static_cast<const ZemvoAVConvoInfo *>(nullptr));
    const ZemvoAVConvoInfo info = convoInfo(convo);
    return descriptions(sender, &info);
}

AVMessageDescriptions ZemvoAudioVideoControlMessage::descriptions(ZemvoUser *sender,
                                                                  const ZemvoAVConvoInfo *convo) const
{
    if (!sender) {
        qCWarning(lcCalling) << "[VV SDK AVCMsg] sender is NULL in ZemvoAudioVideoControlMessage::descriptions()";
        return {};
    }
    if (!convo) {
        qCWarning(lcCalling) << "[VV SDK AVCMsg] convo is NULL in ZemvoAudioVideoControlMessage::descriptions()";
        return {};
    }
    const bool self = sender == getSelfUser();
    AVMessageDescriptions texts;
    // A silent ring gets no texts, yet its invitation flag is still set below. The early returns
    // above leave that flag false.
    if (kind == ZEMVO_AV_MSG_STARTCALL)
        texts = startTexts(sender, *convo, self);
    else if (kind != ZEMVO_AV_MSG_SILENTRING)
        texts = summaryTexts(sender->getDisplayName(true), *convo, self);
    texts.invitation = !inviteMsgId.isEmpty();
    return texts;
}

AVMessageDescriptions ZemvoAudioVideoControlMessage::startTexts(ZemvoUser *sender, const ZemvoAVConvoInfo &convo,
                                                                bool self) const
{
    const QString senderName = sender->getDisplayName(true);
    AVMessageDescriptions t;
    // An invitation is tested first, so it keeps its wording in a room, a group or a one-to-one
    // conversation.
    if (!inviteMsgId.isEmpty()) {
        t.statusMsg = senderName;
        t.subStatusMsg = tr("Meeting Invitation");
        if (!self)
            t.notificationMsg = tr("%1 Invited you to the meeting").arg(senderName);
    } else if (convo.convoType == ZemvoAVConvoInfo::Room || convo.convoType == ZemvoAVConvoInfo::Group) {
        t.statusMsg = convo.name;
        t.subStatusMsg = tr("Meeting Started by %1").arg(senderName);
        // Both values go in through one arg call, which replaces in a single pass: a room named
        // "Q%2" stays intact, where chained calls would put the sender's name inside it. For the
        // self user notificationMsg stays empty.
        if (!self)
            t.notificationMsg = convo.name.isEmpty() ? tr("Meeting started by %1").arg(senderName)
                                                     : tr("Meeting started in %1 by %2").arg(convo.name, senderName);
    } else if (self) {
        t.statusMsg = tr("Outgoing Call");
        t.subStatusMsg = tr("To %1").arg(peerName(convo));
    } else {
        t.statusMsg = senderName;
        t.subStatusMsg = tr("Incoming Call");
        t.notificationMsg = tr("You have an incoming call from %1").arg(senderName);
    }
    return t;
}

AVMessageDescriptions ZemvoAudioVideoControlMessage::summaryTexts(const QString &senderName,
                                                                  const ZemvoAVConvoInfo &convo, bool self) const
{
    const bool meeting = !inviteMsgId.isEmpty() || convo.convoType == ZemvoAVConvoInfo::Room ||
                         convo.convoType == ZemvoAVConvoInfo::Group;
    AVMessageDescriptions t;
    // The default for each summary; only a missed call from someone else replaces it, with "From".
    t.subStatusMsg = tr("By %1").arg(senderName);
    if (meeting) {
        // These kinds are only logged for a meeting; the text is still "Meeting Ended".
        if (kind == ZEMVO_AV_MSG_MISSEDCALL)
            qCDebug(lcCalling) << "[VV SDK AVCMsg] Sending or receiving a ZEMVO_AV_MSG_MISSEDCALL for a group call. "
                                  "That shouldn't happen.";
        else if (kind == ZEMVO_AV_MSG_DECLINEDCALL)
            qCDebug(lcCalling) << "[VV SDK AVCMsg] Sending or receiving a ZEMVO_AV_MSG_DECLINEDCALL for a group "
                                  "call. That shouldn't happen.";
        t.statusMsg = tr("Meeting Ended");
    } else if (kind == ZEMVO_AV_MSG_COMPLETEDCALL) {
        // A duration of zero means the call ended without being answered, so it reads as
        // cancelled.
        t.statusMsg = callDuration != 0 ? tr("Call Ended") : tr("Call Cancelled");
    } else if (kind == ZEMVO_AV_MSG_MISSEDCALL) {
        // Here self means the user who sent the summary: they see "Call Not Answered", the other
        // side "Missed Call".
        t.statusMsg = self ? tr("Call Not Answered") : tr("Missed Call");
        if (!self)
            t.subStatusMsg = tr("From %1").arg(senderName);
    } else {
        t.statusMsg = tr("Call Declined");
    }
    return t;
}

QString ZemvoAudioVideoControlMessage::formatMeetingInviteText(const QStringList &names, const QString &inviterName)
{
    if (names.isEmpty() || inviterName.isEmpty())
        return QString();
    // Translated once, on the first call that gets this far, and kept for the life of the process,
    // so translators have to be installed before then. The spaces stay outside the lookup key.
    static const QString andWord =
        QLatin1Char(' ') + QCoreApplication::translate("ConnectionManager", "and") + QLatin1Char(' ');
    QString joined = names.first();
    // One name passes through unchanged, two give "A and B", three give "A, B, and C": the comma
    // before the last name appears only from three names on.
    for (int i = 1; i < names.size(); ++i) {
        if (i < names.size() - 1)
            joined += QStringLiteral(", ");
        else
            joined += (names.size() > 2 ? QStringLiteral(",") : QString()) + andWord;
        joined += names.at(i);
    }
    const char *templ =
        names.size() == 1 ? "%1 was invited to the meeting by %2" : "%1 were invited to the meeting by %2";
    return QCoreApplication::translate("ConnectionManager", templ).arg(joined, inviterName);
}

} // namespace ZemvoCore
