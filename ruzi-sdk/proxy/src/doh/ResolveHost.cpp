#include "doh/ResolveHost.h"

#include "dns/AddressList.h"
#include "doh/DohQuery.h"
#include "rt/Join.h"

namespace proxy::doh {
namespace {

using Addresses = urt::Result<urt::net::AddressList>;

Addresses merged(Addresses a, Addresses aaaa)
{
    if (!a && !aaaa)
        return urt::IoError::withMessage(urt::IoError::Kind::Other, kDnsResolutionError);
    if (!a)
        return aaaa;
    if (!aaaa)
        return a;
    a->insert(a->end(), aaaa->begin(), aaaa->end());
    return a;
}

// Both queries advance on every resumption, the A query first.
urt::Async<Addresses> queryBoth(const ResolverSettings &resolver, const std::string &host)
{
    auto both = urt::rt::join(doh_query(resolver, host, QueryType::A), doh_query(resolver, host, QueryType::AAAA));
    std::tuple<Addresses, Addresses> results = co_await both;
    co_return merged(std::move(std::get<0>(results)), std::move(std::get<1>(results)));
}

} // namespace

urt::Async<Addresses> resolve_host(ResolveContext context, std::string host, bool aOnly)
{
    std::optional<Addresses> outcome;
    if (aOnly)
        outcome.emplace(co_await doh_query(context.resolver, host, QueryType::A));
    else
        outcome.emplace(co_await queryBoth(context.resolver, host));
    if (*outcome && !(*outcome)->empty())
        urt::dns::dropDns64Addresses(outcome->value(), context.dns64);
    co_return std::move(*outcome);
}

} // namespace proxy::doh
