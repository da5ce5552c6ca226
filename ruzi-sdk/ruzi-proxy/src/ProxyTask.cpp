#include "ruzi_proxy/ProxyTask.h"

#include "signal/Signal.h"

namespace ruzi_proxy {

urt::Async<void> run_proxy_task(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize, uint16_t port)
{
    (void)stackBufferSize;
    (void)port;
    urt::signal::Signal never = urt::signal::Signal::create();
    co_await never.wait();
    context.reset();
}

uint32_t localIndexAt(uint64_t seconds, uint32_t nanoseconds)
{
    const uint64_t total = seconds * 1000000000ull + nanoseconds;  // wraps as the 64-bit sum does
    return static_cast<uint32_t>(total % (1ull << 32)) & 0xFFFFFF;
}

}  // namespace ruzi_proxy
