// The directory of users: users from the core library's records, the self
// user, loading all users, look-ups, the temporary compliance bot user and
// the release of the listed users and devices.
#include "ZemvoUserDirectory.h"

#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoNotifyList.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUserDevices.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserList.h"
#include "ZemvoValueBridge.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

// A plain pointer, set by getSelfUser and cleared by releaseCachedUsersAndDevices, which queues
// the listed users for deletion.
ZemvoUser *selfUserCache = nullptr;
// Set once by configureComplianceBot. The bot is not in the user list, so findUser does not return
// it and getOrCreateUser has to compare against this pointer separately.
ZemvoUser *complianceBotUser = nullptr;

namespace {

QByteArray bytes(CFDataRef data)
{
    return byteArrayFromCFData(data, false);
}

QString text(CFStringRef string)
{
    return qStringFromCFString(string, false);
}

} // namespace

// Copies a core-library record into a user row, then takes over the record's devices. The record
// stays with the caller, who frees it afterwards. A null record gives null, so a caller such as
// getSelfUser can pass on the result of a failed fetch unchecked.
ZemvoUser *convertUserToJobject(const ZemvoUserStorage *record, bool fullUpdate, bool returnExisting,
                                bool stampTimeFound, bool applyVerified, bool deferSave)
{
    if (!record)
        return nullptr;
    QByteArray plainKey;
    // The opened key is needed only for partial updates, where getOrCreateUser compares it with
    // the stored key. A full update compares the user's key before and after instead.
    if (!fullUpdate && record->signingKey) {
        int32_t status = 0;
        plainKey = byteArrayFromCFData(activeSessionGetUserSigningKey(getActiveSession(), record, &status), true);
    }
    ZemvoUserFields fields;
    fields.userIDHash = text(record->userIDHash);
    fields.aliasHash = text(record->aliasHash);
    fields.secureUserID = bytes(record->secureUserID);
    fields.alias = bytes(record->alias);
    fields.name = bytes(record->name);
    fields.sealedKey = bytes(record->signingKey);
    fields.plainKey = plainKey;
    fields.customName = text(record->customName);
    fields.starred = record->starred != 0;
    fields.blocked = record->blocked != 0;
    fields.inactive = record->inactive != 0;
    fields.verification = record->verificationStatus;
    fields.fullUpdate = fullUpdate;
    fields.returnExisting = returnExisting;
    fields.stampTimeFound = stampTimeFound;
    fields.applyVerified = applyVerified;
    fields.deferSave = deferSave;
    ZemvoUser *user = getOrCreateUser(fields);
    if (!user)
        return nullptr;
    // The bot mark is not among the fields handed to getOrCreateUser, so partial updates store it
    // here. Any nonzero value in the record counts as true, and nothing is written when the mark
    // already agrees.
    if (!fullUpdate && user->isBot != (record->bot != 0)) {
        user->isBot = record->bot != 0;
        user->setModified(true);
        ZemvoUserList::instance().notifyChangedItem(user);
        user->Save();
    }
    // Runs even when returnExisting left the user's own fields alone, so the record's devices are
    // still merged or added in that case.
    ZemvoUserDevices::addFromRecord(*user, record);
    if (user->userID.isEmpty())
        user->getUserID();
    return user;
}

