// User storage records, secure aliases and app values. Every derived value
// is sealed or keyed with the session's local storage key, so records and
// hashes of one installation neither open nor match in another.
#include "CoreSession.h"

using namespace zcore;

namespace {

template <class T>
T retained(T value)
{
    if (value)
        CFRetain(value);
    return value;
}

std::string_view view(const SecretString &s)
{
    return std::string_view(s.data(), s.size());
}

ZemvoUserStorage *newRecord(ZemvoSession *context)
{
    auto *user = new ZemvoUserStorage{};
    user->context = context;
    user->apps = CFArrayCreateMutable(nullptr, 0, nullptr);
    return user;
}

CFDataRef sealText(const ZemvoSession &session, const Place &place, std::string_view text)
{
    return newData(sealLocal(session, place, bytesOf(text)));
}

std::string aliasOf(const ZemvoSession &session, std::string_view userId)
{
    return keyedHex(session, "alias:", lowerAscii(userId));
}

// A record for a plain user id, as the server knows the user.
ZemvoUserStorage *recordForUserId(ZemvoSession &session, std::string_view userId, std::string_view customName)
{
    std::string serverHash = userIdHash(lowerAscii(userId));
    ZemvoUserStorage *user = newRecord(&session);
    user->userIDHash = newString(keyedHex(session, "uid:", serverHash));
    user->secureUserID = sealText(session, userPlace("UserIDSec", user->userIDHash), serverHash);
    user->alias = sealText(session, userPlace("userAlias", user->userIDHash), userId);
    user->aliasHash = newString(aliasOf(session, userId));
    user->name = sealText(session, userPlace("userNameSec", user->userIDHash), userId);
    user->customName = newString(customName);
    if (!user->secureUserID || !user->userIDHash || !user->alias || !user->aliasHash || !user->name)
        ZemvoUserStorageFree(&user);
    return user;
}

// This device as an app value of the self user.
ZemvoAppStorage *ownApp(ZemvoSession &session)
{
    const identity *node = session.ctx->id_chain->node;
    OwnedBuffer signature(node->signature ? ecdsa_result_serialize(node->signature) : nullptr);
    auto *app = new ZemvoAppStorage{};
    app->appIDHash = newString(keyedHex(session, "app:", session.appId));
    app->appIDSec = sealText(session, appPlace("appIDSec", app->appIDHash), session.appId);
    app->pubKey = newData(sealLocal(session, appPlace("pubKey", app->appIDHash), bytesOf(node->sig_key->pub_data)));
    app->ecSigningKeySig =
        newData(sealLocal(session, appPlace("ecSigningKeySig", app->appIDHash), bytesOf(signature.get())));
    app->extraKey3 = newData(bytesOf(session.ctx->dev_info->srv_comm_id));
    app->extraKey4 = newData(bytesOf(session.ctx->id_chain->root->sig_key->pub_data));
    app->verified = 1;
    return app;
}

}

