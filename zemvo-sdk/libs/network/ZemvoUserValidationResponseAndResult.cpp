#include "ZemvoUserValidationResponseAndResult.h"

#include "ZemvoApp.h"
#include "ZemvoLogger.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoDBNames.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserDevices.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/identity.h>

#include <QMutexLocker>

#include <functional>
#include <iterator>
#include <vector>

using ZemvoCore::ZemvoApp;
using ZemvoCore::ZemvoUser;

namespace {

// The device values of one reply entry, decoded.
struct DeviceValues {
    QString appId;
    QByteArray devId, pubKey, pubKey2, userSig, ecc, eccSig;
    QString eccId;

    explicit DeviceValues(const QVariantMap &d)
        : appId(d.value(QStringLiteral("appid")).toString())
        , devId(QByteArray::fromHex(d.value(QStringLiteral("devid2")).toString().toLatin1()))
        , pubKey(QByteArray::fromBase64(d.value(QStringLiteral("pubkey")).toString().toLatin1()))
        , pubKey2(QByteArray::fromBase64(d.value(QStringLiteral("pubkey2")).toString().toLatin1()))
        , userSig(QByteArray::fromBase64(d.value(QStringLiteral("usig")).toString().toLatin1()))
        , ecc(QByteArray::fromBase64(d.value(QStringLiteral("ecc")).toString().toLatin1()))
        , eccSig(QByteArray::fromBase64(d.value(QStringLiteral("eccsig")).toString().toLatin1()))
        , eccId(d.value(QStringLiteral("eccid")).toString())
    {
    }
};

QString who(ZemvoUser *user)
{
    return ZemvoLogger::redacted(user ? user->getUserID() : QString());
}

// Listed users are found by their local key; the compliance bot stands
// outside the list; a search may create the user it looked for.
ZemvoUser *resolveUser(const ZemvoUserValidationResponseAndResult &input, const QString &uname, int retCode,
                       const QByteArray &skey, const QString &networkId, bool isBot)
{
    ZemvoUser *user = nullptr;
    if (!uname.isEmpty()) {
        const QString key = ZemvoSessionSeal::localUserHash(uname);
        user = ZemvoCore::findUser(key);
    }
    if (!user && ZemvoCore::complianceBotUser && !uname.isEmpty()
        && ZemvoCore::complianceBotUser->getServerIDHash() == uname)
        user = ZemvoCore::complianceBotUser;
    if (user || input.searchedId.isEmpty() || uname.isEmpty())
        return user;
    if (retCode != 0) {
        qCDebug(lcNetwork).noquote() << "Searching for" << ZemvoLogger::redacted(input.searchedId)
                                     << "produced an error response of" << retCode;
        return nullptr;
    }
    int status = 0;
    const QString alias = ZemvoCore::getSecureAlias(input.searchedId, status);
    namespace U = ZemvoDBNames::User;
    const QString rowHash = ZemvoSessionSeal::localUserHash(uname);
    auto site = [&rowHash](const QString &column) { return ZemvoUser::sealSite(rowHash, column); };
    ZemvoCore::ZemvoUserFields fields;
    fields.userIDHash = rowHash;
    fields.aliasHash = alias;
    fields.secureUserID = ZemvoSessionSeal::sealString(site(U::UserIDSec), uname);
    fields.alias = ZemvoSessionSeal::sealString(site(U::userAlias), input.searchedId);
    fields.name = ZemvoSessionSeal::sealString(site(U::userNameSec), input.searchedId);
    if (!skey.isEmpty())
        fields.sealedKey = ZemvoSessionSeal::sealBytes(site(U::userSigningKey), skey);
    fields.plainKey = skey;
    fields.stampTimeFound = true;
    fields.deferSave = true;
    user = ZemvoCore::getOrCreateUser(fields);
    if (user) {
        user->setNetworkId(networkId, false);
        user->setBot(isBot, false);
    }
    return user;
}

ZemvoApp *findDevice(ZemvoUser *user, const QString &appId)
{
    ZemvoApp *found = nullptr;
    for (ZemvoApp *device : user->apps) {
        if (device->appID == appId)
            found = device; // the last match wins
    }
    return found;
}

ZemvoApp *createDevice(ZemvoUser *user, const DeviceValues &v, bool save)
{
    const QString hash = ZemvoSessionSeal::localAppHash(v.appId);
    if (hash.isEmpty())
        return nullptr;
    namespace A = ZemvoDBNames::App;
    auto seal = [&hash](const QString &column, const QByteArray &plain) {
        return plain.isEmpty() ? QByteArray() : ZemvoSessionSeal::sealBytes(ZemvoApp::sealSite(hash, column), plain);
    };
    return ZemvoCore::getZemvoApp(hash, ZemvoSessionSeal::sealString(ZemvoApp::sealSite(hash, A::appIDSec), v.appId),
                                  seal(A::pubKey, v.pubKey), seal(A::pubKey2, v.pubKey2), QByteArray(), QByteArray(),
                                  seal(QStringLiteral("extraKey3"), v.devId), QByteArray(),
                                  seal(A::ecSigningKeySig, v.userSig), 2, user, ZemvoApp::Uninitialized, v.appId, save);
}

// The device's node when its chain holds and its ephemeral key is signed by
// it; without an ephemeral key only the chain is checked. Accepted: true.
bool verifyDevice(const QString &uname, const QByteArray &rootKey, const DeviceValues &v, const QByteArray &nodeKey,
                  const QByteArray &signature, node **made)
{
    *made = nullptr;
    CFStringRef root = cfStringFromQString(uname), app = cfStringFromQString(v.appId);
    CFDataRef values[] = {cfDataFromByteArray(rootKey), cfDataFromByteArray(nodeKey), cfDataFromByteArray(signature),
                          cfDataFromByteArray(v.devId), cfDataFromByteArray(v.ecc), cfDataFromByteArray(v.eccSig)};
    bool accepted = false;
    if (!v.ecc.isEmpty()) {
        bool idOk = false;
        const qulonglong keyId = v.eccId.toULongLong(&idOk);
        int32_t status = 0;
        *made = idOk ? zemvoRecipientNodeCreate(root, values[0], app, values[1], values[2], values[3],
                                                static_cast<int64_t>(keyId), values[4], values[5], &status)
                     : nullptr;
        accepted = *made != nullptr;
    } else {
        accepted = zemvoIdentityChainVerify(root, values[0], app, values[1], values[2]) == 1;
    }
    for (CFTypeRef value : {CFTypeRef(root), CFTypeRef(app)})
        if (value)
            CFRelease(value);
    for (CFDataRef value : values)
        if (value)
            CFRelease(value);
    return accepted;
}

// What a device's verification reads of the user and its device row, taken
// under the user's lock.
struct DeviceCheckInputs {
    ZemvoApp *device = nullptr;
    QByteArray rootKey, nodeKey, signature;

