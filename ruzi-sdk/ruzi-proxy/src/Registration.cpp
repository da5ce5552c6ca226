#include "ruzi_proxy/Registration.h"

#include <mutex>

namespace ruzi_proxy {

namespace {

std::mutex g_lock;
RegistrationClient g_client;

urt::Async<RegistrationOutcome> unavailable(RegistrationRequest)
{
    co_return RegistrationOutcome{false, "The registration client is not available"};
}

}  // namespace

void setRegistrationClient(RegistrationClient client)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_client = std::move(client);
}

RegistrationClient registrationClient()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_client ? g_client : RegistrationClient(&unavailable);
}

}  // namespace ruzi_proxy
