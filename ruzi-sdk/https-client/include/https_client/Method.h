#pragma once

#include <cstdint>
#include <string_view>

namespace https_client {

// The request methods, numbered as callers store them.
enum class Method : std::uint8_t { Post = 0, Get = 1, Head = 2, Put = 3, Delete = 4, Patch = 5 };

// The text of the request line: "POST", "GET", ...
std::string_view methodText(Method method);

} // namespace https_client