// Returns the one listed object for a hash, loading its row when needed. The list is asked first
// without the database lock, which keeps the common case cheap.
ZemvoUser *findUser(const QString &userIDHash)
{
    if (userIDHash.isEmpty())
        return nullptr;
    ZemvoUserList &list = ZemvoUserList::instance();
    if (auto *listed = dynamic_cast<ZemvoUser *>(list.getItem(userIDHash)))
        return listed;
    // Under the database lock, so that threads asking at once load one
    // object for the row.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    // The second look is what prevents doubles: if threads A and B both miss above, A loads and
    // lists the row under the lock, and B then finds A's object here instead of making another.
    if (auto *listed = dynamic_cast<ZemvoUser *>(list.getItem(userIDHash)))
        return listed;
    if (!ZemvoDBAdapter::isOpen())
        return nullptr;
    // Stays -1 both when no row matches and when the query fails; either way the caller gets null.
    int rowId = -1;
    {
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT _id FROM %1 WHERE %2 = ?")
                          .arg(ZemvoDBNames::Zemvo_User, ZemvoDBNames::User::userIDHash));
        query.addBindValue(userIDHash);
        if (query.exec() && query.next())
            rowId = query.value(0).toInt();
    }
    if (rowId == -1)
        return nullptr;
    auto *user = new ZemvoUser(rowId);
    if (user->id() != -1)
        user->addToUserList();
    // The compliance bot is never listed: it stands outside the list.
    auto *listed = dynamic_cast<ZemvoUser *>(list.getItem(userIDHash));
    // Whatever the list holds decides. If it kept another object for this hash, or refused the new
    // one, the new one is deleted, so a caller only ever receives a listed user.
    if (listed != user)
        delete user;
    return listed;
}

// Updates the known user or makes a new one. A partial update ends after the alias and key step,
// or after construction; a full update goes on to compare keys, flags, custom name and
// verification.
ZemvoUser *getOrCreateUser(const ZemvoUserFields &fields)
{
    const QString &userIDHash = fields.userIDHash;
    const QString &aliasHash = fields.aliasHash;
    const QByteArray &secureUserID = fields.secureUserID;
    const QByteArray &alias = fields.alias;
    const QByteArray &name = fields.name;
    const QByteArray &sealedKey = fields.sealedKey;
    const QByteArray &uspsSec = fields.uspsSec;
    const QByteArray &plainKey = fields.plainKey;
    const bool fullUpdate = fields.fullUpdate;
    const bool deferSave = fields.deferSave;
    auto *user = findUser(userIDHash);
    if (!user && complianceBotUser && complianceBotUser->userIDHash == userIDHash)
        user = complianceBotUser;
    QByteArray oldKey;
    if (user) {
        // Reset first, so that after a full update the flag tells whether this update marked
        // anything. The reset happens even when returnExisting ends the call on the next step.
        if (fullUpdate)
            user->updatedFromServer = false;
        if (fields.returnExisting)
            return user;
        // Persistence is off only while the alias and key are updated, and is switched back on
        // before any path below can leave.
        if (deferSave)
            user->setPersist(false);
        bool checkKeyChange = false;
        bool skipKey = false;
        if (!fullUpdate) {
            // An empty plain key means there is nothing to compare, so it does not ask for the
            // key-change check.
            checkKeyChange = !plainKey.isEmpty() && plainKey != user->signingKey();
        } else {
            // Must be read before updateAliasAndKey, which is given the new sealed key; read
            // later, the comparison that drops the devices would see the new key on both sides.
            oldKey = user->signingKey();
            skipKey = ZemvoUserEnvironment::current().accountBackupVersion() != -1;
        }
        // A user whose ID type is still -1 takes the sealed ID from the fields as well. The
        // decoded mark is cleared because it belonged to the previous sealed value.
        if (user->userIDType == -1) {
            user->UserIDSec = secureUserID;
            user->uspsSec = uspsSec;
            user->userIDDecoded = false;
            user->updateAliasAndKey(aliasHash, alias, name, sealedKey, checkKeyChange, skipKey);
            if (user->userID.isEmpty())
                user->getUserID();
        } else {
            user->updateAliasAndKey(aliasHash, alias, name, sealedKey, checkKeyChange, skipKey);
        }
        if (deferSave)
            user->setPersist(true);
    } else {
        user = new ZemvoUser(userIDHash, aliasHash, secureUserID, alias, name, sealedKey, uspsSec,
                             fields.stampTimeFound, deferSave);
        // Starred, blocked, inactive, custom name and verification are not applied to a new user
        // on a partial update; only what the constructor was given counts.
        if (!fullUpdate)
            return user;
        user->updatedFromServer = true;
    }
    if (!fullUpdate)
        return user;
    // Both keys must be present and differ. A user who had no key before, or has none now, keeps
    // the devices, and a new user cannot get here with an old key.
    if (!oldKey.isEmpty() && !user->signingKey().isEmpty() && oldKey != user->signingKey())
        ZemvoUserDevices::dropAll(*user);
    // Assigns only on a difference and then raises the flag. With blocked stored as false and true
    // coming in, the field changes and the flag is set; with false coming in, neither is touched.
    auto take = [user](auto &field, const auto &value) {
        if (field != value) {
            field = value;
            user->updatedFromServer = true;
        }
    };
    take(user->isStarred, fields.starred);
    take(user->isBlocked, fields.blocked);
    take(user->isInactiveFlag, fields.inactive);
    take(user->userCustomName, fields.customName);
    // Unlike the fields above, this raises the flag even when the verification value is the same
    // as before.
    if (fields.applyVerified) {
        user->Verified = fields.verification;
        user->updatedFromServer = true;
    }
    // With deferSave the changes of a full update stay in memory, and writing the user is left to
    // the caller. Without it the user is marked modified even if no field differed.
    if (!deferSave) {
        user->setModified(true);
        user->Save();
    }
    return user;
}

