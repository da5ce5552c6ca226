#include "AddrInfoEx.h"

#include "WinCodes.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace cport {
namespace {

// Cancel handles are looked up in a table, like the handles they stand for,
// so a late or repeated cancel never touches freed memory.
struct Registry {
    std::mutex lock;
    uint64_t nextHandle = 1;
    std::unordered_map<uint64_t, bool> cancelled;  // handle -> cancel asked
};

Registry &registry()
{
    static Registry *instance = new Registry();  // outlives resolver threads at exit
    return *instance;
}

// glibc answers all-zero hints with one entry per socket type; the original
// gives one per address. Ask for stream entries and clear the type.
addrinfo *resolve(const std::string &name, uint32_t &error)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        error = win::errorFromGai(rc, errno);
        return nullptr;
    }
    for (addrinfo *entry = list; entry; entry = entry->ai_next) {
        entry->ai_socktype = 0;
        entry->ai_protocol = 0;
    }
    error = win::ERROR_SUCCESS;
    return list;
}

void runLookup(std::string name, Overlapped *overlapped, AddrInfoCompletion routine, uint64_t handle)
{
    uint32_t error = 0;
    addrinfo *list = resolve(name, error);
    bool cancelled;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        cancelled = r.cancelled[handle];
        r.cancelled.erase(handle);
    }
    routine(cancelled ? win::WSA_E_CANCELLED : error, list, overlapped);
}

}  // namespace

uint32_t getAddrInfoEx(const char *name, Overlapped *overlapped, AddrInfoCompletion routine,
                       uint64_t &cancelHandle)
{
    Registry &r = registry();
    uint64_t handle;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        handle = r.nextHandle++;
        r.cancelled.emplace(handle, false);
    }
    try {
        std::thread(runLookup, std::string(name), overlapped, routine, handle).detach();
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> guard(r.lock);
        r.cancelled.erase(handle);
        return win::ERROR_NOT_ENOUGH_MEMORY;
    }
    cancelHandle = handle;
    return win::ERROR_IO_PENDING;
}

uint32_t getAddrInfoExCancel(uint64_t cancelHandle)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.cancelled.find(cancelHandle);
    if (it == r.cancelled.end())
        return win::ERROR_INVALID_HANDLE;
    it->second = true;
    return win::ERROR_SUCCESS;
}

void freeAddrInfoEx(addrinfo *list)
{
    if (list)
        ::freeaddrinfo(list);
}

}  // namespace cport
