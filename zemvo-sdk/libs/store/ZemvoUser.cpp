// The user row: construction, loading, saving (one row and in bulk),
// removal, the setters and the change notices.
#include "ZemvoUser.h"

#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoNotifyList.h"
#include "ZemvoRowWriter.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUserDevices.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserIdentity.h"
#include "ZemvoUserList.h"
#include "ZemvoUserProfile.h"
#include "ZemvoUserVerification.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ZemvoCore {

namespace Col = ZemvoDBNames::User;

namespace {

// The 36 columns Save writes, in statement order.
const QStringList &storedColumns()
{
    static const QStringList columns{
        Col::_id, Col::userIDHash, Col::UserIDSec, Col::userAliasHash, Col::userAlias, Col::userNameSec,
        Col::uspsSec, Col::isInactive, Col::isStarred, Col::account, Col::timeFound, Col::useSecureMedia,
        Col::userSigningKey, Col::Verified, Col::profileTimeStamp, Col::networkFlag, Col::networkId,
        Col::firstName, Col::middleName, Col::lastName, Col::isBlocked, Col::timeLastActive,
        Col::userCustomName, Col::isBot, Col::isActiveBot, Col::profileRefreshTime, Col::locationShareAppID,
        Col::locationShareMsgID, Col::locationShareEditTime, Col::locationShareExpiration,
        Col::locationShareLatitude, Col::locationShareLongitude, Col::isNoDevices, Col::isNotFederated,
        Col::isSuspended, Col::securityLevelId};
    return columns;
}

const QString &insertTemplate()
{
    static const QString sql = ZemvoRowWriter::insertStatement(ZemvoDBNames::Zemvo_User, storedColumns());
    return sql;
}

const QString &updateTemplate()
{
    static const QString sql = ZemvoRowWriter::updateStatement(ZemvoDBNames::Zemvo_User, storedColumns().mid(1), Col::_id);
    return sql;
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

ZemvoSealSite ZemvoUser::sealSite(const QString &userIDHash, const QString &column)
{
    return ZemvoSealSite{ZemvoDBNames::Zemvo_User, column, userIDHash};
}

ZemvoUser::ZemvoUser(int rowId)
{
    if (rowId == -1)
        return;
    setId(rowId);
    load();
    if (userID.isEmpty())
        getUserID();
}

ZemvoUser::ZemvoUser(const QString &hash, const QString &aliasHash, const QByteArray &secureUserID,
                     const QByteArray &alias, const QByteArray &nameSec, const QByteArray &sealedKey,
                     const QByteArray &usps, bool stamp, bool deferSave)
{
    if (deferSave)
        setPersist(false);
    auto *listed = static_cast<ZemvoUser *>(ZemvoUserList::instance().getItem(hash));
    if (listed && listed->id() != -1) {
        setId(listed->id());
        load();
    }
    userIDHash = hash;
    UserIDSec = secureUserID;
    userNameSec = nameSec;
    uspsSec = usps;
    setSigningKeyBytes(sealedKey);
    if (stamp && timeFound == 0) {
        timeFound = nowSeconds();
        setModified(true);
    }
    updateAliasAndKey(aliasHash, alias, nameSec, sealedKey, false, false);
    if (userID.isEmpty())
        getUserID();
    addToUserList();
    if (deferSave)
        setPersist(true);
}

ZemvoUser::~ZemvoUser() = default;

void ZemvoUser::readRecord(const QSqlRecord &r)
{
    auto v = [&r](const QString &name) { return r.value(name); };
    auto flag = [&v](const QString &name) { return v(name).toLongLong() != 0; };
    userIDHash = v(Col::userIDHash).toString();
    auto opened = [this, &v](const QString &name) { return m_sealed.read(sealSite(name), v(name)); };
    userCustomName = opened(Col::userCustomName).trimmed();
    userAliasHash = v(Col::userAliasHash).toString();
    UserIDSec = v(Col::UserIDSec).toByteArray();
    userAlias = v(Col::userAlias).toByteArray();
    isBlocked = flag(Col::isBlocked);
    userNameSec = v(Col::userNameSec).toByteArray();
    isInactiveFlag = flag(Col::isInactive);
    isNoDevicesFlag = flag(Col::isNoDevices);
    isNotFederatedFlag = flag(Col::isNotFederated);
    isSuspendedFlag = flag(Col::isSuspended);
    isStarred = flag(Col::isStarred);
    timeFound = v(Col::timeFound).toLongLong();
    timeLastActive = v(Col::timeLastActive).toLongLong();
    Verified = v(Col::Verified).toInt();
    useSecureMedia = flag(Col::useSecureMedia);
    setSigningKeyBytes(v(Col::userSigningKey).toByteArray());
    uspsSec = v(Col::uspsSec).toByteArray();
    profileTimeStamp = static_cast<int>(v(Col::profileTimeStamp).toLongLong());
    networkFlag = v(Col::networkFlag).toInt();
    networkId = v(Col::networkId).toString();
    firstName = opened(Col::firstName);
    middleName = opened(Col::middleName);
    lastName = opened(Col::lastName);
    isBot = flag(Col::isBot);
    isActiveBot = flag(Col::isActiveBot);
    profileRefreshTime = v(Col::profileRefreshTime).toLongLong();
    locationShareAppID = v(Col::locationShareAppID).toString();
    locationShareMsgID = v(Col::locationShareMsgID).toString();
    locationShareEditTime = v(Col::locationShareEditTime).toULongLong();
    locationShareExpiration = v(Col::locationShareExpiration).toLongLong();
    locationShareLatitude = opened(Col::locationShareLatitude).toDouble();
    locationShareLongitude = opened(Col::locationShareLongitude).toDouble();
    securityLevelId = v(Col::securityLevelId).toInt();
}

void ZemvoUser::load()
{
    {
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlQuery query(ZemvoDBAdapter::getDatabase());
        query.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = :id").arg(ZemvoDBNames::Zemvo_User, Col::_id));
        query.bindValue(QStringLiteral(":id"), id());
        if (query.exec() && query.next()) {
            QSqlRecord record = query.record();
            if (!query.next()) {
                readRecord(record);
                apps.clear();
                lock.unlock();
                loadApps();
            }
        }
    }
    userIDDecoded = false;
}

void ZemvoUser::bindFields(ZemvoRowWriter &writer) const
{
    auto bind = [&writer](const QString &column, const QVariant &value) { writer.bind(column, value); };
    bind(Col::_id, id());
    bind(Col::userIDHash, userIDHash);
    bind(Col::UserIDSec, UserIDSec);
    bind(Col::userAliasHash, userAliasHash);
    bind(Col::userAlias, userAlias);
    bind(Col::userNameSec, userNameSec);
    bind(Col::uspsSec, uspsSec);
    bind(Col::isInactive, isInactiveFlag);
    bind(Col::isStarred, isStarred);
    bind(Col::account, 1);
    bind(Col::timeFound, qlonglong(timeFound));
    bind(Col::useSecureMedia, useSecureMedia ? 1 : 0);
    bind(Col::userSigningKey, sealedSigningKey());
    bind(Col::Verified, Verified);
    bind(Col::profileTimeStamp, qlonglong(profileTimeStamp));
    bind(Col::networkFlag, networkFlag);
    bind(Col::networkId, networkId);
    bind(Col::firstName, sealedText(Col::firstName, firstName));
    bind(Col::middleName, sealedText(Col::middleName, middleName));
    bind(Col::lastName, sealedText(Col::lastName, lastName));
    bind(Col::isBlocked, isBlocked);
    bind(Col::timeLastActive, qlonglong(timeLastActive));
    bind(Col::userCustomName, sealedText(Col::userCustomName, userCustomName));
    bind(Col::isBot, isBot);
    bind(Col::isActiveBot, isActiveBot);
    bind(Col::profileRefreshTime, qlonglong(profileRefreshTime));
    bind(Col::locationShareAppID, locationShareAppID);
    bind(Col::locationShareMsgID, locationShareMsgID);
    bind(Col::locationShareEditTime, qulonglong(locationShareEditTime));
    bind(Col::locationShareExpiration, qlonglong(locationShareExpiration));
    bind(Col::locationShareLatitude, sealedNumber(Col::locationShareLatitude, locationShareLatitude));
    bind(Col::locationShareLongitude, sealedNumber(Col::locationShareLongitude, locationShareLongitude));
    bind(Col::isNoDevices, isNoDevicesFlag);
    bind(Col::isNotFederated, isNotFederatedFlag);
    bind(Col::isSuspended, isSuspendedFlag);
    bind(Col::securityLevelId, securityLevelId);
}

QVariant ZemvoUser::sealedText(const QString &column, const QString &plain) const
{
    return m_sealed.write(sealSite(column), plain);
}

// A coordinate is sealed as exact text; no location (0) is empty.
QVariant ZemvoUser::sealedNumber(const QString &column, double value) const
{
    return m_sealed.write(sealSite(column), value == 0 ? QString() : QString::number(value, 'g', 17));
}

int ZemvoUser::nextUserId()
{
    static const QString sql = QStringLiteral("SELECT MAX(_id) from ") + ZemvoDBNames::Zemvo_User;
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query = ZemvoDBAdapter::preparedStatement(sql);
    if (!query.exec() || !query.next())
        return 1;
    const int next = query.value(0).toInt() + 1;
    query.finish(); // a kept statement must not hold the read open
    return next;
}

bool ZemvoUser::Save()
{
    const bool isNew = id() == -1;
    if (!isPersist() || isTemporary)
        return isNew;
    // Most calls find nothing to write: they are answered without the lock.
    if (!ZemvoDBObject::Save())
        return false;
    if (userID.isEmpty())
        getUserID();
    bool written = false;
    {
        // The modified mark is read again and reset under the database lock
        // that markActiveAt() takes on the switchboard's thread, so a mark
        // made while this write runs is not lost by the reset.
        QMutexLocker database(&ZemvoDBAdapter::databaseMutex());
        if (!ZemvoDBObject::Save())
            return false;
        ZemvoRowWriter writer(isNew ? insertTemplate() : updateTemplate(), "SAVE USER");
        bindFields(writer);
        // A null id lets the engine take the next one (the largest plus one,
        // the column has no AUTOINCREMENT) within the insert itself.
        if (isNew)
            writer.bind(Col::_id, QVariant(QVariant::Int));
        written = writer.write();
        if (written && isNew)
            setId(int(writer.insertedId()));
        // Only a written row counts as saved; a failed one stays modified.
        if (written)
            setModified(false);
    }
    if (written && isNew) {
        addToUserList();
        markBackup();
    }
    for (ZemvoApp *device : apps)
        device->Save();
    return written && isNew;
}

int ZemvoUser::bulkInsert(const QList<ZemvoUser *> &users)
{
    bool tried = false;
    QList<ZemvoUser *> inserted;
    {
        ZemvoRowWriter writer(insertTemplate(), "BULK INSERT USER");
        if (!writer.isReady())
            return 0;
        int nextId = nextUserId();
        if (!writer.begin())
            return 0;
        for (ZemvoUser *user : users) {
            if (!user)
                continue;
            if (user->id() != -1 || !user->isPersist()) {
                qCCritical(lcStore).noquote() << "BULK INSERT USER: Insert failed, NOT new user, userId ="
                                              << ZemvoLogger::redacted(user->getUserID()) << ", id =" << user->id()
                                              << ", nextid =" << nextId;
                continue;
            }
            tried = true;
            user->setId(nextId);
            user->bindFields(writer);
            if (writer.write()) {
                inserted << user;
                ++nextId;
            } else {
                // The id goes to the next user, so this one must not keep it.
                user->setId(-1);
                user->setModified(true);
            }
        }
        if (!writer.commit()) {
            for (ZemvoUser *user : inserted)
                user->setId(-1);
            return 0;
        }
    }
    // Listing takes the list's lock, which must not wait under the database mutex.
    for (ZemvoUser *user : inserted)
        user->addToUserList();
    if (tried)
        ZemvoUserEnvironment::current().markContactsForBackup();
    return int(inserted.size());
}

int ZemvoUser::bulkUpdate(const QList<ZemvoUser *> &users)
{
    ZemvoRowWriter writer(updateTemplate(), "BULK UPDATE USER");
    if (!writer.begin())
        return 0;
    int count = 0;
    for (ZemvoUser *user : users) {
        if (!user || user->id() == -1 || !user->isPersist())
            continue;
        user->bindFields(writer);
        if (writer.write())
            ++count;
    }
    return writer.commit() ? count : 0;
}

bool ZemvoUser::removeUserFromDB()
{
    qCInfo(lcStore).noquote() << "removing user " + ZemvoLogger::redacted(getUserID()) + " from database!";
    if (id() == -1)
        return true;
    ZemvoUserEnvironment::current().removeUserFromConversations(this);
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE from ") + ZemvoDBNames::Zemvo_User + QStringLiteral(" where ") + Col::_id
                  + QStringLiteral(" = ?"));
    query.addBindValue(QString::number(id()));
    if (!query.exec())
        qCDebug(lcStore) << "ZemvoUser::removeUserFromDB, Error=" << query.lastError().text();
    return true;
}

// The user's device rows go first: they refer to the user row, which a
// look-up would otherwise find stored and list again.
void ZemvoUser::remove()
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    ZemvoUserList::instance().removeItem(userIDHash);
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    const bool ownTransaction = db.transaction();
    QSqlQuery devices(db);
    devices.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(ZemvoDBNames::Zemvo_App, ZemvoDBNames::App::user));
    devices.addBindValue(userIDHash);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = :id").arg(ZemvoDBNames::Zemvo_User, Col::_id));
    query.bindValue(QStringLiteral(":id"), id());
    const bool removed = devices.exec() && query.exec();
    if (!removed)
        qCDebug(lcStore) << "ZemvoUser::remove:" << devices.lastError().text() << query.lastError().text();
    if (ownTransaction && !(removed && db.commit()))
        db.rollback();
    if (removed) {
        for (ZemvoApp *device : std::exchange(apps, {})) {
            ZemvoNotifyList::appList().removeItem(device->appIDHash);
            ZemvoDBObject::deferredDelete(device);
        }
    }
    lock.unlock();
    // Out of the list, so nothing else will release it: the row base deletes
    // it once its holders had time to let go, and it writes nothing meanwhile.
    ZemvoDBObject::deferredDelete(this);
}

