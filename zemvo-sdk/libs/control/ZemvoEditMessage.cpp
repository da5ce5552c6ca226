/*
 * Holds one edit as a protobuf body plus its source data, whichever way it was made. The row
 * constructor fills m_source through readRow, and the sender's constructors build the same kind of
 * body themselves. From there an edit goes one of two ways: serialize wraps it with sender and
 * targets through buildBody, or an apply method passes m_source to ZemvoReceivedEdits. m_payload
 * says which content is present and which apply method fits.
 */
#include "ZemvoEditMessage.h"

#include "ZemvoBodyContent.h"
#include "ZemvoControlLog.h"
#include "ZemvoControlPeer.h"
#include "ZemvoConvo.h"
#include "ZemvoEditContent.h"
#include "ZemvoEditMgr.h"
#include "ZemvoMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

namespace {

using Outcome = ZemvoReceivedEdits::Outcome;

// Refusals are logged where they happen; "nothing to change" is no error.
bool succeeded(Outcome outcome)
{
    return outcome == Outcome::Applied || outcome == Outcome::Unchanged;
}

} // namespace

ZemvoEditMessage::ZemvoEditMessage(ZemvoMessage *message)
{
    // A null row leaves the defaults: not valid, Payload::None and an empty messageID.
    if (message)
        readRow(message);
}

ZemvoEditMessage::ZemvoEditMessage(const QString &messageID, const MessageBody_Location &location,
                                   const QString &vGroupID)
    : m_valid(true), m_messageID(messageID), m_payload(Payload::Location)
{
    // The body gets the shape a received row has, so buildBody and the apply methods can read
    // m_source without knowing where the edit came from.
    m_source.vGroupID = vGroupID;
    MessageBody_Edit *edit = m_source.body.mutable_edit();
    edit->set_messageid(messageID.toStdString());
    *edit->mutable_location() = location;
}

ZemvoEditMessage::ZemvoEditMessage(const QString &messageID, const MessageBody_ReactionMessage &reaction,
                                   const QString &vGroupID)
    : m_valid(true), m_messageID(messageID), m_payload(Payload::Reaction)
{
    m_source.vGroupID = vGroupID;
    *m_source.body.mutable_reactionmessage() = reaction;
    // The ID must be set after the copy, because the assignment replaces the whole submessage,
    // including any ID the given reaction held.
    m_source.body.mutable_reactionmessage()->set_messageid(messageID.toStdString());
}

ZemvoEditMessage::ZemvoEditMessage(const QString &messageID, const MessageBody_Text &text, const QString &vGroupID,
                                   bool isContentEdited)
    : m_valid(true), m_messageID(messageID), m_payload(Payload::Text), m_isContentEdited(isContentEdited)
{
    m_source.vGroupID = vGroupID;
    // The flag picks the builder here and is tested again in buildBody, which looks for the
    // content-edit field when it is set and for the plain edit field otherwise. The two places
    // have to stay in step.
    if (isContentEdited)
        ZemvoEditContent::buildContentEdit(m_source.body, messageID, &text);
    else
        ZemvoEditContent::buildEdit(m_source.body, messageID, &text, nullptr);
}

void ZemvoEditMessage::readRow(ZemvoMessage *message)
{
    // A row that still has just its raw bytes is parsed into its own body first, because sourceOf
    // and the switch below work on parsed content. If the bytes yield no content, the default case
    // leaves the edit invalid.
    if (message->body.content_case() == MessageBody::CONTENT_NOT_SET && !message->bodyData.isEmpty())
        message->body.ParseFromArray(message->bodyData.constData(), message->bodyData.size());
    m_source = ZemvoReceivedEdits::sourceOf(message);
    const MessageBody &body = m_source.body;
    switch (body.content_case()) {
    case MessageBody::kEdit:
        m_messageID = QString::fromStdString(body.edit().messageid());
        // A location is looked for before a link preview, and a link preview counts as Text. An
        // edit with neither becomes invalid but keeps the ID of its target.
        m_payload = body.edit().has_location() ? Payload::Location
                    : body.edit().has_linkpreview() ? Payload::Text
                                                    : Payload::None;
        m_valid = m_payload != Payload::None;
        if (!m_valid)
            qCDebug(lcControl) << "EDIT MESSAGE: Editing invalid/unsupported message type.";
        break;
    case MessageBody::kEditContent:
        m_messageID = QString::fromStdString(body.editcontent().messageid());
        m_valid = body.editcontent().has_text();
        m_payload = m_valid ? Payload::Text : Payload::None;
        if (m_valid) {
            // Filled for content edits alone; for the other kinds editTimestamp() stays 0 and
            // isContentEdited() stays false.
            m_editTimestamp = body.edittimestamp();
            m_isContentEdited = body.iscontentedited();
        } else {
            qCDebug(lcControl) << "EDIT CONTENT MESSAGE: Editing invalid/unsupported message type.";
        }
        break;
    case MessageBody::kReactionMessage:
        m_messageID = QString::fromStdString(body.reactionmessage().messageid());
        m_payload = Payload::Reaction;
        m_valid = true;
        break;
    default:
        break;
    }
}