    bool sameKeys(const DeviceCheckInputs &other) const
    {
        return rootKey == other.rootKey && nodeKey == other.nodeKey && signature == other.signature;
    }
};

DeviceCheckInputs checkInputs(const ZemvoUserValidationResponseAndResult &out, const DeviceValues &v,
                              const QByteArray &skey, const QString &skeyText)
{
    ZemvoUser *user = out.user;
    DeviceCheckInputs in;
    in.device = findDevice(user, v.appId);
    // A key recorded for this user (a room's, or the other party's in a
    // one-to-one conversation) comes before the server's.
    if (skeyText.isEmpty() || (!user->signingKey().isEmpty() && out.acceptKeyChange == 0)) {
        in.rootKey = out.knownKeys.value(user);
        if (in.rootKey.isEmpty())
            in.rootKey = user->signingKey();
    } else {
        in.rootKey = skey;
    }
    in.nodeKey = !v.pubKey2.isEmpty() ? v.pubKey2 : in.device ? in.device->getPubKey2Plain() : QByteArray();
    in.signature = !v.userSig.isEmpty() ? v.userSig : in.device ? in.device->getSigningKeySigPlain() : QByteArray();
    return in;
}

// One reply device whose chain was checked ahead, outside the user's lock.
struct CheckedDevice {
    DeviceValues values;
    DeviceCheckInputs inputs;
    bool accepted = false;
    node *made = nullptr;
};

// Under the user's lock, with the device's chain already checked against
// `checked.inputs`: the row is made or refreshed. When an earlier device of
// the reply (or another validation meanwhile) changed what the check reads,
// it is made again with the inputs of now.
void processDevice(ZemvoUserValidationResponseAndResult &out, CheckedDevice &checked, const QString &uname,
                   const QByteArray &skey, const QString &skeyText)
{
    ZemvoUser *user = out.user;
    const DeviceValues &v = checked.values;
    out.returnedAppIds.append(v.appId);
    const DeviceCheckInputs now = checkInputs(out, v, skey, skeyText);
    ZemvoApp *device = now.device;
    if (device && out.acceptKeyChange == 0)
        device->setAppState(ZemvoApp::Active);
    node *made = checked.made;
    checked.made = nullptr;
    bool accepted = checked.accepted;
    if (!now.sameKeys(checked.inputs)) {
        node_destroy(&made);
        accepted = verifyDevice(uname, now.rootKey, v, now.nodeKey, now.signature, &made);
    }
    // Only a device that verified gets a row: a row made for one that did
    // not would bind its app ID to this user, and the device's real owner
    // could never be validated with it.
    bool created = false;
    if (!device && accepted) {
        device = createDevice(user, v, out.acceptKeyChange == 0);
        if (!device) {
            node_destroy(&made);
            return;
        }
        created = true;
        if (out.acceptKeyChange == 0)
            device->setAppState(ZemvoApp::Active);
    }
    // A device already marked verified is left as it is: saving the same row
    // again on every send costs a store write (and a pool thread's own
    // connection to the store) per recipient device.
    if (accepted && device->verified != 1) {
        device->verified = 1;
        device->setModified(true);
    }
    // Rows created here are saved by the post-processing; a known row keeps
    // its new state and validation status now.
    if (device && !created && out.acceptKeyChange == 0 && device->isModified())
        device->Save();
    if (!accepted) {
        qCWarning(lcNetwork).noquote() << "APP TRACKING: app-id failed identity chain validation (i.e. artifact from "
                                          "user account reset), uname = " + uname + " (" + who(user)
                                              + "), appId = " + v.appId;
        return;
    }
    if (created)
        out.newApps.append(device);
    out.validatedDevices->append(device);
    if (made)
        out.nodeResult->addNode(made);
    if (!skeyText.isEmpty() && (user->signingKey().isEmpty() || out.acceptKeyChange == 1)
        && user->signingKey() != skey)
        user->setSigningKey(skey, true);
}

// The reply's devices with their chains checked. What a check reads is
// copied under the user's lock; the checks themselves (the signatures and
// the key imports, most of a validation's work) run without it, so the
// validations of one user (a burst of texts to the same person) go side by
// side on the pool threads and the taking in of finished ones is not held
// up behind them.
std::vector<CheckedDevice> checkDevices(QRecursiveMutex &lock, const ZemvoUserValidationResponseAndResult &out,
                                        const QVariantList &entries, const QString &uname, const QByteArray &skey,
                                        const QString &skeyText)
{
    std::vector<CheckedDevice> checked;
    checked.reserve(entries.size());
    {
        QMutexLocker hold(&lock);
        for (const QVariant &entry : entries) {
            DeviceValues values(entry.toMap());
            DeviceCheckInputs inputs = checkInputs(out, values, skey, skeyText);
            checked.push_back({std::move(values), std::move(inputs)});
        }
    }
    for (CheckedDevice &device : checked)
        device.accepted = verifyDevice(uname, device.inputs.rootKey, device.values, device.inputs.nodeKey,
                                       device.inputs.signature, &device.made);
    return checked;
}

} // namespace