bool ZemvoUser::addToUserList()
{
    ZemvoUserList &list = ZemvoUserList::instance();
    if (list.getItem(userIDHash))
        return false;
    // The compliance bot is never listed.
    if (!userID.isEmpty() && userID == ZemvoUserEnvironment::current().complianceBotName())
        return true;
    list.insertItem(userIDHash, this);
    return true;
}


void ZemvoUser::markBackup() const
{
    ZemvoUserEnvironment::current().markContactsForBackup();
}

void ZemvoUser::notifyList()
{
    if (!isTemporary)
        ZemvoUserList::instance().notifyChangedItem(this);
}

bool ZemvoUser::isSelf()
{
    return selfUserCache == this;
}

void ZemvoUser::notifyChanged(bool alsoConvos)
{
    notifyList();
    if (alsoConvos)
        ZemvoUserEnvironment::current().notifyConversationsOf(this);
}

void ZemvoUser::saveAndNotify(bool markBackupFlag)
{
    if (markBackupFlag && !isSelf())
        markBackup();
    setModified(true);
    Save();
    notifyChanged(true);
}

bool ZemvoUser::setFirstName(const QString &name)
{
    if (name == firstName)
        return false;
    firstName = name.trimmed();
    setModified(true);
    return true;
}

bool ZemvoUser::setLastName(const QString &name)
{
    if (name == lastName)
        return false;
    lastName = name.trimmed();
    setModified(true);
    return true;
}

