// Sign-in calls besides the login: the move from the older server
// interface, integer answers, the provisioning step and its verification
// data. Formats: docs/core-library-formats.md, section 15.
#include "CoreJson.h"
#include "CoreSession.h"
#include "Envelope.h"
#include "LoginProof.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoServerRole.h>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace zcore;

namespace zcore {
Bytes primaryServerKey();
}

namespace {

const char kVerificationInfo[] = "zemvo verification data v1";
constexpr int32_t kVerificationVersion = 1;

std::string_view viewOf(const Bytes &bytes)
{
    return std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

std::string_view viewOf(const SecretString &s)
{
    return std::string_view(s.data(), s.size());
}

// The plain answer as text, surrounding blanks removed.
std::string_view trimmed(const Bytes &raw)
{
    std::string_view text = viewOf(raw);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An optional sign and 1 to 10 digits within 32 bits.
bool decimal(std::string_view text, int32_t &out)
{
    const std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (text.size() == start || text.size() - start > 10)
        return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    const long long value = std::strtoll(std::string(text).c_str(), nullptr, 10);
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool intOf(const rapidjson::Value &object, const char *name, int32_t &out)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsInt())
        return false;
    out = it->value.GetInt();
    return true;
}

int32_t readIntAnswer(CFDataRef response, int32_t *value, int32_t *status)
{
    const Bytes raw = bytesOf(response);
    const std::string_view text = trimmed(raw);
    int32_t code = 0;
    if (decimal(text, code)) {
        setStatus(status, ZEMVO_STATUS_SUCCESS);
        return code;
    }
    rapidjson::Document json;
    if (!parseObject(bytesOf(text), json) || !intOf(json, "status", code)) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return ZEMVO_STATUS_VALIDATION;
    }
    if (value)
        intOf(json, "value", *value);
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return code;
}

Bytes verificationKey(const Bytes &serialisedKey)
{
    return serialisedKey.empty() ? Bytes{} : hkdfSha256(serialisedKey, {}, bytesOf(kVerificationInfo), 32);
}

// One dictionary entry as a JSON member; false for a key or value of
// another type (the caller leaves it out).
bool writeEntry(JsonText &json, CFTypeRef key, CFTypeRef value)
{
    if (!key || CFGetTypeID(key) != CFStringGetTypeID() || !value)
        return false;
    const SecretString name = utf8Of(static_cast<CFStringRef>(key));
    if (name.empty())
        return false;
    if (CFGetTypeID(value) == CFStringGetTypeID()) {
        json.key(name.c_str());
        const SecretString text = utf8Of(static_cast<CFStringRef>(value));
        json.w().String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return true;
    }
    if (CFGetTypeID(value) == CFNumberGetTypeID()) {
        json.key(name.c_str());
        json.w().Int64(intFromNumber(static_cast<CFNumberRef>(value)));
        return true;
    }
    return false;
}

CFTypeRef valueOf(const rapidjson::Value &value)
{
    if (value.IsString())
        return newString(std::string_view(value.GetString(), value.GetStringLength()));
    if (value.IsBool())
        return numberFromLong(value.GetBool() ? 1 : 0);
    if (value.IsInt64())
        return numberFromLong(static_cast<long>(value.GetInt64()));
    if (value.IsObject() || value.IsArray()) {
        CFStringRef text = newString(serialise(value));
        CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void **>(&text), 1,
                                         &kCFTypeArrayCallBacks);
        CFRelease(text);
        return array;
    }
    return nullptr;
}

}

