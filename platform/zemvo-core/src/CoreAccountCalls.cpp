// Account, device and key calls: sealed request texts, the readers of their
// answers and the generation of ephemeral key pairs.
#include "CoreAnswers.h"
#include "CoreJson.h"
#include "CoreSession.h"

#include <zemvocore/ZemvoCoreAccount.h>

#include <functional>

using namespace zcore;

namespace {

// Turns account, device and key operations into sealed request texts and reads the answers back. A
// request function gives sealedRequest an operation name and, where it has arguments, a callback
// that writes them as JSON members; the readers go through openAnswer and report the opening
// result apart from the server's own status. Key generation also reserves identifiers from the
// session's shared lastAPID counter, seals both halves of each pair locally and uploads the signed
// public halves. Returned arrays and receipts belong to the caller and go back through the
// matching free function.
std::string text(CFStringRef s)
{
    SecretString t = utf8Of(s);
    return std::string(t.data(), t.size());
}

// Gives two results: *status tells whether the answer opened, the return value is the server's
// "status" member. An answer that does not open, or opens without that member, returns
// ZEMVO_STATUS_VALIDATION, so a caller needs *status to tell the two apart.
int32_t codeOfAnswer(ZemvoSessionRef session, CFDataRef response, int32_t *status)
{
    rapidjson::Document json;
    Bytes plain;
    int32_t opened = openAnswer(session, response, json, plain);
    setStatus(status, opened);
    return opened == ZEMVO_STATUS_SUCCESS ? intMember(json, "status", ZEMVO_STATUS_VALIDATION)
                                          : ZEMVO_STATUS_VALIDATION;
}

void readSelf(const rapidjson::Value &o, ZemvoUserSelf &e)
{
    e.flag = boolMember(o, "flag", 0);
    e.appId = stringMember(o, "appId");
    e.sortName = stringMember(o, "sortName");
    e.deviceType = stringMember(o, "deviceType");
    e.deviceId = stringMember(o, "deviceId");
    e.deviceFlag = boolMember(o, "deviceFlag", 0);
    auto last = o.FindMember("lastLogin");
    // GetInt64 may only be called on a value that is a 64-bit integer, so a text or a fraction
    // counts as absent and gives 0.
    e.lastLogin = last != o.MemberEnd() && last->value.IsInt64() ? last->value.GetInt64() : 0;
    auto ids = o.FindMember("ids");
    // Leaving here keeps the null ids and zero idCount of the zero-initialised entry, which
    // freeZemvoUserSelfArray accepts.
    if (ids == o.MemberEnd() || !ids->value.IsArray())
        return;
    // Sized for every element, though idCount counts only the objects: three elements with one
    // number among them give idCount 2 and an unused last slot.
    e.ids = new ZemvoSelfId[ids->value.Size()]{};
    for (const rapidjson::Value &id : ids->value.GetArray()) {
        if (!id.IsObject())
            continue;
        ZemvoSelfId &out = e.ids[e.idCount++];
        out.text = stringMember(id, "text");
        out.kind = intMember(id, "kind", 0);
        out.flag = boolMember(id, "flag", 0);
    }
}

// One new pair: sealed keys, and its entry in the upload text.
bool makeKeyPair(ZemvoSession &session, int32_t identifier, bool fallback, ZemvoKeygenEntry &entry, JsonText &upload)
{
    OwnedEcKey key(engine().ec_rand_keypair(engine().default_curve));
    const ec_key *node = session.ctx->id_chain->node->sig_key;
    // The node key signs the SHA-512 digest of the new public key. A failed key generation leaves
    // the signature null and then the serialised buffer null, so the single test of sig below
    // covers all three steps.
    OwnedEcdsa signature(key ? engine().ec_sign(node, key->pub_data, *digest_find(DIGEST_ID_SHA512)) : nullptr);
    OwnedBuffer sig(signature ? ecdsa_result_serialize(signature.get()) : nullptr);
    if (!sig)
        return false;
    entry.identifier = identifier;
    // Both halves are kept under a local seal whose place is formed from the role and the
    // identifier. Only the public half also goes into the upload, unsealed and with its signature.
    entry.privateKey = newData(sealLocal(session, keyPairPlace("privateKey", identifier), bytesOf(key->pri_data)));
    entry.publicKey = newData(sealLocal(session, keyPairPlace("publicKey", identifier), bytesOf(key->pub_data)));
    upload.w().StartObject();
    upload.key("id");
    upload.w().Int(identifier);
    upload.string("pub", toBase64(bytesOf(key->pub_data)));
    upload.string("sig", toBase64(bytesOf(sig.get())));
    upload.key("fallback");
    upload.w().Bool(fallback);
    upload.w().EndObject();
    return entry.privateKey && entry.publicKey;
}

}

