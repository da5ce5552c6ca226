// Members, moderators and member signing keys of one conversation.
#include "ZemvoConvoMembership.h"

#include "ZemvoConvo.h"

#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoRowWriter.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

namespace N = ZemvoDBNames;

namespace {

// Keeps the member list, the moderator list and the member key entries of one conversation in step
// with their rows. At load, loadStored fills the two lists and keyValidationInit turns the stored
// keys into entries; a one-to-one conversation needs its members loaded before keyValidationInit
// looks at them. A later change edits the list or entry under its lock and then writes or deletes
// the matching row. While the conversation has no row of its own, member writes are skipped, and
// writeMemberRows catches up when the conversation is saved.
QString deleteStatement(const QString &table, const QString &first, const QString &second = QString())
{
    QString sql = QStringLiteral("DELETE from ") + table + QStringLiteral(" where ") + first;
    // With first "a" and no second the text ends in "where a = ?"; with second "b" it ends in
    // "where a = ? and b = ?". The caller binds its values in that same order.
    if (second.isEmpty())
        return sql + QStringLiteral(" = ?");
    return sql + QStringLiteral(" = ? and ") + second + QStringLiteral(" = ?");
}

// Values go to the placeholders by position, so their order must match the statement. True means
// the statement ran, even if it touched no row. saveModeratorsDb reaches this through
// moderatorInsert with the database mutex already held, so that mutex has to let the same thread
// in again.
bool runBound(const QString &sql, const QVariantList &values, const char *errorLabel)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qCWarning(lcStore).noquote() << errorLabel << query.lastError().text();
    return false;
}

QString redactedUserID(ZemvoUser *user)
{
    return ZemvoLogger::redacted(user->getUserID());
}

// The first of the users whose value (a user ID, a server ID hash) is that.
ZemvoUser *userWith(const QList<ZemvoUser *> &users, QString (ZemvoUser::*value)(), const QString &wanted)
{
    // Each user is dereferenced without a check. addMember, addModerator and loadStored turn null
    // users away before they append, which is what this loop relies on.
    for (ZemvoUser *user : users) {
        if ((user->*value)() == wanted)
            return user;
    }
    return nullptr;
}

// The value (a user ID, a server ID hash) of every user, in order.
QStringList valuesOf(const QList<ZemvoUser *> &users, QString (ZemvoUser::*value)())
{
    // An empty value is kept, so the result has one string per user and its positions match those
    // of the list passed in.
    QStringList values;
    for (ZemvoUser *user : users)
        values << (user->*value)();
    return values;
}

// The user ID hashes a member or moderator query returns.
QStringList storedUserHashes(const QString &sql, int rowId)
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(sql);
    query.addBindValue(rowId);
    // After a failed query next() returns false, so the caller gets an empty list, the same as for
    // a conversation with no rows. The log line is the only sign of the difference.
    if (!query.exec())
        qCWarning(lcStore) << "ZemvoConvo::ZemvoConvo, Error=" << query.lastError().text();
    QStringList hashes;
    while (query.next())
        hashes << query.value(0).toString();
    return hashes;
}

} // namespace

ZemvoConvoMembership::ZemvoConvoMembership(ZemvoConvo &convo)
    : m_convo(convo)
{
}

// ---- members ----

QList<ZemvoUser *> ZemvoConvoMembership::memberSnapshot()
{
    // The copy is made before the lock is released, so the caller can walk it while others add or
    // remove members. Only the list is copied; the pointers still lead to the shared users.
    ZemvoReadLocker hold(m_convo.membersLock);
    return m_convo.members;
}

// Returns whether the list changed: false for a null user or one already in it. The result of the
// row write is not passed on.
bool ZemvoConvoMembership::addMember(ZemvoUser *user)
{
    if (!user)
        return false;
    {
        // The duplicate check and the append share one write lock; with two separate locks, two
        // threads could both find the user absent and append it twice.
        ZemvoWriteLocker hold(m_convo.membersLock);
        if (m_convo.members.contains(user))
            return false;
        m_convo.members.append(user);
    }
    // Runs after the members lock is released. For a conversation that is not persisted yet this
    // writes nothing, and writeMemberRows stores the row later from the same list.
    saveConvoUser(user->id(), user->signingKey());
    ZemvoConvoList::instance().notifyChangedItem(&m_convo, false);
    return true;
}

