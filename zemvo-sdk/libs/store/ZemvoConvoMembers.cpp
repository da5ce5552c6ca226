// Members, moderators and member signing keys of conversations.
#include "ZemvoConvo.h"

#include "ZemvoConvoList.h"
#include "ZemvoConvoList.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoRowWriter.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

namespace N = ZemvoDBNames;

namespace {

QString deleteStatement(const QString &table, const QString &first, const QString &second = QString())
{
    QString sql = QStringLiteral("DELETE from ") + table + QStringLiteral(" where ") + first;
    if (second.isEmpty())
        return sql + QStringLiteral(" = ?");
    return sql + QStringLiteral(" = ? and ") + second + QStringLiteral(" = ?");
}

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

} // namespace

// ---- members ----

QList<ZemvoUser *> ZemvoConvo::memberSnapshot()
{
    ZemvoReadLocker hold(membersLock);
    return members;
}

bool ZemvoConvo::addMember(ZemvoUser *user)
{
    if (!user)
        return false;
    {
        ZemvoWriteLocker hold(membersLock);
        if (members.contains(user))
            return false;
        members.append(user);
    }
    saveConvoUser(user->id(), user->signingKey);
    ZemvoConvoList::instance().notifyChangedItem(this, false);
    return true;
}

bool ZemvoConvo::removeUser(ZemvoUser *user)
{
    {
        ZemvoWriteLocker hold(membersLock);
        if (!user || !members.contains(user)) {
            qCInfo(lcStore) << "REMOVE USER: user not in group";
            return false;
        }
        qCInfo(lcStore).noquote() << "removing convo user " + redactedUserID(user);
        members.removeOne(user);
        runBound(deleteStatement(N::Zemvo_ConvoUser, N::ConvoUser::user, N::ConvoUser::convo), {user->id(), id()},
                 "ZemvoConvo::removeUser, Error=");
    }
    ZemvoConvoList::instance().notifyChangedItem(this, false);
    return true;
}

bool ZemvoConvo::removeUserFromConvos(ZemvoUser *user)
{
    if (!user)
        return true;
    qCInfo(lcStore).noquote() << "removing user " + redactedUserID(user) + " from all convos!";
    if (user->id() != -1)
        runBound(deleteStatement(N::Zemvo_ConvoUser, N::ConvoUser::user), {user->id()},
                 "ZemvoConvo::removeUserFromConvos, Error=");
    return true;
}

bool ZemvoConvo::hasMember(ZemvoUser *user)
{
    if (!user)
        return false;
    ZemvoReadLocker hold(membersLock);
    return members.contains(user);
}

ZemvoUser *ZemvoConvo::getMemberWithUserID(const QString &userID)
{
    for (ZemvoUser *user : memberSnapshot()) {
        if (user->getUserID() == userID)
            return user;
    }
    return nullptr;
}

QString ZemvoConvo::getMemberUserIDs()
{
    QStringList ids;
    for (ZemvoUser *user : memberSnapshot())
        ids << user->getUserID();
    return ids.join(QLatin1Char(','));
}

QList<ZemvoUser *> ZemvoConvo::getKeyedMembers()
{
    QList<ZemvoUser *> keyed;
    if (ZemvoUser *self = getSelfUser())
        keyed << self;
    ZemvoReadLocker hold(membersLock);
    for (ZemvoUser *member : qAsConst(members)) {
        for (const ZemvoMemberKeyEntry *entry : qAsConst(memberKeyEntries)) {
            if (entry->userRowId == member->id())
                keyed << member;
        }
    }
    return keyed;
}

// ---- moderators ----

QList<ZemvoUser *> ZemvoConvo::moderatorSnapshot()
{
    ZemvoReadLocker hold(moderatorsLock);
    return moderators;
}

void ZemvoConvo::recomputeMasterOfRoom()
{
    masterOfRoom = selfUser && moderators.contains(selfUser);
}

bool ZemvoConvo::moderatorInsert(ZemvoUser *user, const char *errorLabel)
{
    const QString sql = QStringLiteral("INSERT OR IGNORE into ") + N::Zemvo_RoomMaster + QStringLiteral(" (")
                        + N::RoomMaster::master + QLatin1Char(',') + N::RoomMaster::room
                        + QStringLiteral(") VALUES (?, ?)");
    return runBound(sql, {user->id(), id()}, errorLabel);
}

