#pragma once

namespace npl {

// Records the calling thread's last error and returns the given result.
template <typename T>
T fail(int error, T result);
void setLastError(int error);

template <typename T>
T fail(int error, T result)
{
    setLastError(error);
    return result;
}

} // namespace npl
