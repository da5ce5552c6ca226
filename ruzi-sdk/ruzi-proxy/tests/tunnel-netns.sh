#!/bin/sh
# A tunnel edge for end-to-end tests: wireguard-go (wg-peer.sh of the
# engine's tests) listening on UDP 2408 with routing id 0,0,0 (no shim), an
# HTTP server with <work>/blob on 10.77.0.1:8080, bodies without a length
# on 10.77.0.1:8081 (unsized_http_server.py) and a UDP echo on
# 10.77.0.1:7007 behind it, and default routes for both families in the
# namespace of the proxy. Needs root.
#   tunnel-netns.sh up <tag> <engine-public-key> <peer-key-file> <work dir>
#   tunnel-netns.sh ra <tag> <prefix> <preferred lifetime>
#                   (a router advertisement from the edge's side; waits for
#                   the address it forms when the lifetime is not 0)
#   tunnel-netns.sh down <tag> <work dir>
set -eu
here=$(dirname "$0")
wgpeer="$here/../../wireguard/tests/wg-peer.sh"
cmd="$1"
tag="$2"
advertise() {
  ip netns exec "${tag}p" /usr/bin/python3 "$here/../../network-info/tests/send-ra.py" "${tag}a" "$1" "$2"
  [ "$2" = 0 ] && return 0
  want=$(echo "$1" | sed 's/::$/:/')
  i=0
  until ip -n "${tag}u" -6 -o addr show dev "${tag}b" scope global | grep -v tentative | grep -q "$want"; do
    i=$((i + 1))
    [ $i -gt 500 ] && { echo "no address from the advertisement" >&2; exit 1; }
    sleep 0.02
  done
}
if [ "$cmd" = ra ]; then
  advertise "$3" "$4"
  exit 0
fi
if [ "$cmd" = down ]; then
  work="$3"
  for f in "$work/http.pid" "$work/unsized.pid" "$work/echo.pid"; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
  sh "$wgpeer" down "$tag"
  exit 0
fi
ours="$3"
keyfile="$4"
work="$5"
sh "$wgpeer" up "$tag" "$ours" "$keyfile"
ip netns exec "${tag}p" wg set "${tag}p" listen-port 2408
ip -n "${tag}p" addr add fd77::1/64 dev "${tag}a" nodad
ip -n "${tag}u" addr add fd77::2/64 dev "${tag}b" nodad
ip -n "${tag}u" route add default via 192.168.77.1
# A replaced address: the added one takes over instead of going with the old.
ip netns exec "${tag}u" sysctl -qw "net.ipv4.conf.${tag}b.promote_secondaries=1"
# The IPv6 interface is chosen by a router-advertised address, as on a real
# network; the edge's link-local address must be usable first.
i=0
until ip -n "${tag}p" -6 -o addr show dev "${tag}a" scope link | grep -v tentative | grep -q fe80 &&
      ip -n "${tag}u" -6 -o addr show dev "${tag}b" scope link | grep -v tentative | grep -q fe80; do
  i=$((i + 1))
  [ $i -gt 500 ] && { echo "no link-local address" >&2; exit 1; }
  sleep 0.02
done
advertise fd78:1:2:3:: 14400
ip netns exec "${tag}p" /usr/bin/python3 -m http.server --bind 10.77.0.1 --directory "$work" 8080 \
  >/dev/null 2>&1 &
echo $! > "$work/http.pid"
ip netns exec "${tag}p" /usr/bin/python3 "$here/unsized_http_server.py" 10.77.0.1 8081 >/dev/null 2>&1 &
echo $! > "$work/unsized.pid"
ip netns exec "${tag}p" /usr/bin/python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("10.77.0.1", 7007))
while True:
    data, peer = s.recvfrom(65535)
    s.sendto(data, peer)
' >/dev/null 2>&1 &
echo $! > "$work/echo.pid"
i=0
until ip netns exec "${tag}p" sh -c 'ss -ltn | grep -q 10.77.0.1:8080 && ss -ltn | grep -q 10.77.0.1:8081 &&
                                    ss -lun | grep -q 10.77.0.1:7007'; do
  i=$((i + 1))
  [ $i -gt 500 ] && { echo "servers did not come up" >&2; exit 1; }
  sleep 0.02
done
