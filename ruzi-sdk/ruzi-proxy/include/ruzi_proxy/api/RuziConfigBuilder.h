#pragma once

#include "ruzi_proxy/api/RegistrationResponse.h"
#include "ruzi_proxy/api/RuziConfig.h"

#include <string>
#include <variant>

namespace ruzi_proxy::api {

// Why a registration answer cannot become a tunnel configuration.
enum class RuziConfigBuildError {
    InvalidClientId, // not base64, or not exactly three bytes
    InvalidId,       // not a UUID (after the team prefix for a team account)
    NoPeers,         // no edge to reach
};

const char *describeRuziConfigBuildError(RuziConfigBuildError error);

// Builds the tunnel configuration from the device's private key text and a
// registration answer whose key the caller has checked against the key it
// sent. Both inputs are consumed. A failed build reaches the host as
// RuziApiError::InvalidResponse: the answer does not answer the request.
std::variant<RuziConfig, RuziConfigBuildError> buildRuziConfig(std::string privateKey,
                                                               RuziRegistrationResponse response);

} // namespace ruzi_proxy::api