bool ZemvoConvoMembership::removeUser(ZemvoUser *user)
{
    {
        ZemvoWriteLocker hold(m_convo.membersLock);
        if (!user || !m_convo.members.contains(user)) {
            qCInfo(lcStore) << "REMOVE USER: user not in group";
            return false;
        }
        qCInfo(lcStore).noquote() << "removing convo user " + redactedUserID(user);
        m_convo.members.removeOne(user);
        // The values follow the column order given to deleteStatement: user first, conversation
        // second. Swapping them would delete by the wrong ids without any error.
        runBound(deleteStatement(N::Zemvo_ConvoUser, N::ConvoUser::user, N::ConvoUser::convo), {user->id(), m_convo.id()},
                 "ZemvoConvo::removeUser, Error=");
    }
    // Sent after the block above has released the write lock, so whatever reacts to the
    // notification does not run with the member list locked.
    ZemvoConvoList::instance().notifyChangedItem(&m_convo, false);
    return true;
}

// Touches rows only; the member lists held in memory by the conversations stay as they are. It
// returns true in every case: for a null user, for an id of -1, where no statement is sent, and
// after a failed delete, which is just logged.
bool ZemvoConvoMembership::removeUserFromConvos(ZemvoUser *user)
{
    if (!user)
        return true;
    qCInfo(lcStore).noquote() << "removing user " + redactedUserID(user) + " from all convos!";
    if (user->id() != -1)
        runBound(deleteStatement(N::Zemvo_ConvoUser, N::ConvoUser::user), {user->id()},
                 "ZemvoConvo::removeUserFromConvos, Error=");
    return true;
}

// Compares pointers, not user IDs, so a second object for the same person would not be found.
// getMemberWithUserID is the look-up by ID.
bool ZemvoConvoMembership::hasMember(ZemvoUser *user)
{
    if (!user)
        return false;
    ZemvoReadLocker hold(m_convo.membersLock);
    return m_convo.members.contains(user);
}

ZemvoUser *ZemvoConvoMembership::getMemberWithUserID(const QString &userID)
{
    return userWith(memberSnapshot(), &ZemvoUser::getUserID, userID);
}

QString ZemvoConvoMembership::getMemberUserIDs()
{
    // Members "a" and "b" give "a,b", and an empty list gives an empty string.
    return valuesOf(memberSnapshot(), &ZemvoUser::getUserID).join(QLatin1Char(','));
}

// Membership in the result depends on having an entry, not on having a key: after
// resetMemberSigningKey the entry is still there with an empty key, and the member is still
// listed.
QList<ZemvoUser *> ZemvoConvoMembership::getKeyedMembers()
{
    QList<ZemvoUser *> keyed;
    if (ZemvoUser *self = getSelfUser())
        keyed << self;
    // The row ids are copied out first so that memberKeysLock is released before membersLock is
    // taken. Nesting the two here would break the rule that memberKeysLock is a leaf lock.
    QList<int> keyedRows;
    {
        QMutexLocker hold(&m_convo.memberKeysLock);
        for (const ZemvoMemberKeyEntry *entry : qAsConst(m_convo.memberKeyEntries))
            keyedRows << entry->userRowId;
    }
    ZemvoReadLocker hold(m_convo.membersLock);
    for (ZemvoUser *member : qAsConst(m_convo.members)) {
        for (int row : qAsConst(keyedRows)) {
            if (row == member->id())
                keyed << member;
        }
    }
    return keyed;
}

// ---- moderators ----

QList<ZemvoUser *> ZemvoConvoMembership::moderatorSnapshot()
{
    ZemvoReadLocker hold(m_convo.moderatorsLock);
    return m_convo.moderators;
}