bool ZemvoConvo::addModerator(ZemvoUser *user, bool notify)
{
    if (!user)
        return false;
    {
        ZemvoWriteLocker hold(moderatorsLock);
        if (moderators.contains(user)) {
            qCWarning(lcStore) << "user already a room moderator";
            return false;
        }
        moderators.append(user);
        setModified(true);
        if (isPersist())
            moderatorInsert(user, "ZemvoConvo::addModerator, Error=");
        recomputeMasterOfRoom();
    }
    if (notify)
        ZemvoConvoList::instance().notifyChangedItem(this, false);
    return true;
}

bool ZemvoConvo::removeModerator(ZemvoUser *user, bool notify, bool removeFromList)
{
    if (!user)
        return false;
    {
        ZemvoWriteLocker hold(moderatorsLock);
        if (!moderators.contains(user)) {
            qCWarning(lcStore) << "user not a room moderator";
            return false;
        }
        qCInfo(lcStore).noquote() << "removing convo moderator " + redactedUserID(user);
        if (removeFromList) {
            moderators.removeOne(user);
            setModified(true);
        }
        runBound(deleteStatement(N::Zemvo_RoomMaster, N::RoomMaster::master, N::RoomMaster::room), {user->id(), id()},
                 "ZemvoConvo::removeModerator, Error=");
        recomputeMasterOfRoom();
    }
    if (notify)
        ZemvoConvoList::instance().notifyChangedItem(this, false);
    return true;
}

void ZemvoConvo::setModerators(const QList<ZemvoUser *> &users)
{
    for (ZemvoUser *user : users) {
        if (user && !moderatorSnapshot().contains(user))
            addModerator(user, false);
    }
    QStringList wanted;
    for (ZemvoUser *user : users) {
        if (user)
            wanted << user->getServerIDHash();
    }
    {
        ZemvoWriteLocker hold(moderatorsLock);
        const QList<ZemvoUser *> current = moderators;
        for (ZemvoUser *moderator : current) {
            const QString hash = moderator->getServerIDHash();
            if (!hash.isEmpty() && wanted.contains(hash))
                continue;
            removeModerator(moderator, false, false);
            moderators.removeOne(moderator);
        }
        recomputeMasterOfRoom();
    }
    ZemvoConvoList::instance().notifyChangedItem(this, false);
}

bool ZemvoConvo::isModerator(const QString &userID)
{
    if (convoType == Group)
        return true;
    for (ZemvoUser *moderator : moderatorSnapshot()) {
        if (moderator->getUserID() == userID)
            return true;
    }
    return false;
}

QStringList ZemvoConvo::getModeratorHashes()
{
    QStringList hashes;
    for (ZemvoUser *moderator : moderatorSnapshot())
        hashes << moderator->getServerIDHash();
    return hashes;
}

void ZemvoConvo::clearModeratorsDb()
{
    if (convoType == OneToOne)
        return;
    runBound(deleteStatement(N::Zemvo_RoomMaster, N::RoomMaster::room), {id()},
             "ZemvoConvo::clearModeratorsDb, Error=");
}

void ZemvoConvo::saveModeratorsDb(bool clearFirst)
{
    if (convoType == OneToOne)
        return;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    if (clearFirst)
        clearModeratorsDb();
    for (ZemvoUser *moderator : moderatorSnapshot())
        moderatorInsert(moderator, "ZemvoConvo::saveModeratorsDb, Error=");
}

// ---- signing keys ----

ZemvoMemberKeyEntry *ZemvoConvo::getMemberSigningKeyEntry(ZemvoUser *user)
{
    if (!user)
        return nullptr;
    const QString hash = user->getServerIDHash();
    for (ZemvoMemberKeyEntry *entry : qAsConst(memberKeyEntries)) {
        if (entry->serverIDHash == hash)
            return entry;
    }
    return nullptr;
}

bool ZemvoConvo::updateMemberSigningKey(ZemvoUser *user, const QByteArray &key)
{
    if (!user)
        return true;
    bool created = false;
    if (ZemvoMemberKeyEntry *entry = getMemberSigningKeyEntry(user)) {
        if (entry->signingKey != key) {
            entry->signingKey = key;
            entry->pendingWrite = true;
        }
    } else {
        memberKeyEntries.append(new ZemvoMemberKeyEntry{user->id(), user->getServerIDHash(), key, true});
        created = true;
    }
    saveMemberSigningKeys(false);
    if (created && user->signingKey.isEmpty() && user != getSelfUser())
        emit ZemvoConvoList::instance().signalMemberKeyWanted(user);
    return true;
}

