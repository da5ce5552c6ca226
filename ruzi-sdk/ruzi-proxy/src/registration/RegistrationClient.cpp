#include "ruzi_proxy/api/RegistrationClient.h"

#include "https_client/Client.h"
#include "https_client/Request.h"
#include "https_client/Stream.h"
#include "rt/Select.h"
#include "rt/win/Timer.h"
#include "ruzi_proxy/api/RegistrationRequest.h"
#include "ruzi_proxy/api/RegistrationResponse.h"
#include "ruzi_proxy/api/RuziConfig.h"
#include "ruzi_proxy/api/RuziConfigBuilder.h"

#include <openssl/crypto.h>

namespace ruzi_proxy::api {

namespace {

using https_client::Response;

RuziApiError error(decltype(RuziApiError::kind) kind)
{
    return RuziApiError{std::move(kind)};
}

// The request or its timer, looked at in a random order at every wake-up.
struct RequestOrTimer {
    urt::Async<ApiResult> &request;
    urt::rt::win::Timer &timer;
    urt::Poll<std::optional<ApiResult>> poll(urt::Context &cx)
    {
        bool timerFirst = urt::rt::detail::nextFairStart() & 1;
        if (timerFirst && timer.poll(cx))
            return std::optional<ApiResult>();
        if (auto done = request.poll(cx))
            return std::optional<ApiResult>(std::move(*done));
        if (!timerFirst && timer.poll(cx))
            return std::optional<ApiResult>();
        return std::nullopt;
    }
};

// A registration id goes into the path: only a UUID text is accepted, so
// nothing in it can change the path.
bool isUuidText(const std::string &id)
{
    return urt::json::Uuid::parse(id).has_value();
}

RegistrationOutcome failure(const RuziApiError &e)
{
    return RegistrationOutcome{false, formatRuziApiError(e)};
}

}  // namespace

urt::Async<ApiResult> api_send_registration(const RegistrationSettings &settings, const ApiRequest &request)
{
    https_client::Client client =
        https_client::Client::withAddress(settings.host, settings.address.ip(), settings.address.port());
    client.setUserAgent(kApiUserAgent);
    https_client::Request http = client.request(request.method, request.path);
    http.header("CF-Client-Version", kClientVersion);
    if (request.bearer)
        http.header("Authorization", "Bearer " + request.bearer->toString());
    if (!request.body.empty())
        http.header("Content-Type", "application/json");
    for (const auto &[name, value] : request.extraHeaders)
        http.header(name, value);
    std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t *>(request.body.data()),
                                       request.body.size());
    urt::Result<https_client::Stream> stream = co_await http.send(body);
    if (!stream)
        co_return error(RuziApiError::OsError{stream.error()});
    urt::Result<Response> response = co_await https_client::https_read_response(*stream);
    if (!response)
        co_return error(RuziApiError::OsError{response.error()});
    if (response->status >= 200 && response->status <= 299)
        co_return std::move(response.value());
    std::string_view text(reinterpret_cast<const char *>(response->body.data()), response->body.size());
    auto errors = readRuziApiErrorResponse(text);
    std::optional<RuziApiErrorMessage> first;
    if (errors.ok() && !errors.value().empty())
        first = errors.value().front();
    co_return error(RuziApiError::HttpError{response->status, std::move(first)});
}

urt::Async<ApiResult> send_registration_with_retry(const RegistrationSettings &settings, const ApiRequest &request)
{
    std::chrono::nanoseconds wait = request.timeout;
    for (int attempt = 0; attempt < 2; ++attempt, wait *= 2) {
        urt::Async<ApiResult> exchange = api_send_registration(settings, request);
        urt::rt::win::Timer timer = urt::rt::win::Timer::after(wait);
        RequestOrTimer race{exchange, timer};
        std::optional<ApiResult> finished = co_await race;
        if (finished)
            co_return std::move(*finished);
        // Running out: the pending exchange is destroyed with its connection.
    }
    co_return error(RuziApiError::TimedOut{});
}

urt::Async<RegistrationOutcome> register_device(ruzi_proxy::RegistrationRequest registration, RegistrationSettings settings)
{
    std::optional<urt::json::Uuid> token = urt::json::Uuid::parse(registration.token);
    if (!token)
        co_return RegistrationOutcome{false, "The access token is not a UUID"};
    if (!isUuidText(registration.registrationId))
        co_return RegistrationOutcome{false, "The registration id is not a UUID"};
    ApiRequest request;
    request.path = "/v0/reg/" + registration.registrationId;
    request.body.reserve(128);
    writeRegistrationRequest(api::RegistrationRequest{"vaveza", std::nullopt, std::nullopt, registration.publicKey,
                                                      std::nullopt, std::nullopt},
                             request.body);
    request.bearer = *token;
    request.timeout = settings.timeout;
    ApiResult result = co_await send_registration_with_retry(settings, request);
    if (auto *e = std::get_if<RuziApiError>(&result))
        co_return failure(*e);
    Response &response = std::get<Response>(result);
    std::string_view body(reinterpret_cast<const char *>(response.body.data()), response.body.size());
    auto read = readRuziApiResponse(body);
    OPENSSL_cleanse(response.body.data(), response.body.size());
    if (!read.ok())
        co_return failure(error(RuziApiError::JsonError{read.error()}));
    RuziRegistrationResponse answer = std::move(read).value();
    if (answer.key != registration.publicKey)
        co_return failure(error(RuziApiError::InvalidResponse{}));
    auto built = buildRuziConfig(std::move(registration.privateKey), std::move(answer));
    if (!std::holds_alternative<RuziConfig>(built))
        co_return failure(error(RuziApiError::InvalidResponse{}));
    RegistrationOutcome outcome{true, {}};
    writeRuziConfig(std::get<RuziConfig>(built), outcome.text);
    co_return outcome;
}

}  // namespace ruzi_proxy::api
