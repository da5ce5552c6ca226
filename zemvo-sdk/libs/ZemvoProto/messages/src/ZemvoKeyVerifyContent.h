#pragma once

#include "MessageBody.pb.h"

#include <QByteArray>
#include <QString>

struct ZemvoKeyVerifyInfo
{
    enum Kind { None = 0, Request = 1, Acceptance = 2, MarkVerified = 3, Decline = 4, ManualMark = 5 };

    int kind = None;
    QByteArray key;       // data key of the sender's verification information
    QString videoHash;    // data hash of the sender's verification video
    QByteArray verifiedKey;
    QString postponedIDHash;
    bool manuallyUnverified = true;
};

// Key-verification content (type 3000). The kind is not on the wire: the
// reader recovers it from which fields are present.
class ZemvoKeyVerifyContent
{
public:
    // peerUserId is the peer of a one-to-one conversation, empty in rooms.
    // Refused: a request or acceptance without key and video hash, a mark
    // outside a one-to-one conversation, an unknown kind.
    static bool write(MessageBody &body, const QString &senderUserId, const QString &peerUserId,
                      const ZemvoKeyVerifyInfo &info);

    // kind None (logged) when the body is no key verification.
    static ZemvoKeyVerifyInfo read(const MessageBody &body);

    // The line a conversation shows for a key verification. fromSelf: the
    // signed-in user sent it, from this or another device. senderName is
    // the sender's display name; peerName the user it is about (the peer,
    // or for a manual mark the user named by postponedIDHash). Marks from
    // anyone but the user's own devices get no line: they only ever go to
    // the sender's own user.
    static QString displayLine(const ZemvoKeyVerifyInfo &info, bool fromSelf, const QString &senderName,
                               const QString &peerName);
};