bool ZemvoUser::setInactive(bool value, bool save)
{
    if (value == isInactiveFlag)
        return false;
    markBackup();
    if (userAlias.isEmpty())
        return false;
    isInactiveFlag = value;
    notifyList();
    setModified(true);
    if (save)
        Save();
    return true;
}

void ZemvoUser::setBlocked(bool value)
{
    if (userAlias.isEmpty())
        return;
    markBackup();
    isBlocked = value;
    if (value)
        isStarred = false;
    setModified(true);
    Save();
    notifyList();
}

void ZemvoUser::setStarred(bool value)
{
    if (userAlias.isEmpty())
        return;
    markBackup();
    isStarred = value;
    if (value)
        isBlocked = false;
    setModified(true);
    Save();
    notifyList();
}

bool ZemvoUser::setBot(bool value, bool save)
{
    if (value == isBot)
        return false;
    isBot = value;
    setModified(true);
    notifyList();
    if (save)
        Save();
    return true;
}

void ZemvoUser::setActiveBot(bool value)
{
    if (value == isActiveBot)
        return;
    isActiveBot = value;
    setModified(true);
    Save();
    notifyList();
}

static bool setFlag(ZemvoUser &user, bool &field, bool value, bool save)
{
    if (value == field)
        return false;
    field = value;
    user.setModified(true);
    if (!user.isTemporary)
        ZemvoUserList::instance().notifyChangedItem(&user);
    if (save)
        user.Save();
    return true;
}

