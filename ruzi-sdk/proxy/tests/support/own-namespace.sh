#!/bin/sh
# Runs a TUN test where this machine lets it make its namespaces: as root
# directly (the harness makes a named namespace per case); otherwise inside
# a user and network namespace of its own (unshare -rn), where the harness
# keeps the TUN device and its far end. When neither is possible the test
# runs anyway and skips, with the reason given here.
if [ "$(id -u)" -eq 0 ]; then
    exec "$@"
fi
if [ ! -r /dev/net/tun ] || [ ! -w /dev/net/tun ]; then
    RUZI_TUN_SKIP_REASON="not root, and /dev/net/tun is not open to this user (a user namespace cannot use it either)"
    export RUZI_TUN_SKIP_REASON
    exec "$@"
fi
if ! unshare -rn true >/dev/null 2>&1; then
    RUZI_TUN_SKIP_REASON="not root, and this machine refuses user namespaces (unshare -rn)"
    export RUZI_TUN_SKIP_REASON
    exec "$@"
fi
exec unshare -rn env RUZI_TUN_OWN_NAMESPACE=1 "$@"
