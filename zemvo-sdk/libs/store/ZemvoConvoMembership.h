#pragma once

#include "ZemvoConvoRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoUser;

// Who is in one conversation: its members, its moderators and the member
// signing keys as last seen here, with their rows in "Zemvo_ConvoUser" and
// "Zemvo_RoomMaster". Owned by its conversation and working on the row's
// fields: members under the row's membersLock, moderators under its
// moderatorsLock (each recursive), every statement under the database
// mutex taken inside those locks, never the other way round. Readers take
// snapshots under the read lock and work on the copy. The signing keys are
// under the row's memberKeysLock, a leaf lock held for the list alone;
// readers get copies of the entries.
class ZemvoConvoMembership
{
public:
    explicit ZemvoConvoMembership(ZemvoConvo &convo);
    ZemvoConvoMembership(const ZemvoConvoMembership &) = delete;
    ZemvoConvoMembership &operator=(const ZemvoConvoMembership &) = delete;

    // ---- members ----
    bool addMember(ZemvoUser *user);
    bool removeUser(ZemvoUser *user);
    // Deletes the user's member rows of every conversation.
    static bool removeUserFromConvos(ZemvoUser *user);
    bool hasMember(ZemvoUser *user);
    QList<ZemvoUser *> memberSnapshot();
    ZemvoUser *getMemberWithUserID(const QString &userID);
    QString getMemberUserIDs();
    // The signed-in user, then every member with a key entry.
    QList<ZemvoUser *> getKeyedMembers();

    // ---- moderators ----
    bool addModerator(ZemvoUser *user, bool notify);
    bool removeModerator(ZemvoUser *user, bool notify, bool removeFromList);
    void setModerators(const QList<ZemvoUser *> &users);
    bool isModerator(const QString &userID);
    QList<ZemvoUser *> moderatorSnapshot();
    QStringList getModeratorHashes();
    void clearModeratorsDb();
    void saveModeratorsDb(bool clearFirst);

    // ---- member signing keys ----
    // A copy of the user's entry, or none.
    std::optional<ZemvoMemberKeyEntry> getMemberSigningKeyEntry(ZemvoUser *user);
    bool updateMemberSigningKey(ZemvoUser *user, const QByteArray &key);
    bool updateMemberSigningKeyForHash(const QString &serverIDHash, const QByteArray &key);
    bool resetMemberSigningKey(ZemvoUser *user);
    bool removeMemberSigningKeyEntry(ZemvoUser *user);
    bool hasMemberSigningKey(ZemvoUser *user);
    // False when the row could not be written (nothing is then stored).
    bool saveConvoUser(int userRowId, const QByteArray &key);
    // False when an entry could not be written; it stays pending.
    bool saveMemberSigningKeys(bool force);
    void keyValidationInit();

    // ---- the row's load and save ----
    // The stored members and moderators of a loaded row.
    void loadStored();
    // A room whose moderators hold the signed-in user marks it master (the
    // stored flag is never cleared here).
    void repairMasterOfRoom();
    // The member rows a Save writes with the conversation row.
    void writeMemberRows();

private:
    void recomputeMasterOfRoom();
    // The entry of that server ID hash; memberKeysLock held.
    ZemvoMemberKeyEntry *keyEntryLocked(const QString &serverIDHash);
    // Runs `change` on the user's entry with memberKeysLock held; false
    // when the user has none.
    bool changeKeyEntry(ZemvoUser *user, const std::function<void(ZemvoMemberKeyEntry *)> &change);
    bool moderatorInsert(ZemvoUser *user, const char *errorLabel);
    // A member row unless one is stored (its key is then left alone).
    bool addConvoUserRow(int userRowId, const QByteArray &key);

    ZemvoConvo &m_convo;
};

} // namespace ZemvoCore
