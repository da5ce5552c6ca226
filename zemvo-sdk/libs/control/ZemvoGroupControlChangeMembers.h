#pragma once

#include "ZemvoGroupControlCreateSecureRoom.h"

namespace ZemvoCore {

// A room state that adds or removes members (kind 2).
class ZemvoGroupControlChangeMembers : public ZemvoGroupControlCreateSecureRoom
{
    Q_DECLARE_TR_FUNCTIONS(ZemvoGroupControlChangeMembers)

public:
    ZemvoGroupControlChangeMembers(const ZemvoControlReading &reading, const QString &vGroupID);
    ZemvoGroupControlChangeMembers(const QStringList &addedMembers, const QStringList &deletedMembers,
                                   const QStringList &moderators, int ttl, const QString &title,
                                   const QString &description, int bor, const QString &vGroupID, bool reAdded,
                                   const FileVaultInfo &fileVaultInfo);

    // Members added or removed, moderators and a ttl that is not negative.
    bool isValid() const override;
    QByteArray serialize() const override;
    // Who was added and who removed (the sender's name plays no part).
    QString displayText(const QString &senderName) const override;
    void addMembersToBody(MessageBody_Control_State &state) const override;
    // A member change lists no changes.
    void setChangeFields(MessageBody_Control_State &state) const override;
    bool containsUser(const QString &serverIDHash) const override { return deletedMembers.contains(serverIDHash); }

    QStringList addedMembers;   // server ID hashes, each once
    QStringList deletedMembers; // server ID hashes, each once
    bool reAdded = false;
};

} // namespace ZemvoCore
