#include "ruzi_proxy/api/RegistrationRequest.h"

#include "urt/json/JsonWriter.h"

namespace ruzi_proxy::api {

namespace {

void writeOptional(urt::json::JsonWriter &w, const char *key, const std::optional<std::string> &value)
{
    if (!value)
        return;
    w.key(key);
    w.string(*value);
}

} // namespace

void writeRegistrationRequest(const RegistrationRequest &request, std::string &buffer)
{
    urt::json::JsonWriter w(buffer);
    w.beginObject();
    w.key("type");
    w.string(request.type);
    writeOptional(w, "model", request.model);
    writeOptional(w, "name", request.name);
    w.key("key");
    w.string(request.key);
    if (request.gateway_device_id) {
        w.key("gateway_device_id");
        urt::json::writeUuid(w, *request.gateway_device_id);
    }
    writeOptional(w, "os_version", request.os_version);
    w.endObject();
}

} // namespace ruzi_proxy::api