// Reads the moderator list without locking, so callers hold the write lock on moderatorsLock. With
// no signed-in user the result is false. It can clear the flag as well as set it, unlike
// repairMasterOfRoom.
void ZemvoConvoMembership::recomputeMasterOfRoom()
{
    m_convo.masterOfRoom = m_convo.selfUser && m_convo.moderators.contains(m_convo.selfUser);
}

// OR IGNORE turns a uniqueness conflict into a statement that succeeds and does nothing, so saving
// a moderator whose row is already there still returns true.
bool ZemvoConvoMembership::moderatorInsert(ZemvoUser *user, const char *errorLabel)
{
    const QString sql = QStringLiteral("INSERT OR IGNORE into ") + N::Zemvo_RoomMaster + QStringLiteral(" (")
                        + N::RoomMaster::master + QLatin1Char(',') + N::RoomMaster::room
                        + QStringLiteral(") VALUES (?, ?)");
    return runBound(sql, {user->id(), m_convo.id()}, errorLabel);
}

bool ZemvoConvoMembership::addModerator(ZemvoUser *user, bool notify)
{
    if (!user)
        return false;
    {
        ZemvoWriteLocker hold(m_convo.moderatorsLock);
        if (m_convo.moderators.contains(user)) {
            qCWarning(lcStore) << "user already a room moderator";
            return false;
        }
        m_convo.moderators.append(user);
        m_convo.setModified(true);
        // A conversation that is not persisted gets no moderator row now; saveModeratorsDb writes
        // the whole list when the conversation is saved.
        if (m_convo.isPersist())
            moderatorInsert(user, "ZemvoConvo::addModerator, Error=");
        // Has to follow the append and stay inside the lock, because it reads the list as it
        // stands at that moment.
        recomputeMasterOfRoom();
    }
    if (notify)
        ZemvoConvoList::instance().notifyChangedItem(&m_convo, false);
    return true;
}

bool ZemvoConvoMembership::removeModerator(ZemvoUser *user, bool notify, bool removeFromList)
{
    if (!user)
        return false;
    {
        ZemvoWriteLocker hold(m_convo.moderatorsLock);
        if (!m_convo.moderators.contains(user)) {
            qCWarning(lcStore) << "user not a room moderator";
            return false;
        }
        qCInfo(lcStore).noquote() << "removing convo moderator " + redactedUserID(user);
        // With removeFromList false only the row is deleted and the user stays in the list. The
        // flag recomputed below then still counts that user, so the caller must take the user out
        // and recompute again, as setModerators does.
        if (removeFromList) {
            m_convo.moderators.removeOne(user);
            m_convo.setModified(true);
        }
        runBound(deleteStatement(N::Zemvo_RoomMaster, N::RoomMaster::master, N::RoomMaster::room), {user->id(), m_convo.id()},
                 "ZemvoConvo::removeModerator, Error=");
        recomputeMasterOfRoom();
    }
    if (notify)
        ZemvoConvoList::instance().notifyChangedItem(&m_convo, false);
    return true;
}

// Makes the moderators match the given users, adding before removing. With moderators B and C and
// users A and B, the first loop gives B, C, A and the second drops C, leaving B, A. An empty list
// removes every moderator.
void ZemvoConvoMembership::setModerators(const QList<ZemvoUser *> &users)
{
    for (ZemvoUser *user : users) {
        // A new snapshot is taken for each user, so a user given twice is found the second time
        // and skipped.
        if (user && !moderatorSnapshot().contains(user))
            addModerator(user, false);
    }
    QStringList wanted;
    for (ZemvoUser *user : users) {
        if (user)
            wanted << user->getServerIDHash();
    }
    {
        ZemvoWriteLocker hold(m_convo.moderatorsLock);
        // The loop walks a copy because it removes from the real list as it goes. The write lock
        // is taken again inside removeModerator, which works because the lock is recursive.
        const QList<ZemvoUser *> current = m_convo.moderators;
        for (ZemvoUser *moderator : current) {
            const QString hash = moderator->getServerIDHash();
            // Moderators are kept by server ID hash, not by pointer. An empty hash never counts as
            // a match, so a moderator without one is removed even if it is among the given users.
            if (!hash.isEmpty() && wanted.contains(hash))
                continue;
            removeModerator(moderator, false, false);
            m_convo.moderators.removeOne(moderator);
        }
        // Each removeModerator call above computed the flag while its user was still in the list,
        // so the flag is right only after this last pass.
        recomputeMasterOfRoom();
    }
    ZemvoConvoList::instance().notifyChangedItem(&m_convo, false);
}

