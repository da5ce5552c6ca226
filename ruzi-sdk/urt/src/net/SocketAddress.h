#pragma once
// IP addresses and socket addresses (IPv4: address and port; IPv6: address,
// port, flow information and scope id), and their system forms.
#include "rt/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

namespace urt::net {

class IpAddress {
public:
    IpAddress() = default;
    static IpAddress v4(std::array<uint8_t, 4> bytes);
    static IpAddress v6(std::array<uint8_t, 16> bytes);
    // Strict literal forms: dotted-decimal IPv4, or textual IPv6 without brackets.
    static std::optional<IpAddress> parse(std::string_view text);

    bool isV4() const { return !isV6_; }
    bool isV6() const { return isV6_; }
    std::array<uint8_t, 4> v4Bytes() const;
    const std::array<uint8_t, 16> &v6Bytes() const { return bytes_; }
    std::string toString() const;

    friend bool operator==(const IpAddress &, const IpAddress &) = default;

private:
    bool isV6_ = false;
    std::array<uint8_t, 16> bytes_{};  // IPv4 in the first four
};

using AddressList = std::vector<IpAddress>;

class SocketAddress {
public:
    SocketAddress() = default;
    SocketAddress(IpAddress ip, uint16_t port, uint32_t flowInfo = 0, uint32_t scopeId = 0)
        : ip_(ip), port_(port), flowInfo_(flowInfo), scopeId_(scopeId)
    {
    }
    // "1.2.3.4:80" or "[::1]:80".
    static std::optional<SocketAddress> parse(std::string_view text);
    // From the system form; a family other than IPv4 or IPv6 gives the
    // invalid-data error "Invalid sock family".
    static Result<SocketAddress> fromSockaddr(const sockaddr_storage &storage);
    // Writes the system form; returns its length (16 or 28).
    socklen_t toSockaddr(sockaddr_storage &storage) const;

    const IpAddress &ip() const { return ip_; }
    uint16_t port() const { return port_; }
    uint32_t flowInfo() const { return flowInfo_; }
    uint32_t scopeId() const { return scopeId_; }
    bool isV6() const { return ip_.isV6(); }
    std::string toString() const;

    friend bool operator==(const SocketAddress &, const SocketAddress &) = default;

private:
    IpAddress ip_;
    uint16_t port_ = 0;
    uint32_t flowInfo_ = 0;
    uint32_t scopeId_ = 0;
};

// 0.0.0.0:0 and [::]:0.
SocketAddress unspecifiedAddressV4();
SocketAddress unspecifiedAddressV6();

}  // namespace urt::net
