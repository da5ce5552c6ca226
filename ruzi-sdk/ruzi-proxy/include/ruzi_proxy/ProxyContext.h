#pragma once
// The state of one started proxy, shared by the handle, the run loop, the
// watcher and the packet tasks; fixed after construction except the network
// information, which the watcher replaces under its lock.
#include "connector/ProxyCredentials.h"
#include "network_info/SharedNetworkInfo.h"
#include "ruzi_proxy/ProxyStatusCallback.h"
#include "urt/json/IpAddress.h"
#include "wireguard/Tunnel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ruzi_proxy {

struct ProxyContext {
    std::shared_ptr<wireguard::Tunnel> tunnel;
    ProxyStatusCallback statusCallback;
    std::shared_ptr<network_info::SharedNetworkInfo> networkInfo;
    urt::json::Ipv4Address edgeV4;
    urt::json::Ipv4Address interfaceV4;
    std::array<uint8_t, 3> routingId{};  // bytes 1 to 3 of every message of four or more bytes sent
    urt::json::Ipv6Address edgeV6;
    urt::json::Ipv6Address interfaceV6;
    proxy::connector::SharedCredentials credentials;  // what the local proxy's clients must give
};

}  // namespace ruzi_proxy
