#pragma once

#include "ruzi_proxy/api/RuziAccount.h"
#include "ruzi_proxy/api/RuziConfig.h"
#include "urt/json/IpAddress.h"
#include "urt/json/ReadResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzi_proxy::api {

// Records of the registration API's answers. They come only from the
// service: they are read, never written.

struct RuziServerEndpoint {
    urt::json::SocketAddressV4 v4;
    urt::json::SocketAddressV6 v6;
    bool operator==(const RuziServerEndpoint &) const = default;
};

// One edge of the service.
struct RuziServer {
    std::string public_key;
    RuziServerEndpoint endpoint;
    bool operator==(const RuziServer &) const = default;
};

struct RuziInterface {
    RuziEndpoint addresses;
    bool operator==(const RuziInterface &) const = default;
};

struct RuziConfigurationResponse {
    std::string client_id; // base64 of the three routing bytes
    std::vector<RuziServer> peers;
    RuziInterface interface;
    bool operator==(const RuziConfigurationResponse &) const = default;
};

struct RuziRegistrationResponse {
    std::string id;
    std::string key;
    std::optional<urt::json::Uuid> token;
    RuziAccount account;
    RuziConfigurationResponse config;
    bool operator==(const RuziRegistrationResponse &) const = default;
};

struct RuziApiErrorMessage {
    std::uint64_t code = 0;
    std::optional<std::string> message;
    bool operator==(const RuziApiErrorMessage &) const = default;
};

// The success envelope's result.
urt::json::ReadResult<RuziRegistrationResponse> readRuziApiResponse(std::string_view body);
// The error envelope's list.
urt::json::ReadResult<std::vector<RuziApiErrorMessage>> readRuziApiErrorResponse(std::string_view body);

RuziRegistrationResponse readRuziRegistrationResponse(urt::json::JsonReader &reader);

} // namespace ruzi_proxy::api
