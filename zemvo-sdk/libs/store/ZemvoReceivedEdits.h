#pragma once

#include "MessageBody.pb.h"

#include <QString>

namespace ZemvoCore {

class ZemvoMessage;
class ZemvoUser;

// What a received edit (type 9000), reaction edit (type 9100) or live
// location (type 8000) does to the stored messages and users it names: the
// target is found by the edit's vGroupID and messageID, its body changed and
// saved again, and the sender's live location recorded on the user. The
// edit manager hands each kept edit message here.
class ZemvoReceivedEdits
{
public:
    enum class Outcome {
        Applied,        // the target (or the sender's record) changed
        Unchanged,      // nothing to change (a repeated reaction, a target of another kind)
        UnknownSender,  // the sender of the edit is not known
        TargetMissing,  // expired, recalled, deleted or never here
        SenderMismatch, // the edit is not from the sender of the target
        Invalid,        // the edit carries nothing it could apply
    };

    // What an edit needs of the message that carried it, copied so that it
    // can be applied after that message is gone (on another thread).
    struct Source
    {
        MessageBody body;
        QString vGroupID;
        QString senderUserID; // the sender's user ID hash, as rows keep it
        QString senderAppID;
        ZemvoUser *sender = nullptr; // not owned
        quint64 editTime = 0;        // microseconds
    };
    static Source sourceOf(ZemvoMessage *edit);

    // Any of the three edit kinds, by the edit body's content.
    static Outcome apply(ZemvoMessage *edit);
    static Outcome apply(const Source &edit);

    // Adds or removes the sender's reaction on the target. GUI thread: the
    // target's reaction list is the window's model.
    static Outcome applyReaction(const Source &edit);
    // A content edit or a link preview replaces the target's text.
    static Outcome applyText(const Source &edit);
    // Records the sender's live location, then moves the target location
    // message to the new position.
    static Outcome applyLocation(const Source &edit);

    // A received location message that starts or repeats a live share also
    // records the sender's live location, keeping the later expiration.
    static Outcome recordLocationShare(ZemvoMessage *location);
    static Outcome recordLocationShare(const Source &location, const QString &msgID);
};

} // namespace ZemvoCore
