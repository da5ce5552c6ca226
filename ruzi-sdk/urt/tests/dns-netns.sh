#!/bin/sh
# Runs the given command inside a fresh network and mount namespace whose
# resolver is a local dnsmasq on 127.0.0.1:53 (started here), so name-lookup
# tests reach only loopback. Needs root (or CAP_SYS_ADMIN and CAP_NET_ADMIN).
#   dns-netns.sh <workdir> <command> [args...]
set -eu
work="$1"
shift
mkdir -p "$work"
cat > "$work/resolv.conf" <<CONF
nameserver 127.0.0.1
options timeout:1 attempts:1
CONF
ip link set lo up
mount --bind "$work/resolv.conf" /etc/resolv.conf
# An upstream that never answers: lookups forwarded to it stay pending.
socat -u UDP4-RECV:5353,bind=127.0.0.2 OPEN:/dev/null &
silent=$!
dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts \
  --listen-address=127.0.0.1 --bind-interfaces --port=53 --user=root --pid-file= \
  --address=/tunnel.zemvo.test/127.10.20.30 --address=/tunnel.zemvo.test/2001:db8::1e \
  --server=/slow.zemvo.test/127.0.0.2#5353 &
dns=$!
trap 'kill $dns $silent 2>/dev/null || true; wait' EXIT
i=0
until getent hosts tunnel.zemvo.test >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -gt 100 ] && { echo "dnsmasq did not come up" >&2; exit 1; }
  sleep 0.05
done
"$@"
