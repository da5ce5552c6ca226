// Opening the server's sealed answers, shared by the calls that read them.
#pragma once

#include "CoreBytes.h"

#include <rapidjson/document.h>

#include <functional>

#include <zemvocore/ZemvoCore.h>

namespace zcore {

class JsonText;

// Base64 of a client -> server session envelope of {"op": op, ...fields};
// NULL with -6 without a session, -2 without a server session.
CFStringRef sealedRequest(ZemvoSessionRef session, const char *op, const std::function<void(JsonText &)> &fields,
                          int32_t *status);

// 1 with the answer's JSON; -6 no session, -19 it does not open (tampered,
// replayed, foreign), -2 not a JSON object.
int32_t openAnswer(ZemvoSessionRef session, CFDataRef response, rapidjson::Document &json, Bytes &text);

}
