#pragma once

// What the incoming-call banner asks of the front controller when the user
// answers: implemented by the front controller, handed to IncomingCallHelper.
class IncomingCallActions
{
public:
    virtual ~IncomingCallActions() = default;

    // Join the ringing call: at once for a one-to-one call, through the AV
    // test window for a meeting.
    virtual void handleAcceptCall(bool meeting) = 0;
    // Decline the ringing call, if any.
    virtual void handleDeclineCall() = 0;
};
