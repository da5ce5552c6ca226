#include "doh/DohQuery.h"

#include "https_client/Client.h"
#include "https_client/Request.h"
#include "https_client/Response.h"
#include "rt/Fuse.h"
#include "rt/Select.h"
#include "rt/win/Timer.h"
#include "urt/json/ResponseRecord.h"

#include <variant>

namespace proxy::doh {
namespace {

using urt::IoError;

IoError failure(const char *text)
{
    return IoError::withMessage(IoError::Kind::Other, text);
}

urt::net::IpAddress toNetAddress(const urt::json::IpAddress &ip)
{
    if (const auto *v4 = std::get_if<urt::json::Ipv4Address>(&ip))
        return urt::net::IpAddress::v4(v4->octets);
    return urt::net::IpAddress::v6(std::get<urt::json::Ipv6Address>(ip).octets);
}

urt::Result<urt::net::AddressList> addressesOf(const https_client::Response &response)
{
    if (response.status < 200 || response.status > 299)
        return failure(kDnsResponseError);
    std::string_view body(reinterpret_cast<const char *>(response.body.data()), response.body.size());
    urt::json::ReadResult<urt::json::ResponseRecord> record = urt::json::readResponseRecord(body);
    if (!record)
        return IoError::withMessage(record.error().isEof() ? IoError::Kind::UnexpectedEof : IoError::Kind::InvalidData,
                                    record.error().display());
    std::optional<std::vector<urt::json::IpAddress>> found = urt::json::answerAddresses(record.value());
    if (!found)
        return failure(kDnsResponseError);
    urt::net::AddressList out;
    for (const urt::json::IpAddress &ip : *found)
        out.push_back(toNetAddress(ip));
    return out;
}

bool keptAsIs(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

} // namespace

std::string queryPath(std::string_view name, QueryType type)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string path = "/dns-query?name=";
    for (unsigned char c : name) {
        if (keptAsIs(c)) {
            path += static_cast<char>(c);
        } else {
            path += '%';
            path += kHex[c >> 4];
            path += kHex[c & 0xF];
        }
    }
    path += type == QueryType::A ? "&type=A" : "&type=AAAA";
    return path;
}

urt::Async<urt::Result<urt::net::AddressList>> doh_query(ResolverSettings settings, std::string name, QueryType type)
{
    https_client::Client client(settings.host);
    client.setUserAgent(kDohUserAgent);
    https_client::Request request = client.request(https_client::Method::Get, queryPath(name, type));
    request.header("accept", "application/dns-json");
    urt::Result<https_client::Stream> stream = co_await request.send({});
    if (!stream)
        co_return stream.error();

    // The time-out counts from the written request; the read and the timer
    // are polled fairly.
    urt::rt::Fuse<urt::Async<urt::Result<https_client::Response>>> read(https_client::https_read_response(*stream));
    urt::rt::win::Timer timer = urt::rt::win::Timer::after(settings.timeout);
    auto first = co_await urt::rt::selectFair(read, timer);
    if (first.index() == 1)
        co_return failure(kDnsTimeoutError);
    urt::Result<https_client::Response> &response = std::get<0>(first);
    if (!response)
        co_return failure(kDnsResponseError);
    co_return addressesOf(*response);
}

} // namespace proxy::doh
