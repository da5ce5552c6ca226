#pragma once

#include <QString>

class MessageBody;

namespace ZemvoCore {

class ZemvoControlMessage;
class ZemvoMessage;
class ZemvoUser;

// Turns the control part of a received body into its control message.
class ZemvoControlMessageFactory
{
public:
    // A new message (owned by the caller) carrying the vGroupID, or null
    // (logged) for a body that is not a control body or whose action has
    // no message of its own.
    static ZemvoControlMessage *controlMessageFromBody(const MessageBody &body, const QString &vGroupID);

    // The line of a control message for its sender: the sender's display
    // name (user ID as fallback; empty without a sender), and whether the
    // sender is the signed-in user.
    static QString controlDisplayText(ZemvoUser *sender, ZemvoControlMessage *message);
    // The line of a stored message's parsed control body; empty when it
    // builds no control message.
    static QString displayTextOf(ZemvoMessage *message);
};

} // namespace ZemvoCore
