#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small value records a conversation keeps: one member's signing key as
// last stored for the conversation, one call, and the reference to the
// conversation's pinned-file vault.

// One row of "Zemvo_ConvoUser" as the conversation holds it.
struct ZemvoMemberKeyEntry
{
    int userRowId = -1;
    QString serverIDHash;
    QByteArray signingKey;
    // The entry differs from its stored row and must be written.
    bool pendingWrite = false;
};

// A call of the conversation, as carried by its call-start message.
struct ZemvoCallRecord
{
    QString callId;
    QByteArray callKey;
    QString hostIP;
    QString hostIPv6;
    QString startedBy;
    QString startMsgId;
    QStringList participants;
    QString vGroupID;
    bool isInvite = false;
    bool active = false;
    QString domain;
    QStringList certificates;
    bool isFederated = false;
};

// The uploaded pinned-file vault of a room or group.
struct ZemvoVaultRef
{
    QString guid;
    QString domain;
    QByteArray key;
    QString fileHash;
    QByteArray data; // the serialised vault, only after setFileVault
    quint64 timestamp = 0;
    bool flag = true; // meaning owned by the pinned-file component

    // Same upload: key, guid, domain and file hash all equal.
    bool sameUpload(const ZemvoVaultRef &other) const
    {
        return key == other.key && guid == other.guid && domain == other.domain && fileHash == other.fileHash;
    }
};
