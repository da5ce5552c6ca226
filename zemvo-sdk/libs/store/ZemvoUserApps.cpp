// A user's devices: loading, the list of stored app ID hashes, adding and
// looking up devices.
#include "ZemvoUser.h"

#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoNotifyList.h"
#include "ZemvoStoreLog.h"
#include "ZemvoAccount.h"
#include "ZemvoValueBridge.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

// The mutex is held from before the query is made until the last row is read, and is released on
// every return. Table and column names are joined into the text because SQL can only bind values;
// the user's hash is bound. An empty list means either no device rows or a failed query, and the
// caller cannot tell which.
QStringList ZemvoUser::getAppIDHashList() const
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT ") + ZemvoDBNames::App::appIDHash + QStringLiteral(" from ")
                  + ZemvoDBNames::Zemvo_App + QStringLiteral(" where user = ?"));
    query.addBindValue(userIDHash);
    QStringList hashes;
    if (!query.exec()) {
        qCDebug(lcStore) << "ZemvoUser::getAppIDHashList:" << query.lastError().text();
        return hashes;
    }
    while (query.next())
        hashes << query.value(0).toString();
    return hashes;
}

static void deleteDeviceRow(ZemvoApp *device)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    // The hash is read from the device here, so this must come before the object is handed over
    // for deletion below. A failed row delete is logged and the object still goes.
    ZemvoNotifyList::appList().removeItem(device->appIDHash);
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = :id").arg(ZemvoDBNames::Zemvo_App, ZemvoDBNames::App::_id));
    query.bindValue(QStringLiteral(":id"), device->id());
    if (!query.exec())
        qCDebug(lcStore) << "ZemvoUser: device delete failed:" << query.lastError().text();
    lock.unlock();
    // Out of the list: nothing else would ever release it.
    ZemvoDBObject::deferredDelete(device);
}

void ZemvoUser::loadApps()
{
    // The query lock has ended once this list is back, so each look-up and delete in the loop
    // takes the database mutex for itself.
    const QStringList hashes = getAppIDHashList();
    for (const QString &hash : hashes) {
        ZemvoApp *device = getAppWithIDHash(hash, this, true);
        if (!device)
            continue;
        if (device->isValid()) {
            // Pointers are compared, so a second load does not list the same object twice. Filing
            // in the index stands outside this check and is repeated on each load.
            if (!apps.contains(device))
                apps.append(device);
            fileAppIndex(appIndex, device);
        } else {
            qCInfo(lcStore).noquote() << "zemvoUser::loadApps: found invalid app: " + ZemvoLogger::redacted(hash);
            deleteDeviceRow(device);
        }
    }
}

void ZemvoUser::addApp(ZemvoApp *device, bool save)
{
    if (!device)
        return;
    // With a listed device of hash H, another object with hash H is merged into the listed one and
    // the list keeps its length. This path returns before the user is marked modified, and without
    // saving even when save is true.
    if (ZemvoApp *known = getApp(device->appIDHash)) {
        if (known != device)
            known->merge(*device);
        return;
    }
    setModified(true);
    apps.append(device);
    if (save)
        Save();
}

ZemvoApp *ZemvoUser::getApp(const QString &hash) const
{
    // Every entry is dereferenced, so the list must hold no null; loadApps and addApp both turn
    // null away before appending.
    for (ZemvoApp *device : apps) {
        if (device->appIDHash == hash)
            return device;
    }
    return nullptr;
}

void ZemvoUser::suspendMissingApps(const QStringList &appIDs)
{
    suspendUnlistedApps(appIndex, appIDs);
}

ZemvoUserStorage *ZemvoUser::toUserStorage() const
{
    CFStringRef aliasHash = cfStringFromQString(userAliasHash);
    CFStringRef hash = cfStringFromQString(userIDHash);
    CFStringRef custom = cfStringFromQString(userCustomName);
    // The positions matter below: 0 is the user ID, 1 the alias, 2 the name, 3 the signing key and
    // 4 uspsSec.
    CFDataRef values[] = {cfDataFromByteArray(UserIDSec), cfDataFromByteArray(userAlias),
                          cfDataFromByteArray(userNameSec), cfDataFromByteArray(userSigningKey),
                          cfDataFromByteArray(uspsSec)};
    CFNumberRef verified = cfNumberFromInt(Verified);
    int32_t status = 0;
    ZemvoUserStorage *record = activeSessionImportUserStorage(getActiveSession(), hash, values[0], values[1],
                                                              values[2], aliasHash, values[3], values[4], nullptr, 0,
                                                              custom, &status);
    if (record)
        record->verificationStatus = static_cast<int32_t>(intFromNumber(verified));
    else
        qCCritical(lcStore) << "CORRUPT USER: CF::storageUser is NULL, could not create ZemvoUserStorage instance from user entry.";
    // CFRelease must not be given null, hence the test on each value. The releases come before the
    // status check so that success and failure both pass through them.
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

ZemvoUserStorage *ZemvoUser::toUserStorageWithApps(const QList<ZemvoApp *> &devices) const
{
    ZemvoUserStorage *record = toUserStorage();
    if (!record)
        return nullptr;
    // The devices come from the argument, not from the user's own list, so the caller decides
    // which ones the record carries.
    for (ZemvoApp *device : devices)
        CFArrayAppendValue(record->apps, makeCoreApp(device, record->context));
    return record;
}

} // namespace ZemvoCore
