// Conversation backup calls: the restore request's sealed text and the
// reading of the backup upload's answer.
#include "CoreAnswers.h"
#include "CoreJson.h"

#include <zemvocore/ZemvoCoreMessages.h>

using namespace zcore;

extern "C" {

CFStringRef activeSessionGetConvoDownloadString(ZemvoSessionRef session, int32_t *status)
{
    return sealedRequest(session, "downloadConvos", nullptr, status);
}

void activeSessionProcessConvoUploadResponse(CFDataRef response, CFTypeRef *unused, int32_t *status)
{
    if (unused)
        *unused = nullptr;
    rapidjson::Document json;
    Bytes text;
    int32_t opened = openAnswer(getActiveSession(), response, json, text);
    if (opened == ZEMVO_STATUS_SUCCESS && intMember(json, "status", -1) != 0)
        opened = ZEMVO_STATUS_UNKNOWN;
    if (status)
        *status = opened;
}

}
