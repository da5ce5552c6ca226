// JSON of request texts and answers, on rapidjson. Texts that hold tokens
// are built in wiping buffers.
#pragma once

#include "CoreBytes.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <CoreFoundation/CoreFoundation.h>

namespace zcore {

// A writer whose text is wiped when it goes.
class JsonText
{
public:
    JsonText() : m_writer(m_buffer) {}
    ~JsonText() { wipe(const_cast<char *>(m_buffer.GetString()), m_buffer.GetSize()); }
    JsonText(const JsonText &) = delete;
    JsonText &operator=(const JsonText &) = delete;

    rapidjson::Writer<rapidjson::StringBuffer> &w() { return m_writer; }
    void key(const char *name) { m_writer.Key(name); }
    void string(const char *name, std::string_view value);
    // Leaves a NULL or empty text out.
    void optional(const char *name, CFStringRef value);
    Bytes bytes() const;

private:
    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};

// Parses an object; false for anything else.
bool parseObject(const Bytes &json, rapidjson::Document &document);
int32_t intMember(const rapidjson::Value &object, const char *name, int32_t fallback);
// true/false or a number (non-zero is true).
int32_t boolMember(const rapidjson::Value &object, const char *name, int32_t fallback);
// A new string object for a text member, NULL when absent or empty.
CFStringRef stringMember(const rapidjson::Value &object, const char *name);
std::string textMember(const rapidjson::Value &object, const char *name);
// The member as JSON text (strings as their text, objects serialised).
CFStringRef jsonTextMember(const rapidjson::Value &object, const char *name);
std::string serialise(const rapidjson::Value &value);

}
