#include "ruzi_proxy/Registration.h"

#include "ruzi_proxy/api/RegistrationClient.h"

#include <mutex>

namespace ruzi_proxy {

namespace {

std::mutex g_lock;
RegistrationClient g_client;

// No temporary goes to the callee's by-value parameters: GCC 12 lets the
// callee's frame and this one both destroy such a temporary. The settings
// are a named local (copied into the callee), the outcome is returned from
// a named local.
urt::Async<RegistrationOutcome> registerWithApi(RegistrationRequest request)
{
    const api::RegistrationSettings settings;
    RegistrationOutcome outcome = co_await api::register_device(std::move(request), settings);
    co_return outcome;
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
