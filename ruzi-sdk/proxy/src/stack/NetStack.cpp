#include "stack/NetStack.h"

#include "stack/LwipAddress.h"

#include <lwip/etharp.h>
#include <lwip/ethip6.h>
#include <lwip/init.h>
#include <lwip/nd6.h>
#include <lwip/priv/nd6_priv.h>
#include <lwip/tcp.h>
#include <lwip/timeouts.h>
#include <netif/ethernet.h>

#include <algorithm>
#include <cstring>

namespace proxy {

namespace {

std::mutex &lwipLock()
{
    static std::mutex lock;
    return lock;
}

// lwIP runs without its own thread (built with NO_SYS): lwip_init once, then
// every call comes from a stack's owner under lwipLock().
void initLwipOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { lwip_init(); });
}

}  // namespace

std::shared_ptr<NetStack> NetStack::create(const urt::net::IpAddress &ipv4, const urt::net::IpAddress &ipv6,
                                           urt::signal::Signal wake)
{
    initLwipOnce();
    std::shared_ptr<NetStack> stack(new NetStack(ipv4, ipv6, std::move(wake)));
    auto guard = stack->lock();
    stack->addInterface();
    return stack;
}

NetStack::NetStack(const urt::net::IpAddress &ipv4, const urt::net::IpAddress &ipv6, urt::signal::Signal wake)
    : ipv4_(ipv4), ipv6_(ipv6), device_(std::move(wake)), scratch_(0xffff)
{
}

NetStack::~NetStack()
{
    auto guard = lock();
    sockets_.forEach([](TcpSocket &socket) { socket.abort(); });
    sockets_ = SocketSet();
    nd6_cleanup_netif(&interface_);  // its neighbours and the router entry
    netif_remove(&interface_);
}

std::unique_lock<std::mutex> NetStack::lock() const { return std::unique_lock<std::mutex>(lwipLock()); }

void NetStack::addInterface()
{
    ip_addr_t address = toLwip(ipv4_);
    ip4_addr_t mask;
    IP4_ADDR(&mask, 255, 255, 255, 255);
    // The gateway is the interface's own address.
    netif_add(&interface_, ip_2_ip4(&address), &mask, ip_2_ip4(&address), this, &NetStack::initInterface,
              ethernet_input);
    // Slot 0 is where lwIP takes the source of its solicitations from.
    ip_addr_t address6 = toLwip(ipv6_);
    netif_ip6_addr_set(&interface_, 0, ip_2_ip6(&address6));
    netif_ip6_addr_set_state(&interface_, 0, IP6_ADDR_PREFERRED);  // no duplicate detection
    netif_set_up(&interface_);
    netif_set_link_up(&interface_);
    interface_.rs_count = 0;  // no router solicitations
    ensureIpv6Router();
}

signed char NetStack::initInterface(netif *interface)
{
    interface->name[0] = 'r';
    interface->name[1] = 'z';
    interface->hwaddr_len = 6;
    std::copy(VirtualDevice::kStackMac.begin(), VirtualDevice::kStackMac.end(), interface->hwaddr);
    interface->mtu = VirtualDevice::kMtu;
#if LWIP_ND6_ALLOW_RA_UPDATES
    interface->mtu6 = VirtualDevice::kMtu;
#endif
    interface->flags = NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_ETHERNET;
    interface->output = etharp_output;
    interface->output_ip6 = ethip6_output;
    interface->linkoutput = &NetStack::linkOutput;
    return ERR_OK;
}

