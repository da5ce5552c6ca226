#!/bin/sh
# A standard WireGuard peer (wireguard-go, configured with wg) in a network
# namespace of its own, joined by a veth pair to a second namespace where the
# engine under test runs. Needs root.
#   wg-peer.sh up <tag> <engine-public-key> <peer-private-key-file> [engine-endpoint]
#   wg-peer.sh down <tag>
# Namespaces: <tag>p (peer, 192.168.77.1, tunnel 10.77.0.1) and <tag>u
# (engine, 192.168.77.2; its TUN takes 10.77.0.2). The peer listens on UDP
# 51820 and keeps its process id in /run/<tag>.pid. Given the engine's
# endpoint, the peer initiates on its own (persistent keepalive of 1 s).
set -eu
cmd="$1"
tag="$2"
peer="${tag}p"
us="${tag}u"
if [ "$cmd" = down ]; then
  if [ -f "/run/$tag.pid" ]; then
    kill "$(cat "/run/$tag.pid")" 2>/dev/null || true
    rm -f "/run/$tag.pid"
  fi
  ip netns del "$peer" 2>/dev/null || true
  ip netns del "$us" 2>/dev/null || true
  rm -f "/var/run/wireguard/$peer.sock"
  exit 0
fi
ours="$3"
keyfile="$4"
ip netns add "$peer"
ip netns add "$us"
ip -n "$peer" link set lo up
ip -n "$us" link set lo up
ip link add "${tag}a" netns "$peer" type veth peer name "${tag}b" netns "$us"
ip -n "$peer" addr add 192.168.77.1/24 dev "${tag}a"
ip -n "$us" addr add 192.168.77.2/24 dev "${tag}b"
ip -n "$peer" link set "${tag}a" up
ip -n "$us" link set "${tag}b" up
WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 ip netns exec "$peer" \
  wireguard-go -f "$peer" >/dev/null 2>&1 &
echo $! > "/run/$tag.pid"
i=0
until [ -S "/var/run/wireguard/$peer.sock" ]; do
  i=$((i + 1))
  [ $i -gt 500 ] && { echo "wireguard-go did not come up" >&2; exit 1; }
  sleep 0.02
done
ip netns exec "$peer" wg set "$peer" private-key "$keyfile" listen-port 51820 \
  peer "$ours" allowed-ips 10.77.0.2/32
if [ -n "${5:-}" ]; then
  ip netns exec "$peer" wg set "$peer" peer "$ours" endpoint "$5" persistent-keepalive 1
fi
ip -n "$peer" addr add 10.77.0.1/24 dev "$peer"
ip -n "$peer" link set "$peer" up
