// Registration: the salt step opens a session channel from a handshake (as
// a login does), and everything that carries password-derived values,
// recovery material or exported root keys travels on that channel only.
#include "CoreJson.h"
#include "CoreKeyFile.h"
#include "CoreSession.h"
#include "PasswordToken.h"

#include <zemvocore/ZemvoCoreRegistration.h>

#include <ctime>
#include <memory>

using namespace zcore;

namespace zcore {
Bytes primaryServerKey();
}

namespace {

using OwnedDevInfo = Owned<dev_info, dev_info_destroy>;
using OwnedGenResult = Owned<crypto_ctx_gen_result, crypto_ctx_gen_result_destroy>;
constexpr int32_t kFirstKeyId = 1;

// The session's local seal (sealLocal), before any session exists.
Bytes sealWith(const crypto_ctx *ctx, const Place &place, const Bytes &plain)
{
    OwnedBuffer key(storage_keys_local_subkey(ctx->storage_keys, STORAGE_KEYS_LOCAL_SEAL));
    return key ? sealWithKey(bytesOf(key.get()), place, plain) : Bytes{};
}

// The account's key-verification info: a serialised GCM key derived from
// the root signing key, so every device of the account (each opens the same
// root keys) sends the key and hash that open the one verification video.
Bytes verificationInfo(const identity *root)
{
    Bytes derived = hkdfSha256(bytesOf(root->sig_key->pri_data), {}, bytesOf("zemvo verification info v1"), 32);
    buffer *material = newBuffer(derived);
    wipe(derived.data(), derived.size());
    // The key takes the material; only a failed create leaves it here.
    OwnedCipherKey key(material ? cipher_key_create(engine().default_cipher, material) : nullptr);
    if (!key)
        buffer_destroy_zero(&material);
    OwnedBuffer serialised(key ? cipher_key_serialize(key.get()) : nullptr);
    return serialised ? bytesOf(serialised.get()) : Bytes{};
}

}

struct ZemvoRegistration {
    std::string deviceIdentifier;
    std::string userId;       // lower-cased
    std::string serverIdHash; // hex of the root identifier
    bool newUser = false, sync = false, rekey = false, sso = false;
    OwnedDevInfo device;

    std::string userName, label, atoCode;
    SecretString password;
    int32_t platform = 0;
    bool passwordChange = false;

    std::unique_ptr<HandshakeState> pending;
    std::unique_ptr<SessionChannel> channel;
    std::string payloadId;

    int32_t exists = 0;
    int32_t attemptsLeft = -1;
    int32_t activeDevices = 0;
    std::string serverUserId;
    Bytes rootKeysExported, recoveryProtected;
    bool checked = false;

    OwnedGenResult generated;
};

