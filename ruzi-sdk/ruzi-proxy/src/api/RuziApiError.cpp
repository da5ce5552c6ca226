#include "ruzi_proxy/api/RuziApiError.h"

namespace ruzi_proxy::api {

using urt::json::quoteForDescription;

std::string formatRuziApiErrorMessage(const RuziApiErrorMessage &message)
{
    std::string text = "RuziApiErrorMessage { code: " + std::to_string(message.code) + ", message: ";
    text += message.message ? "Some(" + quoteForDescription(*message.message) + ")" : std::string("None");
    text += " }";
    return text;
}

namespace {

const char *kindName(urt::IoError::Kind kind)
{
    switch (kind) {
    case urt::IoError::Kind::Os: return "Os";
    case urt::IoError::Kind::InvalidData: return "InvalidData";
    case urt::IoError::Kind::UnexpectedEof: return "UnexpectedEof";
    case urt::IoError::Kind::WouldBlock: return "WouldBlock";
    case urt::IoError::Kind::ConnectionRefused: return "ConnectionRefused";
    case urt::IoError::Kind::PermissionDenied: return "PermissionDenied";
    case urt::IoError::Kind::Other: return "Other";
    case urt::IoError::Kind::TimedOut: return "TimedOut";
    }
    return "Other";
}

} // namespace

std::string describeIoError(const urt::IoError &error)
{
    std::string kind = kindName(error.kind());
    if (auto code = error.rawOsError())
        return "Os { code: " + std::to_string(*code) + ", kind: " + kind + " }";
    if (!error.message().empty())
        return "Custom { kind: " + kind + ", error: " + quoteForDescription(error.message()) + " }";
    return "Kind(" + kind + ")";
}

std::string formatRuziApiError(const RuziApiError &error)
{
    struct Formatter {
        std::string operator()(const RuziApiError::OsError &e) const { return "OsError(" + describeIoError(e.error) + ")"; }
        std::string operator()(const RuziApiError::JsonError &e) const { return "JsonError(" + e.error.describe() + ")"; }
        std::string operator()(const RuziApiError::HttpError &e) const
        {
            std::string first = e.first ? "Some(" + formatRuziApiErrorMessage(*e.first) + ")" : std::string("None");
            return "HttpError(" + std::to_string(e.status) + ", " + first + ")";
        }
        std::string operator()(const RuziApiError::TimedOut &) const { return "TimedOut"; }
        std::string operator()(const RuziApiError::InvalidResponse &) const { return "InvalidResponse"; }
    };
    return std::visit(Formatter{}, error.kind);
}

RuziApiError httpErrorFromBody(std::uint16_t status, std::string_view body)
{
    RuziApiError::HttpError http{status, std::nullopt};
    auto errors = readRuziApiErrorResponse(body);
    if (errors.ok() && !errors.value().empty())
        http.first = errors.value().front();
    return RuziApiError{http};
}

std::variant<RuziRegistrationResponse, RuziApiError>
interpretRegistrationAnswer(std::uint16_t status, std::string_view body, std::string_view sentPublicKey)
{
    if (status < 200 || status > 299)
        return httpErrorFromBody(status, body);
    auto response = readRuziApiResponse(body);
    if (!response.ok())
        return RuziApiError{RuziApiError::JsonError{response.error()}};
    if (response.value().key != sentPublicKey)
        return RuziApiError{RuziApiError::InvalidResponse{}};
    return std::move(response).value();
}

} // namespace ruzi_proxy::api