// Finds or makes the sender for a server ID hash. The created pointer is written at once, so it
// must not be null. A returned user either has a row or is temporary; when the row cannot be
// written, the result is null.
ZemvoUser *getOrCreateSender(const QString &serverIdHash, bool *created)
{
    *created = false;
    const QString key = ZemvoSessionSeal::localUserHash(serverIdHash);
    if (key.isEmpty())
        return nullptr;
    // The list and the database are asked by the local key first; only on a miss are the listed
    // users scanned by their server ID hash.
    ZemvoUser *user = findUser(key);
    if (!user)
        user = getUserWithServerIDHash(serverIdHash);
    // A message must never name a sender the store does not keep: a listed
    // row whose write failed earlier (a full or read-only store) is written
    // again, and is new once it is.
    if (user) {
        // An id of -1 means the user has no row. Temporary users are let through without one,
        // since they are not meant to be stored.
        if (user->id() != -1 || user->isTemporary)
            return user;
        user->setModified(true);
        user->Save();
        *created = user->id() != -1;
        return *created ? user : nullptr;
    }
    const QByteArray sealedHash =
        ZemvoSessionSeal::sealString(ZemvoUser::sealSite(key, ZemvoDBNames::User::UserIDSec), serverIdHash);
    // Without a sealed hash no user is made, as the row would carry no ID to recover the sender
    // from.
    if (sealedHash.isEmpty())
        return nullptr;
    ZemvoUserFields fields;
    fields.userIDHash = key;
    fields.secureUserID = sealedHash;
    fields.stampTimeFound = true;
    user = getOrCreateUser(fields);
    *created = user && user->id() != -1;
    return *created ? user : nullptr;
}

// The status is handed out on success and failure alike. The record is freed on both paths, after
// conversion has read it, so the returned user must not depend on it.
ZemvoUser *createUserWithUsername(const QString &userID, int &status)
{
    CFStringRef id = cfStringFromQString(userID);
    int32_t s = 0;
    ZemvoUserStorage *record = activeSessionCreateUserWithUsername(getActiveSession(), id, &s);
    if (id)
        CFRelease(id);
    status = s;
    if (zemvoIsError(s)) {
        ZemvoUserStorageFree(&record);
        return nullptr;
    }
    ZemvoUser *user = convertUserToJobject(record, false, false, true, false, false);
    ZemvoUserStorageFree(&record);
    return user;
}

ZemvoUser *createUserFromStorage(const ZemvoUserStorage *record, bool stampTimeFound, bool deferSave)
{
    return convertUserToJobject(record, false, false, stampTimeFound, false, deferSave);
}

