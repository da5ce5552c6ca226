// The plain user ID and its type, the alias, the server ID hash, the
// signing key and the core library's record of a user.
#include "ZemvoUserIdentity.h"

#include "ZemvoAccount.h"
#include "ZemvoApp.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoValueBridge.h"

#include <QRegularExpression>

namespace ZemvoCore {

namespace {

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

// The row changed in a way the user list and the user's conversations show.
void saveAndAnnounce(ZemvoUser &user)
{
    user.setModified(true);
    user.Save();
    user.notifyChanged(true);
}

} // namespace

QString ZemvoUserIdentity::userID(ZemvoUser &user)
{
    if (!user.userID.isEmpty())
        return user.userID;
    // A user known only by its server ID hash (a sender not validated yet)
    // has no sealed user ID to open.
    if (!user.userIDDecoded && (!user.userAlias.isEmpty() || !user.userNameSec.isEmpty())) {
        int32_t status = 1;
        ZemvoUserStorage *storage = toUserStorage(user);
        bool decoded = false;
        if (storage) {
            ZemvoUserInternal *plain = activeSessionDecodeUser(getActiveSession(), storage, &status);
            if (!plain || zemvoIsError(status)) {
                qCCritical(lcStore) << "error decoding userID: " << status;
            } else {
                user.userID = qStringFromCFString(plain->userID, false);
                user.userIDDecoded = true;
                decoded = status == 1;
            }
            ZemvoUserInternalFree(&plain);
            ZemvoUserStorageFree(&storage);
        }
        if (!decoded)
            qCWarning(lcStore) << "error decoding user properties";
    }
    user.userIDType = userIDTypeOf(user.userID);
    return user.userID;
}

int ZemvoUserIdentity::userIDTypeOf(const QString &text)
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

bool ZemvoUserIdentity::setUserID(ZemvoUser &user, const QString &text, bool markBackupFlag)
{
    if (markBackupFlag && (user.userID.isEmpty() || user.userID != text))
        user.markBackup();
    if (!text.isEmpty()) {
        int status = 0;
        QByteArray nameSealed =
            ZemvoSessionSeal::sealString(user.sealSite(ZemvoDBNames::User::userNameSec), text, &status);
        QByteArray aliasSealed;
        if (status == 1)
            aliasSealed = ZemvoSessionSeal::sealString(user.sealSite(ZemvoDBNames::User::userAlias), text, &status);
        if (status != 1) {
            qCWarning(lcStore) << "The name you entered is not valid";
            return false;
        }
        user.userNameSec = nameSealed;
        user.userAlias = aliasSealed;
        user.userAliasHash = ZemvoSessionSeal::secureAlias(text);
        user.userID = text;
        user.userIDType = userIDTypeOf(text);
        if (markBackupFlag)
            user.markBackup();
    } else {
        user.userNameSec.clear();
        user.userID.clear();
    }
    saveAndAnnounce(user);
    return true;
}

void ZemvoUserIdentity::updateUserID(ZemvoUser &user, const QString &newID)
{
    if (newID == userID(user))
        return;
    QString hash = serverIDHash(user);
    if (hash.isEmpty())
        return;
    QString alias = ZemvoSessionSeal::updatedSecureAlias(newID, hash);
    if (alias.isEmpty())
        return;
    int status = 0;
    QByteArray sealed = ZemvoSessionSeal::sealString(user.sealSite(ZemvoDBNames::User::userAlias), newID, &status);
    if (status != 1 || sealed.isEmpty())
        return;
    user.userID = newID;
    user.userAliasHash = alias;
    user.userAlias = sealed;
    user.userIDType = userIDTypeOf(newID);
    saveAndAnnounce(user);
}

QString ZemvoUserIdentity::serverIDHash(ZemvoUser &user)
{
    if (user.serverIDHash.isEmpty())
        user.serverIDHash =
            ZemvoSessionSeal::openString(user.sealSite(ZemvoDBNames::User::UserIDSec), user.UserIDSec);
    return user.serverIDHash;
}

void ZemvoUserIdentity::updateAliasAndKey(ZemvoUser &user, const QString &aliasHash, const QByteArray &alias,
                                          const QByteArray &nameSec, const QByteArray &sealedKey,
                                          bool checkKeyChange, bool skipKey)
{
    if (!user.userAliasHash.isEmpty() && !user.userAlias.isEmpty()) {
        userID(user);
        if (user.userIDType == -1)
            qCWarning(lcStore).noquote() << "got an invalid back for alias type on"
                                         << ZemvoLogger::redacted(user.userID);
        // A user whose id is a plain name keeps its alias.
        if (user.userIDType != 0 && !aliasHash.isEmpty() && !alias.isEmpty()) {
            // Written only when it changes: the row's fields are read by
            // other threads' writes of it (the send confirmations' turn
            // writes the peer's last-active time), and replacing a string
            // they are copying frees it under them.
            if (aliasHash != user.userAliasHash) {
                user.userAliasHash = aliasHash;
                user.userAlias = alias;
                user.userIDDecoded = false;
                user.markBackup();
                user.setModified(true);
            }
        }
        if (user.userNameSec.isEmpty()) {
            user.userNameSec = nameSec;
            user.userIDDecoded = false;
            if (!user.userNameSec.isEmpty())
                user.markBackup();
            user.setModified(true);
        }
    } else {
        bool changed = !aliasHash.isEmpty()
                       && !(aliasHash == user.userAliasHash && !user.userAlias.isEmpty()
                            && !user.userNameSec.isEmpty());
        if (aliasHash != user.userAliasHash)
            user.userAliasHash = aliasHash;
        if (alias != user.userAlias)
            user.userAlias = alias;
        if (nameSec != user.userNameSec)
            user.userNameSec = nameSec;
        if (changed) {
            user.markBackup();
            user.setModified(true);
        }
    }
    const QByteArray heldKey = user.sealedSigningKey();
    // A record without a key (a look-up by name) leaves a keyless row as
    // it is: nothing changed, nothing to write.
    if (!skipKey && sealedKey != heldKey && (heldKey.isEmpty() || !sealedKey.isEmpty())) {
        if (!heldKey.isEmpty() && checkKeyChange && user.Verified != ZemvoUser::StateKeyChanged) {
            user.setSigningKeyChanged();
            ZemvoUserEnvironment::current().resetOneToOneVerification(&user);
        }
        setSigningKeyBytes(user, sealedKey);
        user.setModified(true);
    }
    user.Save();
}

void ZemvoUserIdentity::setSigningKeyBytes(ZemvoUser &user, const QByteArray &sealedKey)
{
    if (sealedKey == user.sealedSigningKey())
        return;
    user.holdSigningKey(sealedKey, sealedKey.isEmpty() ? QByteArray()
                                                        : ZemvoSessionSeal::openBytes(
                                                              user.sealSite(ZemvoDBNames::User::userSigningKey), sealedKey));
}

void ZemvoUserIdentity::setSigningKey(ZemvoUser &user, const QByteArray &plainKey, bool notify)
{
    int status = 0;
    QByteArray sealed =
        ZemvoSessionSeal::sealBytes(user.sealSite(ZemvoDBNames::User::userSigningKey), plainKey, &status);
    if (status != 1)
        return;
    setSigningKeyBytes(user, sealed);
    if (!notify)
        return;
    if (!user.isSelf())
        user.markBackup();
    saveAndAnnounce(user);
}

ZemvoUserStorage *ZemvoUserIdentity::toUserStorage(const ZemvoUser &user)
{
    CFStringRef aliasHash = cfStringFromQString(user.userAliasHash);
    CFStringRef hash = cfStringFromQString(user.userIDHash);
    CFStringRef custom = cfStringFromQString(user.userCustomName);
    CFDataRef values[] = {cfDataFromByteArray(user.UserIDSec), cfDataFromByteArray(user.userAlias),
                          cfDataFromByteArray(user.userNameSec), cfDataFromByteArray(user.sealedSigningKey()),
                          cfDataFromByteArray(user.uspsSec)};
    CFNumberRef verified = cfNumberFromInt(user.Verified);
    int32_t status = 0;
    ZemvoUserStorage *record = activeSessionImportUserStorage(getActiveSession(), hash, values[0], values[1],
                                                              values[2], aliasHash, values[3], values[4], nullptr, 0,
                                                              custom, &status);
    if (record)
        record->verificationStatus = static_cast<int32_t>(intFromNumber(verified));
    else
        qCCritical(lcStore) << "CORRUPT USER: CF::storageUser is NULL, could not create ZemvoUserStorage instance from user entry.";
    for (CFTypeRef v : {CFTypeRef(aliasHash), CFTypeRef(hash), CFTypeRef(custom), CFTypeRef(verified)})
        if (v)
            CFRelease(v);
    for (CFDataRef v : values)
        if (v)
            CFRelease(v);
    if (zemvoIsError(status))
        ZemvoUserStorageFree(&record);
    return record;
}

ZemvoUserStorage *ZemvoUserIdentity::toUserStorageWithApps(const ZemvoUser &user, const QList<ZemvoApp *> &devices)
{
    ZemvoUserStorage *record = toUserStorage(user);
    if (!record)
        return nullptr;
    for (ZemvoApp *device : devices)
        CFArrayAppendValue(record->apps, makeCoreApp(device, record->context));
    return record;
}

} // namespace ZemvoCore
