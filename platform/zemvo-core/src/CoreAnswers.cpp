// Sealed answers of the server: session envelopes of one JSON object whose
// "status" is the server's API code.
#include "CoreAnswers.h"
#include "CoreJson.h"
#include "CoreSession.h"

#include <zemvocore/ZemvoCoreAccount.h>

using namespace zcore;

namespace zcore {

// Base64 of the session envelope of {"op": op, ...fields}.
CFStringRef sealedRequest(ZemvoSessionRef session, const char *op, const std::function<void(JsonText &)> &fields,
                          int32_t *status)
{
    // The session is checked before any JSON is written, so without one the fields callback is not
    // run at all.
    SessionGuard guard(session);
    if (!guard) {
        if (status)
            *status = ZEMVO_STATUS_NO_SESSION;
        return nullptr;
    }
    JsonText json;
    json.w().StartObject();
    json.string("op", op);
    // An empty function is allowed, and the request then holds "op" alone.
    if (fields)
        fields(json);
    json.w().EndObject();
    Bytes sealed;
    {
        // The JSON is finished before this lock is taken, so the mutex covers only the use of the
        // server channel.
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->server.channel)
            sealed = sealSession(*guard->server.channel, json.bytes());
    }
    // A missing channel and a failed seal both leave sealed empty, so both are reported as
    // ZEMVO_STATUS_VALIDATION.
    if (status)
        *status = sealed.empty() ? ZEMVO_STATUS_VALIDATION : ZEMVO_STATUS_SUCCESS;
    return sealed.empty() ? nullptr : newString(toBase64(sealed));
}

int32_t openAnswer(ZemvoSessionRef session, CFDataRef response, rapidjson::Document &json, Bytes &text)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    Bytes body = bytesOf(response), envelope;
    // fromBase64 wants a length that is a multiple of 4 and knows no whitespace: "QUJD\n" has 5
    // characters and is cut back to 4 here. Whitespace at the front or inside is still refused.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
        body.pop_back();
    if (!fromBase64(std::string_view(reinterpret_cast<const char *>(body.data()), body.size()), envelope))
        return ZEMVO_STATUS_DECRYPT_INPUT;
    {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (!guard->server.channel || !openSession(*guard->server.channel, envelope, text))
            return ZEMVO_STATUS_DECRYPT_INPUT;
    }
    return parseObject(text, json) ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_VALIDATION;
}

}

extern "C" {

CFStringRef activeSessionGetInitCallResultJSON(ZemvoSessionRef session, CFDataRef response, int32_t *flag,
                                               int32_t *status)
{
    rapidjson::Document json;
    Bytes text;
    int32_t opened = openAnswer(session, response, json, text);
    if (status)
        *status = opened;
    // Two results are kept apart: status says whether the envelope opened, flag carries the
    // server's own code and is 0 when nothing opened.
    if (flag)
        *flag = opened == ZEMVO_STATUS_SUCCESS ? intMember(json, "status", ZEMVO_STATUS_VALIDATION) : 0;
    if (opened != ZEMVO_STATUS_SUCCESS)
        return nullptr;
    // Returns the text as it was opened; json serves only to read the code.
    return newString(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
}

}
