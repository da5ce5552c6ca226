// Rebuilding a signed-in session from the account row, the device salt and
// either the password with the key file or the cached storage keys.
#include "CoreKeyFile.h"
#include "CoreSession.h"
#include "PasswordToken.h"

#include <memory>

using namespace zcore;

namespace {

using OwnedStorageKeys = Owned<storage_keys, storage_keys_destroy>;
using OwnedDevInfo = Owned<dev_info, dev_info_destroy>;
using OwnedIdentity = Owned<identity, identity_destroy>;
using OwnedChain = Owned<identity_chain, identity_chain_destroy>;

constexpr std::size_t kDeviceSaltSize = 64;
constexpr std::size_t kNodeIdentifierSize = 32;

struct Unsealed {
    SecretString userName;
    std::string appId;
    Bytes nodePrivate;
    Bytes rootPrivate;
    Bytes verifyKey;
};

// Opens the account's sealed values with a context's local key.
int32_t unsealSaved(const Bytes &sealKey, const ZemvoSavedCtx &saved, Unsealed &out)
{
    Bytes name, app;
    if (!openWithKey(sealKey, accountPlace("userName"), saved.userName, name)
        || !openWithKey(sealKey, accountPlace("appID"), saved.appID, app)
        || !openWithKey(sealKey, accountPlace("ePrivateKey"), saved.ePrivateKey, out.nodePrivate)
        || !openWithKey(sealKey, accountPlace("userSigningKey"), saved.userSigningKey, out.rootPrivate))
        return ZEMVO_STATUS_DECRYPT_INPUT;
    if (!saved.verifyInfo.empty()
        && !openWithKey(sealKey, accountPlace("verifyInfo"), saved.verifyInfo, out.verifyKey))
        return ZEMVO_STATUS_DECRYPT_INPUT;
    out.userName.assign(name.begin(), name.end());
    out.appId.assign(app.begin(), app.end());
    return ZEMVO_STATUS_SUCCESS;
}

ec_key *importPrivate(const Bytes &der)
{
    OwnedBuffer b(newBuffer(der));
    return b ? engine().ec_key_import(b.get(), true) : nullptr;
}

// Root identity from the root key, node identity re-signed by it.
identity_chain *rebuildChain(const Unsealed &values, const std::string &rootIdHex)
{
    Bytes nodeId = fromHex(values.appId);
    OwnedEcKey rootKey(importPrivate(values.rootPrivate));
    OwnedEcKey nodeKey(importPrivate(values.nodePrivate));
    OwnedBuffer rootIdentifier(newBuffer(fromHex(rootIdHex)));
    OwnedBuffer nodeIdentifier(newBuffer(nodeId));
    if (nodeId.size() != kNodeIdentifierSize || !rootKey || !nodeKey || !rootIdentifier || !nodeIdentifier)
        return nullptr;
    OwnedIdentity root(identity_create(IDENTITY_TYPE_ROOT, rootIdentifier.get(), rootKey.get(), nullptr));
    if (!root)
        return nullptr;
    rootIdentifier.release();
    rootKey.release();
    OwnedEcdsa signature(identity_sign(root.get(), &engine(), nodeKey->pub_data));
    if (!signature)
        return nullptr;
    OwnedIdentity node(identity_create(IDENTITY_TYPE_NODE, nodeIdentifier.get(), nodeKey.get(), signature.get()));
    if (!node)
        return nullptr;
    nodeIdentifier.release();
    nodeKey.release();
    signature.release();
    OwnedChain chain(identity_chain_create(root.get(), node.get()));
    if (!chain)
        return nullptr;
    root.release();
    node.release();
    if (!identity_chain_validate(chain.get(), &engine()))
        return nullptr;
    return chain.release();
}

void fillKeptValues(ZemvoSession &session)
{
    session.keptUserName = newString(session.userName);
    session.keptAppId = newString(session.appId);
    if (!session.verifyKey.empty()) {
        session.keptVerifyKey = newData(session.verifyKey);
        session.keptVerifyHash = newString(toHex(sha256(session.verifyKey)));
    }
}

// Builds the handle once the storage keys are known; takes them over.
ZemvoSession *openSession(const ZemvoSavedCtx &saved, CFNumberRef clientVersion, const Bytes &deviceId,
                          const Bytes &deviceSalt, OwnedStorageKeys keys, int32_t *status)
{
    OwnedBuffer salt(newBuffer(deviceSalt));
    OwnedBuffer system(newBuffer(deviceId));
    OwnedDevInfo device(dev_info_derive(&engine(), salt.get(), system.get()));
    if (!device) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    auto session = std::make_unique<ZemvoSession>();
    Unsealed values;
    OwnedBuffer sealKey(storage_keys_local_subkey(keys.get(), STORAGE_KEYS_LOCAL_SEAL));
    int32_t unsealed = sealKey ? unsealSaved(bytesOf(sealKey.get()), saved, values) : ZEMVO_STATUS_INTERNAL;
    if (unsealed != ZEMVO_STATUS_SUCCESS) {
        setStatus(status, unsealed);
        return nullptr;
    }
    session->userName = lowerAscii(std::string_view(values.userName.data(), values.userName.size()));
    session->serverIdHash = userIdHash(session->userName);
    OwnedChain chain(rebuildChain(values, session->serverIdHash));
    if (!chain) {
        setStatus(status, ZEMVO_STATUS_SESSION_CORRUPT);
        return nullptr;
    }
    session->devIdHex = toHex(bytesOf(device->srv_comm_id));
    session->ctx = crypto_ctx_create(&engine(), device.get(), chain.get(), keys.get());
    if (!session->ctx) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    device.release();
    chain.release();
    keys.release();
    session->appId = values.appId;
    session->refreshKey = saved.refreshKey;
    session->lastAPID = saved.lastAPID;
    session->verifyKey = values.verifyKey;
    session->clientVersion = static_cast<int32_t>(intFromNumber(clientVersion));
    session->deviceIdentifier = deviceId;
    fillKeptValues(*session);
    registerSession(session.get());
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return session.release();
}

bool validInputs(const ZemvoSavedCtx *saved, const Bytes &deviceId, const Bytes &deviceSalt, int32_t *status)
{
    if (!saved || deviceId.empty()) {
        setStatus(status, ZEMVO_STATUS_UNKNOWN);
        return false;
    }
    if (deviceSalt.size() != kDeviceSaltSize) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return false;
    }
    return true;
}

}

