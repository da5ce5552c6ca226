#pragma once

#include "urt/json/Uuid.h"

#include <cstdint>
#include <string>
#include <variant>

namespace urt::json {
class JsonReader;
}

namespace ruzi_proxy::api {

// The account of a registration: a JSON object whose "account_type" key
// names the variant and whose other keys are that variant's fields.
struct RuziAccount {
    struct Free {
        urt::json::Uuid id;
        std::string license;
        bool operator==(const Free &) const = default;
    };
    struct Limited {
        urt::json::Uuid id;
        std::string license;
        std::uint64_t premium_data = 0;
        std::uint64_t quota = 0;
        bool operator==(const Limited &) const = default;
    };
    struct Unlimited {
        urt::json::Uuid id;
        std::string license;
        bool operator==(const Unlimited &) const = default;
    };
    struct Team {
        urt::json::Uuid id;
        bool operator==(const Team &) const = default;
    };

    std::variant<Free, Limited, Unlimited, Team> variant;

    bool isTeam() const { return std::holds_alternative<Team>(variant); }
    bool operator==(const RuziAccount &) const = default;
};

// The variant index named by the tag: 0 free, 1 limited, 2 unlimited,
// 3 team. The value must be a string naming one of them.
std::size_t readRuziAccountTag(urt::json::JsonReader &reader);
RuziAccount readRuziAccount(urt::json::JsonReader &reader);

} // namespace ruzi_proxy::api
