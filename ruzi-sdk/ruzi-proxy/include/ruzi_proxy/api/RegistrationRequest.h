#pragma once

#include "urt/json/Uuid.h"

#include <optional>
#include <string>

namespace ruzi_proxy::api {

// The body of a registration. Optional fields that are unset are left out
// of the text altogether, never written as null.
struct RegistrationRequest {
    std::string type;
    std::optional<std::string> model;
    std::optional<std::string> name;
    std::string key;
    std::optional<urt::json::Uuid> gateway_device_id;
    std::optional<std::string> os_version;
};

// Appends the compact body, keys in the order of the fields above.
void writeRegistrationRequest(const RegistrationRequest &request, std::string &buffer);

} // namespace ruzi_proxy::api