extern "C" {

int32_t initSavedCtxDisk(ZemvoSavedCtx **saved, CFDataRef userName, CFDataRef appID, CFDataRef refreshKey,
                         CFDataRef ePrivateKey, CFDataRef userSigningKey, CFNumberRef lastAPID,
                         CFDataRef verifyInfo, CFTypeRef)
{
    if (!saved)
        return ZEMVO_STATUS_UNKNOWN;
    auto *ctx = new ZemvoSavedCtx;
    ctx->userName = bytesOf(userName);
    ctx->appID = bytesOf(appID);
    ctx->refreshKey = bytesOf(refreshKey);
    ctx->ePrivateKey = bytesOf(ePrivateKey);
    ctx->userSigningKey = bytesOf(userSigningKey);
    ctx->lastAPID = intFromNumber(lastAPID);
    ctx->verifyInfo = bytesOf(verifyInfo);
    *saved = ctx;
    return ZEMVO_STATUS_SUCCESS;
}

void freeSavedCtx(ZemvoSavedCtx **saved)
{
    if (!saved)
        return;
    delete *saved;
    *saved = nullptr;
}

ZemvoSessionRef initSessionWithSavedCtxGenNewContext(const ZemvoSavedCtx *saved, CFNumberRef clientVersion,
                                                     CFStringRef deviceIdentifier, CFDataRef deviceSalt,
                                                     CFStringRef password, CFStringRef databaseKey,
                                                     CFDataRef keyFile, int32_t *status)
{
    SecretString id = utf8Of(deviceIdentifier);
    Bytes deviceId = bytesOf(id), salt = bytesOf(deviceSalt);
    SecretString pass = utf8Of(password);
    if (!validInputs(saved, deviceId, salt, status))
        return nullptr;
    if (pass.empty()) {
        setStatus(status, ZEMVO_STATUS_UNKNOWN);
        return nullptr;
    }
    OwnedStorageKeys keys;
    int32_t opened = storageKeysFromKeyFile(bytesOf(keyFile), bytesOf(pass), keys);
    if (opened != ZEMVO_STATUS_SUCCESS) {
        setStatus(status, opened);
        return nullptr;
    }
    SecretString expected = utf8Of(databaseKey);
    SecretString derived = databaseKeyText(keys.get());
    if (!expected.empty() && expected != derived) {
        setStatus(status, ZEMVO_STATUS_SESSION_CORRUPT);
        return nullptr;
    }
    ZemvoSession *session = openSession(*saved, clientVersion, deviceId, salt, std::move(keys), status);
    if (session)
        session->passwordToken = passwordToken(bytesOf(pass), fromHex(session->serverIdHash));
    return session;
}

ZemvoSessionRef initSessionWithStorageKeys(const ZemvoSavedCtx *saved, CFNumberRef clientVersion,
                                           CFStringRef deviceIdentifier, CFDataRef deviceSalt,
                                           CFDataRef storageKeys, int32_t *status)
{
    SecretString id = utf8Of(deviceIdentifier);
    Bytes deviceId = bytesOf(id), salt = bytesOf(deviceSalt);
    if (!validInputs(saved, deviceId, salt, status))
        return nullptr;
    OwnedBuffer packed(newBuffer(bytesOf(storageKeys)));
    OwnedStorageKeys keys(packed ? storage_keys_from_buffer(packed.get()) : nullptr);
    if (!keys) {
        setStatus(status, ZEMVO_STATUS_DECRYPT_INPUT);
        return nullptr;
    }
    return openSession(*saved, clientVersion, deviceId, salt, std::move(keys), status);
}

}
