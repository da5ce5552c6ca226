// The download of one stored message: the sealed request text and the check
// of the server's answer (docs/core-library-formats.md, section 11).
#include "CoreAnswers.h"
#include "CoreJson.h"

#include <zemvocore/ZemvoCoreMessages.h>

#include <cstdlib>
#include <string>

using namespace zcore;

namespace {

} // namespace

CFStringRef activeSessionDownloadMsgString(ZemvoSessionRef session, CFStringRef msgID, int32_t *status)
{
    SecretString id = utf8Of(msgID);
    if (id.size() == 0) {
        setStatus(status, ZEMVO_STATUS_VALIDATION);
        return nullptr;
    }
    const std::string idText(id.data(), id.size());
    return sealedRequest(session, "downloadMsg", [&](JsonText &j) { j.string("id", idText); }, status);
}

int32_t zemvoMsgDownloadErrorCheck(ZemvoSessionRef, CFDataRef data, int32_t *out)
{
    setStatus(out, 0);
    const CFIndex length = data ? CFDataGetLength(data) : 0;
    if (length == 0)
        return ZEMVO_STATUS_VALIDATION; // nothing came back: not a packet
    if (length > 2)
        return 0;
    const UInt8 *bytes = CFDataGetBytePtr(data);
    int32_t code = 0;
    for (CFIndex i = 0; i < length; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return ZEMVO_STATUS_VALIDATION;
        code = code * 10 + (bytes[i] - '0');
    }
    setStatus(out, code);
    return code;
}
