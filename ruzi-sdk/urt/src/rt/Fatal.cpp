#include "rt/Fatal.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

namespace urt {

void fatal(std::string_view message)
{
    std::fprintf(stderr, "urt fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    void *frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
    std::abort();
}

}  // namespace urt
