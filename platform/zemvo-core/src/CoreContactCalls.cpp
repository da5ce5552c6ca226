// The contact backup's values: sealing under the remote storage key (shared
// by the user's devices, so another installation of the account opens what
// this one wrote), the restore request text and the digest the upload names.
#include "CoreAnswers.h"
#include "CoreJson.h"
#include "CoreSession.h"

#include <zemvocore/ZemvoCoreAccount.h>

#include <vector>

using namespace zcore;

extern "C" {

CFDataRef activeSessionEncryptRemoteBytes(ZemvoSessionRef session, CFDataRef plain, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard || !guard->ctx) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    // newBuffer gives null for empty bytes, so null or empty input ends as ZEMVO_STATUS_VALIDATION
    // and is never sealed.
    OwnedBuffer input(newBuffer(bytesOf(plain)));
    if (!input) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    OwnedCipherResult result(crypto_ctx_cipher_remote(guard->ctx, input.get()));
    OwnedBuffer serialised(result ? cipher_result_serialize(result.get()) : nullptr);
    // If either step before failed, serialised is null and newData passes that on, so the one test
    // of out covers them all.
    CFDataRef out = newData(serialised.get());
    setStatus(status, out ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_INTERNAL);
    return out;
}

CFDataRef activeSessionDecryptRemoteBytes(ZemvoSessionRef session, CFDataRef sealed, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard || !guard->ctx) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    OwnedBuffer input(newBuffer(bytesOf(sealed)));
    // Each step runs only if the one before gave a value. Empty input, bytes that are not a cipher
    // result and a refused decryption therefore all end as ZEMVO_STATUS_DECRYPT_INPUT.
    OwnedCipherResult result(input ? cipher_result_from_buffer(input.get()) : nullptr);
    OwnedBuffer plain(result ? crypto_ctx_decipher_remote(guard->ctx, result.get()) : nullptr);
    CFDataRef out = newData(plain.get());
    setStatus(status, out ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_DECRYPT_INPUT);
    return out;
}

CFStringRef activeSessionGetBackupString(ZemvoSessionRef session, int32_t *status)
{
    return sealedRequest(session, "backup", nullptr, status);
}

CFStringRef getDataHashHex(CFDataRef data, int32_t kind)
{
    const Bytes bytes = bytesOf(data);
    // 1 is the only kind answered. Empty data also gives null, because sha256 returns nothing for
    // it and newString turns empty text into null.
    if (kind != 1)
        return nullptr;
    return newString(toHex(sha256(bytes)));
}

}

// ---- contact queries: which users an address book entry names ----

namespace {

std::string lowered(std::string text)
{
    for (char &c : text)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string textOf(CFTypeRef value)
{
    // The cast is unchecked, so the value has to be a string object or null; null gives an empty
    // text.
    SecretString t = utf8Of(static_cast<CFStringRef>(value));
    return std::string(t.data(), t.size());
}

CFArrayRef copyArray(CFArrayRef array)
{
    // The callbacks retain each element, so the copy stays valid after the caller releases its
    // array. A null array gives an empty one, which writeEntryIds relies on: it counts both arrays
    // without a null test.
    CFMutableArrayRef copy = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i)
        CFArrayAppendValue(copy, CFArrayGetValueAtIndex(array, i));
    return copy;
}

}

extern "C" {

ZemvoContactBookEntry *initContactBookEntry(CFArrayRef emails, CFArrayRef phones, CFStringRef name,
                                            CFStringRef secondName)
{
    // The entry holds its own references to the arrays and names, so the caller keeps and releases
    // its own; freeContactBookEntry gives the entry's back.
    auto *entry = new ZemvoContactBookEntry{copyArray(emails), copyArray(phones), nullptr, nullptr};
    if (name)
        entry->name = static_cast<CFStringRef>(CFRetain(name));
    if (secondName)
        entry->secondName = static_cast<CFStringRef>(CFRetain(secondName));
    return entry;
}

void freeContactBookEntry(ZemvoContactBookEntry **entry)
{
    if (!entry || !*entry)
        return;
    // The names are null when they were not given, hence the test before each release.
    for (CFTypeRef value : {CFTypeRef((*entry)->emails), CFTypeRef((*entry)->phones), CFTypeRef((*entry)->name),
                            CFTypeRef((*entry)->secondName)}) {
        if (value)
            CFRelease(value);
    }
    delete *entry;
    *entry = nullptr;
}

void freeContactBookEntryArray(CFMutableArrayRef *entries)
{
    if (!entries || !*entries)
        return;
    for (CFIndex i = 0; i < CFArrayGetCount(*entries); ++i) {
        auto *entry = static_cast<ZemvoContactBookEntry *>(const_cast<void *>(CFArrayGetValueAtIndex(*entries, i)));
        // Sets only the local copy to null. The array slot keeps the old pointer until the array
        // is released, so nothing may read the entries between these steps.
        freeContactBookEntry(&entry);
    }
    CFRelease(*entries);
    *entries = nullptr;
}

}

