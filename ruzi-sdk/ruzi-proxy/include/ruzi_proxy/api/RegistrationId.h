#pragma once

#include "urt/json/Uuid.h"

namespace urt::json {
class JsonReader;
class JsonWriter;
} // namespace urt::json

namespace ruzi_proxy::api {

// The registration's identifier at the tunnel service. A device registered
// under a team account carries it in the paired form, written as the array
// [uuid, null]; every other account uses the plain UUID string.
struct RegistrationId {
    enum class Form { Plain, Paired };

    Form form = Form::Plain;
    urt::json::Uuid uuid;

    static RegistrationId plain(const urt::json::Uuid &u) { return {Form::Plain, u}; }
    static RegistrationId paired(const urt::json::Uuid &u) { return {Form::Paired, u}; }

    bool operator==(const RegistrationId &) const = default;
};

// The plain form is tried first, then the paired one; when neither fits the
// read fails with "data did not match any variant of untagged enum
// RegistrationId", whatever was wrong.
RegistrationId readRegistrationId(urt::json::JsonReader &reader);
void writeRegistrationId(urt::json::JsonWriter &writer, const RegistrationId &id);

} // namespace ruzi_proxy::api
