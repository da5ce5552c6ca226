#!/bin/sh
# Two namespaces joined by two veth pairs, for the network information tests:
# <ns> holds a0 and a1 (the machine), <ns>r holds b0 and b1 (its routers).
# Duplicate address detection is off on the router side, and on a0 unless
# told otherwise, so formed addresses are usable at once. Needs root.
#   ni-netns.sh up <ns> [slow-dad]
#   ni-netns.sh down <ns>
set -eu
ns="$2"
if [ "$1" = down ]; then
  ip netns del "$ns" 2>/dev/null || true
  ip netns del "${ns}r" 2>/dev/null || true
  exit 0
fi
ip netns add "$ns"
ip netns add "${ns}r"
ip -n "$ns" link set lo up
ip -n "${ns}r" link set lo up
for i in 0 1; do
  ip link add "a$i" netns "$ns" type veth peer name "b$i" netns "${ns}r"
  ip netns exec "${ns}r" sysctl -qw "net.ipv6.conf.b$i.accept_dad=0"
  ip netns exec "$ns" sysctl -qw "net.ipv6.conf.a$i.use_tempaddr=2"
  if [ "${3:-}" = slow-dad ]; then
    ip netns exec "$ns" sysctl -qw "net.ipv6.conf.a$i.dad_transmits=3"
    ip netns exec "$ns" sysctl -qw "net.ipv6.neigh.a$i.retrans_time_ms=20000"
  else
    ip netns exec "$ns" sysctl -qw "net.ipv6.conf.a$i.accept_dad=0"
  fi
  ip -n "${ns}r" link set "b$i" up
  ip -n "$ns" link set "a$i" up
done
# Ready when both sides can take IPv6 multicast (router advertisements).
i=0
until [ "$(ip -n "$ns" -6 route show table local | grep -c '^multicast')" -ge 2 ] &&
      [ "$(ip -n "${ns}r" -6 route show table local | grep -c '^multicast')" -ge 2 ]; do
  i=$((i + 1))
  [ $i -gt 500 ] && { echo "IPv6 did not come up" >&2; exit 1; }
  sleep 0.02
done