QList<ZemvoUser *> usersFromStorageArray(CFArrayRef records, bool fullUpdate, bool returnExisting, bool stampTimeFound)
{
    QList<ZemvoUser *> users;
    // Verification values from the records are applied only while no account backup version is
    // set, which is -1 here. It is read once, so one call treats all records alike.
    bool applyVerified = ZemvoUserEnvironment::current().accountBackupVersion() == -1;
    for (CFIndex i = 0; records && i < CFArrayGetCount(records); ++i) {
        auto *record = static_cast<const ZemvoUserStorage *>(CFArrayGetValueAtIndex(records, i));
        // A record that yields no user still adds a null entry, so the result lines up with the
        // array by position and callers must check each entry. A null array gives an empty list.
        users << convertUserToJobject(record, fullUpdate, returnExisting, stampTimeFound, applyVerified, false);
    }
    return users;
}

QString getSecureAlias(const QString &userID, int &status)
{
    return ZemvoSessionSeal::secureAlias(userID, &status);
}

QString userIDHashForAlias(const QString &aliasHash)
{
    // An empty hash must not reach the query, where it could match a row stored without an alias.
    if (aliasHash.isEmpty())
        return QString();
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(ZemvoDBNames::User::userIDHash, ZemvoDBNames::Zemvo_User, ZemvoDBNames::User::userAliasHash));
    query.addBindValue(aliasHash);
    // A failed query and a missing row both give an empty string. If several rows match, the first
    // one returned is used.
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

// Goes from user ID to secure alias, from alias to the stored user hash, and from there to the
// listed object. A status other than 1 counts as failure.
ZemvoUser *getUserWithUserID(const QString &userID)
{
    if (userID.isEmpty())
        return nullptr;
    int status = 0;
    QString alias = getSecureAlias(userID, status);
    if (status != 1 || alias.isEmpty())
        return nullptr;
    // No check is needed between the two calls, because findUser answers an empty hash with null.
    return findUser(userIDHashForAlias(alias));
}

ZemvoUser *getSelfUser()
{
    if (selfUserCache)
        return selfUserCache;
    // Threads that ask at once would each make a self user and keep only one;
    // the database lock (which every row write takes anyway) makes the first
    // one make it and the others find it.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    // Asked again because another thread may have filled the pointer while this one waited for the
    // lock. The look-ups below take the same mutex again on this thread, so it has to be a
    // recursive one.
    if (selfUserCache)
        return selfUserCache;
    ZemvoSessionRef session = getActiveSession();
    // Nothing is cached without a session, so a later call tries again once there is one.
    if (!session)
        return nullptr;
    QString userName = ZemvoSessionSeal::sessionUserName();
    if (!userName.isEmpty()) {
        if (ZemvoUser *listed = getUserWithUserID(userName))
            selfUserCache = listed;
    }
    // Falls back to the core library's record only when the stored users have no match for the
    // session's user name, so an existing row is preferred over making another.
    if (!selfUserCache) {
        int32_t status = 0;
        ZemvoUserStorage *record = activeSessionGetSelfUser(session, &status);
        selfUserCache = convertUserToJobject(record, false, false, false, false, false);
        ZemvoUserStorageFree(&record);
        if (selfUserCache)
            selfUserCache->Save();
    }
    if (selfUserCache) {
        QString network = ZemvoUserEnvironment::current().accountNetworkId();
        // Written only when the network differs, so later starts with the same network do not save
        // the row again.
        if (selfUserCache->networkId != network) {
            selfUserCache->networkId = network;
            selfUserCache->networkFlag = 1;
            selfUserCache->setModified(true);
            selfUserCache->Save();
        }
    }
    // Making or repairing the self user is no change of the contact list.
    ZemvoUserEnvironment::current().clearContactsBackupMark();
    return selfUserCache;
}

