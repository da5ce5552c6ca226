// Opening the server's sealed answers, shared by the calls that read them.
#pragma once

#include "CoreBytes.h"

#include <rapidjson/document.h>

#include <zemvocore/ZemvoCore.h>

namespace zcore {

// 1 with the answer's JSON; -6 no session, -19 it does not open (tampered,
// replayed, foreign), -2 not a JSON object.
int32_t openAnswer(ZemvoSessionRef session, CFDataRef response, rapidjson::Document &json, Bytes &text);

}