// lwIP has no configured IPv6 default route, only routers it learnt. The
// stack's own address is entered as its default router, so the stack solicits
// its own address for every off-link destination and the virtual peer answers.
// lwIP forgets a neighbour that stays unanswered; the entry is then put back.
void NetStack::ensureIpv6Router()
{
    for (int r = 0; r < LWIP_ND6_NUM_ROUTERS; ++r) {
        nd6_neighbor_cache_entry *n = default_router_list[r].neighbor_entry;
        if (n && n->netif == &interface_ && n->isrouter)
            return;
    }
    int router = -1;
    for (int r = 0; r < LWIP_ND6_NUM_ROUTERS && router < 0; ++r)
        if (!default_router_list[r].neighbor_entry)
            router = r;
    int neighbour = -1;
    for (int i = 0; i < LWIP_ND6_NUM_NEIGHBORS && neighbour < 0; ++i)
        if (neighbor_cache[i].state == ND6_NO_ENTRY)
            neighbour = i;
    if (router < 0 || neighbour < 0)
        return;  // every slot is taken by other stacks; IPv6 waits for one
    nd6_neighbor_cache_entry &n = neighbor_cache[neighbour];
    std::memset(&n, 0, sizeof n);
    ip_addr_t own = toLwip(ipv6_);
    ip6_addr_copy(n.next_hop_address, *ip_2_ip6(&own));
    n.netif = &interface_;
    n.state = ND6_INCOMPLETE;
    n.isrouter = 1;
    default_router_list[router].neighbor_entry = &n;
    default_router_list[router].invalidation_timer = UINT32_MAX;
    default_router_list[router].flags = 0;
    nd6_tmr();  // sends the first solicitation now rather than within a second
}

signed char NetStack::linkOutput(netif *interface, pbuf *p)
{
    auto *self = static_cast<NetStack *>(interface->state);
    Frame frame(p->tot_len);
    pbuf_copy_partial(p, frame.data(), p->tot_len, 0);
    self->device_.transmit(std::move(frame));
    return ERR_OK;
}

void NetStack::feed(const Frame &frame)
{
    if (frame.size() > 0xffff)
        return;
    pbuf *p = pbuf_alloc(PBUF_RAW, static_cast<u16_t>(frame.size()), PBUF_RAM);
    if (!p)
        return;
    pbuf_take(p, frame.data(), static_cast<u16_t>(frame.size()));
    if (interface_.input(p, &interface_) != ERR_OK)
        pbuf_free(p);
}

bool NetStack::poll()
{
    while (std::optional<Frame> frame = device_.takeReceived())
        feed(*frame);
    sys_check_timeouts();
    ensureIpv6Router();
    bool changed = false;
    sockets_.forEach([&](TcpSocket &socket) {
        socket.flush();
        socket.detachIfTimeWait();
        changed = socket.takeChanged() || changed;
    });
    return changed;
}

std::optional<std::chrono::milliseconds> NetStack::nextPollDelay() const
{
    u32_t sleep = sys_timeouts_sleeptime();
    if (sleep == SYS_TIMEOUTS_SLEEPTIME_INFINITE)
        return std::nullopt;
    return std::chrono::milliseconds(sleep);
}

urt::Result<SocketHandle> NetStack::openTcp(const ConnectionKey &key, std::size_t bufferSize,
                                            const WakerFactory &makeWaker,
                                            const std::function<void()> &registerClient)
{
    auto guard = lock();
    auto socket = std::make_unique<TcpSocket>(bufferSize, &interface_);
    urt::net::SocketAddress local(key.remote.isV6() ? ipv6_ : ipv4_, key.localPort);
    if (int err = socket->connect(local, key.remote); err != ERR_OK)
        return urt::IoError::withMessage(urt::IoError::Kind::Other, socket->errorText());
    registerClient();
    TcpSocket &added = *socket;
    SocketHandle handle = sockets_.add(std::move(socket));
    sockets_.retain(handle);
    added.setWaker(makeWaker(handle));
    portHandles_[key] = handle;
    poll();
    return handle;
}

void NetStack::closeTcp(const ConnectionKey &key, SocketHandle handle)
{
    sockets_.tcp(handle).abort();
    auto it = portHandles_.find(key);
    if (it != portHandles_.end() && it->second == handle)
        portHandles_.erase(it);
    sockets_.release(handle);
    sockets_.prune();
}

}  // namespace proxy
