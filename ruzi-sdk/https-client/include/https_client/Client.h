#pragma once

#include "https_client/Method.h"
#include "net/SocketAddress.h"

#include <cstdint>
#include <optional>
#include <string>

namespace https_client {

class Request;

// Where requests go: the host (looked up, TLS server name, certificate name
// and Host line), an optional user agent, and an optional fixed address that
// replaces the lookup. Requests borrow the client: it must outlive them and
// their sends.
class Client {
public:
    // Port used when the host is looked up by name.
    static constexpr std::uint16_t kHttpsPort = 443;

    explicit Client(std::string host);
    static Client withAddress(std::string host, urt::net::IpAddress ip, std::uint16_t port);

    void setUserAgent(std::string userAgent);
    Request request(Method method, std::string path) const;

    const std::string &host() const { return m_host; }
    const std::optional<std::string> &userAgent() const { return m_userAgent; }
    const std::optional<urt::net::SocketAddress> &fixedAddress() const { return m_fixedAddress; }

private:
    std::string m_host;
    std::optional<std::string> m_userAgent;
    std::optional<urt::net::SocketAddress> m_fixedAddress;
};

} // namespace https_client
