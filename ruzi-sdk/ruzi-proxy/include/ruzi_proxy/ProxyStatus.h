#pragma once
// What a task reports to the host: a status code, or an error, which reaches
// the host as code 2 with the error's text.
#include "rt/IoError.h"

#include <cstdint>
#include <optional>

namespace ruzi_proxy {

enum class StatusCode : int32_t { Connecting = 0, Connected = 1, Disconnected = 2, Stopped = 3, NoNetwork = 4, EdgeUnreachable = 5 };

struct ProxyStatus {
    StatusCode code = StatusCode::Disconnected;
    std::optional<urt::IoError> error;

    static ProxyStatus of(StatusCode code) { return {code, std::nullopt}; }
    static ProxyStatus failure(urt::IoError error) { return {StatusCode::Disconnected, std::move(error)}; }
};

}  // namespace ruzi_proxy