extern "C" {

CFStringRef activeSessionGetSecureAlias(ZemvoSessionRef session, int32_t *status, CFStringRef userID)
{
    SessionGuard guard(session);
    SecretString id = utf8Of(userID);
    if (!guard || id.empty()) {
        setStatus(status, guard ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newString(aliasOf(*guard, view(id)));
}

CFStringRef activeSessionGetUpdatedSecureAlias(ZemvoSessionRef session, CFStringRef newID, CFStringRef serverIDHash)
{
    SessionGuard guard(session);
    SecretString id = utf8Of(newID);
    if (!guard || id.empty() || utf8Of(serverIDHash).empty())
        return nullptr;
    return newString(aliasOf(*guard, view(id)));
}

ZemvoUserStorage *activeSessionImportUserStorage(ZemvoSessionRef session, CFStringRef userIDHash,
                                                 CFDataRef secureUserID, CFDataRef alias, CFDataRef name,
                                                 CFStringRef aliasHash, CFDataRef signingKey, CFDataRef uspsSec,
                                                 CFArrayRef, int32_t verified, CFStringRef customName,
                                                 int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    ZemvoUserStorage *user = newRecord(guard.get());
    user->userIDHash = retained(userIDHash);
    user->secureUserID = retained(secureUserID);
    user->alias = retained(alias);
    user->name = retained(name);
    user->aliasHash = retained(aliasHash);
    user->signingKey = retained(signingKey);
    user->uspsSec = retained(uspsSec);
    user->customName = retained(customName);
    user->verificationStatus = verified;
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return user;
}

ZemvoUserInternal *activeSessionDecodeUser(ZemvoSessionRef session, const ZemvoUserStorage *user, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard || !user) {
        setStatus(status, guard ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    Bytes plain;
    bool ok = openLocal(*guard, userPlace("userAlias", user->userIDHash), bytesOf(user->alias), plain)
              || openLocal(*guard, userPlace("userNameSec", user->userIDHash), bytesOf(user->name), plain);
    CFStringRef id = ok ? newString(std::string_view(reinterpret_cast<const char *>(plain.data()), plain.size()))
                        : nullptr;
    if (!id) {
        setStatus(status, ZEMVO_STATUS_DECRYPT_INPUT);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return new ZemvoUserInternal{id};
}

void ZemvoUserInternalFree(ZemvoUserInternal **user)
{
    if (!user || !*user)
        return;
    releaseIf((*user)->userID);
    delete *user;
    *user = nullptr;
}

ZemvoUserStorage *activeSessionCreateUserWithUsername(ZemvoSessionRef session, CFStringRef userID, int32_t *status)
{
    SessionGuard guard(session);
    SecretString id = utf8Of(userID);
    if (!guard || id.empty()) {
        setStatus(status, guard ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    ZemvoUserStorage *user = recordForUserId(*guard, view(id), {});
    setStatus(status, user ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_INTERNAL);
    return user;
}

ZemvoUserStorage *getZemvoUserStorageWithUserID(CFStringRef userID, ZemvoContextRef context)
{
    return activeSessionCreateUserWithUsername(context, userID, nullptr);
}

int initZemvoUserStorageUserAlias(ZemvoUserStorage **user, CFStringRef userName, CFStringRef customName,
                                  CFDataRef alias, CFDataRef signingKey, CFDataRef uspsSec, ZemvoContextRef context)
{
    SessionGuard guard(context);
    SecretString id = utf8Of(userName);
    SecretString custom = utf8Of(customName);
    if (!user || !guard || id.empty())
        return 0;
    *user = recordForUserId(*guard, view(id), view(custom));
    if (!*user)
        return 0;
    if (alias) {
        releaseIf((*user)->alias);
        (*user)->alias = retained(alias);
    }
    (*user)->signingKey = retained(signingKey);
    (*user)->uspsSec = retained(uspsSec);
    return 1;
}

ZemvoUserStorage *activeSessionGetSelfUser(ZemvoSessionRef session, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    ZemvoUserStorage *user = recordForUserId(*guard, guard->userName, {});
    if (user) {
        user->signingKey = newData(sealLocal(*guard, userPlace("userSigningKey", user->userIDHash),
                                             bytesOf(guard->ctx->id_chain->root->sig_key->pub_data)));
        user->verificationStatus = 2;
        CFArrayAppendValue(user->apps, ownApp(*guard));
    }
    setStatus(status, user ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_INTERNAL);
    return user;
}

CFDataRef activeSessionGetUserSigningKey(ZemvoSessionRef session, const ZemvoUserStorage *user, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard || !user || !user->signingKey) {
        setStatus(status, guard ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    Bytes plain;
    bool ok = openLocal(*guard, userPlace("userSigningKey", user->userIDHash), bytesOf(user->signingKey), plain);
    setStatus(status, ok ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_DECRYPT_INPUT);
    return ok ? newData(plain) : nullptr;
}

void ZemvoUserStorageFree(ZemvoUserStorage **user)
{
    if (!user || !*user)
        return;
    ZemvoUserStorage *u = *user;
    if (u->apps) {
        for (CFIndex i = 0; i < CFArrayGetCount(u->apps); ++i) {
            auto *app = static_cast<ZemvoAppStorage *>(const_cast<void *>(CFArrayGetValueAtIndex(u->apps, i)));
            freeZemvoAppStorage(&app);
        }
        CFRelease(u->apps);
    }
    for (CFTypeRef v : {CFTypeRef(u->secureUserID), CFTypeRef(u->userIDHash), CFTypeRef(u->alias),
                        CFTypeRef(u->aliasHash), CFTypeRef(u->name), CFTypeRef(u->signingKey),
                        CFTypeRef(u->uspsSec), CFTypeRef(u->customName)})
        releaseIf(v);
    delete u;
    *user = nullptr;
}

void ZemvoUserStorageFreeArray(CFMutableArrayRef *users)
{
    if (!users || !*users)
        return;
    for (CFIndex i = 0; i < CFArrayGetCount(*users); ++i) {
        auto *user = static_cast<ZemvoUserStorage *>(const_cast<void *>(CFArrayGetValueAtIndex(*users, i)));
        ZemvoUserStorageFree(&user);
    }
    CFRelease(*users);
    *users = nullptr;
}

ZemvoAppStorage *initZemvoApp(ZemvoContextRef, CFDataRef appIDSec, CFStringRef appIDHash, CFDataRef pubKey,
                              CFDataRef pubKey2, CFDataRef ecSigningKeySig, CFDataRef extraKey1,
                              CFDataRef extraKey2, CFDataRef extraKey4, CFDataRef extraKey3)
{
    auto *app = new ZemvoAppStorage{};
    app->appIDSec = retained(appIDSec);
    app->appIDHash = retained(appIDHash);
    app->pubKey = retained(pubKey);
    app->pubKey2 = retained(pubKey2);
    app->ecSigningKeySig = retained(ecSigningKeySig);
    app->extraKey1 = retained(extraKey1);
    app->extraKey2 = retained(extraKey2);
    app->extraKey3 = retained(extraKey3);
    app->extraKey4 = retained(extraKey4);
    return app;
}

void freeZemvoAppStorage(ZemvoAppStorage **app)
{
    if (!app || !*app)
        return;
    ZemvoAppStorage *a = *app;
    for (CFTypeRef v : {CFTypeRef(a->appIDSec), CFTypeRef(a->appIDHash), CFTypeRef(a->pubKey),
                        CFTypeRef(a->pubKey2), CFTypeRef(a->ecSigningKeySig), CFTypeRef(a->extraKey1),
                        CFTypeRef(a->extraKey2), CFTypeRef(a->extraKey3), CFTypeRef(a->extraKey4)})
        releaseIf(v);
    delete a;
    *app = nullptr;
}

CFStringRef zemvoContextLocalUserHash(ZemvoContextRef context, CFStringRef serverIDHash)
{
    SessionGuard guard(context);
    SecretString hash = utf8Of(serverIDHash);
    return guard && !hash.empty() ? newString(keyedHex(*guard, "uid:", view(hash))) : nullptr;
}

CFStringRef zemvoContextLocalAppHash(ZemvoContextRef context, CFStringRef appID)
{
    SessionGuard guard(context);
    SecretString id = utf8Of(appID);
    return guard && !id.empty() ? newString(keyedHex(*guard, "app:", view(id))) : nullptr;
}

}
