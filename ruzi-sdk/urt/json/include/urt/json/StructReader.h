#pragma once

#include "urt/json/JsonReader.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace urt::json {

struct FieldSpec {
    std::string_view key;
    bool optional = false;
};

// What a record looks like to the reader: the text invalid-type errors
// expect ("struct RuziEndpoint") and its fields in declared order, which is
// also their order in the positional (array) form.
struct StructShape {
    std::string_view expected;
    std::vector<FieldSpec> fields;

    StructShape(std::string_view e, std::initializer_list<FieldSpec> f) : expected(e), fields(f) {}

    // Keys compare byte for byte; -1 for a key the record does not know.
    int indexOf(std::string_view key) const;
    // "struct RuziEndpoint with 2 elements"
    std::string positional() const;
};

// Tracks which fields an object gave: repeated known keys and missing
// required keys are the faults it reports.
class FieldTracker {
public:
    explicit FieldTracker(const StructShape &shape) : m_shape(shape), m_seen(shape.fields.size(), false) {}

    // The field index for key, or -1 to skip the value.
    int take(const JsonReader &reader, std::string_view key);
    void checkMissing(const JsonReader &reader) const;

private:
    const StructShape &m_shape;
    std::vector<bool> m_seen;
};

// A key of a buffered object and where its value's tokens start.
struct BufferedEntry {
    std::string key;
    std::size_t valuePosition = 0;
};

// Reads one record in object or positional form. readField(index) reads the
// value of field `index` at the reader's cursor; optional fields take null
// there themselves.
template <class F>
void readStruct(JsonReader &reader, const StructShape &shape, F &&readField)
{
    const Token &open = reader.next();
    if (open.kind == TokenKind::StartObject) {
        FieldTracker tracker(shape);
        for (;;) {
            const Token &key = reader.next();
            if (key.kind == TokenKind::EndObject)
                break;
            int index = tracker.take(reader, key.text);
            if (index < 0)
                reader.skipValue();
            else
                readField(static_cast<std::size_t>(index));
        }
        tracker.checkMissing(reader);
    } else if (open.kind == TokenKind::StartArray) {
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if (reader.peek().kind == TokenKind::EndArray)
                reader.failInvalidLength(i, shape.positional());
            readField(i);
        }
        if (reader.next().kind != TokenKind::EndArray)
            reader.fail("trailing characters");
    } else {
        reader.failInvalidType(open, shape.expected);
    }
}

// Reads one record in object form from entries buffered earlier (a tagged
// union stores its keys before it knows which record they belong to). The
// reader's cursor is left where it was.
template <class F>
void readStructFromEntries(JsonReader &reader, const StructShape &shape, const std::vector<BufferedEntry> &entries,
                           F &&readField)
{
    std::size_t saved = reader.position();
    FieldTracker tracker(shape);
    for (const BufferedEntry &entry : entries) {
        int index = tracker.take(reader, entry.key);
        if (index < 0)
            continue;
        reader.seek(entry.valuePosition);
        readField(static_cast<std::size_t>(index));
    }
    reader.seek(saved);
    tracker.checkMissing(reader);
}

} // namespace urt::json

namespace urt::json {

// Reads a JSON array, one element at a time with readElement(reader).
template <class F>
void readSequence(JsonReader &reader, F &&readElement)
{
    const Token &open = reader.next();
    if (open.kind != TokenKind::StartArray)
        reader.failInvalidType(open, "a sequence");
    while (reader.peek().kind != TokenKind::EndArray)
        readElement(reader);
    reader.next();
}

} // namespace urt::json