namespace {

Bytes rootIdentifier(const ZemvoRegistration &r)
{
    return fromHex(r.serverIdHash);
}

// A session-envelope request on the registration channel, as Base64.
CFStringRef channelRequest(ZemvoRegistration &r, const Bytes &json, int32_t *status)
{
    Bytes sealed = r.channel && !json.empty() ? sealSession(*r.channel, json) : Bytes{};
    setStatus(status, sealed.empty() ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_SUCCESS);
    return sealed.empty() ? nullptr : newString(toBase64(sealed));
}

bool openChannelAnswer(ZemvoRegistration &r, CFDataRef response, rapidjson::Document &json)
{
    Bytes plain;
    return r.channel && openSession(*r.channel, decodeBase64Answer(response), plain) && parseObject(plain, json);
}

bool startChannel(ZemvoRegistration &r, const rapidjson::Value &reply)
{
    Bytes id, nonce, ephemeral;
    if (!r.pending || !fromBase64(textMember(reply, "sid"), id) || !fromBase64(textMember(reply, "snonce"), nonce)
        || !fromBase64(textMember(reply, "sepk"), ephemeral))
        return false;
    auto channel = std::make_unique<SessionChannel>();
    if (!clientSessionFromReply(*r.pending, id, nonce, ephemeral, *channel))
        return false;
    r.pending.reset();
    r.channel = std::move(channel);
    r.payloadId = toHex(r.channel->keys.sessionId);
    return true;
}

void deviceFields(const ZemvoRegistration &r, JsonText &json)
{
    json.string("user", r.serverIdHash);
    json.string("dev", toHex(bytesOf(r.device->srv_comm_id)));
    json.string("mpid", toHex(bytesOf(r.device->msg_proto_id)));
}

void passwordField(const ZemvoRegistration &r, JsonText &json)
{
    Bytes token = passwordToken(bytesOf(std::string_view(r.password.data(), r.password.size())), rootIdentifier(r));
    SecretString hex = toHexSecret(token);
    wipe(token.data(), token.size());
    json.string("pw", std::string_view(hex.data(), hex.size()));
}

// New keys for a new user; for an existing account the keys the check
// fetched, opened with the password: the recovery key, then the root keys.
int32_t generateIdentity(ZemvoRegistration &r)
{
    OwnedBuffer identifier(newBuffer(rootIdentifier(r)));
    if (r.newUser && !r.rekey) {
        r.generated.reset(crypto_ctx_gen(&engine(), r.device.get(), identifier.get()));
        return r.generated ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_INTERNAL;
    }
    if (r.rootKeysExported.empty() || r.recoveryProtected.empty())
        return ZEMVO_STATUS_VALIDATION;
    Bytes recovery;
    int32_t opened = openPassphraseProtected(r.recoveryProtected,
                                             bytesOf(std::string_view(r.password.data(), r.password.size())), recovery);
    if (opened != ZEMVO_STATUS_SUCCESS)
        return opened;
    OwnedBuffer recoveryBuffer(newBuffer(recovery));
    wipe(recovery.data(), recovery.size());
    OwnedCipherKey recoveryKey(cipher_key_from_buffer(recoveryBuffer.get()));
    OwnedBuffer exported(newBuffer(r.rootKeysExported));
    if (!recoveryKey)
        return ZEMVO_STATUS_VALIDATION;
    r.generated.reset(crypto_ctx_gen_with_recovery(&engine(), r.device.get(), exported.get(), recoveryKey.get(),
                                                   identifier.get()));
    return r.generated ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_VALIDATION;
}

bool firstKeyPair(const crypto_ctx *ctx, ZemvoRegistrationReceipt &receipt, JsonText &json)
{
    OwnedEcKey key(engine().ec_rand_keypair(engine().default_curve));
    OwnedEcdsa signature(key ? engine().ec_sign(ctx->id_chain->node->sig_key, key->pub_data,
                                                *digest_find(DIGEST_ID_SHA512))
                             : nullptr);
    OwnedBuffer sig(signature ? ecdsa_result_serialize(signature.get()) : nullptr);
    if (!sig)
        return false;
    receipt.keyId = kFirstKeyId;
    receipt.keyPrivate = newData(sealWith(ctx, keyPairPlace("privateKey", kFirstKeyId), bytesOf(key->pri_data)));
    receipt.keyPublic = newData(sealWith(ctx, keyPairPlace("publicKey", kFirstKeyId), bytesOf(key->pub_data)));
    json.key("keys");
    json.w().StartArray();
    json.w().StartObject();
    json.key("id");
    json.w().Int(kFirstKeyId);
    json.string("pub", toBase64(bytesOf(key->pub_data)));
    json.string("sig", toBase64(bytesOf(sig.get())));
    json.key("fallback");
    json.w().Bool(true);
    json.w().EndObject();
    json.w().EndArray();
    return receipt.keyPrivate && receipt.keyPublic;
}

// The account row's values (docs section 3) and the final request.
bool fillReceipt(ZemvoRegistration &r, ZemvoRegistrationReceipt &receipt)
{
    const crypto_ctx *ctx = r.generated->ctx;
    const identity *node = ctx->id_chain->node;
    const identity *root = ctx->id_chain->root;
    const std::string appId = toHex(bytesOf(node->identifier));
    OwnedBuffer packedRoots(root_keys_serialize(r.generated->root_keys));
    OwnedBuffer exported(crypto_ctx_gen_result_export_root_keys(r.generated.get()));
    OwnedBuffer recovery(r.generated->recovery_key ? cipher_key_serialize(r.generated->recovery_key) : nullptr);
    OwnedEcdsa nodeSig(engine().ec_sign(root->sig_key, node->sig_key->pub_data, *digest_find(DIGEST_ID_SHA512)));
    OwnedBuffer nodeSigBytes(nodeSig ? ecdsa_result_serialize(nodeSig.get()) : nullptr);
    if (!packedRoots || !exported || !recovery || !nodeSigBytes)
        return false;
    Bytes recoveryProtected;
    if (protectWithPassphrase(bytesOf(recovery.get()), bytesOf(std::string_view(r.password.data(), r.password.size())),
                              1, recoveryProtected)
        != ZEMVO_STATUS_SUCCESS)
        return false;
    receipt.userName = newData(sealWith(ctx, accountPlace("userName"), bytesOf(r.userId)));
    receipt.appID = newData(sealWith(ctx, accountPlace("appID"), bytesOf(appId)));
    CFDataRef refreshKey = zemvoStreamCryptoGenKey();
    receipt.refreshKey = refreshKey ? newData(sealWith(ctx, accountPlace("refreshKey"), bytesOf(refreshKey))) : nullptr;
    if (refreshKey) {
        wipe(const_cast<UInt8 *>(CFDataGetBytePtr(refreshKey)), static_cast<std::size_t>(CFDataGetLength(refreshKey)));
        CFRelease(refreshKey);
    }
    receipt.ePrivateKey = newData(sealWith(ctx, accountPlace("ePrivateKey"), bytesOf(node->sig_key->pri_data)));
    receipt.userSigningKey = newData(sealWith(ctx, accountPlace("userSigningKey"), bytesOf(root->sig_key->pri_data)));
    receipt.rootKeys = newData(sealWith(ctx, accountPlace("rootKeys"), bytesOf(packedRoots.get())));
    Bytes verify = verificationInfo(root);
    receipt.verifyInfo = verify.empty() ? nullptr : newData(sealWith(ctx, accountPlace("verifyInfo"), verify));
    wipe(verify.data(), verify.size());
    receipt.lastAPID = kFirstKeyId;
    JsonText json;
    json.w().StartObject();
    json.string("op", "register");
    deviceFields(r, json);
    json.string("name", r.userName.empty() ? r.userId : r.userName);
    json.string("app", appId);
    passwordField(r, json);
    json.string("rootPub", toBase64(bytesOf(root->sig_key->pub_data)));
    json.string("nodePub", toBase64(bytesOf(node->sig_key->pub_data)));
    json.string("nodeSig", toBase64(bytesOf(nodeSigBytes.get())));
    json.string("rootKeysExported", toBase64(bytesOf(exported.get())));
    json.string("recoveryProtected", toBase64(recoveryProtected));
    json.key("sync");
    json.w().Bool(!r.newUser || r.sync);
    // The code another device of the account showed for this one.
    if (!r.atoCode.empty())
        json.string("ato", r.atoCode);
    if (!firstKeyPair(ctx, receipt, json))
        return false;
    json.w().EndObject();
    receipt.requestString = channelRequest(r, json.bytes(), nullptr);
    return receipt.userName && receipt.appID && receipt.refreshKey && receipt.ePrivateKey && receipt.userSigningKey
        && receipt.rootKeys && receipt.verifyInfo && receipt.requestString;
}

}

