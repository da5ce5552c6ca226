#include "ruzi_proxy/api/RegistrationResponse.h"

#include "urt/json/StructReader.h"

#include <limits>

namespace ruzi_proxy::api {

using urt::json::JsonReader;
using urt::json::StructShape;

namespace {

RuziServerEndpoint readServerEndpoint(JsonReader &reader)
{
    static const StructShape shape("struct RuziServerEndpoint", {{"v4"}, {"v6"}});
    RuziServerEndpoint e;
    readStruct(reader, shape, [&](std::size_t field) {
        if (field == 0)
            e.v4 = urt::json::readSocketAddressV4(reader);
        else
            e.v6 = urt::json::readSocketAddressV6(reader);
    });
    return e;
}

RuziServer readServer(JsonReader &reader)
{
    static const StructShape shape("struct RuziServer", {{"public_key"}, {"endpoint"}});
    RuziServer s;
    readStruct(reader, shape, [&](std::size_t field) {
        if (field == 0)
            s.public_key = reader.readString();
        else
            s.endpoint = readServerEndpoint(reader);
    });
    return s;
}

RuziInterface readInterface(JsonReader &reader)
{
    static const StructShape shape("struct RuziInterface", {{"addresses"}});
    RuziInterface i;
    readStruct(reader, shape, [&](std::size_t) { i.addresses = readRuziEndpoint(reader); });
    return i;
}

RuziConfigurationResponse readConfigurationResponse(JsonReader &reader)
{
    static const StructShape shape("struct RuziConfigurationResponse", {{"client_id"}, {"peers"}, {"interface"}});
    RuziConfigurationResponse c;
    readStruct(reader, shape, [&](std::size_t field) {
        switch (field) {
        case 0: c.client_id = reader.readString(); break;
        case 1: urt::json::readSequence(reader, [&](JsonReader &r) { c.peers.push_back(readServer(r)); }); break;
        default: c.interface = readInterface(reader); break;
        }
    });
    return c;
}

RuziApiErrorMessage readErrorMessage(JsonReader &reader)
{
    static const StructShape shape("struct RuziApiErrorMessage", {{"code"}, {"message", true}});
    RuziApiErrorMessage m;
    readStruct(reader, shape, [&](std::size_t field) {
        if (field == 0)
            m.code = reader.readUnsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
        else if (!reader.takeNull())
            m.message = reader.readString();
    });
    return m;
}

RuziRegistrationResponse readApiResponseValue(JsonReader &reader)
{
    static const StructShape shape("struct RuziApiResponse", {{"result"}});
    RuziRegistrationResponse r;
    readStruct(reader, shape, [&](std::size_t) { r = readRuziRegistrationResponse(reader); });
    return r;
}

std::vector<RuziApiErrorMessage> readErrorResponseValue(JsonReader &reader)
{
    static const StructShape shape("struct RuziApiErrorResponse", {{"errors"}});
    std::vector<RuziApiErrorMessage> errors;
    readStruct(reader, shape, [&](std::size_t) {
        urt::json::readSequence(reader, [&](JsonReader &r) { errors.push_back(readErrorMessage(r)); });
    });
    return errors;
}

} // namespace

RuziRegistrationResponse readRuziRegistrationResponse(JsonReader &reader)
{
    static const StructShape shape("struct RuziRegistrationResponse",
                                   {{"id"}, {"key"}, {"token", true}, {"account"}, {"config"}});
    RuziRegistrationResponse r;
    readStruct(reader, shape, [&](std::size_t field) {
        switch (field) {
        case 0: r.id = reader.readString(); break;
        case 1: r.key = reader.readString(); break;
        case 2:
            if (!reader.takeNull())
                r.token = urt::json::readUuid(reader);
            break;
        case 3: r.account = readRuziAccount(reader); break;
        default: r.config = readConfigurationResponse(reader); break;
        }
    });
    return r;
}

urt::json::ReadResult<RuziRegistrationResponse> readRuziApiResponse(std::string_view body)
{
    return urt::json::readWhole<RuziRegistrationResponse>(body, readApiResponseValue);
}

urt::json::ReadResult<std::vector<RuziApiErrorMessage>> readRuziApiErrorResponse(std::string_view body)
{
    return urt::json::readWhole<std::vector<RuziApiErrorMessage>>(body, readErrorResponseValue);
}

} // namespace ruzi_proxy::api
