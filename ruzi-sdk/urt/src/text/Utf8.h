#pragma once
// UTF-8 checks for texts that come from the host or the system.
#include <string>
#include <string_view>

namespace urt::text {

bool isValidUtf8(std::string_view bytes);
// The text with every invalid sequence replaced by U+FFFD.
std::string lossyUtf8(std::string_view bytes);

}  // namespace urt::text
