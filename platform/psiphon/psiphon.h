#pragma once

// The open-access tunnel's C interface, carried by the program's tunnel SDK:
// starting it starts the SDK's local SOCKS and HTTP proxy on 127.0.0.1 and
// waits until the tunnel is connected or the time-out has passed.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Seven 64-bit words: size is 56; the texts are 8-bit and valid for the
// whole call; the time-out is in seconds. The local proxy serves only
// clients that give proxyUsername and proxyPassword (both required).
struct PsiphonParameters {
    uint64_t size;
    const char *dataDirectory;
    const char *clientPlatform;
    const char *networkId;
    const int32_t *establishTimeoutSeconds;
    const char *proxyUsername;
    const char *proxyPassword;
};

// configuration: the tunnel configuration (JSON, the tunnel SDK's
// registration result). Blocks until the tunnel is connected, fails or the
// time-out passes. The answer is a JSON object: "Code" 0 with
// "ConnectTimeMS", "HTTPProxyPort" and "SOCKSProxyPort" when connected,
// otherwise a positive "Code" with "Error". The text belongs to the layer and
// stays valid until the next start; copy it at once.
const char *PsiphonTunnelStart(const char *configuration, const char *serverList,
                               const struct PsiphonParameters *parameters);
// Stops the tunnel (also one still starting); nothing when none runs.
void PsiphonTunnelStop(void);

#ifdef __cplusplus
}
#endif
