#pragma once
// The registration client: one HTTPS PUT "/v0/reg/<id>" to the registration
// API updates the device's registration with its WireGuard public key; the
// answer becomes the tunnel configuration. A request that does not answer
// within the time-out is tried once more with twice the time-out.
#include "https_client/Method.h"
#include "https_client/Response.h"
#include "net/SocketAddress.h"
#include "rt/Async.h"
#include "ruzi_proxy/Registration.h"
#include "ruzi_proxy/api/RuziApiError.h"
#include "urt/json/Uuid.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ruzi_proxy::api {

// Where the registration API is: its host name (TLS server name and Host
// line) and a fixed server address; the time-out of the first try.
struct RegistrationSettings {
    std::string host = "api.ruzi.invalid";
    urt::net::SocketAddress address{*urt::net::IpAddress::parse("192.0.2.1"), 443};
    std::chrono::nanoseconds timeout = std::chrono::seconds(6);
};

struct ApiRequest {
    https_client::Method method = https_client::Method::Put;
    std::string path;
    std::string body;
    std::optional<urt::json::Uuid> bearer;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    std::chrono::nanoseconds timeout{};
};

using ApiResult = std::variant<https_client::Response, RuziApiError>;

// One exchange: a 2xx response, or the error.
urt::Async<ApiResult> api_send_registration(const RegistrationSettings &settings, const ApiRequest &request);
// The exchange raced against the time-out, then once more against twice
// the time-out; TimedOut when the second also runs out.
urt::Async<ApiResult> send_registration_with_retry(const RegistrationSettings &settings, const ApiRequest &request);
// The whole registration: the configuration JSON, or the failure's text.
urt::Async<RegistrationOutcome> register_device(ruzi_proxy::RegistrationRequest request, RegistrationSettings settings);

// The version header's value: client letter, "-", version.
inline constexpr const char *kClientVersion = "z-0.1.0";
inline constexpr const char *kApiUserAgent = "RUZI Proxy";

}  // namespace ruzi_proxy::api
