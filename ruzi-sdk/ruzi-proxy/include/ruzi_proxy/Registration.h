#pragma once
// The registration that ruzi_register runs on its "RUZI API" thread. The
// client that talks to the registration API plugs in here; until one is set
// every registration fails with a text saying so.
#include "rt/Async.h"

#include <functional>
#include <string>

namespace ruzi_proxy {

struct RegistrationRequest {
    std::string registrationId;
    std::string privateKey;
    std::string publicKey;
    std::string token;
};

struct RegistrationOutcome {
    bool success = false;
    std::string text;  // the configuration JSON, or the failure's text
};

using RegistrationClient = std::function<urt::Async<RegistrationOutcome>(RegistrationRequest)>;

void setRegistrationClient(RegistrationClient client);
RegistrationClient registrationClient();

}  // namespace ruzi_proxy