extern "C" {

int32_t zemvoInitEnterpriseRegistration(ZemvoRegistrationRef *registration, CFStringRef deviceIdentifier,
                                        uint8_t newUser, CFDataRef dsBytes, uint8_t sync, uint8_t rekey,
                                        uint8_t sso, CFStringRef userId, CFStringRef, CFStringRef, CFTypeRef)
{
    if (!registration)
        return ZEMVO_STATUS_VALIDATION;
    *registration = nullptr;
    SecretString id = utf8Of(deviceIdentifier), user = utf8Of(userId);
    Bytes salt = bytesOf(dsBytes);
    if (id.empty() || user.empty() || (!salt.empty() && salt.size() != 64))
        return ZEMVO_STATUS_VALIDATION;
    auto r = std::make_unique<ZemvoRegistration>();
    r->deviceIdentifier.assign(id.data(), id.size());
    r->userId = lowerAscii(std::string_view(user.data(), user.size()));
    r->serverIdHash = userIdHash(r->userId);
    r->newUser = newUser != 0;
    r->sync = sync != 0;
    r->rekey = rekey != 0;
    r->sso = sso != 0;
    OwnedBuffer system(newBuffer(bytesOf(r->deviceIdentifier)));
    if (salt.empty()) {
        r->device.reset(dev_info_generate(&engine(), system.get()));
    } else {
        OwnedBuffer saltBuffer(newBuffer(salt));
        r->device.reset(dev_info_derive(&engine(), saltBuffer.get(), system.get()));
    }
    if (!r->device)
        return ZEMVO_STATUS_VALIDATION;
    *registration = r.release();
    return ZEMVO_STATUS_SUCCESS;
}

int32_t zemvoUpdateRegistration(ZemvoRegistrationRef r, CFStringRef userName, CFStringRef password, int32_t platform,
                                CFStringRef label, CFStringRef atoCode, uint8_t passwordChange)
{
    if (!r)
        return ZEMVO_STATUS_VALIDATION;
    SecretString name = utf8Of(userName), text = utf8Of(label), ato = utf8Of(atoCode);
    r->userName.assign(name.data(), name.size());
    r->label.assign(text.data(), text.size());
    r->atoCode.assign(ato.data(), ato.size());
    r->password = utf8Of(password);
    r->platform = platform;
    r->passwordChange = passwordChange != 0;
    return ZEMVO_STATUS_SUCCESS;
}

void zemvoRegistrationFree(ZemvoRegistrationRef *registration)
{
    if (!registration || !*registration)
        return;
    delete *registration;
    *registration = nullptr;
}

CFDataRef zemvoRegistrationGetDeviceSalt(ZemvoRegistrationRef r)
{
    return r && r->device ? newData(r->device->dev_salt) : nullptr;
}

CFStringRef zemvoRegistrationGetPayloadId(ZemvoRegistrationRef r)
{
    return r && !r->payloadId.empty() ? newString(r->payloadId) : nullptr;
}

int32_t zemvoRegistrationUserExists(ZemvoRegistrationRef r)
{
    return r ? r->exists : 0;
}

int32_t zemvoRegistrationAttemptsLeft(ZemvoRegistrationRef r)
{
    return r ? r->attemptsLeft : -1;
}

int32_t zemvoRegistrationActiveDevices(ZemvoRegistrationRef r)
{
    return r ? r->activeDevices : 0;
}

CFStringRef zemvoRegistrationServerUserId(ZemvoRegistrationRef r)
{
    return r && !r->serverUserId.empty() ? newString(r->serverUserId) : nullptr;
}

CFStringRef zemvoRegistrationDeviceIdHex(ZemvoRegistrationRef r)
{
    return r && r->device ? newString(toHex(bytesOf(r->device->srv_comm_id))) : nullptr;
}

uint8_t zemvoRegistrationIsRekey(ZemvoRegistrationRef r)
{
    return r && r->rekey ? 1 : 0;
}

CFStringRef zemvoCheckRegistrationGetSaltString(ZemvoRegistrationRef r, int32_t *status)
{
    Bytes serverKey = primaryServerKey();
    if (!r || serverKey.empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    JsonText json;
    json.w().StartObject();
    json.string("op", "registerSalt");
    json.string("user", r->serverIdHash);
    json.w().EndObject();
    auto state = std::make_unique<HandshakeState>();
    Bytes envelope = sealHandshake(serverKey, json.bytes(), static_cast<uint64_t>(std::time(nullptr)), *state);
    if (envelope.empty()) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    r->payloadId = toHex(state->clientNonce);
    r->pending = std::move(state);
    r->channel.reset();
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newString(toBase64(envelope));
}

int32_t zemvoRegistrationCheckGetSaltProcessResult(ZemvoRegistrationRef r, CFDataRef response, int32_t *apiStatus)
{
    setStatus(apiStatus, ZEMVO_STATUS_VALIDATION);
    Bytes plain;
    rapidjson::Document reply;
    if (!r || !r->pending || !openHandshakeReply(*r->pending, decodeBase64Answer(response), plain)
        || !parseObject(plain, reply))
        return ZEMVO_STATUS_DECRYPT_INPUT;
    int32_t code = intMember(reply, "status", ZEMVO_STATUS_VALIDATION);
    r->exists = boolMember(reply, "exists", 0);
    if (code == 0 && !startChannel(*r, reply))
        code = ZEMVO_STATUS_VALIDATION;
    setStatus(apiStatus, code);
    return code == 0 ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_VALIDATION;
}

CFStringRef zemvoCheckRegistrationString(ZemvoRegistrationRef r, int32_t *status)
{
    if (!r || r->password.empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    JsonText json;
    json.w().StartObject();
    json.string("op", "registerCheck");
    deviceFields(*r, json);
    json.string("name", r->userName.empty() ? r->userId : r->userName);
    passwordField(*r, json);
    json.key("platform");
    json.w().Int(r->platform);
    json.string("label", r->label);
    if (!r->atoCode.empty())
        json.string("ato", r->atoCode);
    json.key("newUser");
    json.w().Bool(r->newUser);
    json.w().EndObject();
    return channelRequest(*r, json.bytes(), status);
}

int32_t zemvoCheckRegistrationProcessResult(ZemvoRegistrationRef r, CFDataRef response, int32_t *apiStatus)
{
    setStatus(apiStatus, ZEMVO_STATUS_VALIDATION);
    rapidjson::Document json;
    if (!r || !openChannelAnswer(*r, response, json))
        return ZEMVO_STATUS_DECRYPT_INPUT;
    int32_t code = intMember(json, "status", ZEMVO_STATUS_VALIDATION);
    r->attemptsLeft = intMember(json, "attemptsLeft", -1);
    r->activeDevices = intMember(json, "active_devices", 0);
    r->serverUserId = textMember(json, "serverUserId");
    if (!fromBase64(textMember(json, "rootKeysExported"), r->rootKeysExported))
        r->rootKeysExported.clear();
    if (!fromBase64(textMember(json, "recoveryProtected"), r->recoveryProtected))
        r->recoveryProtected.clear();
    // The codes after which the registration may go on: success; a device
    // of another tag to suspend first (15); a code the user must enter
    // (1063); and on a re-key, the account that exists (6).
    r->checked = code == 0 || code == 15 || code == 1063 || (code == 6 && r->rekey);
    setStatus(apiStatus, code);
    return ZEMVO_STATUS_SUCCESS;
}

ZemvoRegistrationReceipt *zemvoCommitRegistration(ZemvoRegistrationRef r, int32_t *status)
{
    if (!r || !r->checked || !r->channel || r->password.empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    int32_t made = generateIdentity(*r);
    if (made != ZEMVO_STATUS_SUCCESS) {
        setStatus(status, made);
        return nullptr;
    }
    auto *receipt = new ZemvoRegistrationReceipt{};
    if (!fillReceipt(*r, *receipt)) {
        zemvoRegistrationReceiptFree(&receipt);
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return receipt;
}

void zemvoRegistrationReceiptFree(ZemvoRegistrationReceipt **receipt)
{
    if (!receipt || !*receipt)
        return;
    ZemvoRegistrationReceipt *r = *receipt;
    for (CFTypeRef o : {CFTypeRef(r->requestString), CFTypeRef(r->userName), CFTypeRef(r->appID),
                        CFTypeRef(r->refreshKey), CFTypeRef(r->ePrivateKey), CFTypeRef(r->userSigningKey),
                        CFTypeRef(r->rootKeys), CFTypeRef(r->verifyInfo), CFTypeRef(r->keyPrivate),
                        CFTypeRef(r->keyPublic)}) {
        if (o)
            CFRelease(o);
    }
    delete r;
    *receipt = nullptr;
}

int32_t zemvoRegistrationProcessResult(ZemvoRegistrationRef r, CFDataRef response)
{
    rapidjson::Document json;
    if (!r || !openChannelAnswer(*r, response, json))
        return ZEMVO_STATUS_VALIDATION;
    return intMember(json, "status", ZEMVO_STATUS_VALIDATION);
}

CFDataRef zemvoRegistrationGetStorageKeys(ZemvoRegistrationRef r)
{
    if (!r || !r->generated)
        return nullptr;
    OwnedBuffer packed(storage_keys_serialize(r->generated->ctx->storage_keys));
    return packed ? newData(packed.get()) : nullptr;
}

CFDataRef zemvoRegistrationGetStorageKeysWithPassword(ZemvoRegistrationRef r, CFStringRef password)
{
    if (!r || !r->generated)
        return nullptr;
    OwnedBuffer packed(storage_keys_serialize(r->generated->ctx->storage_keys));
    SecretString pass = utf8Of(password);
    Bytes keyFile;
    if (!packed || pass.empty()
        || protectWithPassphrase(bytesOf(packed.get()), bytesOf(std::string_view(pass.data(), pass.size())), 1, keyFile)
               != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    return newData(keyFile);
}

CFDataRef zemvoRegistrationGetRecoveryWithPassword(ZemvoRegistrationRef r, CFStringRef password)
{
    if (!r || !r->generated || !r->generated->recovery_key)
        return nullptr;
    OwnedBuffer recovery(cipher_key_serialize(r->generated->recovery_key));
    SecretString pass = utf8Of(password);
    Bytes protectedKey;
    if (!recovery || pass.empty()
        || protectWithPassphrase(bytesOf(recovery.get()), bytesOf(std::string_view(pass.data(), pass.size())), 1,
                                 protectedKey)
               != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    return newData(protectedKey);
}

}
