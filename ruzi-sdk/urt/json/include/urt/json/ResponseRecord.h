#pragma once

#include "urt/json/IpAddress.h"
#include "urt/json/ReadResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace urt::json {

// One answer record of a DNS-over-HTTPS answer in the JSON format
// ("application/dns-json"); only its data matters here.
struct Answer {
    std::optional<std::string> data;

    bool operator==(const Answer &) const = default;
};

// The resolver's answer; its other members (question, flags, names, types,
// lifetimes) are skipped.
struct ResponseRecord {
    std::uint32_t status = 0;                    // "Status": 0 means success
    std::optional<std::vector<Answer>> answers; // "Answer"

    bool operator==(const ResponseRecord &) const = default;
};

// A text that ends early gives an error whose isEof() holds; callers map
// that to an unexpected end of file and everything else to invalid data.
ReadResult<ResponseRecord> readResponseRecord(std::string_view bytes);

// The addresses of the answers, in answer order: every "data" that is an
// IPv4 or IPv6 address text; other answers are skipped.
std::vector<IpAddress> collect_answer_addresses(const std::vector<Answer> &answers);

// What a query fails with when the resolver reports an error or no answer.
inline constexpr const char *kDnsResponseError = "DNS response error.";

// The addresses a resolver answer gives: nullopt (the query fails with
// kDnsResponseError) when "Status" is not 0 or "Answer" has no value;
// otherwise collect_answer_addresses, possibly empty.
std::optional<std::vector<IpAddress>> answerAddresses(const ResponseRecord &record);

} // namespace urt::json
