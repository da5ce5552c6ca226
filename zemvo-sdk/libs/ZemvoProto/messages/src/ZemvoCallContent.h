#pragma once

#include "MessageBody.pb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One call-signalling message as the call manager knows it.
struct ZemvoCallInfo
{
    enum Kind { Start = 0, Completed = 1, Missed = 2, Declined = 3, SilentRing = 4 };

    int kind = Start;
    // The CallStatus written for a start or summary; -1 (or a value the
    // schema does not declare) writes the kind's own: START for a start.
    int status = -1;
    QString eventID;
    QByteArray meetingKey;
    QString hostIP;
    QString hostIPv6;
    QStringList participants; // server ID hashes of the invited users
    quint64 version = 0; // written for a start; 0 writes the signalling version
    QString inviteMsgId;
    QString vGroupID;
    QString domain; // null: not written
    QStringList certificates;
    bool isFederated = false;
    QString startMsgId; // the start message a summary or silent ring refers to
    quint64 callDuration = 0;
};

// Call content of MessageBody (type 7000; 7001 to 7005 are the same class).
class ZemvoCallContent
{
public:
    static constexpr quint64 SignallingVersion = 2;

    // senderUserName, targetUsers (every other participant's user ID) and
    // the one member of the kind. False for a kind outside 0 to 4.
    static bool write(MessageBody &body, const QString &senderUserId, const QStringList &otherUserIds,
                      const ZemvoCallInfo &info);

    // False when the body is no call message or names no member.
    static bool read(const MessageBody &body, ZemvoCallInfo *info);

    // The notification type a send request names for a call body: 7001 for
    // a start, 7002 for a completed summary, 7003 for a silent ring, else 0.
    static int notifyType(const MessageBody &body);
};
