#pragma once

#include <zemvocore/ZemvoCore.h>

#include <QString>
#include <QStringList>

namespace ZemvoCore {

class ZemvoApp;
class ZemvoUser;

// The devices of a user row: its `apps` list and app index, filled from the
// device table or from the core library's record, and the devices dropped
// when they are invalid or the user's key was reset. The device rows live
// in the app list; the user holds plain pointers.
class ZemvoUserDevices
{
public:
    ZemvoUserDevices() = delete;

    // Lists and files the user's stored devices; invalid ones are deleted.
    static void load(ZemvoUser &user);
    // The app ID hashes of the user's stored devices.
    static QStringList storedAppIDHashes(const ZemvoUser &user);
    // A known device (same app ID hash) merges the given one; a new one is
    // appended, and the user saved when asked.
    static void add(ZemvoUser &user, ZemvoApp *device, bool save);
    static ZemvoApp *find(const ZemvoUser &user, const QString &appIDHash);
    // Suspends (and saves) every active device whose app ID is not listed;
    // this client's own device never.
    static void suspendMissing(ZemvoUser &user, const QStringList &appIDs);
    // Takes the devices of a core-library record (found or made, then added).
    static void addFromRecord(ZemvoUser &user, const ZemvoUserStorage *record);
    // Every device goes: list, row, object (a user recreated with a new key).
    static void dropAll(ZemvoUser &user);

private:
    static void drop(ZemvoApp *device);
};

} // namespace ZemvoCore
