#include "urt/json/StructReader.h"

namespace urt::json {

int StructShape::indexOf(std::string_view key) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

std::string StructShape::positional() const
{
    std::string out(expected);
    out += " with " + std::to_string(fields.size());
    out += fields.size() == 1 ? " element" : " elements";
    return out;
}

int FieldTracker::take(const JsonReader &reader, std::string_view key)
{
    int index = m_shape.indexOf(key);
    if (index < 0)
        return -1;
    if (m_seen[index])
        reader.failDuplicateField(key);
    m_seen[index] = true;
    return index;
}

void FieldTracker::checkMissing(const JsonReader &reader) const
{
    for (std::size_t i = 0; i < m_seen.size(); ++i) {
        if (!m_seen[i] && !m_shape.fields[i].optional)
            reader.failMissingField(m_shape.fields[i].key);
    }
}

} // namespace urt::json
