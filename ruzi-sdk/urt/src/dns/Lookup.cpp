#include "dns/Lookup.h"

#include "WinCodes.h"
#include "net/os/Socket.h"

#include <atomic>
#include <cstring>
#include <netinet/in.h>

namespace urt::dns::windows {
namespace {

std::atomic<int64_t> liveStates{0};

IoError lookupError(uint32_t code)
{
    return IoError::withMessage(IoError::Kind::Other, "GetAddrInfoExW error " + std::to_string(code));
}

void startSocketLayerOnce()
{
    net::os::ensureNetworkInit();
}

}  // namespace

LookupState::LookupState()
{
    overlapped.hEvent = this;
    liveStates.fetch_add(1, std::memory_order_relaxed);
}

LookupState::~LookupState()
{
    cport::freeAddrInfoEx(resultList);
    liveStates.fetch_sub(1, std::memory_order_relaxed);
}

int64_t LookupState::liveCount()
{
    return liveStates.load(std::memory_order_acquire);
}

net::AddressList collectAddresses(const addrinfo *list)
{
    net::AddressList out;
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        if (!entry->ai_addr)
            continue;
        if (entry->ai_family == AF_INET) {
            std::array<uint8_t, 4> bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in *>(entry->ai_addr)->sin_addr, 4);
            out.push_back(net::IpAddress::v4(bytes));
        } else if (entry->ai_family == AF_INET6) {
            std::array<uint8_t, 16> bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6 *>(entry->ai_addr)->sin6_addr, 16);
            out.push_back(net::IpAddress::v6(bytes));
        }
    }
    return out;
}

Lookup::Lookup(std::string host) : host_(std::move(host)), state_(makeRef<LookupState>()) {}

Lookup Lookup::create(std::string host)
{
    startSocketLayerOnce();
    return Lookup(std::move(host));
}

Lookup::~Lookup()
{
    if (!started_ || !state_)
        return;
    std::optional<uint64_t> handle;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (!state_->completed) {
            state_->completed = true;
            handle = std::exchange(state_->cancelHandle, std::nullopt);
        }
    }
    // Outside the lock: a completion waiting for it is never held up.
    if (handle)
        cport::getAddrInfoExCancel(*handle);
}

Poll<Result<net::AddressList>> Lookup::poll(Context &cx)
{
    if (!started_) {
        if (std::optional<net::IpAddress> literal = net::IpAddress::parse(host_))
            return Result<net::AddressList>(net::AddressList{*literal});
    }
    Ref<LookupState> keep = state_;
    std::lock_guard<std::mutex> guard(keep->lock);
    if (keep->completed) {
        if (std::optional<net::AddressList> list = std::exchange(keep->addresses, std::nullopt))
            return Result<net::AddressList>(std::move(*list));
        return Result<net::AddressList>(lookupError(static_cast<uint32_t>(keep->errorCode)));
    }
    keep->waker = cx.waker().clone();
    if (started_)
        return std::nullopt;
    started_ = true;
    return submit();
}

// Called with the state's lock held.
Poll<Result<net::AddressList>> Lookup::submit()
{
    state_->addOwner();  // the resolver call's owner, given up by the routine
    uint64_t handle = 0;
    uint32_t rc = cport::getAddrInfoEx(host_.c_str(), &state_->overlapped, onLookupComplete, handle);
    if (rc == cport::win::ERROR_IO_PENDING) {
        state_->cancelHandle = handle;
        return std::nullopt;
    }
    state_->releaseOwner();
    state_->completed = true;
    return Result<net::AddressList>(lookupError(rc));
}

void Lookup::onLookupComplete(uint32_t error, addrinfo *result, cport::Overlapped *overlapped)
{
    auto *state = static_cast<LookupState *>(overlapped->hEvent);
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->cancelHandle.reset();
        if (error == cport::win::WSA_E_CANCELLED || state->completed) {
            cport::freeAddrInfoEx(result);
        } else {
            state->waker.wakeByRef();  // stays stored
            state->completed = true;
            state->errorCode = static_cast<int32_t>(error);
            if (error == 0 && result)
                state->addresses = collectAddresses(result);
            cport::freeAddrInfoEx(result);
        }
    }
    state->releaseOwner();
}

}  // namespace urt::dns::windows
