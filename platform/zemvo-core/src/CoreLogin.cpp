// The login request and the reading of its answers. The request is a
// handshake envelope to the server's static key that proves the device with
// a signature of its node key; the answer starts the server session. Every
// secret of the login (the password's token, single sign-on tokens, the
// two-factor code, the push registration id) and the receipt that answers
// it travel only in session envelopes, whose keys include the
// ephemeral-ephemeral exchange, so a recorded login stays closed even to
// someone who later learns the server's static key.
#include "CoreJson.h"
#include "CoreSession.h"
#include "LoginProof.h"

#include <zemvocore/ZemvoCoreAccount.h>

#include <ctime>
#include <memory>

using namespace zcore;

namespace zcore {
Bytes primaryServerKey();
}

namespace {

// The caller's arguments for one login, borrowed for the length of the call. The texts go into the
// later step; the two flags go into the first request.
struct LoginTexts {
    CFStringRef gcmID, code, ssoAccess, ssoRefresh, ssoId;
    bool relogin, changePassword;
};

// Copies the texts into a step that outlives the call, to be sealed once the session is open. A
// step is made even when there is nothing to add, because activeSessionLoginStepString needs one
// to send.
std::unique_ptr<PendingStep> loginStep(const LoginTexts &t)
{
    auto step = std::make_unique<PendingStep>();
    step->op = "loginStep";
    step->withPassword = true;
    const std::pair<const char *, CFStringRef> texts[] = {
        {"gcmID", t.gcmID}, {"code", t.code}, {"ssoAccess", t.ssoAccess}, {"ssoRefresh", t.ssoRefresh}, {"ssoId", t.ssoId}};
    for (const auto &[name, value] : texts) {
        SecretString text = utf8Of(value);
        if (!text.empty())
            step->texts.emplace_back(name, std::move(text));
    }
    return step;
}

// The step's JSON; with a password token it joins as "pw".
Bytes stepJson(const PendingStep &step, const Bytes &passwordToken)
{
    JsonText json;
    json.w().StartObject();
    json.string("op", step.op);
    // Without a stored token the step still goes out, just without "pw".
    if (step.withPassword && !passwordToken.empty()) {
        SecretString token = toHexSecret(passwordToken);
        json.string("pw", std::string_view(token.data(), token.size()));
    }
    for (const auto &[name, value] : step.texts)
        json.string(name.c_str(), std::string_view(value.data(), value.size()));
    json.w().EndObject();
    return json.bytes();
}

Bytes loginJson(ZemvoSession &session, const HandshakeState &state, bool passwordFollows, const LoginTexts &t)
{
    // The node key signs this handshake's public key and nonce, so the proof holds for this one
    // handshake. prepareHandshake must have filled the state before.
    Bytes proof = signLoginProof(session.ctx->id_chain->node->sig_key, state.clientPublic, state.clientNonce);
    if (proof.empty())
        return {};
    JsonText json;
    json.w().StartObject();
    json.string("op", "login");
    json.string("user", session.serverIdHash);
    json.string("app", session.appId);
    json.string("dev", session.devIdHex);
    json.string("mpid", toHex(bytesOf(session.ctx->dev_info->msg_proto_id)));
    json.key("ver");
    json.w().Int(session.clientVersion);
    json.string("deviceProof", toHex(proof));
    // Announces the password without carrying it. When no token is stored the member is left out,
    // not sent as false.
    if (passwordFollows) {
        json.key("pwFollows");
        json.w().Bool(true);
    }
    json.key("relogin");
    json.w().Bool(t.relogin);
    json.key("changePassword");
    json.w().Bool(t.changePassword);
    json.w().EndObject();
    return json.bytes();
}

// Fills the receipt's text members; one that is absent or empty stays NULL. The receipt owns every
// object set here, so a new member must also join the release list in freeZemvoLoginReceipt.
void fillTexts(ZemvoLoginReceipt &r, const rapidjson::Value &o)
{
    r.serverMessage = stringMember(o, "serverMessage");
    r.sessionValueB = stringMember(o, "sessionValueB");
    r.sessionValueC = stringMember(o, "sessionValueC");
    r.s3ValueA = stringMember(o, "s3ValueA");
    r.s3ValueB = stringMember(o, "s3ValueB");
    r.s3ValueC = stringMember(o, "s3ValueC");
    r.s3ValueD = stringMember(o, "s3ValueD");
    r.sessionValueA = stringMember(o, "sessionValueA");
    // Accepts the settings as a string or as a nested object; either way the receipt holds JSON
    // text.
    r.userSettingsJson = jsonTextMember(o, "userSettingsJson");
    r.directoryServer = stringMember(o, "directoryServer");
    r.ssoValue = stringMember(o, "ssoValue");
    r.ssoBlobA = stringMember(o, "ssoBlobA");
    r.ssoBlobB = stringMember(o, "ssoBlobB");
    Bytes verify;
    if (fromBase64(textMember(o, "verifyInfo"), verify))
        r.verifyInfo = newData(verify);
}

// The fallbacks are part of the result: a missing serverTime, loginValueA or loginValueD reads as
// -1 and so differs from a sent 0, and a missing refreshInterval becomes 1800.
void fillNumbers(ZemvoLoginReceipt &r, const rapidjson::Value &o)
{
    r.loginFlagA = boolMember(o, "loginFlagA", 0);
    r.forceUpgrade = boolMember(o, "forceUpgrade", 0);
    r.serverTime = intMember(o, "serverTime", -1);
    r.loginFlagB = boolMember(o, "loginFlagB", 0);
    r.unlockState = intMember(o, "unlockState", 0);
    r.loginValue = intMember(o, "loginValue", 0);
    r.loginValueB = intMember(o, "loginValueB", 0);
    r.unlockResult = intMember(o, "unlockResult", 0);
    r.loginValueA = intMember(o, "loginValueA", -1);
    r.suppressServerMessage = boolMember(o, "suppressServerMessage", 0);
    r.loginValueC = intMember(o, "loginValueC", 0);
    r.ssoFlag = boolMember(o, "ssoFlag", 0);
    r.ssoOption = boolMember(o, "ssoOption", 0);
    r.loginValueD = intMember(o, "loginValueD", -1);
    r.loginFlagC = boolMember(o, "loginFlagC", 0);
    r.isAdmin = boolMember(o, "isAdmin", 0);
    r.refreshInterval = intMember(o, "refreshInterval", 1800);
    r.fallbackKeyId = intMember(o, "fallbackKeyId", 0);
}

// The reply's JSON: the handshake reply while a login handshake is pending,
// else the session envelope answering the password step; empty when it
// does not open. `fromHandshake` tells which it was.
Bytes openReply(ZemvoSession &session, CFDataRef response, bool &fromHandshake)
{
    Bytes envelope = decodeBase64Answer(response);
    Bytes json;
    std::lock_guard<std::mutex> lock(session.mutex);
    // A pending handshake goes before an existing channel. When a new login begins while an older
    // channel is still held, the next answer is therefore read as the handshake reply.
    fromHandshake = session.server.pending != nullptr;
    // A reply that doesn't open leaves the handshake pending.
    if (fromHandshake)
        return openHandshakeReply(*session.server.pending, envelope, json) ? json : Bytes{};
    if (!session.server.channel || !openSession(*session.server.channel, envelope, json))
        return {};
    return json;
}

bool startSession(ZemvoSession &session, const rapidjson::Value &reply)
{
    Bytes id, nonce, ephemeral;
    if (!fromBase64(textMember(reply, "sid"), id) || !fromBase64(textMember(reply, "snonce"), nonce)
        || !fromBase64(textMember(reply, "sepk"), ephemeral))
        return false;
    // The channel is built aside and moved in only when complete, so a failed reply leaves the
    // session's current channel and pending handshake in place.
    auto channel = std::make_unique<SessionChannel>();
    std::lock_guard<std::mutex> lock(session.mutex);
    // openReply has released the lock since it read the pending handshake, so another thread may
    // have finished or replaced it; it is checked again here.
    if (!session.server.pending
        || !clientSessionFromReply(*session.server.pending, id, nonce, ephemeral, *channel))
        return false;
    // The handshake goes only after the channel has been derived from it. From now on openReply
    // reads answers through the channel.
    session.server.pending.reset();
    session.server.channel = std::move(channel);
    return true;
}

}

