/*
 * Receives edits of earlier messages and sends the user's own. Incoming rows reach
 * processControlMessage on the commit worker, which copies each into a ZemvoEditMessage and posts
 * it to this object's thread to be applied. Outgoing edits go from a send...Start method through
 * sendEdit to the message service, and sendEditDone applies them locally once the server has them.
 * The Start methods return an error text, or an empty string when the send was started; its result
 * comes later through signalEditSent.
 */
#include "ZemvoEditMgr.h"

#include "EnvironmentMgr.h"
#include "ZemvoBodyContent.h"
#include "ZemvoCommitAcceptance.h"
#include "ZemvoControlLog.h"
#include "ZemvoDBObject.h"
#include "ZemvoConvo.h"
#include "ZemvoEditMessage.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"

namespace ZemvoCore {

namespace {

constexpr int kMsgClassEdit = 7;
constexpr int kSentState = 4;

} // namespace

ZemvoEditMgr::ZemvoEditMgr(QObject *parent) : ZemvoMsgSubscriber(parent)
{
    // The pointer type has to be registered because the queued connection below stores the
    // argument in an event until the slot runs.
    qRegisterMetaType<ZemvoCore::ZemvoEditMessage *>("ZemvoCore::ZemvoEditMessage*");
    connect(this, &ZemvoEditMgr::signalEditReactionEvent, this, &ZemvoEditMgr::slotEditReactionEvent,
            Qt::QueuedConnection);
    qCInfo(lcControl) << "EDIT MANAGER: Started.";
}

ZemvoEditMgr::~ZemvoEditMgr()
{
    qCInfo(lcControl) << "EDIT MANAGER: Shutdown.";
}

// The same two types that ZemvoEditMessage::messageType() sends with; an edit sent under a new
// type must be added here to be received.
bool ZemvoEditMgr::handlesMessageType(int, int messageType, bool)
{
    return messageType == ZemvoBodyContent::MsgType_Edit || messageType == ZemvoBodyContent::MsgType_ReactionEdit;
}

// Commit worker. The edit row itself is not kept: the commit step deletes
// it after the subscribers, whatever they did with it. The targets are
// what the window's models show (a text, a location and the sender's live
// position, a reaction list), so every edit is applied on the GUI thread.
bool ZemvoEditMgr::processControlMessage(ZemvoMessage *message)
{
    // Each path returns true, also for rows that are skipped or refused, so a bad edit is not
    // reported to the caller as a failure.
    if (!message || ZemvoCommitAcceptance::classOf(message) != kMsgClassEdit)
        return true;
    const MessageBody &body = message->body;
    // Covers both a link preview and a content edit. When text and location are both set, the text
    // path is taken.
    const bool text = (body.has_edit() && body.edit().has_linkpreview())
                      || (body.has_editcontent() && body.editcontent().has_text());
    const bool location = body.has_edit() && body.edit().has_location();
    if (!text && !location && !body.has_reactionmessage())
        return true;
    auto *edit = new ZemvoEditMessage(message);
    if (text || location) {
        // The edit was created on the worker, and a QObject can be pushed to another thread only
        // from the one it lives in, so the move comes before the call is queued. After queuing,
        // the worker must not touch the edit; the lambda owns and deletes it.
        edit->moveToThread(thread());
        QMetaObject::invokeMethod(
            this,
            [this, edit, text] {
                if (text)
                    edit->applyText(this);
                else
                    edit->applyLocation();
                edit->deleteLater();
            },
            Qt::QueuedConnection);
        return true;
    }
    // Sender and target of a reaction are checked here on the worker, before anything is queued.
    // The edit still belongs to this thread, so a plain delete is enough; after the move below,
    // the slot disposes of it with deleteLater.
    if (!edit->sender()) {
        qCCritical(lcControl) << "EDIT REACTION: Error, The sender of the edit message could not be determined.";
        delete edit;
        return true;
    }
    ZemvoConvo *convo = getConvoWithVGroupID(edit->vGroupID());
    if (!convo || !convo->getMessageWithMsgID(edit->messageID())) {
        qCWarning(lcControl) << "EDIT REACTION: Ignored, as original message has been expired, recalled, or deleted.";
        delete edit;
        return true;
    }
    edit->moveToThread(thread());
    // Runs slotEditReactionEvent on this object's thread through the queued connection made in the
    // constructor, and hands the edit over to it.
    emit signalEditReactionEvent(edit);
    return true;
}

void ZemvoEditMgr::slotEditReactionEvent(ZemvoEditMessage *edit)
{
    if (!edit) {
        qCCritical(lcControl) << "RECV EDIT MESSAGE REACTION: Invalid event instance";
        return;
    }
    edit->applyReaction();
    edit->deleteLater();
}

QString ZemvoEditMgr::sendReactionStart(const QString &vGroupID, const QString &msgID, const QString &identifier,
                                        bool added)
{
    MessageBody_ReactionMessage reaction;
    reaction.set_identifier(identifier.toStdString());
    reaction.set_added(added);
    const ZemvoEditMessage edit(msgID, reaction, vGroupID);
    if (!edit.isValid())
        qCWarning(lcControl) << "SEND EDIT MESSAGE REACTION: Failed to contruct message, invalid data.";
    return sendEdit(edit);
}

QString ZemvoEditMgr::sendTextEditStart(const QString &vGroupID, const QString &msgID, const QString &text)
{
    // Counts UTF-16 units, not bytes or visible characters, and refuses the limit itself: with a
    // maximum of 1000, a text of 999 passes and one of 1000 does not.
    if (text.size() >= EnvironmentMgr::instance()->maxMessageSize())
        return tr("Message too long");
    // Only the test trims; the text is sent with its surrounding spaces.
    if (text.trimmed().isEmpty())
        return tr("The edited text is empty.");
    MessageBody_Text content;
    content.set_text(text.toStdString());
    const ZemvoEditMessage edit(msgID, content, vGroupID, true);
    if (!edit.isValid())
        qCWarning(lcControl) << "SEND EDIT TEXT MESSAGE: Failed to contruct message, invalid data.";
    return sendEdit(edit);
}

QString ZemvoEditMgr::sendLocationEditStart(const QString &vGroupID, const QString &msgID, double latitude,
                                            double longitude, qint64 shareExpiration)
{
    MessageBody_Location location;
    location.set_latitude(latitude);
    location.set_longitude(longitude);
    location.set_shareexpiration(shareExpiration);
    const ZemvoEditMessage edit(msgID, location, vGroupID);
    if (!edit.isValid())
        qCWarning(lcControl) << "SEND EDIT LOCATION MESSAGE: Failed to contruct message, invalid data.";
    return sendEdit(edit);
}

QString ZemvoEditMgr::sendEdit(const ZemvoEditMessage &edit)
{
    ZemvoConvo *convo = getConvoWithVGroupID(edit.vGroupID());
    if (!convo)
        return tr("No such conversation.");
    QByteArray body;
    if (edit.isValid())
        edit.serialize(body);
    // One test for two cases: an invalid edit, which is not serialised at all, and one whose
    // serialisation failed.
    if (body.isEmpty())
        return tr("The edit could not be built.");
    auto *context = new ZemvoSendContext(edit.messageType(), convo, body, QString(), nullptr, {}, false);
    // The caller's edit is a local object that is gone when the answer arrives, so both IDs travel
    // in the context for sendEditDone to report.
    context->setArgument(ArgVGroupID, edit.vGroupID());
    context->setArgument(ArgMsgID, edit.messageID());
    // The cast gives the handler the base-class type that send expects. It holds as long as the
    // handler is called on a ZemvoEditMgr, as it is when this object is the subscriber.
    if (!send(context, static_cast<void (ZemvoMsgSubscriber::*)(ZemvoSendContext *)>(&ZemvoEditMgr::sendEditDone)))
        return tr("The message service is not running.");
    return QString();
}

// GUI thread: the server has the edit, so this device's copy changes too.
void ZemvoEditMgr::sendEditDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    const QString vGroupID = context->getArgument(ArgVGroupID).toString();
    const QString msgID = context->getArgument(ArgMsgID).toString();
    bool applied = false;
    // Three conditions have to hold: no reported failure, an outbox row, and that row in the sent
    // state. hasOutbox() comes before outbox() is dereferenced.
    const bool ok = !sendFailed(context) && context->hasOutbox() && context->outbox()->state == kSentState;
    if (ok) {
        // Rebuilt from the outbox row, so the local copy is changed from what the row holds, by
        // the same apply methods as a received edit. This has to happen before the row is deleted
        // below.
        const ZemvoEditMessage edit(context->outbox());
        switch (edit.payload()) {
        case ZemvoEditMessage::Payload::Reaction: applied = edit.applyReaction(); break;
        case ZemvoEditMessage::Payload::Location: applied = edit.applyLocation(); break;
        case ZemvoEditMessage::Payload::Text: applied = edit.applyText(this); break;
        case ZemvoEditMessage::Payload::None: break;
        }
    }
    // An edit's outbox row belongs to no conversation (it is no message of
    // its own): it goes with its send.
    if (ZemvoOutbox *row = context->outbox()) {
        row->deleteMessage(true);
        ZemvoDBObject::deferredDelete(row);
    }
    context->deleteLater();
    // The IDs were copied out of the context at the top. ok tells whether the server has the edit,
    // and applied whether the local copy took it: true and false together mean it was sent but not
    // applied here. applied is never true without ok.
    emit signalEditSent(vGroupID, msgID, ok, applied);
}

} // namespace ZemvoCore