bool ZemvoConvo::updateMemberSigningKeyForHash(const QString &hash, const QByteArray &key)
{
    for (ZemvoUser *user : memberSnapshot()) {
        if (user->getServerIDHash() == hash)
            return updateMemberSigningKey(user, key);
    }
    return false;
}

bool ZemvoConvo::resetMemberSigningKey(ZemvoUser *user)
{
    ZemvoMemberKeyEntry *entry = getMemberSigningKeyEntry(user);
    if (!entry)
        return false;
    *entry = ZemvoMemberKeyEntry{user->id(), entry->serverIDHash, QByteArray(), true};
    saveMemberSigningKeys(false);
    return true;
}

bool ZemvoConvo::removeMemberSigningKeyEntry(ZemvoUser *user)
{
    ZemvoMemberKeyEntry *entry = getMemberSigningKeyEntry(user);
    if (!entry)
        return false;
    memberKeyEntries.removeOne(entry);
    delete entry;
    return true;
}

bool ZemvoConvo::hasMemberSigningKey(ZemvoUser *user)
{
    if (convoType != Room)
        return true;
    if (user && user == getSelfUser())
        return true;
    const ZemvoMemberKeyEntry *entry = getMemberSigningKeyEntry(user);
    return entry && !entry->signingKey.isEmpty();
}

bool ZemvoConvo::saveConvoUser(int userRowId, const QByteArray &key)
{
    if (!isPersist())
        return true;
    namespace CU = N::ConvoUser;
    // One row per member and conversation: a stored row takes the new key.
    static const QString update = QStringLiteral("UPDATE %1 SET %2=:%2 WHERE %3=:%3 AND %4=:%4")
                                      .arg(N::Zemvo_ConvoUser, CU::userSigningKey, CU::user, CU::convo);
    static const QString insert =
        ZemvoRowWriter::insertStatement(N::Zemvo_ConvoUser, {CU::user, CU::convo, CU::userSigningKey});
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    for (const QString &sql : {update, insert}) {
        ZemvoRowWriter writer(sql, "SAVE CONVO USER");
        writer.bind(CU::user, userRowId);
        writer.bind(CU::convo, id());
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

bool ZemvoConvo::addConvoUserRow(int userRowId, const QByteArray &key)
{
    if (!isPersist())
        return true;
    namespace CU = N::ConvoUser;
    static const QString sql = QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3, %4) VALUES (:%2, :%3, :%4)")
                                   .arg(N::Zemvo_ConvoUser, CU::user, CU::convo, CU::userSigningKey);
    ZemvoRowWriter writer(sql, "SAVE CONVO USER");
    writer.bind(CU::user, userRowId);
    writer.bind(CU::convo, id());
    writer.bind(CU::userSigningKey, key);
    return writer.write();
}

bool ZemvoConvo::saveMemberSigningKeys(bool force)
{
    bool allWritten = true;
    for (ZemvoMemberKeyEntry *entry : qAsConst(memberKeyEntries)) {
        if (!entry->pendingWrite && !force)
            continue;
        if (saveConvoUser(entry->userRowId, entry->signingKey))
            entry->pendingWrite = false;
        else
            allWritten = false;
    }
    return allWritten;
}

void ZemvoConvo::keyValidationInit()
{
    if (convoType == OneToOne) {
        ZemvoReadLocker hold(membersLock);
        if (members.size() == 1 && members.first()->Verified == ZemvoUser::StateVerified)
            guiVerificationState = 4;
        return;
    }
    if (!isPersist())
        return;
    QList<QPair<QString, QByteArray>> stored;
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT Zemvo_User.userIDHash, Zemvo_ConvoUser.userSigningKey from "
                                     "Zemvo_User,Zemvo_ConvoUser where (Zemvo_ConvoUser.user = Zemvo_User._id) AND "
                                     "Zemvo_ConvoUser.convo = ?"));
        query.addBindValue(id());
        if (!query.exec())
            qCWarning(lcStore) << "ZemvoConvo::keyValidationInit, Error=" << query.lastError().text();
        while (query.next())
            stored.append({query.value(0).toString(), query.value(1).toByteArray()});
    }
    for (const auto &row : qAsConst(stored)) {
        if (ZemvoUser *user = findUser(row.first))
            updateMemberSigningKey(user, row.second);
    }
}

} // namespace ZemvoCore
