#pragma once

#include <QString>

namespace ZemvoCore {

class ZemvoMessage;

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

    // Any of the three edit kinds, by the edit body's content.
    static Outcome apply(ZemvoMessage *edit);

    // Adds or removes the sender's reaction on the target.
    static Outcome applyReaction(ZemvoMessage *edit);
    // A content edit or a link preview replaces the target's text.
    static Outcome applyText(ZemvoMessage *edit);
    // Records the sender's live location, then moves the target location
    // message to the new position.
    static Outcome applyLocation(ZemvoMessage *edit);

    // A received location message that starts or repeats a live share also
    // records the sender's live location, keeping the later expiration.
    static Outcome recordLocationShare(ZemvoMessage *location);
};

} // namespace ZemvoCore
