// Network membership, profile and verification request texts.
#include "CoreAnswers.h"
#include "CoreJson.h"
#include "CoreSession.h"
#include "PasswordToken.h"

#include <zemvocore/ZemvoCoreAccount.h>

using namespace zcore;

namespace {

std::string text(CFTypeRef s)
{
    SecretString t = utf8Of(static_cast<CFStringRef>(s));
    return std::string(t.data(), t.size());
}

// An array of texts; empty entries are left out.
void textArray(JsonText &json, const char *name, CFArrayRef array)
{
    json.key(name);
    json.w().StartArray();
    for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i) {
        std::string entry = text(CFArrayGetValueAtIndex(array, i));
        if (!entry.empty())
            json.w().String(entry.data(), static_cast<rapidjson::SizeType>(entry.size()));
    }
    json.w().EndArray();
}

}

extern "C" {

CFStringRef activeSessionGetNetworkInvitesString(ZemvoSessionRef session, int32_t *status)
{
    return sealedRequest(session, "networkInvites", nullptr, status);
}

CFStringRef activeSessionGetBotDirectoryString(ZemvoSessionRef session, int32_t *status)
{
    return sealedRequest(session, "botDirectory", nullptr, status);
}

CFStringRef activeSessionInviteUsersString(ZemvoSessionRef session, CFArrayRef a, CFArrayRef b, int32_t *status)
{
    return sealedRequest(session, "inviteUsers", [&](JsonText &j) {
        textArray(j, "a", a);
        textArray(j, "b", b);
    }, status);
}

CFStringRef activeSessionJoinNetworkString(ZemvoSessionRef session, CFStringRef network, CFArrayRef users,
                                           int32_t *status)
{
    return sealedRequest(session, "joinNetwork", [&](JsonText &j) {
        j.string("network", text(network));
        textArray(j, "users", users);
    }, status);
}

CFStringRef activeSessionRefuseNetworkString(ZemvoSessionRef session, CFArrayRef users, int32_t *status)
{
    return sealedRequest(session, "refuseNetwork", [&](JsonText &j) { textArray(j, "users", users); }, status);
}

CFStringRef activeSessionGetVerificationDataString(ZemvoSessionRef session, CFStringRef user, int32_t *status)
{
    return sealedRequest(session, "verificationData", [&](JsonText &j) { j.string("user", text(user)); }, status);
}

CFStringRef activeSessionSetUserProfileString(ZemvoSessionRef session, CFDataRef profile, int32_t *status)
{
    // The picture travels as the form's binary part, sealed to the server
    // session by the caller (other users are shown it); the sealed text binds
    // that part by its digest. No data: the picture is to be removed.
    const Bytes blob = bytesOf(profile);
    return sealedRequest(session, "setProfile", [&](JsonText &j) {
        if (blob.empty()) {
            j.key("reset");
            j.w().Bool(true);
            return;
        }
        j.string("blob", toHex(sha256(blob)));
        j.key("size");
        j.w().Uint64(blob.size());
    }, status);
}

int32_t activeSessionProcessSetUserProfileResponse(ZemvoSessionRef session, CFDataRef response, int32_t *status)
{
    rapidjson::Document json;
    Bytes plain;
    int32_t opened = openAnswer(session, response, json, plain);
    int32_t code = opened == ZEMVO_STATUS_SUCCESS ? intMember(json, "status", ZEMVO_STATUS_VALIDATION) : opened;
    int32_t result = code == 0 ? ZEMVO_STATUS_SUCCESS : (opened == ZEMVO_STATUS_SUCCESS ? ZEMVO_STATUS_VALIDATION : opened);
    if (status)
        *status = result;
    return result;
}

}

extern "C" {

ZemvoNetworkInvite *activeSessionGetNetworkInfoResult(ZemvoSessionRef session, CFDataRef response,
                                                      int32_t *apiCode, int32_t *status)
{
    rapidjson::Document json;
    Bytes plain;
    int32_t opened = openAnswer(session, response, json, plain);
    if (status)
        *status = opened;
    if (apiCode)
        *apiCode = opened == ZEMVO_STATUS_SUCCESS ? intMember(json, "status", ZEMVO_STATUS_VALIDATION)
                                                  : ZEMVO_STATUS_VALIDATION;
    if (opened != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    auto *invite = new ZemvoNetworkInvite{stringMember(json, "name"), intMember(json, "version", 0),
                                          stringMember(json, "image"), nullptr};
    CFMutableArrayRef admins = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    auto list = json.FindMember("admins");
    if (list != json.MemberEnd() && list->value.IsArray()) {
        for (const rapidjson::Value &v : list->value.GetArray()) {
            if (!v.IsString())
                continue;
            CFStringRef s = newString(std::string_view(v.GetString(), v.GetStringLength()));
            if (s) {
                CFArrayAppendValue(admins, s);
                CFRelease(s);
            }
        }
    }
    invite->admins = admins;
    return invite;
}

void freeNetworkInvite(ZemvoNetworkInvite **invite)
{
    if (!invite || !*invite)
        return;
    for (CFTypeRef o : {CFTypeRef((*invite)->name), CFTypeRef((*invite)->image), CFTypeRef((*invite)->admins)}) {
        if (o)
            CFRelease(o);
    }
    delete *invite;
    *invite = nullptr;
}

}

extern "C" {

CFStringRef activeSessionInitPasswordChangeString(ZemvoSessionRef session, CFStringRef oldPassword,
                                                  CFStringRef newPassword, CFDataRef keyFile, CFDataRef recovery)
{
    Bytes root;
    {
        SessionGuard guard(session);
        if (!guard)
            return nullptr;
        root = fromHex(guard->serverIdHash);
    }
    SecretString oldText = utf8Of(oldPassword), newText = utf8Of(newPassword);
    if (oldText.empty() || newText.empty())
        return nullptr;
    Bytes oldToken = passwordToken(bytesOf(std::string_view(oldText.data(), oldText.size())), root);
    Bytes newToken = passwordToken(bytesOf(std::string_view(newText.data(), newText.size())), root);
    if (oldToken.empty() || newToken.empty())
        return nullptr;
    return sealedRequest(session, "passwordChange", [&](JsonText &j) {
        SecretString oldHex = toHexSecret(oldToken), newHex = toHexSecret(newToken);
        j.string("pwOld", std::string_view(oldHex.data(), oldHex.size()));
        j.string("pwNew", std::string_view(newHex.data(), newHex.size()));
        j.string("keyFile", toBase64(bytesOf(keyFile)));
        j.string("recovery", toBase64(bytesOf(recovery)));
    }, nullptr);
}

}