bool ZemvoUser::setNoDevices(bool value, bool save)
{
    return setFlag(*this, isNoDevicesFlag, value, save);
}

bool ZemvoUser::setNotFederated(bool value, bool save)
{
    return setFlag(*this, isNotFederatedFlag, value, save);
}

bool ZemvoUser::setSuspended(bool value, bool save)
{
    return setFlag(*this, isSuspendedFlag, value, save);
}

void ZemvoUser::setNetworkFlag(int value, bool save)
{
    if (value == networkFlag)
        return;
    networkFlag = value;
    setModified(true);
    if (save)
        Save();
}

void ZemvoUser::setNetworkId(const QString &id_, bool save)
{
    if (id_ == networkId)
        return;
    networkId = id_;
    networkFlag = id_ == ZemvoUserEnvironment::current().accountNetworkId() ? 1 : 0;
    setModified(true);
    if (save)
        Save();
}

void ZemvoUser::setProfileRefreshTime(qint64 time)
{
    if (time == profileRefreshTime)
        return;
    profileRefreshTime = time;
    setModified(true);
    Save();
}

void ZemvoUser::setIdleTime(qint64 seconds)
{
    if (seconds == idleTime)
        return;
    idleTime = seconds;
    notifyList();
}

void ZemvoUser::stampTimeFound()
{
    if (timeFound != 0)
        return;
    timeFound = nowSeconds();
    setModified(true);
}

