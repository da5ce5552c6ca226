// The organisation's side of the login: checking the device's signature,
// opening the server session, then checking the login step that arrives
// under the session keys (the password token, when one was announced, and
// the login's other secrets), and answering with the receipt, which also
// travels only under the session keys.
#include "CoreJson.h"
#include "LoginProof.h"
#include "PasswordToken.h"
#include "ServerRoleTypes.h"

#include <zemvocore/ZemvoServerRole.h>

#include <memory>

using namespace zcore;

namespace {

// Secrets that belong in the login step, never in the handshake.
bool carriesSecrets(const rapidjson::Value &request)
{
    // Presence alone counts: a listed name with a null or empty value also makes the request
    // malformed.
    for (const char *name : {"pw", "gcmID", "code", "sso", "ssoAccess", "ssoRefresh", "ssoId", "seed", "refresh"}) {
        if (request.HasMember(name))
            return true;
    }
    return false;
}

// {"status":apiStatus, (session values), "receipt":...}; empty when the
// receipt is given and is not an object.
Bytes answerJson(int32_t apiStatus, CFStringRef receiptJson, const ZemvoServerSession *accepted,
                 const Bytes &nonce, const Bytes &ephemeral, bool &ok)
{
    SecretString receiptText = utf8Of(receiptJson);
    rapidjson::Document receipt;
    // No receipt text is fine and simply leaves the member out; text that does not parse as an
    // object stops the answer before anything is written.
    ok = receiptText.empty()
         || parseObject(bytesOf(std::string_view(receiptText.data(), receiptText.size())), receipt);
    if (!ok)
        return {};
    JsonText json;
    json.w().StartObject();
    json.key("status");
    json.w().Int(apiStatus);
    // Only the reply that opens a session passes one in. The client feeds these three values to
    // clientSessionFromReply to reach the same session keys.
    if (accepted) {
        json.string("sid", toBase64(accepted->channel.keys.sessionId));
        json.string("snonce", toBase64(nonce));
        json.string("sepk", toBase64(ephemeral));
    }
    if (!receiptText.empty()) {
        json.key("receipt");
        receipt.Accept(json.w());
    }
    json.w().EndObject();
    return json.bytes();
}

}

extern "C" {

// Judges the login request that came inside the handshake, from cheap to specific: form first,
// then the device, then the password announcement. The handshake must be the one this request was
// opened from, because the proof covers its client key and nonce.
int32_t zemvoServerVerifyLogin(const ZemvoServerHandshake *handshake, CFDataRef requestJson,
                               CFDataRef nodePublicKey, int passwordRequired)
{
    rapidjson::Document request;
    if (!handshake || !parseObject(bytesOf(requestJson), request) || textMember(request, "op") != "login"
        || carriesSecrets(request))
        return ZEMVO_SERVER_MALFORMED;
    if (!loginProofValid(bytesOf(nodePublicKey), fromHex(textMember(request, "deviceProof")),
                         handshake->state.clientPublic, handshake->state.clientNonce))
        return ZEMVO_SERVER_BAD_DEVICE;
    // The announcement wins over passwordRequired: the token itself comes in the login step, where
    // zemvoServerVerifyLoginStep checks it. Without it, a required password counts as wrong at
    // once.
    if (boolMember(request, "pwFollows", 0))
        return ZEMVO_SERVER_PASSWORD_FOLLOWS;
    return passwordRequired ? ZEMVO_STATUS_WRONG_PASSWORD : ZEMVO_STATUS_SUCCESS;
}

// Follows the same checks as zemvoServerVerifyLogin for another op, but has no password stage: a
// valid device signature is enough for success.
int32_t zemvoServerVerifyMigration(const ZemvoServerHandshake *handshake, CFDataRef requestJson,
                                   CFDataRef nodePublicKey)
{
    rapidjson::Document request;
    if (!handshake || !parseObject(bytesOf(requestJson), request) || textMember(request, "op") != "migrate117"
        || carriesSecrets(request))
        return ZEMVO_SERVER_MALFORMED;
    if (!loginProofValid(bytesOf(nodePublicKey), fromHex(textMember(request, "deviceProof")),
                         handshake->state.clientPublic, handshake->state.clientNonce))
        return ZEMVO_SERVER_BAD_DEVICE;
    return ZEMVO_STATUS_SUCCESS;
}

CFStringRef zemvoServerLoginReply(const ZemvoServerHandshake *handshake, int32_t apiStatus,
                                  ZemvoServerSession **session)
{
    // Cleared first, so the caller finds null after every failure and after a status that opens no
    // session.
    if (session)
        *session = nullptr;
    // Only the pending status creates a session. Any other status is sealed as a plain answer, and
    // then the session argument may be null.
    const bool opens = apiStatus == ZEMVO_LOGIN_STEP_PENDING;
    if (!handshake || (opens && !session))
        return nullptr;
    std::unique_ptr<ZemvoServerSession> accepted;
    Bytes nonce, ephemeral;
    if (opens) {
        accepted = std::make_unique<ZemvoServerSession>();
        if (!serverSessionFromHandshake(handshake->state, accepted->channel, nonce, ephemeral))
            return nullptr;
    }
    bool ok = false;
    Bytes json = answerJson(apiStatus, nullptr, accepted.get(), nonce, ephemeral, ok);
    // Sealed with the reply key of the handshake, since the client has no session keys until it
    // has read the values in this answer.
    Bytes sealed = ok ? sealHandshakeReply(handshake->state, json) : Bytes{};
    if (sealed.empty())
        return nullptr;
    // Ownership passes to the caller only once the reply is sealed; on an earlier return the
    // unique_ptr frees the session.
    if (session)
        *session = accepted.release();
    return newString(toBase64(sealed));
}

int32_t zemvoServerVerifyLoginStep(CFDataRef requestJson, CFDataRef verifier)
{
    rapidjson::Document request;
    if (!parseObject(bytesOf(requestJson), request) || textMember(request, "op") != "loginStep")
        return ZEMVO_SERVER_MALFORMED;
    Bytes known = bytesOf(verifier);
    // An empty verifier means that no password is expected. A token sent anyway is refused as
    // malformed rather than ignored, so a mismatch between the two sides shows up.
    if (known.empty()) {
        if (request.HasMember("pw"))
            return ZEMVO_SERVER_MALFORMED;
        return ZEMVO_STATUS_SUCCESS;
    }
    Bytes token = fromHex(textMember(request, "pw"));
    // The server holds only the hash of the token, so the received token is hashed before the
    // comparison. An empty token is refused without comparing.
    if (token.empty() || !equalSecret(known, passwordVerifier(token)))
        return ZEMVO_STATUS_WRONG_PASSWORD;
    return ZEMVO_STATUS_SUCCESS;
}

// Sends the final status and receipt under the session keys. It carries no session values, because
// the client must already hold the keys to open it.
CFStringRef zemvoServerLoginResult(ZemvoServerSession *session, int32_t apiStatus, CFStringRef receiptJson)
{
    if (!session)
        return nullptr;
    bool ok = false;
    Bytes json = answerJson(apiStatus, receiptJson, nullptr, {}, {}, ok);
    if (!ok)
        return nullptr;
    // Taken only for the sealing: sealSession advances the channel's sequence, while the JSON
    // above touches nothing shared.
    std::lock_guard<std::mutex> lock(session->mutex);
    Bytes sealed = sealSession(session->channel, json);
    return sealed.empty() ? nullptr : newString(toBase64(sealed));
}

}
