/*
 * Writes request JSON into a wiping buffer and reads members out of parsed answers. parseObject
 * comes first, because the readers look members up with FindMember, which needs a JSON object. The
 * readers don't fail on a missing member or one of the wrong type: they give the caller's
 * fallback, an empty string or NULL. The text readers build on textMember, so a non-string value
 * counts as absent unless jsonTextMember serialises it.
 */
#include "CoreJson.h"

namespace zcore {

void JsonText::string(const char *name, std::string_view value)
{
    m_writer.Key(name);
    m_writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void JsonText::optional(const char *name, CFStringRef value)
{
    SecretString text = utf8Of(value);
    if (!text.empty())
        string(name, std::string_view(text.data(), text.size()));
}

Bytes JsonText::bytes() const
{
    return bytesOf(std::string_view(m_buffer.GetString(), m_buffer.GetSize()));
}

bool parseObject(const Bytes &json, rapidjson::Document &document)
{
    document.Parse(reinterpret_cast<const char *>(json.data()), json.size());
    // "[1]" parses without error but is refused here, since a later FindMember on an array would
    // break rapidjson's precondition.
    return !document.HasParseError() && document.IsObject();
}

int32_t intMember(const rapidjson::Value &object, const char *name, int32_t fallback)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd())
        return fallback;
    if (it->value.IsInt())
        return it->value.GetInt();
    if (it->value.IsInt64())
        return static_cast<int32_t>(it->value.GetInt64());
    if (it->value.IsBool())
        return it->value.GetBool() ? 1 : 0;
    // Fractions and texts end here: 1.5 or "7" gives the fallback, not a rounded or parsed number.
    return fallback;
}

int32_t boolMember(const rapidjson::Value &object, const char *name, int32_t fallback)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd())
        return fallback;
    if (it->value.IsBool())
        return it->value.GetBool() ? 1 : 0;
    if (it->value.IsNumber())
        return it->value.GetDouble() != 0 ? 1 : 0;
    return fallback;
}

std::string textMember(const rapidjson::Value &object, const char *name)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString())
        return {};
    // The explicit length keeps a text whole even when it holds an escaped NUL.
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

CFStringRef stringMember(const rapidjson::Value &object, const char *name)
{
    std::string text = textMember(object, name);
    return text.empty() ? nullptr : newString(text);
}

std::string serialise(const rapidjson::Value &value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

CFStringRef jsonTextMember(const rapidjson::Value &object, const char *name)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd())
        return nullptr;
    if (it->value.IsString())
        return stringMember(object, name);
    // Arrays, numbers, booleans and null give NULL.
    return it->value.IsObject() ? newString(serialise(it->value)) : nullptr;
}

}
