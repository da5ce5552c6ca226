#pragma once
// The registration that ruzi_register runs on its "RUZI API" thread: by
// default the registration API client (api/RegistrationClient.h) with its
// default settings; another client (other settings, a test's) plugs in here.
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
