#include "ruzi_proxy/api/RuziConfig.h"

#include "urt/json/JsonWriter.h"
#include "urt/json/StructReader.h"

namespace ruzi_proxy::api {

using urt::json::JsonReader;
using urt::json::JsonWriter;
using urt::json::StructShape;

namespace {

std::array<std::uint8_t, 3> readRoutingId(JsonReader &reader)
{
    // Exactly three numbers; the only form accepted is the array.
    const auto &open = reader.next();
    if (open.kind != urt::json::TokenKind::StartArray)
        reader.failInvalidType(open, "an array of length 3");
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (reader.peek().kind == urt::json::TokenKind::EndArray)
            reader.failInvalidLength(i, "an array of length 3");
        bytes[i] = static_cast<std::uint8_t>(reader.readUnsigned(255, "u8"));
    }
    if (reader.next().kind != urt::json::TokenKind::EndArray)
        reader.fail("trailing characters");
    return bytes;
}

RuziSecretConfig readSecretConfig(JsonReader &reader)
{
    static const StructShape shape("struct RuziSecretConfig",
                                   {{"registration_id"}, {"api_token"}, {"secret_key"}, {"public_key"}});
    RuziSecretConfig c;
    readStruct(reader, shape, [&](std::size_t field) {
        switch (field) {
        case 0: c.registration_id = readRegistrationId(reader); break;
        case 1: c.api_token = urt::json::readUuid(reader); break;
        case 2: c.secret_key = reader.readString(); break;
        default: c.public_key = reader.readString(); break;
        }
    });
    return c;
}

RuziClientConfig readClientConfig(JsonReader &reader)
{
    static const StructShape shape("struct RuziClientConfig", {{"own_public_key"}, {"registration_id"}, {"interface"},
                                                               {"endpoint"}, {"public_key"}, {"routing_id"}});
    RuziClientConfig c;
    readStruct(reader, shape, [&](std::size_t field) {
        switch (field) {
        case 0: c.own_public_key = reader.readString(); break;
        case 1: c.registration_id = readRegistrationId(reader); break;
        case 2: c.interface = readRuziEndpoint(reader); break;
        case 3: c.endpoint = readRuziEndpoint(reader); break;
        case 4: c.public_key = reader.readString(); break;
        default: c.routing_id = readRoutingId(reader); break;
        }
    });
    return c;
}

RuziConfig readRuziConfigValue(JsonReader &reader)
{
    static const StructShape shape("struct RuziConfig", {{"secret_config"}, {"client_config"}});
    RuziConfig c;
    readStruct(reader, shape, [&](std::size_t field) {
        if (field == 0)
            c.secret_config = readSecretConfig(reader);
        else
            c.client_config = readClientConfig(reader);
    });
    return c;
}

void writeEndpoint(JsonWriter &w, const RuziEndpoint &e)
{
    w.beginObject();
    w.key("v4");
    w.string(e.v4.toString());
    w.key("v6");
    w.string(e.v6.toString());
    w.endObject();
}

void writeSecretConfig(JsonWriter &w, const RuziSecretConfig &c)
{
    w.beginObject();
    w.key("registration_id");
    writeRegistrationId(w, c.registration_id);
    w.key("api_token");
    urt::json::writeUuid(w, c.api_token);
    w.key("secret_key");
    w.string(c.secret_key);
    w.key("public_key");
    w.string(c.public_key);
    w.endObject();
}

void writeClientConfig(JsonWriter &w, const RuziClientConfig &c)
{
    w.beginObject();
    w.key("own_public_key");
    w.string(c.own_public_key);
    w.key("registration_id");
    writeRegistrationId(w, c.registration_id);
    w.key("interface");
    writeEndpoint(w, c.interface);
    w.key("endpoint");
    writeEndpoint(w, c.endpoint);
    w.key("public_key");
    w.string(c.public_key);
    w.key("routing_id");
    w.beginArray();
    for (std::uint8_t b : c.routing_id)
        w.unsignedNumber(b);
    w.endArray();
    w.endObject();
}

} // namespace

RuziEndpoint readRuziEndpoint(JsonReader &reader)
{
    static const StructShape shape("struct RuziEndpoint", {{"v4"}, {"v6"}});
    RuziEndpoint e;
    readStruct(reader, shape, [&](std::size_t field) {
        if (field == 0)
            e.v4 = urt::json::readIpv4Address(reader);
        else
            e.v6 = urt::json::readIpv6Address(reader);
    });
    return e;
}

urt::json::ReadResult<RuziConfig> readRuziConfig(std::string_view text)
{
    return urt::json::readWhole<RuziConfig>(text, readRuziConfigValue);
}

void writeRuziConfig(const RuziConfig &config, std::string &buffer)
{
    JsonWriter w(buffer);
    w.beginObject();
    w.key("secret_config");
    writeSecretConfig(w, config.secret_config);
    w.key("client_config");
    writeClientConfig(w, config.client_config);
    w.endObject();
}

} // namespace ruzi_proxy::api
