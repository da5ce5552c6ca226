#include "urt/json/KeyPair.h"

#include "urt/json/JsonWriter.h"
#include "urt/json/StructReader.h"

namespace urt::json {

KeyPair readKeyPairValue(JsonReader &reader)
{
    static const StructShape shape("struct KeyPair", {{"priv_key"}, {"pub_key"}});
    KeyPair pair;
    readStruct(reader, shape, [&](std::size_t field) {
        (field == 0 ? pair.priv_key : pair.pub_key) = reader.readString();
    });
    return pair;
}

ReadResult<KeyPair> readKeyPair(std::string_view text)
{
    return readWhole<KeyPair>(text, readKeyPairValue);
}

void writeKeyPair(std::string &out, const KeyPair &pair)
{
    JsonWriter w(out);
    w.beginObject();
    w.key("priv_key");
    w.string(pair.priv_key);
    w.key("pub_key");
    w.string(pair.pub_key);
    w.endObject();
}

} // namespace urt::json
