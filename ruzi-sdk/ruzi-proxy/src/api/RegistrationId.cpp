#include "ruzi_proxy/api/RegistrationId.h"

#include "urt/json/JsonReader.h"
#include "urt/json/JsonWriter.h"

namespace ruzi_proxy::api {

using urt::json::JsonReader;
using urt::json::TokenKind;
using urt::json::Uuid;

namespace {

bool tryPlain(JsonReader &reader, Uuid &out)
{
    const auto &t = reader.peek();
    if (t.kind != TokenKind::String)
        return false;
    auto uuid = Uuid::parse(t.text);
    if (!uuid)
        return false;
    out = *uuid;
    return true;
}

bool tryPaired(JsonReader &reader, std::size_t end, Uuid &out)
{
    if (reader.next().kind != TokenKind::StartArray || !tryPlain(reader, out))
        return false;
    reader.next();
    return reader.next().kind == TokenKind::Null && reader.next().kind == TokenKind::EndArray
        && reader.position() == end;
}

} // namespace

RegistrationId readRegistrationId(JsonReader &reader)
{
    // Buffer the whole value first, so that a failed try can start over.
    std::size_t start = reader.position();
    reader.skipValue();
    std::size_t end = reader.position();
    Uuid uuid;
    reader.seek(start);
    if (tryPlain(reader, uuid)) {
        reader.seek(end);
        return RegistrationId::plain(uuid);
    }
    reader.seek(start);
    bool paired = tryPaired(reader, end, uuid);
    reader.seek(end);
    if (!paired)
        reader.fail("data did not match any variant of untagged enum RegistrationId");
    return RegistrationId::paired(uuid);
}

void writeRegistrationId(urt::json::JsonWriter &writer, const RegistrationId &id)
{
    if (id.form == RegistrationId::Form::Plain) {
        urt::json::writeUuid(writer, id.uuid);
        return;
    }
    writer.beginArray();
    urt::json::writeUuid(writer, id.uuid);
    writer.null();
    writer.endArray();
}

} // namespace ruzi_proxy::api
