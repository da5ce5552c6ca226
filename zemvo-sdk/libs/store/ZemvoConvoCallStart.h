#pragma once

#include "ZemvoConvoRecords.h"

#include <QString>

class MessageBody;

// Reads the call a stored or arriving call message starts.
class ZemvoConvoCallStart
{
public:
    // True when the body is a call start that names its conversation and,
    // for a one-to-one conversation (oneToOneVGroupID not empty), names
    // that conversation and is not a meeting invitation. The record then
    // holds the call's fields; its startMsgId is the start message the body
    // names, else carrierMsgID.
    static bool read(const MessageBody &body, const QString &carrierMsgID, const QString &oneToOneVGroupID,
                     ZemvoCallRecord &record);
};