// Text and location edits share one type, so a receiver tells them apart by the body.
// ZemvoEditMgr::handlesMessageType accepts these same two values and must follow any change here.
int ZemvoEditMessage::messageType() const
{
    return m_payload == Payload::Reaction ? ZemvoBodyContent::MsgType_ReactionEdit : ZemvoBodyContent::MsgType_Edit;
}

bool ZemvoEditMessage::buildBody(MessageBody &body) const
{
    if (ZemvoUser *self = getSelfUser())
        body.set_senderusername(self->getUserID().toStdString());
    ZemvoConvo *convo = getConvoWithVGroupID(m_source.vGroupID);
    if (!convo) {
        qCDebug(lcControl)
            << "EDIT MESSAGE: Error - Protocol Buffer construction error, could not retrieve convo for message.";
        return true;
    }
    // Adds something for one-to-one conversations only, so a room or group edit goes on without
    // target users.
    addOneToOneTargetUsers(body, convo);
    const MessageBody &edit = m_source.body;
    // The reaction is tested first because it has its own body field; the content-edit flag
    // matters only for the remaining payloads.
    if (m_payload == Payload::Reaction) {
        *body.mutable_reactionmessage() = edit.reactionmessage();
    } else if (m_isContentEdited) {
        if (m_payload == Payload::Text && edit.has_editcontent()) {
            *body.mutable_editcontent() = edit.editcontent();
            body.set_iscontentedited(true);
            body.set_edittimestamp(0);
        } else {
            // The fallback body still names the target message but carries no new text.
            body.mutable_editcontent()->set_messageid(m_messageID.toStdString());
            qCDebug(lcControl) << "EDIT CONTENT MESSAGE: Invalid edit message data, cannot create edit message.";
        }
    } else {
        if (edit.has_edit() && m_payload != Payload::None)
            *body.mutable_edit() = edit.edit();
        else {
            body.mutable_edit()->set_messageid(m_messageID.toStdString());
            qCDebug(lcControl) << "EDIT MESSAGE: Invalid edit message data, cannot create edit message.";
        }
    }
    return true;
}

void ZemvoEditMessage::serialize(QByteArray &out) const
{
    // Cleared first, so that a failed serialisation leaves out empty; sendEdit takes an empty body
    // as the sign that the edit could not be built.
    out.clear();
    MessageBody body;
    buildBody(body);
    std::string bytes;
    if (!body.SerializeToString(&bytes)) {
        qCDebug(lcControl).noquote() << "EDIT MESSAGE: Error - Failed to Serialize Message:\n"
                                            + QString::fromStdString(body.DebugString());
        return;
    }
    out = QByteArray::fromStdString(bytes);
}

bool ZemvoEditMessage::applyText(ZemvoEditMgr *manager) const
{
    if (m_payload != Payload::Text) {
        qCDebug(lcControl) << "EDIT MESSAGE: Ignored, could not extract text information for edit.";
        return false;
    }
    const Outcome outcome = ZemvoReceivedEdits::applyText(m_source);
    // The image is asked for only after a real change: a link preview applied a second time comes
    // back as Unchanged and starts no further download. Content edits have no edit field in their
    // body and are passed over too.
    if (outcome == Outcome::Applied && manager && m_source.body.has_edit()) {
        // A link preview whose image this device has not got yet.
        ZemvoConvo *convo = getConvoWithVGroupID(m_source.vGroupID);
        // The target is looked up again because applyText returns an outcome, not the message. The
        // link image fields are read from its metadata after the edit has been applied.
        ZemvoMessage *target = convo ? convo->getMessageWithMsgID(m_messageID) : nullptr;
        if (target && !target->metadata.linkImageGuid.isEmpty())
            emit manager->signalDownloadLinkImages(target, target->metadata.linkImageGuid,
                                                   target->metadata.linkImageKey,
                                                   target->metadata.linkImageFileHash,
                                                   target->metadata.linkImageDomain);
    }
    // Unchanged counts as success here, so applying the same text twice returns true both times.
    return succeeded(outcome);
}

// Stricter than the text and reaction versions: Unchanged gives false here, because only Applied
// counts.
bool ZemvoEditMessage::applyLocation() const
{
    if (m_payload != Payload::Location) {
        qCCritical(lcControl) << "EDIT MESSAGE: Ignored, could not extract location information for edit.";
        return false;
    }
    // A target that is no location message was not moved.
    return ZemvoReceivedEdits::applyLocation(m_source) == Outcome::Applied;
}

bool ZemvoEditMessage::applyReaction() const
{
    if (m_payload != Payload::Reaction)
        return true;
    return succeeded(ZemvoReceivedEdits::applyReaction(m_source));
}

} // namespace ZemvoCore
