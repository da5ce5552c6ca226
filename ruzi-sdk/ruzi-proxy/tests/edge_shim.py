#!/usr/bin/python3
"""The RUZI edge's routing-id front, played in front of wireguard-go.

Listens on UDP ports of 0.0.0.0 and :: and relays each client's datagrams to
the local WireGuard peer, one upstream socket per client: towards the peer
bytes 1-3 (the routing id) are checked and cleared, towards the client they
are set. Optional faults per port:
  --short PORT   answer every datagram with 3 bytes and relay nothing
  --cookie PORT  answer each client's first initiation with a cookie reply
                 (valid: made with the peer's public key), relay the rest
Every datagram from a client is logged as "<port> <length> <type> <note>"
to <out>/shim.log; <out>/ready appears once every port is bound.
"""
import argparse
import base64
import hashlib
import os
import select
import socket
import struct

from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305

MASK = 0xFFFFFFFF


def rotl(v, n):
    return ((v << n) & MASK) | (v >> (32 - n))


def quarter(s, a, b, c, d):
    s[a] = (s[a] + s[b]) & MASK; s[d] = rotl(s[d] ^ s[a], 16)
    s[c] = (s[c] + s[d]) & MASK; s[b] = rotl(s[b] ^ s[c], 12)
    s[a] = (s[a] + s[b]) & MASK; s[d] = rotl(s[d] ^ s[a], 8)
    s[c] = (s[c] + s[d]) & MASK; s[b] = rotl(s[b] ^ s[c], 7)


def hchacha20(key, nonce16):
    s = [0x61707865, 0x3320646e, 0x79622d32, 0x6b206574]
    s += list(struct.unpack("<8I", key)) + list(struct.unpack("<4I", nonce16))
    for _ in range(10):
        quarter(s, 0, 4, 8, 12); quarter(s, 1, 5, 9, 13); quarter(s, 2, 6, 10, 14); quarter(s, 3, 7, 11, 15)
        quarter(s, 0, 5, 10, 15); quarter(s, 1, 6, 11, 12); quarter(s, 2, 7, 8, 13); quarter(s, 3, 4, 9, 14)
    return struct.pack("<8I", *(s[0:4] + s[12:16]))


def cookie_reply(initiation, peer_public):
    key = hashlib.blake2s(b"cookie--" + peer_public).digest()
    nonce = os.urandom(24)
    subkey = hchacha20(key, nonce[:16])
    sealed = ChaCha20Poly1305(subkey).encrypt(b"\0\0\0\0" + nonce[16:], os.urandom(16), initiation[116:132])
    return b"\x03\0\0\0" + initiation[4:8] + nonce + sealed


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--ports", default="2408,500,1701,4500")
    p.add_argument("--upstream", type=int, default=51820)
    p.add_argument("--routing-id", required=True)  # hex, 6 digits
    p.add_argument("--peer-public", required=True)
    p.add_argument("--short", type=int, action="append", default=[])
    p.add_argument("--cookie", type=int, action="append", default=[])
    p.add_argument("--out", required=True)
    a = p.parse_args()
    rid = bytes.fromhex(a.routing_id)
    peer_public = base64.b64decode(a.peer_public)
    listeners = {}
    for port in (int(x) for x in a.ports.split(",")):
        for family, host in ((socket.AF_INET, "0.0.0.0"), (socket.AF_INET6, "::")):
            s = socket.socket(family, socket.SOCK_DGRAM)
            if family == socket.AF_INET6:
                s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            s.bind((host, port))
            listeners[s] = port
    open(os.path.join(a.out, "ready"), "w").close()
    log = open(os.path.join(a.out, "shim.log"), "a", buffering=1)
    upstreams = {}   # (listener, client) -> upstream socket
    back = {}        # upstream socket -> (listener, client)
    cookied = set()
    while True:
        ready, _, _ = select.select(list(listeners) + list(back), [], [])
        for s in ready:
            data, source = s.recvfrom(65535)
            if s in back:
                listener, client = back[s]
                if len(data) >= 4:
                    data = data[:1] + rid + data[4:]
                listener.sendto(data, client)
                continue
            port = listeners[s]
            kind = data[0] if data else -1
            if len(data) >= 4 and data[1:4] != rid:
                log.write("%d %d %d wrong-routing-id\n" % (port, len(data), kind))
                continue
            if port in a.short:
                log.write("%d %d %d short\n" % (port, len(data), kind))
                s.sendto(b"\x02\0\0", source)
                continue
            if port in a.cookie and kind == 1 and (s, source) not in cookied:
                cookied.add((s, source))
                log.write("%d %d %d cookie\n" % (port, len(data), kind))
                s.sendto(cookie_reply(data[:1] + b"\0\0\0" + data[4:], peer_public), source)
                continue
            log.write("%d %d %d relayed\n" % (port, len(data), kind))
            key = (s, source)
            if key not in upstreams:
                u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                u.connect(("127.0.0.1", a.upstream))
                upstreams[key] = u
                back[u] = key
            if len(data) >= 4:
                data = data[:1] + b"\0\0\0" + data[4:]
            upstreams[key].send(data)


if __name__ == "__main__":
    main()
