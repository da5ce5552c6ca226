// Sending call signals: in a conversation to chosen recipients, in the
// conversation of the current call, and in the one-to-one conversation with
// a user; and the log line of every call signal.
#include "ZemvoAudioVideoControlMgr.h"

#include "EnvironmentMgr.h"
#include "ZemvoBodyContent.h"
#include "ZemvoCallRuntime.h"
#include "ZemvoCallingLog.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoFind.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

namespace {

// Missed and declined summaries have no type of their own here and give 0, as an unknown kind
// does.
int notifyTypeOf(int kind)
{
    switch (kind) {
    case ZEMVO_AV_MSG_STARTCALL:
        return ZemvoBodyContent::MsgType_CallStart;
    case ZEMVO_AV_MSG_COMPLETEDCALL:
        return ZemvoBodyContent::MsgType_CallEnd;
    case ZEMVO_AV_MSG_SILENTRING:
        return ZemvoBodyContent::MsgType_CallSync;
    default:
        return 0;
    }
}

// A conversation shows one message per call: a summary that rewrote the
// call's start message, and a silent ring, leave no message of their own
// once sent, as they leave none where they are received.
bool leavesOwnMessage(const ZemvoAudioVideoControlMessage &message, bool startRewritten)
{
    // A summary whose start message was not found keeps its own message, as the call would
    // otherwise leave no trace in the conversation. A start keeps its message in any case, since
    // that is the one later summaries rewrite.
    switch (message.kind) {
    case ZEMVO_AV_MSG_SILENTRING:
        return false;
    case ZEMVO_AV_MSG_COMPLETEDCALL:
    case ZEMVO_AV_MSG_MISSEDCALL:
    case ZEMVO_AV_MSG_DECLINEDCALL:
        return !startRewritten;
    default:
        return true;
    }
}

// The result text takes precedence; the confirmation error is used only when there is none.
QString errorTextOf(ZemvoSendContext *context)
{
    return context->resultText.isEmpty() ? context->confirmationErrorText : context->resultText;
}

} // namespace

// The text is worded with the self user as the sender, so it suits outgoing signals only. The
// receiving side passes the actual sender instead.
QString ZemvoAudioVideoControlMgr::statusText(const ZemvoAudioVideoControlMessage &message, ZemvoConvo *convo)
{
    return message.descriptionsInConvo(getSelfUser(), convo).statusMsg;
}

// A conversation shows one message per call: a signal about a call
// rewrites the call's start message (a silent ring never does).
bool ZemvoAudioVideoControlMgr::rewriteStartMessage(ZemvoConvo *convo, const ZemvoAudioVideoControlMessage &message,
                                                    const QString &statusMsg, const QByteArray &body)
{
    // On false the signal has to keep a message of its own, which is how leavesOwnMessage() uses
    // the result.
    if (!convo || message.kind == ZEMVO_AV_MSG_SILENTRING || message.startMsgId().isEmpty())
        return false;
    // Looked up by message id alone; the fallback to the call id in findCallStartMessage() is not
    // used for sending.
    ZemvoMessage *start = convo->getMessageWithMsgID(message.startMsgId());
    if (!start)
        return false;
    // This runs before the signal is handed over, so the conversation already shows the new state
    // of the call while the signal is still on its way.
    start->setBodyText(statusMsg, true, true);
    start->setBodyData(body, true, true);
    return true;
}

// Hands the context to the runtime and takes over its ownership: it is freed here if there is no
// runtime or the runtime refuses it. A null result means nothing was sent. Without a runtime
// neither callback is called, so a caller that waits for an answer must check the result as well,
// as onInitCallCompleted() does.
QPointer<ZemvoSendContext> ZemvoAudioVideoControlMgr::postCallSignal(ZemvoSendContext *context,
                                                                     const QString &statusMsg, const QByteArray &body,
                                                                     bool startRewritten, bool keepsMessage,
                                                                     const char *failureLine,
                                                                     const char *failureTail, SendCallback onSuccess,
                                                                     Callback onFailure)
{
    if (!m_runtime) {
        delete context;
        return nullptr;
    }
    // Shown by nothing while it is on its way, gone once sent.
    if (!keepsMessage && context->outbox())
        context->outbox()->isHidden = true;
    // The answer may arrive after the manager is gone. The weak pointer is then null and both
    // callbacks return without touching anything or calling the caller's functions.
    QPointer<ZemvoAudioVideoControlMgr> self(this);
    auto succeeded = [self, context, statusMsg, body, startRewritten, keepsMessage, onSuccess] {
        if (!self)
            return;
        ZemvoOutbox *outbox = context->outbox();
        // The outbox message gets text and body only if it is the one that stays visible. If the
        // start message was rewritten it already carries them, and a message about to be deleted
        // needs none.
        if (outbox && !startRewritten && keepsMessage) {
            outbox->setBodyText(statusMsg, true, true);
            outbox->setBodyData(body, true, true);
        }
        // Must come before the deletion below, because the caller's function may still read the
        // sent message: onStartMessageSent() takes the id of the start message from it.
        if (onSuccess)
            onSuccess(context);
        if (outbox && !keepsMessage)
            outbox->deleteMessage(true);
    };
    const QString line = QString::fromLatin1(failureLine);
    const QString tail = QString::fromLatin1(failureTail);
    auto failed = [self, context, line, tail, onFailure] {
        if (!self)
            return;
        qCDebug(lcCalling).noquote() << line + errorTextOf(context) + tail;
        // Set before the caller's function runs, so that function already finds the error in
        // place.
        self->m_startError = 1;
        if (onFailure)
            onFailure();
    };
    QPointer<ZemvoSendContext> sent = m_runtime->sendMessageWithCallbacks(context, this, succeeded, failed);
    // The runtime has already been given this context, so it is released through the event loop
    // and not on the spot, unlike above, where it had not been handed on.
    if (!sent)
        context->deleteLater();
    return sent;
}

