#pragma once

#include "ZemvoControlMessage.h"

#include <QList>
#include <QStringList>

#include <memory>

class MessageBody_Control_State;

namespace ZemvoCore {

// One member of a room state.
struct RoomMemberEntry
{
    QString serverIDHash;
    QString userID;
    QByteArray signingKey;
};

// The saved-items vault a room state names.
struct FileVaultInfo
{
    QString guid;
    QString domain;
    QByteArray key;
    QString fileHash;
    bool present = true;
};

// A room state: its members, moderators and settings. Kind 1 creates the
// room; the subclasses change its settings (4) or its members (2).
class ZemvoGroupControlCreateSecureRoom : public ZemvoControlMessage
{
public:
    // Which settings a state changes (its Settings.Identifier entries).
    enum ChangeFlag {
        ChangeNone = 0,
        ChangeModerators = 1,
        ChangeTtl = 2,
        ChangeTitle = 4,
        ChangeDescription = 8,
        ChangeMeetingInfo = 16,
        ChangeBor = 32,
        ChangeFileVault = 64,
    };

    ZemvoGroupControlCreateSecureRoom(const MessageBody_Control_State &state, const QString &vGroupID,
                                      CtlMsgType kind = CtlCreateRoom);

    // Moderators and a ttl that is not negative.
    bool isValid() const override;

    QList<std::shared_ptr<RoomMemberEntry>> members;
    QStringList moderators; // server ID hashes
    int ttl = 0;
    int bor = 0; // never below 0
    QString title;
    QString description;
    int changeFlags = ChangeNone;
    FileVaultInfo fileVaultInfo;
};

} // namespace ZemvoCore
