#pragma once

#include "urt/json/JsonError.h"
#include "urt/json/JsonReader.h"

#include <string_view>
#include <utility>
#include <variant>

namespace urt::json {

// A record read from JSON text, or the one error that ended the read.
template <class T>
class ReadResult {
public:
    ReadResult(T value) : m_state(std::move(value)) {}
    ReadResult(JsonError error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const JsonError &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, JsonError> m_state;
};

// Reads one complete text with readRoot(JsonReader&) -> T.
template <class T, class F>
ReadResult<T> readWhole(std::string_view text, F &&readRoot)
{
    T value{};
    JsonError error;
    if (readDocument(text, std::forward<F>(readRoot), value, error))
        return ReadResult<T>(std::move(value));
    return ReadResult<T>(std::move(error));
}

} // namespace urt::json
