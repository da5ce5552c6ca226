#pragma once

#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

namespace ZemvoCore {

class ZemvoApp;

using ZemvoAppSet = QMap<QString, ZemvoApp *>;

// A user's devices by state (keyed by plain app id), and the devices that
// were added, resumed or suspended since the last take. Guarded by its own
// recursive mutex; it holds plain pointers, the app list owns the devices.
struct ZemvoAppIndex {
    QRecursiveMutex mutex;
    ZemvoAppSet uninitialized;
    ZemvoAppSet active;
    ZemvoAppSet suspended;
    ZemvoAppSet added;
    ZemvoAppSet resumed;
    ZemvoAppSet suspendedChanges;
};

// Files the device under its state; a change of state is remembered.
void updateAppIndex(ZemvoAppIndex &index, ZemvoApp *device);
// Files the device under its state without remembering a change (loading).
void fileAppIndex(ZemvoAppIndex &index, ZemvoApp *device);
// Exchanges the three change sets with the caller's when any is non-empty.
bool takeAppChanges(ZemvoAppIndex &index, ZemvoAppSet &added, ZemvoAppSet &resumed, ZemvoAppSet &suspended);
// Suspends every active device not listed; this client's own never.
void suspendUnlistedApps(ZemvoAppIndex &index, QStringList appIDs);

} // namespace ZemvoCore
