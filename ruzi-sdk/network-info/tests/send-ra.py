#!/usr/bin/python3
"""Sends one IPv6 router advertisement for a /64 prefix out of an interface,
so the kernel on the far side of the link forms its addresses (and its
default route) as it would from a real router.
  send-ra.py <interface> <prefix> <preferred-lifetime> [router-lifetime]
"""
import socket, struct, sys

ifname, prefix, preferred = sys.argv[1], sys.argv[2], int(sys.argv[3])
router_lifetime = int(sys.argv[4]) if len(sys.argv) > 4 else 1800
index = socket.if_nametoindex(ifname)
s = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_HOPS, 255)
s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, index)
ra = struct.pack("!BBHBBHII", 134, 0, 0, 64, 0, router_lifetime, 0, 0)
pio = struct.pack("!BBBBIII", 3, 4, 64, 0xC0, 86400, preferred, 0) + socket.inet_pton(socket.AF_INET6, prefix)
s.sendto(ra + pio, ("ff02::1", 0, 0, index))
