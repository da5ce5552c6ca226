#include "https_client/Client.h"

#include "https_client/Request.h"

namespace https_client {

Client::Client(std::string host) : m_host(std::move(host)) {}

Client Client::withAddress(std::string host, urt::net::IpAddress ip, std::uint16_t port)
{
    Client client(std::move(host));
    client.m_fixedAddress = urt::net::SocketAddress(ip, port);
    return client;
}

void Client::setUserAgent(std::string userAgent)
{
    m_userAgent = std::move(userAgent);
}

Request Client::request(Method method, std::string path) const
{
    return Request(*this, method, std::move(path));
}

} // namespace https_client
