#include "ruzi_proxy/Registration.h"

#include "ruzi_proxy/api/RegistrationClient.h"

#include <mutex>

namespace ruzi_proxy {

namespace {

std::mutex g_lock;
RegistrationClient g_client;

urt::Async<RegistrationOutcome> registerWithApi(RegistrationRequest request)
{
    co_return co_await api::register_device(std::move(request), api::RegistrationSettings{});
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
    return g_client ? g_client : RegistrationClient(&registerWithApi);
}

}  // namespace ruzi_proxy