extern "C" {

CFStringRef activeSessionGetSelfQueryString(ZemvoSessionRef session, int32_t *status)
{
    return sealedRequest(session, "selfQuery", nullptr, status);
}

CFStringRef activeSessionIDConnectString(ZemvoSessionRef session, CFStringRef id, int32_t kind, int32_t flag,
                                         int32_t *status)
{
    return sealedRequest(session, "idConnect", [&](JsonText &j) {
        j.string("id", text(id));
        j.key("kind");
        j.w().Int(kind);
        j.key("flag");
        j.w().Int(flag);
    }, status);
}

CFStringRef activeSessionIDConnectVerifyString(ZemvoSessionRef session, CFStringRef id, CFStringRef code,
                                               int32_t *status)
{
    return sealedRequest(session, "idConnectVerify", [&](JsonText &j) {
        j.string("id", text(id));
        j.string("code", text(code));
    }, status);
}

CFStringRef activeSessionSuspendAccountString(ZemvoSessionRef session, CFDataRef data, CFStringRef reason,
                                              int32_t *status)
{
    return sealedRequest(session, "suspendAccount", [&](JsonText &j) {
        j.string("text", text(reason));
        j.string("data", toBase64(bytesOf(data)));
    }, status);
}

CFStringRef activeSessionSuspendDeviceString(ZemvoSessionRef session, CFStringRef appID, int32_t *status)
{
    // An empty device identifier is refused here, before a request is built.
    if (text(appID).empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    return sealedRequest(session, "suspendDevice", [&](JsonText &j) { j.string("app", text(appID)); }, status);
}

ZemvoUserSelfArray *zemvoSelfQueryResult(ZemvoSessionRef session, CFDataRef response, int32_t *apiStatus,
                                         int32_t *status)
{
    rapidjson::Document json;
    Bytes plain;
    int32_t opened = openAnswer(session, response, json, plain);
    setStatus(status, opened);
    setStatus(apiStatus, opened == ZEMVO_STATUS_SUCCESS ? intMember(json, "status", ZEMVO_STATUS_VALIDATION)
                                                        : ZEMVO_STATUS_VALIDATION);
    // Only an opened answer is an object; asking anything else for its
    // members would abort.
    if (opened != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    // A null result can therefore come with a successful *status, when the answer opened but has
    // no "entries" array. An empty array instead gives a record with count 0, which must still be
    // freed.
    auto entries = json.FindMember("entries");
    if (entries == json.MemberEnd() || !entries->value.IsArray())
        return nullptr;
    auto *array = new ZemvoUserSelfArray{new ZemvoUserSelf[entries->value.Size()]{}, 0};
    for (const rapidjson::Value &entry : entries->value.GetArray()) {
        // The count moves only for objects, so the filled entries stay contiguous when other
        // elements are skipped.
        if (entry.IsObject())
            readSelf(entry, array->entries[array->count++]);
    }
    return array;
}

void freeZemvoUserSelfArray(ZemvoUserSelfArray **array)
{
    if (!array || !*array)
        return;
    for (int32_t i = 0; i < (*array)->count; ++i) {
        ZemvoUserSelf &e = (*array)->entries[i];
        for (int32_t k = 0; k < e.idCount; ++k) {
            if (e.ids[k].text)
                CFRelease(e.ids[k].text);
        }
        delete[] e.ids;
        // CFRelease must not be given NULL, and each text may be missing from the answer, hence
        // the test on each one.
        for (CFTypeRef o : {CFTypeRef(e.appId), CFTypeRef(e.sortName), CFTypeRef(e.deviceType), CFTypeRef(e.deviceId)}) {
            if (o)
                CFRelease(o);
        }
    }
    delete[] (*array)->entries;
    delete *array;
    *array = nullptr;
}

int32_t zemvoIDConnectResult(ZemvoSessionRef session, CFDataRef response, int32_t *status)
{
    return codeOfAnswer(session, response, status);
}

int32_t zemvoSuspendDeviceResult(ZemvoSessionRef session, CFDataRef response, int32_t *status)
{
    return codeOfAnswer(session, response, status);
}

int32_t zemvoGetKeyUploadResult(ZemvoSessionRef session, CFDataRef response, int32_t *status)
{
    return codeOfAnswer(session, response, status);
}

ZemvoKeygenReceipt *activeSessionGenerateEcKeys(ZemvoSessionRef session, CFNumberRef count, uint8_t fallback,
                                                CFNumberRef serverTime, int32_t *status)
{
    const int64_t n = intFromNumber(count), time = intFromNumber(serverTime);
    SessionGuard guard(session);
    // A missing session is reported ahead of bad arguments. One call makes 1 to 100 pairs and
    // needs a positive server time.
    if (!guard || n < 1 || n > 100 || time < 1) {
        setStatus(status, guard ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    auto *receipt = new ZemvoKeygenReceipt{new ZemvoKeygenEntry[n]{}, 0, nullptr, 0, fallback != 0};
    int32_t first = 0;
    {
        // The whole identifier range is claimed under the lock, so concurrent calls cannot overlap
        // and the slow key generation runs outside it. With lastAPID 7 and n 3, first is 8, the
        // pairs get 8, 9 and 10, and lastAPID becomes 10. A later failure does not give the range
        // back.
        std::lock_guard<std::mutex> lock(guard->mutex);
        first = static_cast<int32_t>(guard->lastAPID + 1);
        guard->lastAPID += n;
    }
    JsonText upload;
    upload.w().StartObject();
    upload.key("keys");
    upload.w().StartArray();
    bool ok = true;
    // The count also advances after a failed pair, before ok is tested again, so the cleanup
    // reaches an entry that was only partly filled. If the second of three pairs fails, count is
    // 2. Only the first pair can be the fallback.
    for (int32_t i = 0; ok && i < n; ++i, ++receipt->count)
        ok = makeKeyPair(*guard, first + i, fallback && i == 0, receipt->entries[i], upload);
    upload.w().EndArray();
    upload.key("time");
    upload.w().Int64(time);
    upload.w().EndObject();
    receipt->lastKeyId = first + n - 1;
    Bytes uploadJson = upload.bytes();
    // The finished text is parsed again so that its "keys" array can be replayed into the writer
    // that sealedRequest supplies.
    rapidjson::Document parsed;
    parseObject(uploadJson, parsed);
    receipt->uploadText = ok ? sealedRequest(session, "keyUpload", [&](JsonText &j) {
        j.key("keys");
        parsed["keys"].Accept(j.w());
        j.key("time");
        j.w().Int64(time);
    }, status) : nullptr;
    if (!receipt->uploadText) {
        // Freeing also sets receipt to null, which is what the function then returns. The status
        // is set afterwards: ZEMVO_STATUS_INTERNAL when a pair could not be made,
        // ZEMVO_STATUS_VALIDATION when sealing gave no text.
        freeKeygenReceipt(&receipt);
        setStatus(status, ok ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_INTERNAL);
    }
    return receipt;
}

void freeKeygenReceipt(ZemvoKeygenReceipt **receipt)
{
    if (!receipt || !*receipt)
        return;
    for (int32_t i = 0; i < (*receipt)->count; ++i) {
        // Either key may be null in the entry where generation failed.
        for (CFTypeRef o : {CFTypeRef((*receipt)->entries[i].privateKey), CFTypeRef((*receipt)->entries[i].publicKey)}) {
            if (o)
                CFRelease(o);
        }
    }
    delete[] (*receipt)->entries;
    if ((*receipt)->uploadText)
        CFRelease((*receipt)->uploadText);
    delete *receipt;
    *receipt = nullptr;
}

}