// Users a look-up listed already (the self user, say) stay as they are.
bool loadAllUsers(bool dump)
{
    ZemvoUserList &list = ZemvoUserList::instance();
    // Row ids are gathered first and the objects built after the lock is released, so the query is
    // finished before any user is constructed.
    QList<int> ids;
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query = ZemvoDBAdapter::execQuery(QStringLiteral("SELECT _id, %1 from %2")
                                                        .arg(ZemvoDBNames::User::userIDHash, ZemvoDBNames::Zemvo_User));
        while (query.next()) {
            if (!list.getItem(query.value(1).toString()))
                ids << query.value(0).toInt();
        }
        // A read that broke off (a damaged page) must not pass for a
        // store with fewer users.
        if (!query.isActive() || query.lastError().isValid()) {
            qCCritical(lcStore).noquote() << "USER LOAD: the stored users could not be read, "
                                                 + query.lastError().text();
            // Returning here leaves the list as it was, since no user object has been made yet
            // from the ids already read.
            return false;
        }
    }
    for (int rowId : ids) {
        auto *user = new ZemvoUser(rowId);
        if (dump)
            user->dumpUserInfo();
        if (user->id() == -1) {
            qCWarning(lcStore) << "Got user with id == -1!";
            delete user;
            continue;
        }
        if (!user->addToUserList())
            delete user; // another object already stands for this row
    }
    // Asked only after the rows are listed, so the self user's row is normally found in the list.
    // Having no self user is not a load failure.
    ZemvoUser *self = getSelfUser();
    if (!self)
        return true;
    QString selfHash = self->getServerIDHash();
    // Removal below works on the list while this loop walks its own copy of the pointers, so the
    // iteration is not disturbed.
    const QList<ZemvoDBObject *> items = list.lockAndGetItems(false);
    for (ZemvoDBObject *item : items) {
        auto *user = dynamic_cast<ZemvoUser *>(item);
        // The empty-hash test matters: without it, an empty self hash would match every user whose
        // ID is empty, and those rows would be deleted.
        if (!user || user == self || selfHash.isEmpty() || user->getUserID() != selfHash)
            continue;
        qCWarning(lcStore) << "**********************************************";
        qCWarning(lcStore) << "Found user with ID=the self user's ServerHash!";
        qCWarning(lcStore).noquote() << ZemvoLogger::redacted(user->getUserID());
        qCWarning(lcStore) << "**********************************************";
        // The row is removed before the object leaves the list and is queued for deletion, as both
        // earlier steps still use the object.
        user->removeUserFromDB();
        list.removeItem(user->userIDHash);
        ZemvoDBObject::deferredDelete(user);
    }
    list.unlock();
    return true;
}

// Scans under the list lock, so no entry can leave the list during the search. The match is kept
// in a variable instead of being returned from the loop, because the lock is released by hand
// afterwards.
ZemvoUser *getUserWithServerIDHash(const QString &hash)
{
    ZemvoUserList &list = ZemvoUserList::instance();
    ZemvoUser *found = nullptr;
    const QList<ZemvoDBObject *> items = list.lockAndGetItems(false);
    for (ZemvoDBObject *item : items) {
        auto *user = dynamic_cast<ZemvoUser *>(item);
        if (user && user->getServerIDHash() == hash) {
            found = user;
            break;
        }
    }
    list.unlock();
    return found;
}

// Makes the same match without holding the list lock across the scan. A user removed after the
// keys were taken gives null from getItem and is passed over.
ZemvoUser *findUserWithServerIDHash(const QString &hash)
{
    ZemvoUserList &list = ZemvoUserList::instance();
    for (const QString &key : list.getKeys()) {
        auto *user = dynamic_cast<ZemvoUser *>(list.getItem(key));
        if (user && user->getServerIDHash() == hash)
            return user;
    }
    return nullptr;
}

ZemvoUser *getUserWithUserIDOrName(const QString &textToFind)
{
    ZemvoUserList &list = ZemvoUserList::instance();
    for (const QString &key : list.getKeys()) {
        auto *user = dynamic_cast<ZemvoUser *>(list.getItem(key));
        // Either the ID or the compact name must match exactly. When two users share a name, the
        // one whose key comes first is returned.
        if (user && (user->getUserID() == textToFind || user->getCompactName() == textToFind))
            return user;
    }
    return nullptr;
}

