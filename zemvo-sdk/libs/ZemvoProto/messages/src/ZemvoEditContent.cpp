/*
 * Writes edits of earlier messages into a body, classifies received ones and merges them into the
 * stored target. Text edits travel in editcontent, link previews and location updates in edit;
 * where both are present, editcontent is looked at first. The apply methods check the edit, then
 * the target, and change the target only once both fit, because the mutable accessors would
 * otherwise create the missing content.
 */
#include "ZemvoEditContent.h"

#include "ZemvoProtoLog.h"

bool ZemvoEditContent::buildContentEdit(MessageBody &body, const QString &messageID, const MessageBody_Text *text)
{
    MessageBody_EditContent *edit = body.mutable_editcontent();
    // Drops text from an earlier use of the body, so a refused call cannot leave it beside the new
    // ID.
    edit->Clear();
    edit->set_messageid(messageID.toStdString());
    if (!text) {
        qCWarning(zemvoProtoLog) << "EDIT CONTENT MESSAGE: Invalid edit message data, cannot create edit message.";
        return false;
    }
    edit->mutable_text()->CopyFrom(*text);
    body.set_iscontentedited(true);
    body.set_edittimestamp(0);
    return true;
}

bool ZemvoEditContent::buildEdit(MessageBody &body, const QString &messageID, const MessageBody_Text *linkPreview,
                                 const MessageBody_Location *location)
{
    MessageBody_Edit *edit = body.mutable_edit();
    edit->Clear();
    edit->set_messageid(messageID.toStdString());
    // The link preview wins when both are given. With neither, edit holds only the ID, which gives
    // kindOf nothing to recognise.
    if (linkPreview) {
        edit->mutable_linkpreview()->CopyFrom(*linkPreview);
        return true;
    }
    if (location) {
        edit->mutable_location()->CopyFrom(*location);
        return true;
    }
    qCWarning(zemvoProtoLog) << "EDIT MESSAGE: Invalid edit message data, cannot create edit message.";
    return false;
}

ZemvoEditContent::Kind ZemvoEditContent::kindOf(const MessageBody &edit)
{
    if (edit.has_editcontent()) {
        // An editcontent without text ends as Invalid and does not fall through to edit.
        if (edit.editcontent().has_text())
            return Kind::ContentEdit;
        qCWarning(zemvoProtoLog) << "EDIT CONTENT MESSAGE: Editing invalid/unsupported message type.";
        return Kind::Invalid;
    }
    if (edit.has_edit()) {
        if (edit.edit().has_linkpreview())
            return Kind::LinkPreview;
        if (edit.edit().has_location())
            return Kind::LocationUpdate;
    }
    qCWarning(zemvoProtoLog) << "EDIT MESSAGE: Editing invalid/unsupported message type.";
    return Kind::Invalid;
}

// The ID is returned even for edits that kindOf calls Invalid, and for reactions, which kindOf
// does not look at. The result is empty when the body has none of the three.
QString ZemvoEditContent::targetMessageID(const MessageBody &edit)
{
    if (edit.has_editcontent())
        return QString::fromStdString(edit.editcontent().messageid());
    if (edit.has_edit())
        return QString::fromStdString(edit.edit().messageid());
    if (edit.has_reactionmessage())
        return QString::fromStdString(edit.reactionmessage().messageid());
    return QString();
}

ZemvoEditContent::Result ZemvoEditContent::applyTextEdit(MessageBody &target, const MessageBody &edit,
                                                        quint64 editTime)
{
    const bool contentEdit = edit.has_editcontent() && edit.editcontent().has_text();
    const bool linkPreview = edit.has_edit() && edit.edit().has_linkpreview();
    if (!contentEdit && !linkPreview) {
        qCWarning(zemvoProtoLog) << "EDIT MESSAGE: Ignored, could not extract text information for edit.";
        return Result::NotApplicable;
    }
    if (!target.has_text())
        return Result::TargetNotText;
    if (contentEdit) {
        target.mutable_text()->CopyFrom(edit.editcontent().text());
        // The flag is the edit's own, so an edit carrying false clears the mark on the target. The
        // time is the caller's, as buildContentEdit writes 0 into the edit.
        target.set_iscontentedited(edit.iscontentedited());
        target.set_edittimestamp(editTime);
    } else {
        // A link preview completes the text; it does not mark it edited.
        target.mutable_text()->CopyFrom(edit.edit().linkpreview());
    }
    return Result::Applied;
}

ZemvoEditContent::Result ZemvoEditContent::applyLocationUpdate(MessageBody &target, const MessageBody &edit,
                                                              quint64 editTime)
{
    if (!edit.has_edit() || !edit.edit().has_location()) {
        qCWarning(zemvoProtoLog) << "EDIT MESSAGE: Ignored, could not extract location information for edit.";
        return Result::NotApplicable;
    }
    if (!target.has_location()) {
        qCWarning(zemvoProtoLog)
            << "EDIT MESSAGE: Error, could not extract location from cached body, changes won't be persisted!";
        return Result::TargetNotLocation;
    }
    const MessageBody_Location &update = edit.edit().location();
    MessageBody_Location *location = target.mutable_location();
    // Copied one by one so that whatever else the stored location holds survives, unlike the
    // whole-message copy of a text edit.
    location->set_latitude(update.latitude());
    location->set_longitude(update.longitude());
    location->set_shareexpiration(update.shareexpiration());
    target.set_edittimestamp(editTime);
    return Result::Applied;
}