bool ZemvoConvoMembership::isModerator(const QString &userID)
{
    // In a group everyone counts as a moderator, so any user ID gives true, even one that is not a
    // member. Other conversation types look in the moderator list.
    return m_convo.convoType == ZemvoConvo::Group || userWith(moderatorSnapshot(), &ZemvoUser::getUserID, userID) != nullptr;
}

QStringList ZemvoConvoMembership::getModeratorHashes()
{
    return valuesOf(moderatorSnapshot(), &ZemvoUser::getServerIDHash);
}

// Deletes the rows and leaves the list in memory alone, so saveModeratorsDb can write the same
// moderators back afterwards.
void ZemvoConvoMembership::clearModeratorsDb()
{
    if (m_convo.convoType == ZemvoConvo::OneToOne)
        return;
    runBound(deleteStatement(N::Zemvo_RoomMaster, N::RoomMaster::room), {m_convo.id()},
             "ZemvoConvo::clearModeratorsDb, Error=");
}

void ZemvoConvoMembership::saveModeratorsDb(bool clearFirst)
{
    if (m_convo.convoType == ZemvoConvo::OneToOne)
        return;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    // Without clearFirst, rows of users no longer in the list stay, and rows already present are
    // skipped by the insert. With it, the stored set ends up equal to the list.
    if (clearFirst)
        clearModeratorsDb();
    for (ZemvoUser *moderator : moderatorSnapshot())
        moderatorInsert(moderator, "ZemvoConvo::saveModeratorsDb, Error=");
}

// ---- signing keys ----

// Callers on the commit, send, channel and decoding threads read the keys
// while others change them: the list is only touched under memberKeysLock,
// and readers get a copy of the entry, never a pointer into the list.
ZemvoMemberKeyEntry *ZemvoConvoMembership::keyEntryLocked(const QString &serverIDHash)
{
    // There is at most one entry per hash as long as new ones are added the way
    // updateMemberSigningKey does it, looking here and appending under the same hold of the lock.
    for (ZemvoMemberKeyEntry *entry : qAsConst(m_convo.memberKeyEntries)) {
        if (entry->serverIDHash == serverIDHash)
            return entry;
    }
    return nullptr;
}

std::optional<ZemvoMemberKeyEntry> ZemvoConvoMembership::getMemberSigningKeyEntry(ZemvoUser *user)
{
    if (!user)
        return std::nullopt;
    const QString hash = user->getServerIDHash();
    QMutexLocker hold(&m_convo.memberKeysLock);
    if (const ZemvoMemberKeyEntry *entry = keyEntryLocked(hash))
        return *entry;
    return std::nullopt;
}

// Finds or creates the entry under the lock, then writes what is pending. It returns true even for
// a null user or a failed write; after a failure the entry stays pending and the next
// saveMemberSigningKeys tries again.
bool ZemvoConvoMembership::updateMemberSigningKey(ZemvoUser *user, const QByteArray &key)
{
    if (!user)
        return true;
    const QString hash = user->getServerIDHash();
    bool created = false;
    {
        QMutexLocker hold(&m_convo.memberKeysLock);
        if (ZemvoMemberKeyEntry *entry = keyEntryLocked(hash)) {
            // An equal key leaves pendingWrite as it was. If an earlier write failed, the flag is
            // still set and the save below repeats it.
            if (entry->signingKey != key) {
                entry->signingKey = key;
                entry->pendingWrite = true;
            }
        } else {
            m_convo.memberKeyEntries.append(new ZemvoMemberKeyEntry{user->id(), hash, key, true});
            created = true;
        }
    }
    // Comes after the block above because saveMemberSigningKeys takes memberKeysLock itself and
    // writes to the database, which must not happen inside that lock.
    saveMemberSigningKeys(false);
    // Fires once per entry, when it is created, and only if the user object has no key of its own
    // and is not the signed-in user. The key just stored in the entry plays no part in this test.
    if (created && user->signingKey().isEmpty() && user != getSelfUser())
        emit ZemvoConvoList::instance().signalMemberKeyWanted(user);
    return true;
}