// Builds the bot as a temporary user outside the list. Null means either a failure or that a bot
// is already configured, in which case the existing one stays unchanged.
ZemvoUser *configureComplianceBot(const QString &name, const QString &keyHex, const QString &userName)
{
    if (complianceBotUser)
        return nullptr;
    // Two hex digits make one byte, so the text 0aff becomes the bytes 0x0a and 0xff. Characters
    // that are not hex digits are skipped by fromHex, not reported.
    QByteArray key = QByteArray::fromHex(keyHex.toLatin1());
    int32_t status = 0;
    ZemvoContextRef context = activeSessionGetActiveContext(getActiveSession(), &status);
    CFStringRef uname = cfStringFromQString(userName);
    CFStringRef botName = cfStringFromQString(name);
    ZemvoUserStorage *record = nullptr;
    int made = initZemvoUserStorageUserAlias(&record, uname, botName, nullptr, nullptr, nullptr, context);
    for (CFTypeRef v : {CFTypeRef(uname), CFTypeRef(botName)})
        if (v)
            CFRelease(v);
    if (!made) {
        qCCritical(lcStore) << "MESSAGE ENTERPRISE: CRITICAL ERROR (initZemvoUserStorageUserAlias), Could not configure bot.";
        return nullptr;
    }
    ZemvoUser *bot = convertUserToJobject(record, false, false, false, false, true);
    ZemvoUserStorageFree(&record);
    if (!bot) {
        qCCritical(lcStore) << "MESSAGE ENTERPRISE: CRITICAL ERROR (convertUserToJobject), Could not configure bot.";
        return nullptr;
    }
    int sealedStatus = 0;
    QByteArray sealed =
        ZemvoSessionSeal::sealBytes(bot->sealSite(ZemvoDBNames::User::userSigningKey), key, &sealedStatus);
    if (sealedStatus != 1) {
        qCCritical(lcStore) << "MESSAGE ENTERPRISE: CRITICAL ERROR (activeSessionEncryptBytes), Could not configure bot. Err ="
                            << sealedStatus;
        // Taken out of the list before the delete, so that the list cannot keep a pointer to a
        // destroyed user.
        ZemvoUserList::instance().removeItem(bot->userIDHash);
        delete bot;
        return nullptr;
    }
    qCInfo(lcStore).noquote() << "MESSAGE ENTERPRISE: Bot Enabled. BotName = " + ZemvoLogger::redacted(name);
    bot->isTemporary = true;
    bot->setInactive(true, true);
    // Persistence and notification are switched off before the sealed key is set, so that this
    // last change is neither stored nor announced.
    bot->setPersist(false);
    bot->setNotify(false);
    bot->setSigningKeyBytes(sealed);
    // Never listed: it stands outside the user list for its whole life.
    ZemvoUserList::instance().removeItem(bot->userIDHash);
    // Set last, so getOrCreateUser cannot match the bot by this pointer until its key and flags
    // are in place.
    complianceBotUser = bot;
    return bot;
}

// Each removal announces the row, and receivers of the queued deleted-item
// signal may still read it, so rows go to the deferred release.
void releaseCachedUsersAndDevices()
{
    ZemvoNotifyList &devices = ZemvoNotifyList::appList();
    // Works from a list of keys taken beforehand, so removing items does not upset the loop. A key
    // whose item is already gone returns null and is skipped.
    for (const QString &key : devices.getKeys()) {
        if (ZemvoDBObject *device = devices.removeItem(key))
            ZemvoDBObject::deferredDelete(device);
    }
    ZemvoUserList &users = ZemvoUserList::instance();
    for (const QString &key : users.getKeys()) {
        if (ZemvoDBObject *user = users.removeItem(key))
            ZemvoDBObject::deferredDelete(user);
    }
    // The self user was among the listed users queued above, so the pointer must be dropped; the
    // next getSelfUser call finds or makes it anew. The compliance bot stays, as it was never in
    // the list.
    selfUserCache = nullptr;
}

} // namespace ZemvoCore
