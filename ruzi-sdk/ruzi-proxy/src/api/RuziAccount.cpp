#include "ruzi_proxy/api/RuziAccount.h"

#include "urt/json/StructReader.h"

#include <array>
#include <limits>

namespace ruzi_proxy::api {

using urt::json::BufferedEntry;
using urt::json::JsonReader;
using urt::json::StructShape;
using urt::json::TokenKind;

namespace {

constexpr std::array<std::string_view, 4> kTags = {"free", "limited", "unlimited", "team"};

const StructShape &variantShape(std::size_t variant)
{
    static const std::array<StructShape, 4> shapes = {
        StructShape("struct variant RuziAccount::Free", {{"id"}, {"license"}}),
        StructShape("struct variant RuziAccount::Limited", {{"id"}, {"license"}, {"premium_data"}, {"quota"}}),
        StructShape("struct variant RuziAccount::Unlimited", {{"id"}, {"license"}}),
        StructShape("struct variant RuziAccount::Team", {{"id"}}),
    };
    return shapes[variant];
}

RuziAccount emptyVariant(std::size_t variant)
{
    switch (variant) {
    case 0: return {RuziAccount::Free{}};
    case 1: return {RuziAccount::Limited{}};
    case 2: return {RuziAccount::Unlimited{}};
    default: return {RuziAccount::Team{}};
    }
}

// Reads field `field` of whichever variant the account holds.
void readVariantField(JsonReader &reader, RuziAccount &account, std::size_t field)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::visit(
        [&](auto &v) {
            using V = std::decay_t<decltype(v)>;
            if (field == 0) {
                v.id = urt::json::readUuid(reader);
            } else if constexpr (!std::is_same_v<V, RuziAccount::Team>) {
                if (field == 1)
                    v.license = reader.readString();
                if constexpr (std::is_same_v<V, RuziAccount::Limited>) {
                    if (field == 2)
                        v.premium_data = reader.readUnsigned(kMax, "u64");
                    else if (field == 3)
                        v.quota = reader.readUnsigned(kMax, "u64");
                }
            }
        },
        account.variant);
}

RuziAccount readObjectForm(JsonReader &reader)
{
    std::optional<std::size_t> tag;
    std::vector<BufferedEntry> entries;
    for (;;) {
        const auto &key = reader.next();
        if (key.kind == TokenKind::EndObject)
            break;
        if (key.text == "account_type") {
            if (tag)
                reader.failDuplicateField("account_type");
            tag = readRuziAccountTag(reader);
            continue;
        }
        entries.push_back({key.text, reader.position()});
        reader.skipValue();
    }
    if (!tag)
        reader.failMissingField("account_type");
    RuziAccount account = emptyVariant(*tag);
    urt::json::readStructFromEntries(reader, variantShape(*tag), entries,
                                     [&](std::size_t field) { readVariantField(reader, account, field); });
    return account;
}

RuziAccount readArrayForm(JsonReader &reader)
{
    if (reader.peek().kind == TokenKind::EndArray)
        reader.failInvalidLength(0, "internally tagged enum RuziAccount");
    std::size_t tag = readRuziAccountTag(reader);
    RuziAccount account = emptyVariant(tag);
    const StructShape &shape = variantShape(tag);
    std::size_t count = shape.fields.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (reader.peek().kind == TokenKind::EndArray)
            reader.failInvalidLength(i, shape.positional());
        readVariantField(reader, account, i);
    }
    std::size_t given = count;
    while (reader.peek().kind != TokenKind::EndArray) {
        reader.skipValue();
        ++given;
    }
    reader.next();
    if (given != count)
        reader.failInvalidLength(given, std::to_string(count) + (count == 1 ? " element" : " elements") + " in sequence");
    return account;
}

} // namespace

std::size_t readRuziAccountTag(JsonReader &reader)
{
    const auto &t = reader.next();
    if (t.kind != TokenKind::String)
        reader.failInvalidType(t, "variant identifier");
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        if (t.text == kTags[i])
            return i;
    }
    reader.fail("unknown variant `" + t.text + "`, expected one of `free`, `limited`, `unlimited`, `team`");
}

RuziAccount readRuziAccount(JsonReader &reader)
{
    const auto &open = reader.next();
    if (open.kind == TokenKind::StartObject)
        return readObjectForm(reader);
    if (open.kind == TokenKind::StartArray)
        return readArrayForm(reader);
    reader.failInvalidType(open, "internally tagged enum RuziAccount");
}

} // namespace ruzi_proxy::api