bool ZemvoConvoMembership::updateMemberSigningKeyForHash(const QString &hash, const QByteArray &key)
{
    // Only current members are searched. Since the update returns true for any user that is not
    // null, false here means that no member has this hash.
    ZemvoUser *user = userWith(memberSnapshot(), &ZemvoUser::getServerIDHash, hash);
    return user && updateMemberSigningKey(user, key);
}

bool ZemvoConvoMembership::changeKeyEntry(ZemvoUser *user, const std::function<void(ZemvoMemberKeyEntry *)> &change)
{
    if (!user)
        return false;
    QMutexLocker hold(&m_convo.memberKeysLock);
    ZemvoMemberKeyEntry *entry = keyEntryLocked(user->getServerIDHash());
    if (!entry)
        return false;
    // The callback may delete the entry, as removeMemberSigningKeyEntry does, so the pointer must
    // not be used after this call. The callback runs under the lock and must not call a method
    // that takes it again.
    change(entry);
    return true;
}

// The entry stays, with an empty key and the user's present row id, and the empty key replaces the
// stored one. From then on hasMemberSigningKey answers false for this user in a room.
bool ZemvoConvoMembership::resetMemberSigningKey(ZemvoUser *user)
{
    const bool had = changeKeyEntry(user, [user](ZemvoMemberKeyEntry *entry) {
        *entry = ZemvoMemberKeyEntry{user->id(), entry->serverIDHash, QByteArray(), true};
    });
    if (had)
        saveMemberSigningKeys(false);
    return had;
}

bool ZemvoConvoMembership::removeMemberSigningKeyEntry(ZemvoUser *user)
{
    return changeKeyEntry(user, [this](ZemvoMemberKeyEntry *entry) {
        // Taken out of the list before it is deleted, so the list never holds a dead pointer. The
        // stored row keeps its key, because that same row also records the membership.
        m_convo.memberKeyEntries.removeOne(entry);
        delete entry;
    });
}

// Keys matter only in rooms: any other conversation type answers true, even for a null user. In a
// room the signed-in user always has one, while a null user, a missing entry or an empty key gives
// false.
bool ZemvoConvoMembership::hasMemberSigningKey(ZemvoUser *user)
{
    if (m_convo.convoType != ZemvoConvo::Room)
        return true;
    if (user && user == getSelfUser())
        return true;
    const auto entry = getMemberSigningKeyEntry(user);
    return entry && !entry->signingKey.isEmpty();
}

// Tries the update first and inserts only if that changed no row. A known member ends at the
// update with one row changed; for a new one the update changes 0 rows and the insert changes 1. A
// conversation that is not persisted returns true with nothing written.
bool ZemvoConvoMembership::saveConvoUser(int userRowId, const QByteArray &key)
{
    if (!m_convo.isPersist())
        return true;
    namespace CU = N::ConvoUser;
    // One row per member and conversation: a stored row takes the new key.
    static const QString update = QStringLiteral("UPDATE %1 SET %2=:%2 WHERE %3=:%3 AND %4=:%4")
                                      .arg(N::Zemvo_ConvoUser, CU::userSigningKey, CU::user, CU::convo);
    static const QString insert =
        ZemvoRowWriter::insertStatement(N::Zemvo_ConvoUser, {CU::user, CU::convo, CU::userSigningKey});
    // Held over both statements, so no other holder of the mutex can insert the same row between
    // the update that found nothing and the insert.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    for (const QString &sql : {update, insert}) {
        ZemvoRowWriter writer(sql, "SAVE CONVO USER");
        writer.bind(CU::user, userRowId);
        writer.bind(CU::convo, m_convo.id());
        writer.bind(CU::userSigningKey, key);
        if (!writer.write()) {
            qCCritical(lcStore).noquote() << "Could not insert record into ConvoUser table!" << writer.lastError();
            return false;
        }
        if (writer.rowsChanged() == 1)
            return true;
    }
    qCCritical(lcStore) << "Could not insert record into ConvoUser table!";
    return false;
}