namespace {

// Addresses leave only as server ID hashes, phone numbers as salted hashes;
// blank values are left out.
void writeEntryIds(JsonText &j, const std::vector<const ZemvoContactBookEntry *> &entries)
{
    // Two passes over the entries build two flat lists: entries with 2 and 1 addresses give three
    // ids in a row, and the request does not show which entry a hash came from.
    j.key("ids");
    j.w().StartArray();
    for (const ZemvoContactBookEntry *entry : entries) {
        for (CFIndex i = 0; i < CFArrayGetCount(entry->emails); ++i) {
            // Lowercased before hashing, since one different letter would give an unrelated hash
            // and the same address in other capitals would not match.
            const std::string address = lowered(textOf(CFArrayGetValueAtIndex(entry->emails, i)));
            if (address.empty())
                continue;
            const std::string hash = userIdHash(address);
            j.w().String(hash.data(), rapidjson::SizeType(hash.size()));
        }
    }
    j.w().EndArray();
    j.key("phones");
    j.w().StartArray();
    for (const ZemvoContactBookEntry *entry : entries) {
        for (CFIndex i = 0; i < CFArrayGetCount(entry->phones); ++i) {
            const std::string phone = textOf(CFArrayGetValueAtIndex(entry->phones, i));
            if (phone.empty())
                continue;
            // The salt goes in front of the number, which is hashed exactly as stored: "+1 23" and
            // "+123" give different hashes.
            const std::string hash = toHex(sha256(bytesOf(std::string(zemvoIdentifierSalt()) + phone)));
            j.w().String(hash.data(), rapidjson::SizeType(hash.size()));
        }
    }
    j.w().EndArray();
}

}

extern "C" {

CFStringRef activeSessionContactQueryString(ZemvoSessionRef session, const ZemvoContactBookEntry *entry, CFStringRef tag,
                                            int32_t *status)
{
    // Tested here because the callback below reads the entry without a check of its own.
    if (!entry) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    // Capturing by reference works because sealedRequest runs the callback before it returns.
    return sealedRequest(session, "contactQuery", [&](JsonText &j) {
        j.string("tag", textOf(tag));
        writeEntryIds(j, {entry});
    }, status);
}

CFStringRef activeSessionContactScanString(ZemvoSessionRef session, CFArrayRef entries, CFStringRef tag, int32_t *status)
{
    if (!entries) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    // Borrows the pointers, so the entries must stay alive for the whole call. Null slots are
    // skipped, and an empty array still makes a request, with two empty lists.
    std::vector<const ZemvoContactBookEntry *> list;
    for (CFIndex i = 0; i < CFArrayGetCount(entries); ++i) {
        if (const void *entry = CFArrayGetValueAtIndex(entries, i))
            list.push_back(static_cast<const ZemvoContactBookEntry *>(entry));
    }
    return sealedRequest(session, "contactScan", [&](JsonText &j) {
        j.string("tag", textOf(tag));
        writeEntryIds(j, list);
    }, status);
}

CFMutableArrayRef zemvoContactQueryProcessResult(ZemvoSessionRef session, CFDataRef response, CFStringRef tag,
                                                 int32_t *missing, int32_t *apiStatus, int32_t *status)
{
    rapidjson::Document json;
    Bytes plain;
    const int32_t opened = openAnswer(session, response, json, plain);
    setStatus(status, opened);
    // Both outputs get a definite value before the first return, so they can be read after a
    // failure too.
    setStatus(missing, 0);
    setStatus(apiStatus, ZEMVO_STATUS_VALIDATION);
    // The tag ties an answer to the query it was made for. On a mismatch the result is null while
    // status stays as openAnswer set it, so callers have to test the array as well.
    if (opened != ZEMVO_STATUS_SUCCESS || textMember(json, "tag") != textOf(tag))
        return nullptr;
    setStatus(apiStatus, intMember(json, "status", ZEMVO_STATUS_VALIDATION));
    setStatus(missing, intMember(json, "missing", 0));
    // Made without callbacks, so it holds bare record pointers: releasing the array does not free
    // the records, which the caller has to do.
    CFMutableArrayRef users = CFArrayCreateMutable(kCFAllocatorDefault, 0, nullptr);
    auto list = json.FindMember("users");
    // An answer without a "users" list gives an empty array, which differs from the null of an
    // answer that did not open.
    if (list == json.MemberEnd() || !list->value.IsArray())
        return users;
    for (const rapidjson::Value &user : list->value.GetArray()) {
        if (!user.IsObject())
            continue;
        const std::string id = textMember(user, "id");
        CFStringRef name = id.empty() ? nullptr : newString(id);
        int32_t made = 0;
        // A user without an id or whose record cannot be made is left out and the rest are kept,
        // so the array may be shorter than the server's list.
        ZemvoUserStorage *record = name ? activeSessionCreateUserWithUsername(session, name, &made) : nullptr;
        if (name)
            CFRelease(name);
        if (record)
            CFArrayAppendValue(users, record);
    }
    return users;
}

}
