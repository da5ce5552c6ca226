// A user's devices: loading, the list of stored app ID hashes, adding,
// looking up, suspending and dropping devices.
#include "ZemvoUserDevices.h"

#include "ZemvoApp.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoLogger.h"
#include "ZemvoNotifyList.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"
#include "ZemvoValueBridge.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

namespace ZemvoCore {

// Row order is whatever the database gives, as the query sets none. A failed query yields an empty
// list, so load then adds nothing and drops nothing.
QStringList ZemvoUserDevices::storedAppIDHashes(const ZemvoUser &user)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT ") + ZemvoDBNames::App::appIDHash + QStringLiteral(" from ")
                  + ZemvoDBNames::Zemvo_App + QStringLiteral(" where user = ?"));
    query.addBindValue(user.userIDHash);
    QStringList hashes;
    if (!query.exec()) {
        qCDebug(lcStore) << "ZemvoUser::getAppIDHashList:" << query.lastError().text();
        return hashes;
    }
    while (query.next())
        hashes << query.value(0).toString();
    return hashes;
}

// Takes the device out of the app list, deletes its row and queues the object for deletion. It
// does not touch the owning user's list: load calls it instead of appending, and dropAll clears
// the list afterwards. The pointer must not be used once this returns.
void ZemvoUserDevices::drop(ZemvoApp *device)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    ZemvoNotifyList::appList().removeItem(device->appIDHash);
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = :id").arg(ZemvoDBNames::Zemvo_App, ZemvoDBNames::App::_id));
    query.bindValue(QStringLiteral(":id"), device->id());
    if (!query.exec())
        qCDebug(lcStore) << "ZemvoUser: device delete failed:" << query.lastError().text();
    // Unlocked by hand so that the hand-over below runs outside the lock taken here.
    lock.unlock();
    // Out of the list: nothing else would ever release it.
    ZemvoDBObject::deferredDelete(device);
}

void ZemvoUserDevices::load(ZemvoUser &user)
{
    const QStringList hashes = storedAppIDHashes(user);
    for (const QString &hash : hashes) {
        ZemvoApp *device = getAppWithIDHash(hash, &user, true);
        if (!device)
            continue;
        // Validity decides between two ends: a valid device is listed and filed, an invalid one
        // loses its row, so the next load will not meet it again unless the delete failed.
        if (device->isValid()) {
            if (!user.apps.contains(device))
                user.apps.append(device);
            fileAppIndex(user.appIndex, device);
        } else {
            qCInfo(lcStore).noquote() << "zemvoUser::loadApps: found invalid app: " + ZemvoLogger::redacted(hash);
            drop(device);
        }
    }
}

void ZemvoUserDevices::add(ZemvoUser &user, ZemvoApp *device, bool save)
{
    if (!device)
        return;
    // The match is by hash, not by pointer. Adding the very object that is already listed does
    // nothing, since merging it with itself is skipped.
    if (ZemvoApp *known = find(user, device->appIDHash)) {
        if (known != device)
            known->merge(*device);
        return;
    }
    user.setModified(true);
    user.apps.append(device);
    if (save)
        user.Save();
}

ZemvoApp *ZemvoUserDevices::find(const ZemvoUser &user, const QString &hash)
{
    // The first exact match wins; add keeps hashes unique by looking here before it appends.
    for (ZemvoApp *device : user.apps) {
        if (device->appIDHash == hash)
            return device;
    }
    return nullptr;
}

void ZemvoUserDevices::suspendMissing(ZemvoUser &user, const QStringList &appIDs)
{
    suspendUnlistedApps(user.appIndex, appIDs);
}

void ZemvoUserDevices::addFromRecord(ZemvoUser &user, const ZemvoUserStorage *record)
{
    // The record itself must not be null; only its device array may be missing.
    if (!record->apps)
        return;
    auto bytes = [](CFDataRef data) { return byteArrayFromCFData(data, false); };
    for (CFIndex i = 0; i < CFArrayGetCount(record->apps); ++i) {
        auto *app = static_cast<const ZemvoAppStorage *>(CFArrayGetValueAtIndex(record->apps, i));
        QString hash = qStringFromCFString(app->appIDHash, false);
        ZemvoApp *device = getZemvoApp(hash, bytes(app->appIDSec), bytes(app->pubKey), bytes(app->pubKey2),
                                       bytes(app->extraKey1), bytes(app->extraKey2), bytes(app->extraKey3),
                                       bytes(app->extraKey4), bytes(app->ecSigningKeySig), app->verified, &user,
                                       ZemvoApp::Uninitialized, QString(), true);
        // One device that cannot be made is logged and skipped, and the rest of the record is
        // still taken.
        if (!device) {
            qCCritical(lcStore).noquote() << "FUNCTION FAILED (_convertUserToJobject): Invalid appIDSH specified, appIDSH ="
                                          << hash;
            continue;
        }
        // Saving is asked for on each call, so a record with three new devices and one known
        // device saves the user three times; the known one is only merged.
        add(user, device, true);
    }
}

void ZemvoUserDevices::dropAll(ZemvoUser &user)
{
    qCInfo(lcStore).noquote() << "Got new user from reset password, deleting all apps for old user!"
                              << ZemvoLogger::redacted(user.getUserID());
    // The loop can walk the list itself because drop leaves it unchanged. Clearing comes after the
    // loop, so that no pointer to a device queued for deletion stays behind.
    for (ZemvoApp *device : user.apps)
        drop(device);
    user.apps.clear();
    // getOrCreateUser resets this flag before its update and calls here later, so the mark set
    // here survives that reset.
    user.updatedFromServer = true;
}

} // namespace ZemvoCore
