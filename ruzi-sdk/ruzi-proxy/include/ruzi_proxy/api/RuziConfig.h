#pragma once

#include "ruzi_proxy/api/RegistrationId.h"
#include "urt/json/IpAddress.h"
#include "urt/json/ReadResult.h"
#include "urt/json/Uuid.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ruzi_proxy::api {

// A pair of addresses: the device's inside the tunnel, or the edge's.
struct RuziEndpoint {
    urt::json::Ipv4Address v4;
    urt::json::Ipv6Address v6;

    bool operator==(const RuziEndpoint &) const = default;
};

// What identifies the device to the tunnel service, with its private key.
struct RuziSecretConfig {
    RegistrationId registration_id;
    urt::json::Uuid api_token;
    std::string secret_key;
    std::string public_key;

    bool operator==(const RuziSecretConfig &) const = default;
};

// What the tunnel needs to reach the service's edge.
struct RuziClientConfig {
    std::string own_public_key;
    RegistrationId registration_id;
    RuziEndpoint interface;
    RuziEndpoint endpoint;
    std::string public_key;
    std::array<std::uint8_t, 3> routing_id{};

    bool operator==(const RuziClientConfig &) const = default;
};

// The tunnel configuration: written once by a registration, kept by the
// host as text, read back at every start. Key texts are held unchecked; the
// start decodes them.
struct RuziConfig {
    RuziSecretConfig secret_config;
    RuziClientConfig client_config;

    bool operator==(const RuziConfig &) const = default;
};

urt::json::ReadResult<RuziConfig> readRuziConfig(std::string_view text);
RuziEndpoint readRuziEndpoint(urt::json::JsonReader &reader);

// Appends the compact form: keys in declared order, UUIDs lower case,
// addresses in their standard text, routing_id as three numbers.
void writeRuziConfig(const RuziConfig &config, std::string &buffer);

} // namespace ruzi_proxy::api