// An empty result means the signal cannot be sent and that onFailure has already run. The caller
// must then just return; calling onFailure again would report the same failure twice.
QByteArray ZemvoAudioVideoControlMgr::serializeOrFail(const ZemvoAudioVideoControlMessage &message,
                                                      const QList<ZemvoUser *> &recipients, const char *emptyLine,
                                                      const Callback &onFailure)
{
    const QByteArray body = message.serialize(recipients);
    if (body.isEmpty()) {
        qCDebug(lcCalling) << emptyLine;
        if (onFailure)
            onFailure();
    }
    return body;
}

// Sends a signal in a given conversation. The recipients always go into the serialized body, but
// only a directed signal also names them to the send context; otherwise that list is empty.
QPointer<ZemvoSendContext> ZemvoAudioVideoControlMgr::sendAVMessage(const QList<ZemvoUser *> &recipients,
                                                                    ZemvoConvo *convo, bool directed,
                                                                    const ZemvoAudioVideoControlMessage &message,
                                                                    SendCallback onSuccess, Callback onFailure)
{
    const QByteArray body =
        serializeOrFail(message, recipients, "[VV SDK AVCM] Unable to send AV message: Message body empty", onFailure);
    if (body.isEmpty())
        return nullptr;
    const QString statusMsg = statusText(message, convo);
    logCallMessage(false, message);
    // The result is needed further down: it decides whether the outgoing signal keeps its own
    // message or disappears once sent.
    const bool rewritten = rewriteStartMessage(convo, message, statusMsg, body);
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_Call, convo, body, QString(), nullptr,
                                         directed ? recipients : QList<ZemvoUser *>(), false);
    context->notifyMessageType = notifyTypeOf(message.kind);
    // Hides a directed signal even where leavesOwnMessage() would keep its message, as with a
    // directed start.
    if (directed && context->outbox())
        context->outbox()->isHidden = true;
    return postCallSignal(context, statusMsg, body, rewritten, leavesOwnMessage(message, rewritten),
                          "[VV SDK AVCM] [OUT] VV_SIGNALING_FAILED: Error: ", "",
                          std::move(onSuccess), std::move(onFailure));
}

// Sends a signal about the current call. Conversation and recipients come from the manager's own
// fields, so it has to be called before those are reset, and m_vGroupId must already be set.
QPointer<ZemvoSendContext> ZemvoAudioVideoControlMgr::sendAVControlMessage(const ZemvoAudioVideoControlMessage &message,
                                                                           SendCallback onSuccess, Callback onFailure)
{
    // Used only to serialize the body, and wider than the list of recipients below. With
    // participant A and an external invitee X the body is serialized for both, while the signal
    // goes to A and the self user.
    QList<ZemvoUser *> involved = m_participants;
    involved += m_externalInvites.users;
    for (const AVInRoomInvite &invite : qAsConst(m_inRoomInvites))
        involved += invite.users;
    ZemvoConvo *convo = getConvoWithVGroupID(m_vGroupId);
    if (!convo) {
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM] [OUT] VV_SIGNALING_FAILED: Couldn't get convo for m_vGroupId: "
                                            + m_vGroupId;
        // This path never reaches postCallSignal(), which otherwise records the error, so it is
        // recorded here before the callback runs.
        m_startError = 1;
        if (onFailure)
            onFailure();
        return nullptr;
    }
    const QByteArray body =
        serializeOrFail(message, involved, "[VV SDK AVCM] Unable to send message, empty body", onFailure);
    if (body.isEmpty())
        return nullptr;
    const QString statusMsg = statusText(message, convo);
    logCallMessage(false, message);
    ZemvoUser *self = getSelfUser();
    // A silent ring is for the user's other devices only.
    QList<ZemvoUser *> recipients;
    if (message.kind != ZEMVO_AV_MSG_SILENTRING)
        recipients = m_participants;
    // The self user is added for each kind, so that the user's other devices hear of it too. For a
    // silent ring the list thus holds the self user alone.
    recipients.append(self);
    // Done only after the body has proved usable: had serialization failed, the start message
    // would have been rewritten for a signal that never goes out.
    const bool rewritten = rewriteStartMessage(convo, message, statusMsg, body);
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_Call, convo, body, QString(), nullptr, recipients, false);
    context->notifyMessageType = notifyTypeOf(message.kind);
    return postCallSignal(context, statusMsg, body, rewritten, leavesOwnMessage(message, rewritten),
                          "[VV SDK AVCM] [OUT] VV_SIGNALING_FAILED. Error: ",
                          "'", std::move(onSuccess), std::move(onFailure));
}