extern "C" {

CFDataRef randomGCMKey(void)
{
    return zemvoStreamCryptoGenKey();
}

CFStringRef activeSessionGet117MigrationString(ZemvoSessionRef session, CFDataRef seed, CFDataRef refreshKey,
                                               int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    const Bytes seedBytes = bytesOf(seed), refresh = bytesOf(refreshKey), serverKey = primaryServerKey();
    if (seedBytes.empty() || refresh.empty() || serverKey.empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    auto state = std::make_unique<HandshakeState>();
    if (!prepareHandshake(serverKey, *state)) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    const Bytes proof = signLoginProof(guard->ctx->id_chain->node->sig_key, state->clientPublic, state->clientNonce);
    JsonText json;
    json.w().StartObject();
    json.string("op", "migrate117");
    json.string("user", guard->serverIdHash);
    json.string("app", guard->appId);
    json.string("deviceProof", toHex(proof));
    json.w().EndObject();
    const Bytes envelope = proof.empty() ? Bytes{}
                                         : sealPreparedHandshake(*state, json.bytes(),
                                                                 static_cast<uint64_t>(std::time(nullptr)));
    if (envelope.empty()) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    // The seed and the refresh hash follow in a session envelope.
    auto step = std::make_unique<PendingStep>();
    step->op = "migrate117Step";
    for (const auto &[name, value] : {std::pair{"seed", toBase64(seedBytes)}, std::pair{"refresh", toBase64(sha256(refresh))}})
        step->texts.emplace_back(name, SecretString(value.begin(), value.end()));
    {
        std::lock_guard<std::mutex> lock(guard->mutex);
        guard->server.pending = std::move(state);
        guard->server.step = std::move(step);
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newString(toBase64(envelope));
}

int32_t activeSessionProcessIntResponse(CFDataRef response, int32_t *status)
{
    return readIntAnswer(response, nullptr, status);
}

int32_t activeSessionProcessIntResponseWithValue(CFDataRef response, int32_t *value, int32_t *status)
{
    return readIntAnswer(response, value, status);
}

ZemvoRegistrationJson *zemvoProvisionUserString(CFDictionaryRef values, CFDataRef data)
{
    const CFIndex count = values ? CFDictionaryGetCount(values) : 0;
    if (count == 0)
        return nullptr;
    std::vector<const void *> keys(static_cast<std::size_t>(count)), entries(static_cast<std::size_t>(count));
    CFDictionaryGetKeysAndValues(values, keys.data(), entries.data());
    JsonText json;
    json.w().StartObject();
    json.string("op", "provisionUser");
    for (CFIndex i = 0; i < count; ++i)
        writeEntry(json, keys[static_cast<std::size_t>(i)], entries[static_cast<std::size_t>(i)]);
    const Bytes blob = bytesOf(data);
    if (!blob.empty())
        json.string("blob", toBase64(sha256(blob)));
    json.w().EndObject();
    const Bytes text = json.bytes();
    CFStringRef plain = newString(viewOf(text));
    ZemvoRegistrationPayload *payload = zemvoEncryptServerRegistration(plain);
    CFRelease(plain);
    if (!payload)
        return nullptr;
    auto *record = new ZemvoRegistrationJson{payload->payload, payload->payloadId, payload->requestJson,
                                             payload->replyKey};
    // The record takes the four texts over.
    *payload = ZemvoRegistrationPayload{nullptr, nullptr, nullptr, nullptr};
    zemvoRegistrationPayloadFree(&payload);
    return record;
}

void zemvoDestroyRegistrationJson(ZemvoRegistrationJson **record)
{
    if (!record || !*record)
        return;
    for (CFStringRef value : {(*record)->jsonSecure, (*record)->jsonId, (*record)->json, (*record)->key}) {
        if (value)
            CFRelease(value);
    }
    delete *record;
    *record = nullptr;
}

CFDictionaryRef zemvoProvisionUserProcessResult(CFDataRef response, CFStringRef key, int32_t *apiStatus,
                                                int32_t *status)
{
    setStatus(apiStatus, ZEMVO_STATUS_VALIDATION);
    CFStringRef text = (response && key) ? zemvoDecryptServerRegistration(response, key) : nullptr;
    if (!text) {
        setStatus(status, ZEMVO_STATUS_DECRYPT_INPUT);
        return nullptr;
    }
    const SecretString plain = utf8Of(text);
    CFRelease(text);
    rapidjson::Document json;
    int32_t code = 0;
    if (!parseObject(bytesOf(viewOf(plain)), json) || !intOf(json, "status", code)) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    setStatus(apiStatus, code);
    CFMutableDictionaryRef out = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                           &kCFTypeDictionaryValueCallBacks);
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) {
        const std::string_view name(it->name.GetString(), it->name.GetStringLength());
        if (name == "status")
            continue;
        CFTypeRef value = valueOf(it->value);
        if (!value)
            continue;
        CFStringRef k = newString(name);
        CFDictionarySetValue(out, k, value);
        CFRelease(k);
        CFRelease(value);
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return out;
}

int encVerificationData(const ZemvoVerificationData *in, ZemvoVerificationData *out, int32_t)
{
    if (!in || !out || !in->data || CFDataGetLength(in->data) == 0)
        return 0;
    SessionGuard guard(getActiveSession());
    const Bytes key = guard ? verificationKey(guard->verifyKey) : Bytes{};
    if (key.empty())
        return 0;
    const Bytes sealed = gcmSeal(key, bytesOf(in->data), bytesOf(kVerificationInfo));
    if (sealed.empty())
        return 0;
    out->data = newData(sealed);
    out->value = kVerificationVersion;
    return out->data != nullptr;
}

CFDataRef zemvoServerSealVerificationData(CFDataRef key, CFDataRef video)
{
    const Bytes k = verificationKey(bytesOf(key)), plain = bytesOf(video);
    if (k.empty() || plain.empty())
        return nullptr;
    const Bytes sealed = gcmSeal(k, plain, bytesOf(kVerificationInfo));
    return sealed.empty() ? nullptr : newData(sealed);
}

void getVerificationDataResult(CFDataRef key, CFDataRef data, ZemvoVerificationData **out, int32_t *status)
{
    if (out)
        *out = nullptr;
    const Bytes k = verificationKey(bytesOf(key)), sealed = bytesOf(data);
    if (!out || k.empty() || sealed.empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return;
    }
    Bytes plain;
    if (!gcmOpen(k, sealed, bytesOf(kVerificationInfo), plain)) {
        setStatus(status, ZEMVO_STATUS_DECRYPT_INPUT);
        return;
    }
    *out = new ZemvoVerificationData{newData(plain), kVerificationVersion};
    wipe(plain.data(), plain.size());
    setStatus(status, ZEMVO_STATUS_SUCCESS);
}

void freeVerificationData(ZemvoVerificationData **record)
{
    if (!record || !*record)
        return;
    if ((*record)->data)
        CFRelease((*record)->data);
    delete *record;
    *record = nullptr;
}

}
