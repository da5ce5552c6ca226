#pragma once
// A name resolution through the system resolver, awaited by a task. An address
// literal is answered at once; any other name goes to a resolver thread whose
// completion routine wakes the task. Destroying a pending lookup cancels it:
// the late completion only frees memory and wakes nobody.
#include "AddrInfoEx.h"
#include "net/SocketAddress.h"
#include "rt/Poll.h"
#include "rt/RefCounted.h"
#include "rt/Result.h"
#include "rt/Waker.h"

#include <mutex>
#include <optional>
#include <string>

namespace urt::dns::windows {

// Shared between the awaiting task and the resolver's completion routine;
// every field below `lock` is guarded by it.
struct LookupState final : RefCounted {
    LookupState();
    ~LookupState() override;

    cport::Overlapped overlapped;  // hEvent points back at the state
    std::mutex lock;
    std::optional<uint64_t> cancelHandle;
    Waker waker;
    std::optional<net::AddressList> addresses;
    addrinfo *resultList = nullptr;
    int32_t errorCode = 0;
    bool completed = false;

    // Live states in the process, for tests that prove nothing is left behind.
    static int64_t liveCount();
};

class Lookup {
public:
    static Lookup create(std::string host);
    Lookup(Lookup &&) noexcept = default;
    Lookup &operator=(Lookup &&) noexcept = default;
    ~Lookup();

    // dns_lookup_async: the addresses in the resolver's order, or an error
    // "GetAddrInfoExW error <code>".
    Poll<Result<net::AddressList>> poll(Context &cx);
    const std::string &host() const { return host_; }

private:
    explicit Lookup(std::string host);
    Poll<Result<net::AddressList>> submit();
    static void onLookupComplete(uint32_t error, addrinfo *result, cport::Overlapped *overlapped);

    std::string host_;
    Ref<LookupState> state_;
    bool started_ = false;
};

// The addresses of a resolver list, in list order; other families skipped.
net::AddressList collectAddresses(const addrinfo *list);

}  // namespace urt::dns::windows
