// Payloads sent before an account exists, and bare status replies. A
// registration payload is a handshake envelope sealed to the server's static
// key; its reply is the handshake reply, opened with the reply key the
// sealing call hands back.
#include "CoreBytes.h"
#include "Envelope.h"

#include <zemvocore/ZemvoCore.h>

#include <cstdlib>
#include <ctime>

using namespace zcore;

namespace zcore {
Bytes primaryServerKey();
}

namespace {

constexpr std::size_t kReplyKeySize = 32;

std::string_view viewOf(const SecretString &s)
{
    return std::string_view(s.data(), s.size());
}

// Reply key text: Base64 of the reply key followed by the client nonce.
CFStringRef replyKeyText(const HandshakeState &state)
{
    Bytes packed = state.replyKey;
    packed.insert(packed.end(), state.clientNonce.begin(), state.clientNonce.end());
    std::string text = toBase64(packed);
    CFStringRef result = newString(text);
    wipe(packed.data(), packed.size());
    wipe(text.data(), text.size());
    return result;
}

bool stateFromReplyKey(CFStringRef replyKey, HandshakeState &state)
{
    Bytes packed;
    if (!fromBase64(viewOf(utf8Of(replyKey)), packed) || packed.size() != kReplyKeySize + kNonceSize)
        return false;
    state.replyKey.assign(packed.begin(), packed.begin() + kReplyKeySize);
    state.clientNonce.assign(packed.begin() + kReplyKeySize, packed.end());
    wipe(packed.data(), packed.size());
    return true;
}

// An optional sign and one or more decimal digits, within 32 bits.
bool parseStatus(const SecretString &text, int32_t &status)
{
    std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (text.size() == start || text.size() - start > 10)
        return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    status = static_cast<int32_t>(value);
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}

extern "C" {

ZemvoRegistrationPayload *zemvoEncryptServerRegistration(CFStringRef json)
{
    SecretString text = utf8Of(json);
    Bytes serverKey = primaryServerKey();
    if (text.empty() || serverKey.empty())
        return nullptr;
    HandshakeState state;
    Bytes plain = bytesOf(viewOf(text));
    Bytes envelope = sealHandshake(serverKey, plain, static_cast<uint64_t>(std::time(nullptr)), state);
    wipe(plain.data(), plain.size());
    if (envelope.empty())
        return nullptr;
    auto *payload = new ZemvoRegistrationPayload;
    payload->payload = newString(toBase64(envelope));
    payload->payloadId = newString(toHex(state.clientNonce));
    payload->requestJson = newString(viewOf(text));
    payload->replyKey = replyKeyText(state);
    if (!payload->payload || !payload->payloadId || !payload->requestJson || !payload->replyKey)
        zemvoRegistrationPayloadFree(&payload);
    return payload;
}

void zemvoRegistrationPayloadFree(ZemvoRegistrationPayload **payload)
{
    if (!payload || !*payload)
        return;
    for (CFStringRef value : {(*payload)->payload, (*payload)->payloadId, (*payload)->requestJson,
                              (*payload)->replyKey}) {
        if (value)
            CFRelease(value);
    }
    delete *payload;
    *payload = nullptr;
}

CFStringRef zemvoDecryptServerRegistration(CFDataRef reply, CFStringRef replyKey)
{
    HandshakeState state;
    Bytes json;
    if (!stateFromReplyKey(replyKey, state) || !openHandshakeReply(state, bytesOf(reply), json))
        return nullptr;
    CFStringRef text = newString(std::string_view(reinterpret_cast<const char *>(json.data()), json.size()));
    wipe(json.data(), json.size());
    return text;
}

CFStringRef stringFromResult(CFDataRef result)
{
    Bytes raw = bytesOf(result);
    std::string_view text(reinterpret_cast<const char *>(raw.data()), raw.size());
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return newString(text);
}

CFNumberRef zemvoStatusFromString(CFStringRef text)
{
    int32_t status = ZEMVO_STATUS_VALIDATION;
    if (!parseStatus(utf8Of(text), status))
        status = ZEMVO_STATUS_VALIDATION;
    return numberFromLong(status);
}

}