bool ZemvoUser::markActiveAt(qint64 seconds)
{
    // Only this call changes a peer's time after loading; a burst asks
    // again within the same second for every text.
    if (timeLastActive == seconds)
        return false;
    QMutexLocker database(&ZemvoDBAdapter::databaseMutex());
    if (timeLastActive == seconds)
        return false;
    timeLastActive = seconds;
    setModified(true);
    return true;
}

void ZemvoUser::updateTimeLastActive()
{
    timeLastActive = nowSeconds();
    setModified(true);
}

void ZemvoUser::setLocationShare(const QString &appID, const QString &msgID, quint64 editTime, qint64 expiration,
                                 double latitude, double longitude)
{
    locationShareAppID = appID;
    locationShareMsgID = msgID;
    locationShareEditTime = editTime;
    locationShareExpiration = expiration;
    locationShareLatitude = latitude;
    locationShareLongitude = longitude;
    setModified(true);
    Save();
    notifyChanged(true);
}

bool ZemvoUser::setSecurityLevelId(int level, bool notifyConvos, bool deferSave)
{
    if (level == securityLevelId)
        return false;
    securityLevelId = level;
    if (!deferSave) {
        setModified(true);
        Save();
        notifyList();
        ZemvoUserEnvironment::current().refreshConversationGuards(this, notifyConvos);
    }
    return true;
}

bool ZemvoUser::isInactive()
{
    if (!isInactiveFlag || !isSelf())
        return isInactiveFlag;
    qCWarning(lcStore) << "Current user was inactive";
    markBackup();
    if (!userAlias.isEmpty()) {
        isInactiveFlag = false;
        notifyList();
        setModified(true);
        Save();
    }
    return isInactiveFlag;
}

bool ZemvoUser::isRecentWithinDay() const
{
    return nowSeconds() - timeFound < 86401;
}

bool ZemvoUser::isRecentWithinWeek() const
{
    return nowSeconds() - timeLastActive < 604801;
}

bool ZemvoUser::isStatusRefreshDue(qint64 clockNow, qint64 interval) const
{
    return clockNow - profileRefreshTime >= interval;
}


// ---- the named operations of the other concerns ----

QString ZemvoUser::getUserID() { return ZemvoUserIdentity::userID(*this); }
int ZemvoUser::userIDTypeOf(const QString &text) { return ZemvoUserIdentity::userIDTypeOf(text); }
bool ZemvoUser::setUserID(const QString &text, bool markBackupFlag)
{
    return ZemvoUserIdentity::setUserID(*this, text, markBackupFlag);
}
void ZemvoUser::updateUserID(const QString &newID) { ZemvoUserIdentity::updateUserID(*this, newID); }
QString ZemvoUser::getServerIDHash() { return ZemvoUserIdentity::serverIDHash(*this); }
void ZemvoUser::updateAliasAndKey(const QString &aliasHash, const QByteArray &alias, const QByteArray &nameSec,
                                  const QByteArray &sealedKey, bool checkKeyChange, bool skipKey)
{
    ZemvoUserIdentity::updateAliasAndKey(*this, aliasHash, alias, nameSec, sealedKey, checkKeyChange, skipKey);
}
void ZemvoUser::setSigningKeyBytes(const QByteArray &sealedKey) { ZemvoUserIdentity::setSigningKeyBytes(*this, sealedKey); }
QByteArray ZemvoUser::signingKey() const
{
    std::lock_guard hold(m_signingKeyLock);
    return m_signingKey;
}

