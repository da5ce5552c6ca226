/*
 * Applies received edits to the stored message they name. The carrying message is first copied
 * into a Source, then apply() picks the reaction, text or location path by the body's content.
 * Each path checks the sender, looks up the target, changes its body, stores it and reports an
 * Outcome. Text and location edits work on a copy of the body and must come from the target's
 * sender, while a reaction goes through the target's live list and may come from any known user.
 * Live locations are also recorded on the sending user.
 */
#include "ZemvoReceivedEdits.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoEditContent.h"
#include "ZemvoLocationContent.h"
#include "ZemvoMessage.h"
#include "ZemvoReactionList.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

namespace ZemvoCore {

namespace {

using Outcome = ZemvoReceivedEdits::Outcome;

// The sender as a reaction list names users: by server ID hash.
ZemvoUser *knownSender(const ZemvoReceivedEdits::Source &edit)
{
    // An empty hash counts as unknown, because votes are added and removed by that hash.
    ZemvoUser *sender = edit.sender;
    return sender && !sender->getServerIDHash().isEmpty() ? sender : nullptr;
}

// An empty group ID, an unknown conversation, an unknown message and a deleted one all give null,
// which the callers report as TargetMissing.
ZemvoMessage *findTarget(const ZemvoReceivedEdits::Source &edit, const QString &messageID)
{
    ZemvoConvo *convo = edit.vGroupID.isEmpty() ? nullptr : getConvoWithVGroupID(edit.vGroupID);
    ZemvoMessage *target = convo ? convo->getMessageWithMsgID(messageID) : nullptr;
    if (!target || target->isDeleted())
        return nullptr;
    // A body without content is parsed first, since the callers go on to read and change
    // target->body.
    if (target->body.content_case() == MessageBody::CONTENT_NOT_SET)
        target->parseBody(false, false);
    return target;
}

// Two empty IDs do not match: an edit without a sender user ID is refused.
bool sameSender(const ZemvoReceivedEdits::Source &edit, ZemvoMessage *target)
{
    return !edit.senderUserID.isEmpty() && edit.senderUserID == target->senderUserID;
}

quint64 editTimeOf(const ZemvoMessage *message)
{
    return ZemvoBodyContent::editTime(message->timestamp, message->usec);
}

// Re-serialises the changed body into the row, derives its fields again,
// tells the views and saves the row when it is stored.
void storeChangedBody(ZemvoMessage *target, const MessageBody &changed)
{
    target->setBody(changed, true, target->id() > 0);
}

} // namespace

// The user is the one thing not copied: it stays a bare pointer and must outlive the Source.
ZemvoReceivedEdits::Source ZemvoReceivedEdits::sourceOf(ZemvoMessage *edit)
{
    Source source;
    source.body = edit->body;
    source.vGroupID = edit->vGroupID;
    source.senderUserID = edit->senderUserID;
    source.senderAppID = edit->senderAppID;
    source.sender = edit->getSenderUser();
    source.editTime = editTimeOf(edit);
    return source;
}

Outcome ZemvoReceivedEdits::apply(ZemvoMessage *edit)
{
    return edit ? apply(sourceOf(edit)) : Outcome::Invalid;
}

Outcome ZemvoReceivedEdits::apply(const Source &edit)
{
    // Reactions are tested first, so kindOf() is asked just about bodies that carry none.
    if (edit.body.has_reactionmessage())
        return applyReaction(edit);
    switch (ZemvoEditContent::kindOf(edit.body)) { // logs the unsupported forms
    case ZemvoEditContent::Kind::ContentEdit:
    case ZemvoEditContent::Kind::LinkPreview:
        return applyText(edit);
    case ZemvoEditContent::Kind::LocationUpdate:
        return applyLocation(edit);
    case ZemvoEditContent::Kind::Invalid:
        break;
    }
    return Outcome::Invalid;
}

Outcome ZemvoReceivedEdits::applyReaction(const Source &edit)
{
    ZemvoUser *sender = knownSender(edit);
    if (!sender) {
        qCWarning(lcStore) << "EDIT REACTION: Error, The sender of the edit message could not be determined.";
        return Outcome::UnknownSender;
    }
    const MessageBody_ReactionMessage &reaction = edit.body.reactionmessage();
    ZemvoMessage *target = findTarget(edit, QString::fromStdString(reaction.messageid()));
    if (!target) {
        qCWarning(lcStore) << "EDIT REACTION: Ignored, as original message has been expired, recalled, or deleted.";
        return Outcome::TargetMissing;
    }
    // A message without reactions has no list, so one is made even for a removal. If that removal
    // finds nothing, the list is still empty and is released again below.
    if (!target->reactions)
        target->createReactionList();
    ZemvoReactionList *list = target->reactions;
    const QString identifier = QString::fromStdString(reaction.identifier());
    // False means the vote was already there, or already gone; the row is then not written again.
    const bool changed = reaction.added()
                             ? list->addReaction(target->getMsgID(), identifier, sender->getServerIDHash())
                             : list->removeReaction(target->getMsgID(), identifier, sender->getServerIDHash());
    if (!changed) {
        if (list->rowCount() == 0)
            target->releaseReactionList();
        return Outcome::Unchanged;
    }
    // The body takes over the list before the list may be released. An emptied list must be
    // written too, or the last removed reaction would stay in the body.
    list->writeToBody(&target->body);
    if (list->rowCount() == 0)
        target->releaseReactionList();
    // The list is the view's model: the body is written again without
    // parsing it, which would replace the list.
    target->serializeBody(true, target->id() > 0);
    return Outcome::Applied;
}

Outcome ZemvoReceivedEdits::applyText(const Source &edit)
{
    const MessageBody &body = edit.body;
    // A content edit counts only when it has a text part, an edit only when it has a link preview.
    const bool hasText = (body.has_editcontent() && body.editcontent().has_text()) ||
                         (body.has_edit() && body.edit().has_linkpreview());
    if (!hasText) {
        qCWarning(lcStore) << "EDIT MESSAGE: Ignored, could not extract text information for edit.";
        return Outcome::Invalid;
    }
    if (!knownSender(edit)) {
        qCWarning(lcStore) << "EDIT MESSAGE: Error, The sender of the edit message could not be determined.";
        return Outcome::UnknownSender;
    }
    ZemvoMessage *target = findTarget(edit, ZemvoEditContent::targetMessageID(body));
    if (!target) {
        qCWarning(lcStore) << "EDIT MESSAGE: Ignored, as original message has been expired, recalled, or deleted.";
        return Outcome::TargetMissing;
    }
    // Text can be changed only by its own sender; applyReaction() has no such check, since others
    // may react.
    if (!sameSender(edit, target)) {
        qCWarning(lcStore) << "EDIT MESSAGE: Error, The sender of the edit message did not match the original sender.";
        return Outcome::SenderMismatch;
    }
    // The edit goes into a copy, so one that does not apply leaves the target's body and its
    // stored row as they were.
    MessageBody changed = target->body;
    if (ZemvoEditContent::applyTextEdit(changed, body, edit.editTime) != ZemvoEditContent::Result::Applied)
        return Outcome::Unchanged; // a target that is no text stays as it is
    storeChangedBody(target, changed);
    const bool contentEdit = body.has_editcontent();
    qCInfo(lcStore).noquote() << (contentEdit ? "EDIT MESSAGE: SDK text content updated. msgId = "
                                              : "EDIT MESSAGE: SDK link preview updated. msgId = ")
                                     + target->getMsgID();
    return Outcome::Applied;
}

Outcome ZemvoReceivedEdits::applyLocation(const Source &edit)
{
    const MessageBody &body = edit.body;
    if (!body.has_edit() || !body.edit().has_location()) {
        qCWarning(lcStore) << "EDIT MESSAGE: Ignored, could not extract location information for edit.";
        return Outcome::Invalid;
    }
    ZemvoUser *sender = knownSender(edit);
    if (!sender) {
        qCWarning(lcStore) << "EDIT MESSAGE: Error, The sender of the edit location message could not be determined.";
        return Outcome::UnknownSender;
    }
    // The record holds whatever becomes of the target message.
    const MessageBody_Location &update = body.edit().location();
    // The user's record is written before the target is looked up, so TargetMissing,
    // SenderMismatch and Unchanged can all be returned after that record has changed. The update's
    // expiration is taken as it comes, so it may also end the share earlier; recordLocationShare()
    // merges it instead.
    const QString messageID = ZemvoEditContent::targetMessageID(body);
    sender->setLocationShare(edit.senderAppID, messageID, edit.editTime, update.shareexpiration(),
                             update.latitude(), update.longitude());
    qCInfo(lcStore) << "EDIT MESSAGE: Updated user live location.";

    ZemvoMessage *target = findTarget(edit, messageID);
    if (!target) {
        qCWarning(lcStore) << "EDIT MESSAGE: Ignored, as original message has been expired, recalled, or deleted.";
        return Outcome::TargetMissing;
    }
    if (!sameSender(edit, target)) {
        qCWarning(lcStore)
            << "EDIT MESSAGE: Error, The sender of the edit loation message did not match the original sender.";
        return Outcome::SenderMismatch;
    }
    // A copy again, so that a target of another kind keeps its body.
    MessageBody changed = target->body;
    if (ZemvoEditContent::applyLocationUpdate(changed, body, edit.editTime) != ZemvoEditContent::Result::Applied)
        return Outcome::Unchanged; // logged: the target is no location
    storeChangedBody(target, changed);
    qCInfo(lcStore) << "EDIT MESSAGE: Updated location message for live location.";
    return Outcome::Applied;
}

Outcome ZemvoReceivedEdits::recordLocationShare(ZemvoMessage *location)
{
    return location ? recordLocationShare(sourceOf(location), location->getMsgID()) : Outcome::Invalid;
}

// No target is looked up here: the location message is itself the share, and msgID is the ID under
// which the user's record keeps it.
Outcome ZemvoReceivedEdits::recordLocationShare(const Source &location, const QString &msgID)
{
    if (!location.body.has_location())
        return Outcome::Invalid;
    const MessageBody_Location &share = location.body.location();
    // A location that is no live share leaves the user's record alone.
    if (!ZemvoLocationContent::isLiveShare(share))
        return Outcome::Unchanged;
    ZemvoUser *sender = knownSender(location);
    if (!sender)
        return Outcome::UnknownSender;
    // The expiration already on the user goes into the merge, so a repeated share with an earlier
    // end does not shorten the running one.
    const qint64 expiration =
        ZemvoLocationContent::mergedExpiration(sender->getLocationShareExpiration(), share.shareexpiration());
    sender->setLocationShare(location.senderAppID, msgID, location.editTime, expiration, share.latitude(),
                             share.longitude());
    return Outcome::Applied;
}

} // namespace ZemvoCore
