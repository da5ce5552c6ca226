#include "https_client/Connect.h"

#include "dns/Lookup.h"
#include "https_client/Client.h"
#include "rt/Race.h"

#include <optional>

namespace https_client {
namespace {

using Connection = urt::Result<urt::tls::Connected>;

} // namespace

std::pair<urt::net::AddressList, urt::net::AddressList> split_by_family(const urt::net::AddressList &addresses)
{
    std::pair<urt::net::AddressList, urt::net::AddressList> out;
    for (const urt::net::IpAddress &ip : addresses)
        (ip.isV4() ? out.first : out.second).push_back(ip);
    return out;
}

urt::Async<Connection> connect_any(std::string host, urt::net::AddressList addresses)
{
    std::optional<urt::IoError> lastError;
    while (!addresses.empty()) {
        urt::net::SocketAddress address(addresses.back(), Client::kHttpsPort);
        addresses.pop_back();
        Connection connected = co_await urt::tls::connect(host, address);
        if (connected)
            co_return connected;
        lastError = connected.error();
    }
    if (lastError)
        co_return *lastError;
    co_return urt::IoError::withMessage(urt::IoError::Kind::ConnectionRefused, "Unable to connect to host");
}

urt::Async<Connection> connect(const Client &client)
{
    if (client.fixedAddress())
        co_return co_await urt::tls::connect(client.host(), *client.fixedAddress());
    urt::dns::windows::Lookup lookup = urt::dns::windows::Lookup::create(client.host());
    urt::Result<urt::net::AddressList> found = co_await lookup;
    if (!found)
        co_return found.error();
    auto [v4, v6] = split_by_family(*found);
    // IPv4 first in the list: it is polled first on every resumption. The
    // loser is destroyed at once, cancelling its socket call.
    std::vector<urt::Async<Connection>> attempts;
    attempts.push_back(connect_any(client.host(), std::move(v4)));
    attempts.push_back(connect_any(client.host(), std::move(v6)));
    auto race = urt::rt::raceOk(std::move(attempts));
    co_return co_await race;
}

} // namespace https_client
