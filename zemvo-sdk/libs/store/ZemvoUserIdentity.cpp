// The plain user ID and its type, aliases, the signing key, verification
// states, setters and checks of a user.
#include "ZemvoUser.h"

#include "ZemvoApp.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserList.h"
#include "ZemvoValueBridge.h"

#include <QDateTime>
#include <QRegularExpression>

namespace ZemvoCore {

namespace {

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool isValidUserName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[\\p{L}\\p{M}\\p{N}][\\p{L}\\p{M}\\p{N}\\.\\-_]{0,126}[\\p{L}\\p{M}\\p{N}]$"));
    return pattern.match(name).hasMatch();
}

bool isValidEmailAddress(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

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

QString ZemvoUser::getUserID()
{
    if (!userID.isEmpty())
        return userID;
    // A user known only by its server ID hash (a sender not validated yet)
    // has no sealed user ID to open.
    if (!userIDDecoded && (!userAlias.isEmpty() || !userNameSec.isEmpty())) {
        int32_t status = 1;
        ZemvoUserStorage *storage = toUserStorage();
        bool decoded = false;
        if (storage) {
            ZemvoUserInternal *plain = activeSessionDecodeUser(getActiveSession(), storage, &status);
            if (!plain || zemvoIsError(status)) {
                qCCritical(lcStore) << "error decoding userID: " << status;
            } else {
                userID = qStringFromCFString(plain->userID, false);
                userIDDecoded = true;
                decoded = status == 1;
            }
            ZemvoUserInternalFree(&plain);
            ZemvoUserStorageFree(&storage);
        }
        if (!decoded)
            qCWarning(lcStore) << "error decoding user properties";
    }
    userIDType = userIDTypeOf(userID);
    return userID;
}

int ZemvoUser::userIDTypeOf(const QString &text)
{
    int at = text.indexOf(QLatin1Char('@'));
    if (at >= 0 && text.mid(at) == QLatin1String("@zemvo"))
        return isValidUserName(text.left(at)) ? 0 : -1;
    if (text.size() < 4 || text.size() > 50)
        return -1;
    if (isValidEmailAddress(text))
        return 1;
    return isValidUserName(text) ? 0 : -1;
}

bool ZemvoUser::setUserID(const QString &text, bool markBackupFlag)
{
    if (markBackupFlag && (userID.isEmpty() || userID != text))
        markBackup();
    if (!text.isEmpty()) {
        int status = 0;
        QByteArray nameSealed = ZemvoSessionSeal::sealString(sealSite(ZemvoDBNames::User::userNameSec), text, &status);
        QByteArray aliasSealed;
        if (status == 1)
            aliasSealed = ZemvoSessionSeal::sealString(sealSite(ZemvoDBNames::User::userAlias), text, &status);
        if (status != 1) {
            qCWarning(lcStore) << "The name you entered is not valid";
            return false;
        }
        userNameSec = nameSealed;
        userAlias = aliasSealed;
        userAliasHash = ZemvoSessionSeal::secureAlias(text);
        userID = text;
        userIDType = userIDTypeOf(text);
        if (markBackupFlag)
            markBackup();
    } else {
        userNameSec.clear();
        userID.clear();
    }
    setModified(true);
    Save();
    notifyChanged(true);
    return true;
}

void ZemvoUser::updateUserID(const QString &newID)
{
    if (newID == getUserID())
        return;
    QString hash = getServerIDHash();
    if (hash.isEmpty())
        return;
    QString alias = ZemvoSessionSeal::updatedSecureAlias(newID, hash);
    if (alias.isEmpty())
        return;
    int status = 0;
    QByteArray sealed = ZemvoSessionSeal::sealString(sealSite(ZemvoDBNames::User::userAlias), newID, &status);
    if (status != 1 || sealed.isEmpty())
        return;
    userID = newID;
    userAliasHash = alias;
    userAlias = sealed;
    userIDType = userIDTypeOf(newID);
    setModified(true);
    Save();
    notifyChanged(true);
}

QString ZemvoUser::getServerIDHash()
{
    if (serverIDHash.isEmpty())
        serverIDHash = ZemvoSessionSeal::openString(sealSite(ZemvoDBNames::User::UserIDSec), UserIDSec);
    return serverIDHash;
}

void ZemvoUser::updateAliasAndKey(const QString &aliasHash, const QByteArray &alias, const QByteArray &nameSec,
                                  const QByteArray &sealedKey, bool checkKeyChange, bool skipKey)
{
    if (!userAliasHash.isEmpty() && !userAlias.isEmpty()) {
        getUserID();
        if (userIDType == -1)
            qCWarning(lcStore).noquote() << "got an invalid back for alias type on" << ZemvoLogger::redacted(userID);
        // A user whose id is a plain name keeps its alias.
        if (userIDType != 0 && !aliasHash.isEmpty() && !alias.isEmpty()) {
            bool changed = aliasHash != userAliasHash;
            userAliasHash = aliasHash;
            if (changed)
                userAlias = alias;
            userIDDecoded = false;
            if (changed) {
                markBackup();
                setModified(true);
            }
        }
        if (userNameSec.isEmpty()) {
            userNameSec = nameSec;
            userIDDecoded = false;
            if (!userNameSec.isEmpty())
                markBackup();
            setModified(true);
        }
    } else {
        bool changed = !aliasHash.isEmpty()
                       && !(aliasHash == userAliasHash && !userAlias.isEmpty() && !userNameSec.isEmpty());
        userAliasHash = aliasHash;
        userAlias = alias;
        userNameSec = nameSec;
        if (changed) {
            markBackup();
            setModified(true);
        }
    }
    if (!skipKey && (userSigningKey.isEmpty() || (!sealedKey.isEmpty() && sealedKey != userSigningKey))) {
        if (!userSigningKey.isEmpty() && checkKeyChange && Verified != StateKeyChanged) {
            setSigningKeyChanged();
            ZemvoUserEnvironment::current().resetOneToOneVerification(this);
        }
        setSigningKeyBytes(sealedKey);
        setModified(true);
    }
    Save();
}

void ZemvoUser::setSigningKeyBytes(const QByteArray &sealedKey)
{
    if (sealedKey == userSigningKey)
        return;
    signingKey = sealedKey.isEmpty()
                     ? QByteArray()
                     : ZemvoSessionSeal::openBytes(sealSite(ZemvoDBNames::User::userSigningKey), sealedKey);
    userSigningKey = sealedKey;
}

void ZemvoUser::setSigningKey(const QByteArray &plainKey, bool notify)
{
    int status = 0;
    QByteArray sealed = ZemvoSessionSeal::sealBytes(sealSite(ZemvoDBNames::User::userSigningKey), plainKey, &status);
    if (status != 1)
        return;
    setSigningKeyBytes(sealed);
    if (!notify)
        return;
    if (!isSelf())
        markBackup();
    setModified(true);
    Save();
    notifyChanged(true);
}

void ZemvoUser::endVerificationChange()
{
    if (!isSelf())
        markBackup();
    setModified(true);
    Save();
    notifyChanged(true);
}

void ZemvoUser::setVerified(bool markBackupFlag)
{
    Verified = StateVerified;
    if (markBackupFlag && !isSelf())
        markBackup();
    setModified(true);
    Save();
    notifyChanged(true);
}

void ZemvoUser::setVerificationRequested()
{
    Verified = StateRequested;
    endVerificationChange();
}

void ZemvoUser::setVerifiedWithApps()
{
    if (Verified == StateVerified)
        return;
    Verified = StateVerified;
    for (ZemvoApp *device : apps)
        device->verified = 1;
    setModified(true);
    Save();
    endVerificationChange();
}

void ZemvoUser::setUnverified()
{
    if (Verified == StateUnverified)
        return;
    Verified = StateUnverified;
    setAllAppsUnverified();
    endVerificationChange();
}

void ZemvoUser::setSigningKeyChanged()
{
    if (Verified == StateKeyChanged)
        return;
    Verified = StateKeyChanged;
    setAllAppsUnverified();
    endVerificationChange();
}

void ZemvoUser::setAllAppsVerified()
{
    for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
        (*it)->verified = 1;
        (*it)->setModified(true);
    }
    setModified(true);
    Save();
}

void ZemvoUser::setAllAppsUnverified()
{
    for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
        (*it)->verified = 0;
        (*it)->setModified(true);
    }
    setModified(true);
    Save();
}

void ZemvoUser::resetVerificationsAfterRestore()
{
    const QList<ZemvoDBObject *> items = ZemvoUserList::instance().lockAndGetItems(true);
    for (ZemvoDBObject *item : items) {
        auto *user = dynamic_cast<ZemvoUser *>(item);
        if (!user || user->Verified == StateUnverified)
            continue;
        user->Verified = StateUnverified;
        user->setAllAppsUnverified();
        user->endVerificationChange();
    }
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

} // namespace ZemvoCore