// Finds the conversation with the user, creating it if necessary, and sends the signal there
// through sendAVMessage(). A null user is accepted and ends in the same failure path as a
// conversation that cannot be found.
QPointer<ZemvoSendContext> ZemvoAudioVideoControlMgr::sendAVMessageToUser(ZemvoUser *user, bool directed,
                                                                          const ZemvoAudioVideoControlMessage &message,
                                                                          SendCallback onSuccess, Callback onFailure)
{
    EnvironmentMgr *environment = m_runtime ? m_runtime->environmentMgr() : nullptr;
    if (!environment) {
        qCDebug(lcCalling) << "[VV SDK AVCM] [OUT] VV_SIGNALING_FAILED: Couldn't get Environment Mgr";
        if (onFailure)
            onFailure();
        return nullptr;
    }
    ZemvoConvoFind find;
    find.createIfMissing = true;
    // A setting that is not a number becomes 0 here.
    find.ttl = environment->maxMessageTTL().toInt();
    find.bor = environment->maxMessageBOR().toInt();
    if (user)
        find.addUserName(user->getUserID());
    // Without a user no search is made, since the query would carry no name to look for.
    ZemvoConvo *convo = user ? find.serviceExecute() : nullptr;
    if (!convo) {
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM] [OUT] VV_SIGNALING_FAILED: Couldn't get convo for recipient:"
                                     << (user ? user->getUserID() : QString());
        m_startError = 1;
        if (onFailure)
            onFailure();
        return nullptr;
    }
    return sendAVMessage({user}, convo, directed, message, std::move(onSuccess), std::move(onFailure));
}

// Writes one line with the signal's fields and, for some kinds, a second one naming the outcome as
// the user sees it. Empty fields are left out, but the duration is always written, even when it is
// 0. The call key is not among the fields.
void ZemvoAudioVideoControlMgr::logCallMessage(bool inbound, const ZemvoAudioVideoControlMessage &message) const
{
    QStringList parts;
    // A signal without a call id of its own is logged with the manager's current one. The
    // different label shows that the id did not come from the signal.
    parts << (message.callId.isEmpty() ? "callId_session: " + m_callId : "callId: " + message.callId);
    if (!message.callURI.isEmpty())
        parts << "callURI: " + message.callURI;
    if (!message.callURIIPv6.isEmpty())
        parts << "callURIIPv6: " + message.callURIIPv6;
    parts << "callDuration: " + QString::number(message.callDuration);
    if (!message.inviteMsgId.isEmpty())
        parts << "inviteMsgId: " + message.inviteMsgId;
    if (!message.participants.isEmpty())
        parts << "participants: (" + message.participants.join(", ") + ")";
    if (!message.startMsgId().isEmpty())
        parts << "startMsgId: " + message.startMsgId();
    const QString text = parts.join("; ");
    const char *direction = inbound ? "[IN]" : "[OUT]";
    // Stays in place for a kind that has no case below, so an unknown signal is still logged and
    // can be recognized as such.
    const char *tag = "VV_SIGNALING_INVALID_MSG:";
    const char *second = nullptr;
    switch (message.kind) {
    case ZEMVO_AV_MSG_STARTCALL:
        tag = "VV_SIGNALING_CALL_START:";
        break;
    case ZEMVO_AV_MSG_COMPLETEDCALL:
        tag = "VV_SIGNALING_CALL_SUMMARY: status: COMPLETED;";
        // A completed call of zero length never got going. onStartMessageSent() sends just such a
        // summary when the media side cannot be started.
        if (message.callDuration == 0)
            second = "VV_UI_MSG_CALL_CANCELLED";
        break;
    case ZEMVO_AV_MSG_MISSEDCALL:
        tag = "VV_SIGNALING_CALL_SUMMARY: status: MISSED;";
        // The same kind reads differently by direction: received, the self user missed the call;
        // sent, the other side did not answer.
        second = inbound ? "VV_UI_MSG_CALL_MISSED" : "VV_UI_MSG_CALL_NOT_ANSWERED";
        break;
    case ZEMVO_AV_MSG_DECLINEDCALL:
        // The status word for a declined call is CANCELED, whereas a call given up before it got
        // going is logged above as COMPLETED with a second line. Anyone searching the log has to
        // keep the two apart.
        tag = "VV_SIGNALING_CALL_SUMMARY: status: CANCELED;";
        second = "VV_UI_MSG_CALL_DECLINED";
        break;
    case ZEMVO_AV_MSG_SILENTRING:
        tag = "VV_SIGNALING_SILENT_RING:";
        break;
    }
    qCDebug(lcCalling).noquote() << "[VV SDK AVCM]" << direction << tag << text;
    if (second)
        qCDebug(lcCalling).noquote() << "[VV SDK AVCM]" << second;
}

} // namespace ZemvoCore