QRecursiveMutex &userDevicesLock(const ZemvoUser *user)
{
    // A few locks shared by all users: one per user would outlive the
    // users, and two users on one lock only wait for each other.
    static QRecursiveMutex locks[32];
    return locks[std::hash<const ZemvoUser *>()(user) % std::size(locks)];
}

ZemvoUserValidationResponseAndResult processUserValidationResult(const ZemvoUserValidationResponseAndResult *input)
{
    ZemvoUserValidationResponseAndResult out;
    const QVariantMap &reply = input->response;
    const QString uname = reply.value(QStringLiteral("uname")).toString();
    const QString networkId = reply.value(QStringLiteral("network_id")).toString();
    const bool isBot = reply.value(QStringLiteral("is_bot")).toInt() != 0;
    const int retCode = reply.value(QStringLiteral("ret_code")).toInt();
    const QString skeyText = reply.value(QStringLiteral("skey")).toString();
    const QByteArray skey = QByteArray::fromBase64(skeyText.toLatin1());
    out.response = reply;
    out.uname = uname;
    out.stamp = input->stamp;
    out.acceptKeyChange = input->acceptKeyChange;
    out.validatedDevices = input->validatedDevices ? input->validatedDevices
                                                   : std::make_shared<QList<ZemvoApp *>>();
    out.user = resolveUser(*input, uname, retCode, skey, networkId, isBot);
    out.nodeResult = std::make_shared<ZemvoCore::ZemvoRecipientNodes>(out.user, retCode);
    if (!out.user)
        return out;
    out.searchedId = input->searchedId;
    out.knownKeys = input->knownKeys;
    ZemvoUser *user = out.user;
    QRecursiveMutex &lock = userDevicesLock(user);
    std::vector<CheckedDevice> devices =
        checkDevices(lock, out, reply.value(QStringLiteral("devices")).toList(), uname, skey, skeyText);
    QMutexLocker hold(&lock);
    const bool keyChanged = !skeyText.isEmpty() && skeyText != QString::fromLatin1(user->signingKey().toBase64());
    if (keyChanged && !user->signingKey().isEmpty()) {
        // A new key on the server is adopted only where the caller accepts
        // key changes; otherwise none of the user's devices is trusted.
        if (out.acceptKeyChange == 0) {
            for (CheckedDevice &device : devices)
                node_destroy(&device.made);
            return out;
        }
        user->setSigningKeyChanged();
    }
    for (CheckedDevice &device : devices)
        processDevice(out, device, uname, skey, skeyText);
    return out;
}

