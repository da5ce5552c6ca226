#pragma once
// A value or an IoError.
#include "rt/Fatal.h"
#include "rt/IoError.h"

#include <utility>
#include <variant>

namespace urt {

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(IoError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value()
    {
        if (!ok())
            fatal("called `value` on an error result: " + error().describe());
        return std::get<0>(v_);
    }
    const IoError &error() const { return std::get<1>(v_); }
    T *operator->() { return &value(); }
    T &operator*() { return value(); }

private:
    std::variant<T, IoError> v_;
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
