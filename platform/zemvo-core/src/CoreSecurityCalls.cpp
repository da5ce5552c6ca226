// Two-factor and account-security request texts and the reader of their
// status answers.
#include "CoreAnswers.h"
#include "CoreJson.h"

#include <zemvocore/ZemvoCoreAccount.h>

using namespace zcore;

extern "C" {

CFStringRef activeSessionGetConfirmTwoFactorString(ZemvoSessionRef session, uint8_t disable, CFStringRef code,
                                                   int32_t *status)
{
    return sealedRequest(
        session, "confirmTwoFactor",
        [&](JsonText &j) {
            j.key("disable");
            j.w().Bool(disable != 0);
            SecretString t = utf8Of(code);
            j.string("code", std::string_view(t.data(), t.size()));
        },
        status);
}

CFStringRef activeSessionDefaultServerHeaderString(ZemvoSessionRef session, int32_t *status)
{
    return sealedRequest(session, "serverHeader", nullptr, status);
}

int32_t zemvoProcessResultZeroType(ZemvoSessionRef session, CFDataRef response, int32_t *status)
{
    rapidjson::Document json;
    Bytes plain;
    const int32_t opened = openAnswer(session, response, json, plain);
    if (status)
        *status = opened;
    return opened == ZEMVO_STATUS_SUCCESS ? intMember(json, "status", ZEMVO_STATUS_VALIDATION)
                                          : ZEMVO_STATUS_VALIDATION;
}

}