bool ZemvoConvoMembership::addConvoUserRow(int userRowId, const QByteArray &key)
{
    if (!m_convo.isPersist())
        return true;
    namespace CU = N::ConvoUser;
    static const QString sql = QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3, %4) VALUES (:%2, :%3, :%4)")
                                   .arg(N::Zemvo_ConvoUser, CU::user, CU::convo, CU::userSigningKey);
    ZemvoRowWriter writer(sql, "SAVE CONVO USER");
    writer.bind(CU::user, userRowId);
    writer.bind(CU::convo, m_convo.id());
    writer.bind(CU::userSigningKey, key);
    // An insert that was ignored because the row exists still counts as written, so true does not
    // mean that a row was added.
    return writer.write();
}

// The rows are written outside memberKeysLock (the database mutex is never
// taken inside it); an entry that changed meanwhile stays pending.
bool ZemvoConvoMembership::saveMemberSigningKeys(bool force)
{
    QList<ZemvoMemberKeyEntry> due;
    {
        QMutexLocker hold(&m_convo.memberKeysLock);
        for (const ZemvoMemberKeyEntry *entry : qAsConst(m_convo.memberKeyEntries)) {
            // With force, entries that are not pending are written too. The copies in due let the
            // writes below run without the lock.
            if (entry->pendingWrite || force)
                due.append(*entry);
        }
    }
    bool allWritten = true;
    for (const ZemvoMemberKeyEntry &entry : qAsConst(due)) {
        if (!saveConvoUser(entry.userRowId, entry.signingKey)) {
            allWritten = false;
            continue;
        }
        QMutexLocker hold(&m_convo.memberKeysLock);
        ZemvoMemberKeyEntry *current = keyEntryLocked(entry.serverIDHash);
        // Suppose K1 was copied and another thread set K2 while K1 was being written. The keys now
        // differ, the flag stays set, and the next save writes K2. Clearing it without this test
        // would lose K2 from the database.
        if (current && current->signingKey == entry.signingKey && current->userRowId == entry.userRowId)
            current->pendingWrite = false;
    }
    return allWritten;
}

void ZemvoConvoMembership::keyValidationInit()
{
    if (m_convo.convoType == ZemvoConvo::OneToOne) {
        ZemvoReadLocker hold(m_convo.membersLock);
        // The size test comes first because first() needs a list that is not empty. A one-to-one
        // conversation with no member or several keeps its present state.
        if (m_convo.members.size() == 1 && m_convo.members.first()->Verified == ZemvoUser::StateVerified)
            m_convo.guiVerificationState = 4;
        return;
    }
    if (!m_convo.isPersist())
        return;
    // The rows are gathered first and applied after the query and the mutex are gone, since
    // updateMemberSigningKey writes to the same table that is being read here.
    QList<QPair<QString, QByteArray>> stored;
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT Zemvo_User.userIDHash, Zemvo_ConvoUser.userSigningKey from "
                                     "Zemvo_User,Zemvo_ConvoUser where (Zemvo_ConvoUser.user = Zemvo_User._id) AND "
                                     "Zemvo_ConvoUser.convo = ?"));
        query.addBindValue(m_convo.id());
        if (!query.exec())
            qCWarning(lcStore) << "ZemvoConvo::keyValidationInit, Error=" << query.lastError().text();
        while (query.next())
            stored.append({query.value(0).toString(), query.value(1).toByteArray()});
    }
    for (const auto &row : qAsConst(stored)) {
        // A row whose user cannot be found is skipped. A new entry starts as pending, so the key
        // just read is written back once within this call.
        if (ZemvoUser *user = findUser(row.first))
            updateMemberSigningKey(user, row.second);
    }
}

