#pragma once

#include "ruzi_proxy/api/RegistrationResponse.h"
#include "rt/IoError.h"
#include "urt/json/JsonError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ruzi_proxy::api {

// How an exchange with the registration API failed. Its text form is the
// only description of the failure that reaches the host.
struct RuziApiError {
    // The HTTPS client failed with an I/O error (lookup, connect, TLS,
    // send or receive).
    struct OsError {
        urt::IoError error;
        bool operator==(const OsError &) const = default;
    };
    // A 2xx answer whose body does not read as the success envelope.
    struct JsonError {
        urt::json::JsonError error;
        bool operator==(const JsonError &) const = default;
    };
    // An answer outside 200 to 299, with the first error of its body if the
    // body read and listed any.
    struct HttpError {
        std::uint16_t status = 0;
        std::optional<RuziApiErrorMessage> first;
        bool operator==(const HttpError &) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut &) const = default;
    };
    // The answer does not answer the request: its key is not the key sent,
    // or it cannot be turned into a tunnel configuration.
    struct InvalidResponse {
        bool operator==(const InvalidResponse &) const = default;
    };

    std::variant<OsError, JsonError, HttpError, TimedOut, InvalidResponse> kind;

    bool operator==(const RuziApiError &) const = default;
};

// "HttpError(403, Some(RuziApiErrorMessage { code: 7, message: Some(\"x\") }))"
std::string formatRuziApiError(const RuziApiError &error);
std::string formatRuziApiErrorMessage(const RuziApiErrorMessage &message);
// The structured form of an I/O error inside OsError(...):
// "Os { code: 10061, kind: ConnectionRefused }",
// "Custom { kind: UnexpectedEof, error: \"...\" }" or "Kind(Other)".
std::string describeIoError(const urt::IoError &error);

// An HTTP error for `status`, carrying the first entry of the error body when
// it reads as the error envelope; whatever the body holds, the error stands.
RuziApiError httpErrorFromBody(std::uint16_t status, std::string_view body);

// Reads an answer of the registration API: a 2xx body as the success
// envelope, whose key must equal the key sent byte for byte; any other
// status as an HTTP error.
std::variant<RuziRegistrationResponse, RuziApiError>
interpretRegistrationAnswer(std::uint16_t status, std::string_view body, std::string_view sentPublicKey);

} // namespace ruzi_proxy::api
