#pragma once
// The user name and password a local client must give before the proxy
// carries anything for it: SOCKS5 user/password authentication, or HTTP
// Basic on a CONNECT. Any local user can reach 127.0.0.1; these are what
// keep the tunnel to the program that started it. Wiped when they go away.
#include <memory>
#include <string>
#include <string_view>

namespace proxy::connector {

class ProxyCredentials {
public:
    ProxyCredentials(std::string username, std::string password);
    ~ProxyCredentials();
    ProxyCredentials(const ProxyCredentials &) = delete;
    ProxyCredentials &operator=(const ProxyCredentials &) = delete;

    // Compared in time that does not depend on where they differ.
    bool matches(std::string_view username, std::string_view password) const;
    // Matches a Proxy-Authorization value "Basic <base64 of user:password>".
    bool matchesBasic(std::string_view headerValue) const;

private:
    std::string m_username;
    std::string m_password;
    std::string m_basic; // the base64 token of "user:password"
};

// Null: no authentication asked (the handshake tests' stand-in proxy).
using SharedCredentials = std::shared_ptr<const ProxyCredentials>;

} // namespace proxy::connector
