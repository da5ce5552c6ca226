#!/bin/sh
# An edge of the tunnel service for tests: wireguard-go (wg-peer.sh of the
# engine's tests) behind the routing-id shim (edge_shim.py) in the peer
# namespace, IPv6 on the link, and the peer's tunnel MTU at 1500 so its TCP
# offers a segment size of 1460. Needs root.
#   edge-netns.sh up <tag> <engine-public-key> <peer-key-file> <work dir> [shim options...]
#   edge-netns.sh shim <tag> <work dir> [shim options...]   (restarts the shim)
#   edge-netns.sh down <tag>
set -eu
here=$(dirname "$0")
wgpeer="$here/../../wireguard/tests/wg-peer.sh"
cmd="$1"
tag="$2"
shift 2
stop_shim() {
  if [ -f "/run/$tag-shim.pid" ]; then
    kill "$(cat "/run/$tag-shim.pid")" 2>/dev/null || true
    rm -f "/run/$tag-shim.pid"
  fi
}
start_shim() {
  work="$1"
  shift
  rm -f "$work/ready"
  peerpub=$(wg pubkey < "$work/peer.key")
  ip netns exec "${tag}p" /usr/bin/python3 "$here/edge_shim.py" --out "$work" --peer-public "$peerpub" "$@" \
    >/dev/null 2>&1 &
  echo $! > "/run/$tag-shim.pid"
  i=0
  until [ -f "$work/ready" ]; do
    i=$((i + 1))
    [ $i -gt 300 ] && { echo "shim did not come up" >&2; exit 1; }
    sleep 0.02
  done
}
case "$cmd" in
down)
  stop_shim
  sh "$wgpeer" down "$tag"
  ;;
shim)
  stop_shim
  start_shim "$@"
  ;;
up)
  ours="$1"
  keyfile="$2"
  work="$3"
  shift 3
  sh "$wgpeer" up "$tag" "$ours" "$keyfile"
  ip -n "${tag}p" addr add fd77::1/64 dev "${tag}a" nodad
  ip -n "${tag}u" addr add fd77::2/64 dev "${tag}b" nodad
  ip -n "${tag}p" link set "${tag}p" mtu 1500
  start_shim "$work" "$@"
  ;;
esac
