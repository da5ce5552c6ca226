#pragma once
#include <string_view>

namespace urt {

// A broken invariant of the runtime's own data: the message goes to stderr and
// the process aborts, since memory ownership can no longer be trusted.
[[noreturn]] void fatal(std::string_view message);

}  // namespace urt
