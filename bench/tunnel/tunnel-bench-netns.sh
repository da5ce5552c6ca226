#!/bin/sh
# The benchmark's namespaces: the end-to-end tests' edge (tunnel-netns.sh:
# wireguard-go on UDP 2408 in <tag>p) plus a second wireguard-go in <tag>u,
# the kernel's path to the same edge (interface <tag>k, 10.77.0.3), and a
# TCP source on 10.77.0.1:9000 that sends <bytes> to every connection.
#   tunnel-bench-netns.sh up <tag> <engine-public-key> <work dir> <bytes>
#   tunnel-bench-netns.sh down <tag> <work dir>
set -eu
tests="$(dirname "$0")/../../ruzi-sdk/ruzi-proxy/tests"
cmd="$1"
tag="$2"
if [ "$cmd" = down ]; then
  work="$3"
  [ -f "$work/source.pid" ] && kill "$(cat "$work/source.pid")" 2>/dev/null || true
  [ -f "$work/k.pid" ] && kill "$(cat "$work/k.pid")" 2>/dev/null || true
  rm -f "/var/run/wireguard/${tag}k.sock"
  sh "$tests/tunnel-netns.sh" down "$tag" "$work"
  exit 0
fi
ours="$3"
work="$4"
bytes="$5"
(umask 077; wg genkey > "$work/peer.key"; wg genkey > "$work/k.key")
sh "$tests/tunnel-netns.sh" up "$tag" "$ours" "$work/peer.key" "$work"
WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 ip netns exec "${tag}u" wireguard-go -f "${tag}k" >/dev/null 2>&1 &
echo $! > "$work/k.pid"
i=0
until [ -S "/var/run/wireguard/${tag}k.sock" ]; do
  i=$((i + 1))
  [ $i -gt 500 ] && { echo "wireguard-go did not come up" >&2; exit 1; }
  sleep 0.02
done
ip netns exec "${tag}u" wg set "${tag}k" private-key "$work/k.key" \
  peer "$(wg pubkey < "$work/peer.key")" endpoint 192.168.77.1:2408 allowed-ips 10.77.0.1/32
ip -n "${tag}u" addr add 10.77.0.3/32 dev "${tag}k"
ip -n "${tag}u" link set "${tag}k" up
ip -n "${tag}u" route add 10.77.0.1/32 dev "${tag}k"
ip netns exec "${tag}p" wg set "${tag}p" peer "$(wg pubkey < "$work/k.key")" allowed-ips 10.77.0.3/32
ip netns exec "${tag}p" /usr/bin/python3 -c '
import socket, sys, threading
total = int(sys.argv[1])
block = memoryview(bytes(1 << 20))
def serve(conn):
    left = total
    with conn:
        while left > 0:
            n = min(left, len(block))
            conn.sendall(block[:n])
            left -= n
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("10.77.0.1", 9000))
s.listen(16)
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
' "$bytes" >/dev/null 2>&1 &
echo $! > "$work/source.pid"
i=0
until ip netns exec "${tag}p" ss -ltn | grep -q 10.77.0.1:9000; do
  i=$((i + 1))
  [ $i -gt 500 ] && { echo "source did not come up" >&2; exit 1; }
  sleep 0.02
done
