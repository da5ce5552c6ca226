/*
 * Sorts devices by state into three sets keyed by appID and collects state changes until someone
 * takes them. updateAppIndex moves a device and records the change, fileAppIndex files it
 * silently, and takeAppChanges hands the collected changes over. Each works under the index's
 * mutex.
 */
#include "ZemvoAppIndex.h"

#include "ZemvoApp.h"
#include "ZemvoSessionSeal.h"

#include <QMutexLocker>

namespace ZemvoCore {

void updateAppIndex(ZemvoAppIndex &index, ZemvoApp *device)
{
    if (!device)
        return;
    QMutexLocker lock(&index.mutex);
    const QString key = device->appID;
    switch (device->serverStatus) {
    case ZemvoApp::Uninitialized:
        if (!index.uninitialized.contains(key))
            index.uninitialized.insert(key, device);
        break;
    case ZemvoApp::Active: {
        if (index.active.contains(key))
            break;
        bool fromSuspended = false;
        // Only a device found in the suspended set counts as resumed; one that was uninitialized
        // or not filed at all counts as added.
        if (index.uninitialized.remove(key) == 0)
            fromSuspended = index.suspended.remove(key) > 0;
        index.active.insert(key, device);
        (fromSuspended ? index.resumed : index.added).insert(key, device);
        break;
    }
    case ZemvoApp::Suspended:
        if (index.suspended.contains(key))
            break;
        if (index.uninitialized.remove(key) == 0)
            index.active.remove(key);
        index.suspended.insert(key, device);
        index.suspendedChanges.insert(key, device);
        break;
    default:
        break;
    }
}

void fileAppIndex(ZemvoAppIndex &index, ZemvoApp *device)
{
    if (!device)
        return;
    QMutexLocker lock(&index.mutex);
    switch (device->serverStatus) {
    case ZemvoApp::Uninitialized:
        index.uninitialized.insert(device->appID, device);
        break;
    case ZemvoApp::Active:
        index.active.insert(device->appID, device);
        break;
    case ZemvoApp::Suspended:
        index.suspended.insert(device->appID, device);
        break;
    default:
        break;
    }
}

bool takeAppChanges(ZemvoAppIndex &index, ZemvoAppSet &added, ZemvoAppSet &resumed, ZemvoAppSet &suspended)
{
    QMutexLocker lock(&index.mutex);
    if (index.added.isEmpty() && index.resumed.isEmpty() && index.suspendedChanges.isEmpty())
        return false;
    // Swapping puts the caller's old contents into the index, so pass empty sets or they are
    // reported as changes next time.
    index.added.swap(added);
    index.resumed.swap(resumed);
    index.suspendedChanges.swap(suspended);
    return true;
}

void suspendUnlistedApps(ZemvoAppIndex &index, QStringList appIDs)
{
    QMutexLocker lock(&index.mutex);
    // Keeps this session's own device from being suspended when the list omits it.
    appIDs << ZemvoSessionSeal::sessionAppID();
    // Iterates over a copy, because setAppState can take the device out of the active set during
    // the loop.
    const ZemvoAppSet snapshot = index.active;
    for (ZemvoApp *device : snapshot) {
        if (appIDs.contains(device->appID))
            continue;
        // For a device with an owner this leads back into updateAppIndex, which locks its index's
        // mutex again on this thread, so that mutex has to be recursive.
        device->setAppState(ZemvoApp::Suspended);
        device->setModified(true);
        device->Save();
    }
}

} // namespace ZemvoCore
