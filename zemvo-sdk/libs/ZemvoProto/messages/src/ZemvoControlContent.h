#pragma once

#include "MessageBody.pb.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

struct ZemvoRoomMember
{
    QString idHash;
    QString name; // plain user ID
    QByteArray pubkey;
};

// A control body read into the values its control message needs.
struct ZemvoControlReading
{
    enum Change {
        ChangeTtl = 0x1,
        ChangeBor = 0x2,
        ChangeTitle = 0x4,
        ChangeDesc = 0x8,
        ChangeMeetingInfo = 0x10,
        ChangeMasters = 0x20,
        ChangeFileVault = 0x40,
    };
    Q_DECLARE_FLAGS(Changes, Change)

    int kind = 0;
    bool hasParent = false;
    QByteArray parent;
    bool hasIdentifier = false;
    QByteArray identifier;
    QList<ZemvoRoomMember> members;
    QStringList moderators; // idhash of members marked master
    bool hasTtl = false;
    qint32 ttl = 0;
    bool hasBor = false;
    qint32 bor = 0;
    bool hasTitle = false;
    QString title;
    bool hasDesc = false;
    QString desc;
    bool hasFileVault = false;
    QString vaultGuid;
    QByteArray vaultKey;
    QString vaultFileHash;
    QString vaultDomain;
    Changes changes;
    QStringList addedMembers;   // duplicates removed
    QStringList deletedMembers; // duplicates removed
    bool reAdded = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(ZemvoControlReading::Changes)

// Group-control content (types 4001 to 4014): the control kinds with their
// message types and the rules for reading and filling MessageBody.Control.
class ZemvoControlContent
{
public:
    enum Kind {
        KindUnknown = 0,
        CreateRoom = 1,
        ModifyRoomMembers = 2,
        LeaveRoom = 3,
        ModifyRoomParams = 4,
        DeleteRoom = 6,
        DeleteMessage = 7,
        RecoveryRequest = 8,
        RecoveryResponse = 9,
        HistoryRequest = 10,
        HistoryResponse = 11,
        MessageAttributes = 12,
        AttribsSyncRequest = 13,
        ModifyPrivateProperty = 14,
    };

    static QString kindText(int kind);
    // The kind whose text this is (case-sensitive); KindUnknown otherwise.
    static int kindForText(const QString &text);
    static QString typeName(int kind);
    static int messageTypeForKind(int kind); // 0 for an unknown kind
    static int kindForMessageType(int messageType);
    // The action member a sender writes; ACTION_NOT_SET for kinds that have
    // no sender.
    static MessageBody_Control::ActionCase actionForKind(int kind);

    // Fills `reading` from a control body; false (and logged) for any other
    // content, for the sync request and for a control without action.
    static bool read(const MessageBody &body, ZemvoControlReading *reading);

    // The changes list of a room creation or settings change, in the fixed
    // order; member changes list none.
    static void writeChanges(MessageBody_Control_State &state, int kind, ZemvoControlReading::Changes changes);

    // The vault is written only when guid, key and fileHash are all set.
    static bool writeFileVaultInfo(MessageBody_Control_State &state, const QString &guid, const QByteArray &key,
                                   const QString &fileHash, const QString &domain);

    // Identifier of the room state a change creates: SHA3-512 over the
    // parent identifier read as text up to its first zero byte ("0" without
    // a parent), the app ID and the sender's server ID hash decoded from hex.
    // Empty when either hex text is not whole, clean hex.
    static QByteArray stateIdentifier(const QByteArray &parent, const QString &appIdHex,
                                      const QString &senderIdHashHex);

    // Kinds that name the peer in targetUsers in a one-to-one conversation.
    static bool targetsPeer(int kind, const QString &vGroupID);

    // The settings values as control messages hold them: the low 32 bits,
    // burn-on-read never negative.
    static qint32 heldTtl(quint64 ttl) { return static_cast<qint32>(static_cast<quint32>(ttl)); }
    static qint32 heldBor(quint64 bor);

private:
    static void readState(const MessageBody_Control_State &state, ZemvoControlReading *reading);
};