namespace zcore {

Bytes decodeBase64Answer(CFDataRef response)
{
    Bytes text = bytesOf(response);
    // Trims line ends and spaces at the end only: "QUJD\r\n" becomes "QUJD". Anything else that
    // isn't base64 gives an empty result.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    Bytes decoded;
    if (!fromBase64(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()), decoded))
        return {};
    return decoded;
}

}

extern "C" {

// First of three calls: this one seals the handshake, zemvoLoginProcessResult opens its answer and
// starts the channel, and activeSessionLoginStepString sends the secrets over it. The second
// answer goes through zemvoLoginProcessResult again and can bring the receipt.
CFStringRef activeSessionLoginString(ZemvoSessionRef session, int32_t *status, CFStringRef gcmID,
                                     uint8_t relogin, uint8_t changePassword, CFStringRef code,
                                     CFStringRef ssoAccess, CFStringRef ssoRefresh, CFStringRef ssoId)
{
    SessionGuard guard(session);
    Bytes serverKey = primaryServerKey();
    if (!guard || serverKey.empty()) {
        setStatus(status, guard ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    // The state is kept local until the envelope exists, so a failure below doesn't disturb a
    // login already under way.
    auto state = std::make_unique<HandshakeState>();
    if (!prepareHandshake(serverKey, *state)) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    bool passwordFollows = false;
    {
        // The lock covers just this look at the token and is not held while signing and sealing.
        std::lock_guard<std::mutex> lock(guard->mutex);
        passwordFollows = !guard->passwordToken.empty();
    }
    LoginTexts texts{gcmID, code, ssoAccess, ssoRefresh, ssoId, relogin != 0, changePassword != 0};
    Bytes json = loginJson(*guard, *state, passwordFollows, texts);
    Bytes envelope = json.empty() ? Bytes{} : sealPreparedHandshake(*state, json, static_cast<uint64_t>(std::time(nullptr)));
    if (envelope.empty()) {
        setStatus(status, ZEMVO_STATUS_INTERNAL);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(guard->mutex);
        // Replaces an earlier pending handshake, whose answer can then no longer be opened.
        // Handshake and step change under one lock, so they belong to the same login.
        guard->server.pending = std::move(state);
        guard->server.step = loginStep(texts);
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newString(toBase64(envelope));
}

CFStringRef activeSessionLoginStepString(ZemvoSessionRef session, int32_t *status)
{
    SessionGuard guard(session);
    if (!guard) {
        setStatus(status, ZEMVO_STATUS_NO_SESSION);
        return nullptr;
    }
    Bytes sealed;
    {
        // Held from the check to the reset, so two threads can't both send the same step or use
        // the channel at once.
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->server.channel && guard->server.step) {
            Bytes json = stepJson(*guard->server.step, guard->passwordToken);
            sealed = sealSession(*guard->server.channel, json);
            // This copy holds the password token in hex; the wiping buffers inside stepJson don't
            // cover it.
            wipe(json.data(), json.size());
            // Token and step are given up only once the envelope is sealed; if sealing fails both
            // remain for another call.
            if (!sealed.empty()) {
                if (guard->server.step->withPassword) {
                    wipe(guard->passwordToken.data(), guard->passwordToken.size());
                    // The swap frees the memory, which clear() would keep. The wipe has to come
                    // before it, as freeing doesn't erase.
                    Bytes().swap(guard->passwordToken);
                }
                // A step is sent once: a second call finds none and returns the validation status
                // until a new login request is built.
                guard->server.step.reset();
            }
        }
    }
    if (sealed.empty()) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    setStatus(status, ZEMVO_STATUS_SUCCESS);
    return newString(toBase64(sealed));
}

ZemvoLoginReceipt *zemvoLoginProcessResult(ZemvoSessionRef session, CFDataRef response, int32_t *apiCode)
{
    SessionGuard guard(session);
    // Set beforehand, so the early returns below report a failure without setting it again.
    setStatus(apiCode, ZEMVO_STATUS_VALIDATION);
    if (!guard)
        return nullptr;
    bool fromHandshake = false;
    rapidjson::Document reply;
    // An answer that didn't open arrives here as empty bytes, which don't parse, so it takes the
    // same path as broken JSON.
    if (!parseObject(openReply(*guard, response, fromHandshake), reply))
        return nullptr;
    int32_t code = intMember(reply, "status", ZEMVO_STATUS_VALIDATION);
    // The handshake reply only opens the session: a receipt or a success
    // there would have travelled under the static key alone.
    if (fromHandshake && code == 0)
        code = ZEMVO_STATUS_VALIDATION;
    // The pending status reaches the caller only when the channel really started. Otherwise it
    // becomes a validation error, and the caller isn't told to go on to the step.
    if (fromHandshake && code == ZEMVO_LOGIN_STEP_PENDING && !startSession(*guard, reply))
        code = ZEMVO_STATUS_VALIDATION;
    setStatus(apiCode, code);
    // NULL is the normal outcome for a handshake reply, so callers must go by apiCode, not by the
    // pointer.
    if (fromHandshake)
        return nullptr;
    auto it = reply.FindMember("receipt");
    // An answer without a receipt still delivers the server's status through apiCode.
    if (it == reply.MemberEnd() || !it->value.IsObject())
        return nullptr;
    // The braces zero all members, so those the reply doesn't set are NULL when the receipt is
    // freed.
    auto *receipt = new ZemvoLoginReceipt{};
    // Keeps the whole receipt as text, including members that the fill functions don't read.
    receipt->loginJson = newString(serialise(it->value));
    fillTexts(*receipt, it->value);
    fillNumbers(*receipt, it->value);
    return receipt;
}

void freeZemvoLoginReceipt(ZemvoLoginReceipt **receipt)
{
    if (!receipt || !*receipt)
        return;
    ZemvoLoginReceipt *r = *receipt;
    for (CFTypeRef o : {CFTypeRef(r->loginJson), CFTypeRef(r->serverMessage), CFTypeRef(r->sessionValueB),
                        CFTypeRef(r->sessionValueC), CFTypeRef(r->s3ValueA), CFTypeRef(r->s3ValueB),
                        CFTypeRef(r->s3ValueC), CFTypeRef(r->s3ValueD), CFTypeRef(r->sessionValueA),
                        CFTypeRef(r->verifyInfo), CFTypeRef(r->userSettingsJson), CFTypeRef(r->directoryServer),
                        CFTypeRef(r->ssoValue), CFTypeRef(r->ssoBlobA), CFTypeRef(r->ssoBlobB)}) {
        // CFRelease must not be given NULL, and absent members are NULL.
        if (o)
            CFRelease(o);
    }
    // Clearing the caller's pointer afterwards makes a second call with it do nothing.
    delete r;
    *receipt = nullptr;
}

}
