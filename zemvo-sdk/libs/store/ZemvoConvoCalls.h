#pragma once

#include "ZemvoConvoRecords.h"

#include <QString>

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoMessage;

// The call records of one conversation: the current call (from a stored or
// arriving call-start message, or set by the call control) and the calls
// map the call control keeps by call id. Owned by its conversation and
// working on the row's currentCall and calls. No lock of their own: they
// change on the GUI thread and on the workers that apply call control
// messages, as their callers arrange; the one statement runs under the
// database mutex.
class ZemvoConvoCalls
{
public:
    // How far back the last active call is looked for at sign-in.
    static constexpr qint64 lookBackSeconds = 86400;

    explicit ZemvoConvoCalls(ZemvoConvo &convo);
    ZemvoConvoCalls(const ZemvoConvoCalls &) = delete;
    ZemvoConvoCalls &operator=(const ZemvoConvoCalls &) = delete;

    // Every field but active is taken; a change of active is stored and,
    // with notify, told to the conversation list.
    void setCallInfo(const ZemvoCallRecord &record, bool notify);
    // The same for the map record of the call id (made when missing); a
    // change of active is always told.
    void setCallInfoForCallId(const ZemvoCallRecord &record);
    ZemvoCallRecord *getCallInfo(const QString &callId);
    bool hasCallInfo(const QString &callId);
    void removeCallInfo(const QString &callId);
    // Empties the current call record; a record that was active tells the
    // conversation list of the change.
    void clearCallInfo();
    // The first map record of the conversation id; not the current call.
    ZemvoCallRecord *getCallInfoForVGroupID(const QString &vGroupID);
    ZemvoMessage *getCallStartMessage(const QString &callId);
    // The current call from the newest stored call-start message of the
    // last day; false when there is none usable.
    bool loadLastActiveCall();
    // The current call from a cached call-start message, unless a call is
    // already active.
    void updateCallInfoFromMessage(ZemvoMessage *message);

private:
    // The conversation id a one-to-one call start must carry; empty for
    // rooms and groups.
    QString requiredCallGroup() const;

    ZemvoConvo &m_convo;
};

} // namespace ZemvoCore
