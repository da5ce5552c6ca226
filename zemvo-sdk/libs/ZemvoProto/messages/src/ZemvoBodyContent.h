#pragma once

#include "MessageBody.pb.h"

#include <QList>
#include <QString>

// Pairing of message type numbers with the content member of MessageBody,
// and the envelope rules that every writer and reader shares.
class ZemvoBodyContent
{
public:
    enum MessageType : int {
        MsgType_DecryptionError = -1000,
        MsgType_Text = 1000,
        MsgType_KeyVerification = 3000,
        MsgType_Ctrl_CreateRoom = 4001,
        MsgType_Ctrl_ModifyRoomMembers = 4002,
        MsgType_Ctrl_LeaveRoom = 4003,
        MsgType_Ctrl_ModifyRoomParams = 4004,
        MsgType_Ctrl_DeleteRoom = 4005,
        MsgType_Ctrl_RecoveryRequest = 4006,
        MsgType_Ctrl_RecoveryResponse = 4007,
        MsgType_Ctrl_HistoryRequest = 4008,
        MsgType_Ctrl_HistoryResponse = 4009,
        // In the control range, but no control kind has it: never sent,
        // and read as an unsupported type.
        MsgType_Ctrl_Unused = 4010,
        MsgType_Ctrl_DeleteMessage = 4011,
        MsgType_Ctrl_MessageAttributesMsg = 4012,
        MsgType_Ctrl_MessageAttribsSyncReq = 4013,
        MsgType_Ctrl_ModifyPrivateProperty = 4014,
        MsgType_FileShare = 6000,
        MsgType_Call = 7000,
        MsgType_CallStart = 7001,
        MsgType_CallEnd = 7002,
        MsgType_CallSync = 7003,
        MsgType_CallMissed = 7004,
        MsgType_CallDeclined = 7005,
        MsgType_Location = 8000,
        MsgType_Edit = 9000,
        MsgType_ReactionEdit = 9100,
    };

    // Platform code of this desktop client in sourceDevice fields.
    static constexpr quint64 PlatformCode = 4;

    // The content members a writer may pair with a message type (several for
    // an edit); empty for a number that carries no body content.
    static QList<MessageBody::ContentCase> contentsForType(int messageType);

    static bool isControlType(int messageType);
    static bool isCallType(int messageType);

    // Readers accept the ten known members; anything else (none set, or a
    // member of a newer schema) is logged with its case number.
    static bool isReadable(const MessageBody &body);

    // Edits and reaction edits change an earlier message and are never shown.
    static bool isShownByItself(MessageBody::ContentCase content);

    // A conversation is one-to-one unless its vGroupID marks a secure room
    // ("S") or a group ("G").
    static bool isOneToOne(const QString &vGroupID);

    // The peer targets of a one-to-one text, edit, reaction or location body.
    static void setOneToOneTargets(MessageBody &body, const QString &peerUserId, const QString &peerIdHash);

    // Microseconds since the epoch, as edit times are stored.
    static quint64 editTime(qint64 seconds, qint64 microseconds);
};
