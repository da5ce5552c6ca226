#include "NplError.h"

#include "npl/NPL.h"

namespace {
thread_local int lastError = NPL_ERROR_NONE;
}

namespace npl {

void setLastError(int error)
{
    lastError = error;
}

} // namespace npl

extern "C" int NPLGetLastError(void)
{
    return lastError;
}
