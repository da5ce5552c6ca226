/*
 * Queries the kernel's link, address and route tables and decodes the answers into plain structs.
 * Each public function builds a request in a local buffer with prepare(), fills in the fixed
 * header, and passes it to exchange() with a lambda that decodes one message. exchange() opens a
 * socket for each call, so no state is shared between calls. Failures travel as errno values, with
 * 0 for success.
 */
#include "linux/Netlink.h"

#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

namespace network_info::netlink {

namespace {

using Handler = std::function<void(const nlmsghdr *)>;

struct SocketClose {
    void operator()(mnl_socket *s) const { mnl_socket_close(s); }
};

// Bridges libmnl's C callback to the Handler whose address exchange() passes as data. MNL_CB_OK
// asks for the next message; the end of a dump is recognised by libmnl itself.
int dataCallback(const nlmsghdr *header, void *data)
{
    (*static_cast<Handler *>(data))(header);
    return MNL_CB_OK;
}

// Sends one request and runs the handler on every answer: until the end of
// a dump, or the single answer of a plain request.
int exchange(nlmsghdr *request, Handler handler)
{
    // The unique_ptr closes the socket on every return path. On those paths the errno value is
    // copied into the return value before the close runs.
    std::unique_ptr<mnl_socket, SocketClose> sock(mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC));
    if (!sock)
        return errno;
    if (mnl_socket_bind(sock.get(), 0, MNL_SOCKET_AUTOPID) < 0)
        return errno;
    const unsigned int portId = mnl_socket_get_portid(sock.get());
    // mnl_cb_run compares this number and the port id with those in the answers. Two calls within
    // one second get the same number, but each has its own socket.
    request->nlmsg_seq = static_cast<uint32_t>(time(nullptr));
    if (mnl_socket_sendto(sock.get(), request, request->nlmsg_len) < 0)
        return errno;
    std::vector<char> buffer(32768);
    for (;;) {
        ssize_t n = mnl_socket_recvfrom(sock.get(), buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        int r = mnl_cb_run(buffer.data(), static_cast<size_t>(n), request->nlmsg_seq, portId, dataCallback, &handler);
        // Covers kernel error messages as well as mismatched answers. The EIO fallback matters
        // because returning 0 would tell the caller that the request succeeded.
        if (r < 0)
            return errno ? errno : EIO;
        // A dump spans several datagrams and ends with a marker that yields MNL_CB_STOP. A plain
        // request has no such marker, so reading again after its answer would block.
        if (r == MNL_CB_STOP || !(request->nlmsg_flags & NLM_F_DUMP))
            return 0;
    }
}

// Runs fn on every attribute after the fixed header of the message.
template <class Fn>
void forEachAttribute(const nlmsghdr *m, std::size_t offset, Fn fn)
{
    // mnl_attr_ok gets the bytes left up to the tail, so the walk ends quietly at the first
    // attribute that does not fit.
    const char *tail = static_cast<const char *>(mnl_nlmsg_get_payload_tail(m));
    for (auto *attr = static_cast<const nlattr *>(mnl_nlmsg_get_payload_offset(m, offset));
         mnl_attr_ok(attr, static_cast<int>(tail - reinterpret_cast<const char *>(attr))); attr = mnl_attr_next(attr))
        fn(attr);
}

template <class Header>
nlmsghdr *prepare(char *buffer, uint16_t type, uint16_t flags, Header **payload)
{
    // libmnl zeroes both headers as it adds them, so the buffer needs no initialisation and fields
    // a caller leaves alone are 0. The returned pointer and *payload point into that buffer, which
    // must outlive the exchange.
    nlmsghdr *h = mnl_nlmsg_put_header(buffer);
    h->nlmsg_type = type;
    h->nlmsg_flags = flags;
    *payload = static_cast<Header *>(mnl_nlmsg_put_extra_header(h, sizeof(Header)));
    return h;
}

}  // namespace

// Appends without clearing `out`, so links decoded before a failure remain there alongside a
// non-zero result. The other dumps do the same.
int dumpLinks(std::vector<Link> &out)
{
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    ifinfomsg *info;
    nlmsghdr *h = prepare(buffer, RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP, &info);
    info->ifi_family = AF_UNSPEC;
    return exchange(h, [&](const nlmsghdr *m) {
        const auto *ifi = static_cast<const ifinfomsg *>(mnl_nlmsg_get_payload(m));
        Link link;
        link.index = static_cast<uint32_t>(ifi->ifi_index);
        link.type = ifi->ifi_type;
        link.flags = ifi->ifi_flags;
        forEachAttribute(m, sizeof(*ifi), [&](const nlattr *attr) {
            switch (mnl_attr_get_type(attr)) {
            case IFLA_IFNAME: link.name = mnl_attr_get_str(attr); break;
            case IFLA_OPERSTATE: link.operState = mnl_attr_get_u8(attr); break;
            case IFLA_ADDRESS: {
                const auto *p = static_cast<const uint8_t *>(mnl_attr_get_payload(attr));
                link.address.assign(p, p + mnl_attr_get_payload_len(attr));
                break;
            }
            default: break;
            }
        });
        out.push_back(std::move(link));
    });
}

int dumpAddresses(std::vector<Address> &out)
{
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    ifaddrmsg *ifa;
    nlmsghdr *h = prepare(buffer, RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP, &ifa);
    ifa->ifa_family = AF_UNSPEC;
    return exchange(h, [&](const nlmsghdr *m) {
        const auto *msg = static_cast<const ifaddrmsg *>(mnl_nlmsg_get_payload(m));
        if (msg->ifa_family != AF_INET && msg->ifa_family != AF_INET6)
            return;
        Address a;
        a.index = msg->ifa_index;
        a.family = msg->ifa_family;
        a.flags = msg->ifa_flags;
        a.scope = msg->ifa_scope;
        // Both are collected first and compared after the walk, so the result does not depend on
        // the order of the attributes.
        std::vector<uint8_t> local, address;
        forEachAttribute(m, sizeof(*msg), [&](const nlattr *attr) {
            const auto *p = static_cast<const uint8_t *>(mnl_attr_get_payload(attr));
            switch (mnl_attr_get_type(attr)) {
            case IFA_LOCAL: local.assign(p, p + mnl_attr_get_payload_len(attr)); break;
            case IFA_ADDRESS: address.assign(p, p + mnl_attr_get_payload_len(attr)); break;
            // Replaces the header's flags, which have only 8 bits; IFA_F_NOPREFIXROUTE (0x200),
            // for instance, fits only in this attribute.
            case IFA_FLAGS: a.flags = mnl_attr_get_u32(attr); break;
            case IFA_PROTO: a.proto = mnl_attr_get_u8(attr); break;
            default: break;
            }
        });
        // IFA_LOCAL is the interface's own address on point-to-point links.
        a.bytes = local.empty() ? address : local;
        // Also drops messages with neither attribute, whose length is 0, so every stored address
        // has the 4 or 16 bytes its family requires.
        if (a.bytes.size() == (a.family == AF_INET ? 4u : 16u))
            out.push_back(std::move(a));
    });
}

int dumpRoutes(int family, std::vector<Route> &out)
{
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    rtmsg *rt;
    nlmsghdr *h = prepare(buffer, RTM_GETROUTE, NLM_F_REQUEST | NLM_F_DUMP, &rt);
    rt->rtm_family = static_cast<unsigned char>(family);
    return exchange(h, [&](const nlmsghdr *m) {
        const auto *msg = static_cast<const rtmsg *>(mnl_nlmsg_get_payload(m));
        Route r;
        r.family = msg->rtm_family;
        r.dstLength = msg->rtm_dst_len;
        r.table = msg->rtm_table;
        r.type = msg->rtm_type;
        forEachAttribute(m, sizeof(*msg), [&](const nlattr *attr) {
            switch (mnl_attr_get_type(attr)) {
            // The header's table field has 8 bits, so an id such as 1000 can be read only from
            // this attribute.
            case RTA_TABLE: r.table = mnl_attr_get_u32(attr); break;
            case RTA_PRIORITY: r.priority = mnl_attr_get_u32(attr); break;
            case RTA_OIF: r.oif = mnl_attr_get_u32(attr); break;
            case RTA_MULTIPATH:
                // A multipath route lists its interfaces as next hops. Just the first is taken,
                // and an RTA_OIF value wins whichever attribute comes first. The length check
                // guards the read of the rtnexthop.
                if (r.oif == 0 && mnl_attr_get_payload_len(attr) >= sizeof(rtnexthop))
                    r.oif = static_cast<uint32_t>(static_cast<const rtnexthop *>(mnl_attr_get_payload(attr))->rtnh_ifindex);
                break;
            default: break;
            }
        });
        out.push_back(r);
    });
}

std::optional<uint32_t> routeInterfaceTo(int family, const std::vector<uint8_t> &address)
{
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    rtmsg *rt;
    nlmsghdr *h = prepare(buffer, RTM_GETROUTE, NLM_F_REQUEST, &rt);
    rt->rtm_family = static_cast<unsigned char>(family);
    // The prefix length is in bits: 4 bytes give 32 and 16 give 128, which asks about that one
    // address. Without NLM_F_DUMP the kernel looks up a single route instead of listing the table.
    rt->rtm_dst_len = static_cast<unsigned char>(address.size() * 8);
    mnl_attr_put(h, RTA_DST, address.size(), address.data());
    std::optional<uint32_t> oif;
    int r = exchange(h, [&](const nlmsghdr *m) {
        const auto *msg = static_cast<const rtmsg *>(mnl_nlmsg_get_payload(m));
        forEachAttribute(m, sizeof(*msg), [&](const nlattr *attr) {
            if (mnl_attr_get_type(attr) == RTA_OIF)
                oif = mnl_attr_get_u32(attr);
        });
    });
    // A failed request and an answer without an output interface look the same to the caller: no
    // value.
    if (r != 0)
        return std::nullopt;
    return oif;
}

}  // namespace network_info::netlink
