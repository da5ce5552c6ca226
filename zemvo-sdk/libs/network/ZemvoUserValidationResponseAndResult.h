#pragma once

#include "ZemvoAppIndex.h"
#include "ZemvoRecipientNodes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace ZemvoCore {
class ZemvoApp;
class ZemvoUser;
}

// One user's part of a user-validation reply and what processing it gave:
// the resolved user, the device rows it created, the devices that passed
// verification and the encryption nodes of those that carry an ephemeral
// key. Copied by value through the concurrent map; the device list and the
// node list are shared, so every copy names the same ones.
struct ZemvoUserValidationResponseAndResult {
    qint32 stamp = -1; // batch time, milliseconds since midnight
    ZemvoCore::ZemvoUser *user = nullptr;
    QList<ZemvoCore::ZemvoApp *> newApps;
    // The validation's list of this user's verified devices.
    std::shared_ptr<QList<ZemvoCore::ZemvoApp *>> validatedDevices;
    QVariantMap response;
    QString searchedId;
    QMap<ZemvoCore::ZemvoUser *, QByteArray> knownKeys; // plain root public keys
    int acceptKeyChange = 0;
    std::shared_ptr<ZemvoCore::ZemvoRecipientNodes> nodeResult;
    ZemvoCore::ZemvoAppSet addedApps, resumedApps, suspendedApps;
    QStringList returnedAppIds;
    QString uname; // the reply's server ID hash of the user
};

// The per-user processing, run on a pool thread: resolves (or, for a
// search, creates) the user, decides which signing key to trust, creates or
// refreshes the device rows and verifies each device's identity chain;
// verified devices with an ephemeral key become nodes.
ZemvoUserValidationResponseAndResult processUserValidationResult(const ZemvoUserValidationResponseAndResult *input);

// Held while one user's reply entry is processed and while its results are
// taken in: two validations of the same user at once (a sender's check
// during a download and a send's) would otherwise write the same device
// objects and the user's device list on two threads.
QRecursiveMutex &userDevicesLock(const ZemvoCore::ZemvoUser *user);

// App tracking, run on the validation's thread after all users are
// processed. Devices still uninitialized become active (this client's own)
// or suspended.
void initializeAppStates(ZemvoUserValidationResponseAndResult &record);
// Active devices the reply did not list are suspended (never this client's
// own); nothing happens when the reply listed none.
void suspendMissingApps(ZemvoUserValidationResponseAndResult &record);
// Takes the user's device changes and logs them; silent without changes.
void logAppTracking(ZemvoUserValidationResponseAndResult &record);
