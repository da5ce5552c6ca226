#pragma once

#include "MessageBody.pb.h"

#include <QString>

// Edits of earlier messages (type 9000) as far as the bodies go: building
// them, telling their kinds apart and applying them to the stored body of
// the target. Finding the target and checking its sender is the caller's.
class ZemvoEditContent
{
public:
    enum class Kind { Invalid, ContentEdit, LinkPreview, LocationUpdate };

    enum class Result {
        Applied,
        TargetNotText,     // left unchanged
        TargetNotLocation, // left unchanged, logged
        NotApplicable,     // the edit is not of the kind asked for
    };

    // A text edit: editContent {messageID, text}, isContentEdited true and
    // editTimestamp 0. Without text the body keeps only the messageID and
    // the failure is logged.
    static bool buildContentEdit(MessageBody &body, const QString &messageID, const MessageBody_Text *text);

    // A link preview (text) or live-location update (location) of an
    // earlier message; neither is a logged failure.
    static bool buildEdit(MessageBody &body, const QString &messageID, const MessageBody_Text *linkPreview,
                          const MessageBody_Location *location);

    // Logs the unsupported forms.
    static Kind kindOf(const MessageBody &edit);

    static QString targetMessageID(const MessageBody &edit);

    // Replaces the target's text by the edit's. A content edit also marks
    // the target edited at editTime (microseconds).
    static Result applyTextEdit(MessageBody &target, const MessageBody &edit, quint64 editTime);

    // Moves a stored location message to the update's position.
    static Result applyLocationUpdate(MessageBody &target, const MessageBody &edit, quint64 editTime);
};
