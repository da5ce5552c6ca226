#pragma once

// The network configuration of a deployed enterprise client talking to the
// test server: pinning on, the server's authority the only pin.

#include "NetworkTestServer.h"

#include "EnvironmentMgr.h"
#include "ZemvoProcessValues.h"

#include <memory>

namespace nettest {

// Makes the server's authority the only pin (again, after another server).
inline void pinTo(EnvironmentMgr &environment, const NetworkTestServer &server)
{
    environment.loadPinnedCertificates({QString::fromLatin1(server.caPem())}, QStringLiteral("(test)"));
}

// An enterprise environment with pinning on, pinned to the server.
inline std::unique_ptr<EnvironmentMgr> pinnedEnvironment(const NetworkTestServer &server)
{
    auto environment = std::make_unique<EnvironmentMgr>(ZemvoEditionEnterprise, false);
    environment->setCertPinning(true);
    pinTo(*environment, server);
    return environment;
}

} // namespace nettest
