#pragma once

#include "ZemvoControlMessage.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaType>
#include <QStringList>

#include <memory>

class MessageBody_Control_State;
struct ZemvoControlReading;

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
    Q_DECLARE_TR_FUNCTIONS(ZemvoGroupControlCreateSecureRoom)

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

    // From a received room state (ZemvoControlContent::read).
    ZemvoGroupControlCreateSecureRoom(const ZemvoControlReading &reading, const QString &vGroupID,
                                      CtlMsgType kind = CtlCreateRoom);
    // For sending: members are appended afterwards.
    ZemvoGroupControlCreateSecureRoom(CtlMsgType kind, const QStringList &moderators, int ttl, const QString &title,
                                      const QString &description, int bor, const QString &vGroupID,
                                      const FileVaultInfo &fileVaultInfo);

    // Moderators and a ttl that is not negative.
    bool isValid() const override;
    QByteArray serialize() const override;
    // "%1 created the room" (group, conversation).
    QString displayText(const QString &senderName) const override;
    bool selfInUserList() const override;
    void buildControlBody(MessageBody &body) const override;
    // What a member change adds to the state; nothing here.
    virtual void addMembersToBody(MessageBody_Control_State &state) const;
    // The changes list: every setting for a new room.
    virtual void setChangeFields(MessageBody_Control_State &state) const;
    // Whether the state removes the user of that server ID hash.
    virtual bool containsUser(const QString &serverIDHash) const;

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

Q_DECLARE_METATYPE(ZemvoCore::FileVaultInfo)
