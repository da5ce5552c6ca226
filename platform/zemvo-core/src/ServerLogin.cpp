// The organisation's side of the login: checking the device's refresh proof
// and the password token, and answering with the receipt and, on success,
// the new server session.
#include "CoreJson.h"
#include "LoginProof.h"
#include "PasswordToken.h"
#include "ServerRoleTypes.h"

#include <zemvocore/ZemvoServerRole.h>

#include <memory>

using namespace zcore;

extern "C" {

int32_t zemvoServerVerifyLogin(const ZemvoServerHandshake *handshake, CFDataRef requestJson,
                               CFStringRef refreshCredentialHex, CFDataRef verifier, int passwordRequired)
{
    rapidjson::Document request;
    if (!handshake || !parseObject(bytesOf(requestJson), request) || textMember(request, "op") != "login")
        return ZEMVO_SERVER_MALFORMED;
    SecretString credentialHex = utf8Of(refreshCredentialHex);
    Bytes credential = fromHex(std::string_view(credentialHex.data(), credentialHex.size()));
    Bytes expected = refreshProof(credential, handshake->state.clientPublic, handshake->state.clientNonce);
    if (expected.empty() || !equalSecret(expected, fromHex(textMember(request, "refreshProof"))))
        return ZEMVO_SERVER_BAD_DEVICE;
    Bytes token = fromHex(textMember(request, "pw"));
    if (token.empty())
        return passwordRequired ? ZEMVO_STATUS_WRONG_PASSWORD : ZEMVO_STATUS_SUCCESS;
    Bytes known = bytesOf(verifier);
    if (known.empty() || !equalSecret(known, passwordVerifier(token)))
        return ZEMVO_STATUS_WRONG_PASSWORD;
    return ZEMVO_STATUS_SUCCESS;
}

CFStringRef zemvoServerLoginReply(const ZemvoServerHandshake *handshake, int32_t apiStatus,
                                  CFStringRef receiptJson, ZemvoServerSession **session)
{
    if (session)
        *session = nullptr;
    SecretString receiptText = utf8Of(receiptJson);
    rapidjson::Document receipt;
    if (!handshake || (!receiptText.empty() && !parseObject(bytesOf(std::string_view(receiptText.data(), receiptText.size())), receipt))
        || (apiStatus == 0 && !session))
        return nullptr;
    JsonText json;
    json.w().StartObject();
    json.key("status");
    json.w().Int(apiStatus);
    std::unique_ptr<ZemvoServerSession> accepted;
    if (apiStatus == 0) {
        accepted = std::make_unique<ZemvoServerSession>();
        Bytes nonce, ephemeral;
        if (!serverSessionFromHandshake(handshake->state, accepted->channel, nonce, ephemeral))
            return nullptr;
        json.string("sid", toBase64(accepted->channel.keys.sessionId));
        json.string("snonce", toBase64(nonce));
        json.string("sepk", toBase64(ephemeral));
    }
    if (!receiptText.empty()) {
        json.key("receipt");
        receipt.Accept(json.w());
    }
    json.w().EndObject();
    Bytes sealed = sealHandshakeReply(handshake->state, json.bytes());
    if (sealed.empty())
        return nullptr;
    if (session)
        *session = accepted.release();
    return newString(toBase64(sealed));
}

CFStringRef zemvoServerRefreshCredential(CFDataRef serialisedRefreshKey)
{
    Bytes credential = refreshCredential(bytesOf(serialisedRefreshKey));
    return credential.empty() ? nullptr : newString(toHex(credential));
}

}