// ---- the row's load and save ----

void ZemvoConvoMembership::loadStored()
{
    const QStringList memberHashes = storedUserHashes(
        QStringLiteral("SELECT Zemvo_User.userIDHash from Zemvo_User,Zemvo_ConvoUser where "
                       "(Zemvo_ConvoUser.user = Zemvo_User._id) AND Zemvo_ConvoUser.convo = ?"),
        m_convo.id());
    {
        ZemvoWriteLocker hold(m_convo.membersLock);
        // Appends without looking for duplicates, so both lists have to be empty when this method
        // runs; a second run would list everyone twice.
        for (const QString &hash : memberHashes) {
            ZemvoUser *user = findUser(hash);
            // A user known only by its hash is left out.
            if (user && user->getUserID() != user->getServerIDHash())
                m_convo.members.append(user);
        }
    }
    if (m_convo.convoType != ZemvoConvo::OneToOne) {
        const QStringList moderatorHashes = storedUserHashes(
            QStringLiteral("SELECT Zemvo_User.userIDHash from Zemvo_User,Zemvo_RoomMaster where "
                           "(Zemvo_RoomMaster.master = Zemvo_User._id) AND Zemvo_RoomMaster.room = ?"),
            m_convo.id());
        ZemvoWriteLocker hold(m_convo.moderatorsLock);
        for (const QString &hash : moderatorHashes) {
            ZemvoUser *user = findUser(hash);
            if (!user) {
                qCWarning(lcStore) << "Adding null user to moderators list";
                // The user is skipped, not added, so the list holds no null that userWith or
                // valuesOf would dereference.
                continue;
            }
            m_convo.moderators.append(user);
        }
    } else if (m_convo.members.size() > 1) {
        qCWarning(lcStore).noquote() << "More than one user in 1:1" << m_convo.vGroupID;
        for (ZemvoUser *user : qAsConst(m_convo.members))
            qCWarning(lcStore).noquote() << "User:" << redactedUserID(user) << ", ServerIDHash="
                                         << user->getServerIDHash() << ", UserIDHash=" << user->userIDHash;
    } else if (m_convo.members.isEmpty()) {
        qCWarning(lcStore).noquote() << "No user in 1:1" << m_convo.vGroupID;
    }
}

// Works on the moderator list, so it belongs after loadStored, which fills that list without
// setting the flag.
void ZemvoConvoMembership::repairMasterOfRoom()
{
    bool selfModerates = false;
    {
        ZemvoReadLocker hold(m_convo.moderatorsLock);
        selfModerates = m_convo.selfUser && m_convo.moderators.contains(m_convo.selfUser);
    }
    if (selfModerates && !m_convo.masterOfRoom) {
        qCInfo(lcStore).noquote() << "fixing incorrect value of isModeratorOfRoom for" << m_convo.vGroupID
                                  << ZemvoLogger::redacted(m_convo.vGroupTag);
        m_convo.masterOfRoom = true;
    }
}

// A room or group member without a key entry still gets its member row,
// or it would be lost at the next load.
void ZemvoConvoMembership::writeMemberRows()
{
    if (m_convo.convoType != ZemvoConvo::OneToOne) {
        // Force is needed here. While the conversation was not persisted, saveConvoUser returned
        // true without writing and the entries lost their pending flag, so a save of pending
        // entries alone would leave those keys out.
        saveMemberSigningKeys(true);
        for (ZemvoUser *user : memberSnapshot()) {
            if (!getMemberSigningKeyEntry(user))
                addConvoUserRow(user->id(), user->signingKey());
        }
    } else {
        // A one-to-one conversation stores the key held by the user object itself; its key entries
        // are not consulted.
        for (ZemvoUser *user : memberSnapshot())
            saveConvoUser(user->id(), user->signingKey());
    }
    saveModeratorsDb(false);
}

} // namespace ZemvoCore
