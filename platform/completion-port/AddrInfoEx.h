#pragma once
// Asynchronous name resolution in the manner of GetAddrInfoExW with a
// completion routine: the call returns ERROR_IO_PENDING and a cancel handle,
// and the routine later runs on a resolver thread with the error code and the
// result list (which the routine frees with freeAddrInfoEx). Hints are all
// zero, as the runtime passes them: one entry per address, any family.
#include "Overlapped.h"

#include <cstdint>
#include <netdb.h>

namespace cport {

using AddrInfoCompletion = void (*)(uint32_t error, addrinfo *result, Overlapped *overlapped);

// Starts the resolution of `name` (UTF-8). Returns ERROR_IO_PENDING and sets
// `cancelHandle`, or an error code when no resolver thread can be started.
uint32_t getAddrInfoEx(const char *name, Overlapped *overlapped, AddrInfoCompletion routine,
                       uint64_t &cancelHandle);
// GetAddrInfoExCancel: the routine then runs with WSA_E_CANCELLED. A handle
// whose call already completed gives ERROR_INVALID_HANDLE.
uint32_t getAddrInfoExCancel(uint64_t cancelHandle);
void freeAddrInfoEx(addrinfo *list);

}  // namespace cport
