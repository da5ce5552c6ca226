#pragma once
// A value or an IoError.
#include "rt/Fatal.h"
#include "rt/IoError.h"

#include <optional>
#include <utility>

namespace urt {

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(IoError error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T &value()
    {
        if (!value_)
            fatal("called `value` on an error result: " + error().describe());
        return *value_;
    }
    const IoError &error() const { return *error_; }
    T *operator->() { return &value(); }
    T &operator*() { return value(); }

private:
    std::optional<T> value_;
    std::optional<IoError> error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(IoError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const IoError &error() const { return *error_; }

private:
    std::optional<IoError> error_;
};

}  // namespace urt