void initializeAppStates(ZemvoUserValidationResponseAndResult &record)
{
    if (!record.user)
        return;
    const QString ownAppId = ZemvoSessionSeal::sessionAppID();
    for (ZemvoApp *device : record.user->apps) {
        if (device->serverStatus != ZemvoApp::Uninitialized)
            continue;
        device->setAppState(device->appID == ownAppId ? ZemvoApp::Active : ZemvoApp::Suspended);
        device->setModified(true);
        device->Save();
    }
}

void suspendMissingApps(ZemvoUserValidationResponseAndResult &record)
{
    if (!record.user || record.returnedAppIds.isEmpty())
        return;
    record.returnedAppIds.append(ZemvoSessionSeal::sessionAppID());
    ZemvoCore::ZemvoUserDevices::suspendMissing(*record.user, record.returnedAppIds);
    record.returnedAppIds.clear();
}

void logAppTracking(ZemvoUserValidationResponseAndResult &record)
{
    ZemvoUser *user = record.user;
    if (!user)
        return;
    record.addedApps.clear();
    record.resumedApps.clear();
    record.suspendedApps.clear();
    if (!ZemvoCore::takeAppChanges(user->appIndex, record.addedApps, record.resumedApps, record.suspendedApps))
        return;
    int active = 0, suspended = 0, uninitialized = 0;
    {
        QMutexLocker lock(&user->appIndex.mutex);
        active = user->appIndex.active.size();
        suspended = user->appIndex.suspended.size();
        uninitialized = user->appIndex.uninitialized.size();
    }
    const QString head = QStringLiteral("APP TRACKING(") + QString::number(record.stamp) + QStringLiteral("): ");
    const QString tail = who(user) + QStringLiteral(", uname = ") + user->getServerIDHash() + QStringLiteral(")");
    qCInfo(lcNetwork).noquote() << head + QStringLiteral("APP STATUS    (") + tail
                                       + QStringLiteral(" Active/Suspended/Uninitialized = ") + QString::number(active)
                                       + QStringLiteral("/") + QString::number(suspended) + QStringLiteral("/")
                                       + QString::number(uninitialized);
    const std::pair<const ZemvoCore::ZemvoAppSet *, const char *> sets[] = {
        {&record.addedApps, "APP ADDED     ("}, {&record.resumedApps, "APP RESUME    ("},
        {&record.suspendedApps, "APP SUSPEND   ("}};
    for (const auto &[set, label] : sets) {
        for (auto it = set->cbegin(); it != set->cend(); ++it)
            qCInfo(lcNetwork).noquote() << head + QLatin1String(label) + tail + QStringLiteral(" AppId = ") + it.key();
    }
}
