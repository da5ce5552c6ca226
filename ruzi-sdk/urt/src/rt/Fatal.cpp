#include "rt/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace urt {

void fatal(std::string_view message)
{
    std::fprintf(stderr, "urt fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace urt
