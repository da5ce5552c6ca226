#pragma once

#include <QString>

namespace ZemvoCore {

// Message classes: kept in memory only, always derived from the type.
enum ZemvoMessageClass : int {
    MsgClass_DecryptError = 0,
    MsgClass_Text = 1,
    MsgClass_KeyVerification = 2,
    MsgClass_Control = 3,
    MsgClass_File = 4,
    MsgClass_Call = 5,
    MsgClass_Location = 6,
    MsgClass_Edit = 7,
    MsgClass_Unsupported = 8, // also "type not read yet"
};

// Values of the state column ("Transfer State" in the log).
enum ZemvoMessageState : int {
    MsgState_NotSet = 0,    // downloaded inbox not yet committed
    MsgState_Ready = 1,     // stored by a bulk write, restored
    MsgState_Waiting = 2,   // new outbox, or held while logged out
    MsgState_Failed = 3,    // sending failed
    MsgState_Sent = 4,      // the server confirmed the outbox
    MsgState_Committed = 5, // queued for the bulk write
    MsgState_Sending = 6,   // a send request is running (loads as failed)
};

// Values of the class column.
enum ZemvoMessageRowClass : int { RowClass_Inbox = 1, RowClass_Outbox = 2 };

// The log name of a message type.
QString msgTypeName(int type);
int getMsgClass(int type);
// Create, members, leave and room parameters: the changes that make up a
// room's state.
bool isRoomStateControlType(int type);
// The type column holds the decimal text of the number.
QString msgTypeToString(int type);
int msgTypeFromString(const QString &text);

} // namespace ZemvoCore