QByteArray ZemvoUser::sealedSigningKey() const
{
    std::lock_guard hold(m_signingKeyLock);
    return userSigningKey;
}

void ZemvoUser::holdSigningKey(const QByteArray &sealedKey, const QByteArray &plainKey)
{
    // Swapped in under the lock; the old values are freed after it.
    QByteArray sealed(sealedKey), plain(plainKey);
    std::lock_guard hold(m_signingKeyLock);
    userSigningKey.swap(sealed);
    m_signingKey.swap(plain);
}

void ZemvoUser::setSigningKey(const QByteArray &plainKey, bool notify)
{
    ZemvoUserIdentity::setSigningKey(*this, plainKey, notify);
}
ZemvoUserStorage *ZemvoUser::toUserStorage() const { return ZemvoUserIdentity::toUserStorage(*this); }
ZemvoUserStorage *ZemvoUser::toUserStorageWithApps(const QList<ZemvoApp *> &devices) const
{
    return ZemvoUserIdentity::toUserStorageWithApps(*this, devices);
}

void ZemvoUser::setVerified(bool markBackupFlag) { ZemvoUserVerification::setVerified(*this, markBackupFlag); }
void ZemvoUser::setVerificationRequested() { ZemvoUserVerification::setRequested(*this); }
void ZemvoUser::setVerifiedWithApps() { ZemvoUserVerification::setVerifiedWithApps(*this); }
void ZemvoUser::setUnverified() { ZemvoUserVerification::setUnverified(*this); }
void ZemvoUser::setSigningKeyChanged() { ZemvoUserVerification::setKeyChanged(*this); }
void ZemvoUser::setAllAppsVerified() { ZemvoUserVerification::setAllAppsVerified(*this, true); }
void ZemvoUser::setAllAppsUnverified() { ZemvoUserVerification::setAllAppsVerified(*this, false); }
void ZemvoUser::resetVerificationsAfterRestore() { ZemvoUserVerification::resetAfterRestore(); }

void ZemvoUser::loadApps() { ZemvoUserDevices::load(*this); }
QStringList ZemvoUser::getAppIDHashList() const { return ZemvoUserDevices::storedAppIDHashes(*this); }
void ZemvoUser::addApp(ZemvoApp *device, bool save) { ZemvoUserDevices::add(*this, device, save); }
ZemvoApp *ZemvoUser::getApp(const QString &hash) const { return ZemvoUserDevices::find(*this, hash); }

QByteArray ZemvoUser::loadUserImage() const { return ZemvoUserProfile::loadImage(*this); }
bool ZemvoUser::updateUserImage(const QByteArray &sealed) { return ZemvoUserProfile::updateImage(*this, sealed); }
QImage ZemvoUser::getUserImage() const { return ZemvoUserProfile::image(*this); }
void ZemvoUser::setUserImage(const QImage *image) { ZemvoUserProfile::setImage(*this, image); }
bool ZemvoUser::clearUserImage() { return ZemvoUserProfile::clearImage(*this); }
QString ZemvoUser::getProfileCacheKey() { return ZemvoUserProfile::profileCacheKey(*this); }
QString ZemvoUser::getDisplayName(bool userIDFallback) { return ZemvoUserProfile::displayName(*this, userIDFallback); }
QString ZemvoUser::getFullName() const { return ZemvoUserProfile::fullName(*this); }
QString ZemvoUser::getCompactName() const { return ZemvoUserProfile::compactName(*this); }
QStringList ZemvoUser::getMentionNames() { return ZemvoUserProfile::mentionNames(*this); }
QStringList ZemvoUser::getMentionNamesWithAll() { return getMentionNames() << QStringLiteral("@all"); }
QString ZemvoUser::userIDDomainOf(const QString &text) { return ZemvoUserProfile::userIDDomainOf(text); }
QString ZemvoUser::getUserIDDomain() { return userIDDomainOf(getUserID()); }
void ZemvoUser::dumpUserInfo() { ZemvoUserProfile::dump(*this); }

} // namespace ZemvoCore
