#pragma once

#include <QString>

class MessageBody;

namespace ZemvoCore {

class ZemvoControlMessage;

// Turns the control part of a received body into its control message.
class ZemvoControlMessageFactory
{
public:
    // A new message (owned by the caller) carrying the vGroupID, or null
    // (logged) for a body that is not a control body or whose action has
    // no message of its own.
    static ZemvoControlMessage *controlMessageFromBody(const MessageBody &body, const QString &vGroupID);
};

} // namespace ZemvoCore
