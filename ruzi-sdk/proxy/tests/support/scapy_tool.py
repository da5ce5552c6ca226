"""Independent encoder and decoder for the proxy's packet tests (scapy).

Output is one line per item, fields separated by "|", key=value pairs by ",".
Commands (argv[1]):
  arp-cases / ns-cases  name|request hex|answer hex: frames the stack might
                        send and the virtual peer's exact answer ("-" when the
                        frame must be ignored)
  packets               name|hex|fields: packets for the parser
  check                 reads hex IP packets, one a line, on stdin; prints the
                        fields each decodes to, with its checksums verified
"""
import logging
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)

from scapy.all import (ARP, ICMPv6EchoRequest, ICMPv6ND_NA, ICMPv6ND_NS, ICMPv6NDOptDstLLAddr,
                       ICMPv6NDOptSrcLLAddr, IP, IPv6, TCP, UDP, Ether, Raw, raw)

STACK = "02:00:00:00:00:02"
PEER = "02:00:00:00:00:03"


def arp_cases():
    def request(pdst, psrc="10.7.0.2", op=1, **kw):
        return Ether(dst="ff:ff:ff:ff:ff:ff", src=STACK) / ARP(op=op, hwsrc=STACK, psrc=psrc, pdst=pdst, **kw)

    def answer(req):
        a = req[ARP]
        return Ether(dst=req.src, src=PEER, type=0x0806) / ARP(op=2, hwsrc=PEER, psrc=a.pdst, hwdst=a.hwsrc,
                                                                 pdst=a.psrc)

    cases = []
    for name, pdst in [("own address", "10.7.0.2"), ("remote address", "8.8.8.8"), ("any", "0.0.0.0")]:
        req = request(pdst)
        cases.append((name, req, answer(req)))
    cases.append(("reply", request("10.7.0.2", op=2), None))
    cases.append(("not ipv4", Ether(dst="ff:ff:ff:ff:ff:ff", src=STACK) / ARP(ptype=0x86dd, plen=4), None))
    truncated = raw(request("10.7.0.2"))[:14 + 20]
    cases.append(("truncated", truncated, None))
    return cases


def ns_cases():
    def solicit(target, src="fd00:7::2", dst=None, code=0, **kw):
        dst = dst or "ff02::1:ff00:" + target.split(":")[-1][-4:].rjust(4, "0")[:4]
        return (Ether(dst="33:33:ff:00:00:02", src=STACK) / IPv6(src=src, dst=dst, hlim=255) /
                ICMPv6ND_NS(tgt=target, code=code) / ICMPv6NDOptSrcLLAddr(lladdr=STACK))

    def answer(req):
        return (Ether(dst=req.src, src=PEER, type=0x86dd) /
                IPv6(src=req[ICMPv6ND_NS].tgt, dst=req[IPv6].src, hlim=255) /
                ICMPv6ND_NA(R=0, S=1, O=0, tgt=req[ICMPv6ND_NS].tgt) / ICMPv6NDOptDstLLAddr(lladdr=PEER))

    cases = []
    for name, target in [("own address", "fd00:7::2"), ("remote address", "2001:db8::53")]:
        req = solicit(target)
        cases.append((name, req, answer(req)))
    bad = bytearray(raw(solicit("fd00:7::2")))
    bad[14 + 40 + 2] ^= 0xff
    cases.append(("bad checksum", bytes(bad), None))
    cases.append(("echo request", Ether(dst="33:33:00:00:00:01", src=STACK) / IPv6(src="fd00:7::2", dst="2001:db8::1") /
                  ICMPv6EchoRequest(), None))
    long_claim = bytearray(raw(solicit("fd00:7::2")))
    long_claim[14 + 4:14 + 6] = (200).to_bytes(2, "big")
    cases.append(("payload length past the frame", bytes(long_claim), None))
    return cases


def hexof(p):
    return (p if isinstance(p, (bytes, bytearray)) else raw(p)).hex()


def print_cases(cases):
    for n, r, a in cases:
        print(f"{n}|{hexof(r)}|{hexof(a) if a is not None else '-'}")


def pairs(fields):
    return ",".join(f"{k}={int(v) if isinstance(v, bool) else v}" for k, v in fields.items())


def packets():
    payload = Raw(b"payload!")
    items = [
        ("ipv4 tcp", IP(src="10.7.0.2", dst="93.184.216.34", ttl=64) /
         TCP(sport=40000, dport=443, seq=7, ack=9, flags="SA", window=5000) / payload),
        ("ipv4 options tcp", IP(src="10.7.0.2", dst="1.1.1.1", options=[b"\x01\x01\x01\x00"]) /
         TCP(sport=1, dport=2, flags="S", options=[("MSS", 1460)])),
        ("ipv6 tcp", IPv6(src="fd00:7::2", dst="2001:db8::1") / TCP(sport=5555, dport=80, flags="A") / payload),
        ("ipv4 udp", IP(src="10.7.0.1", dst="10.7.0.2") / UDP(sport=53, dport=40001) / payload),
        ("ipv6 udp", IPv6(src="2001:db8::53", dst="fd00:7::2") / UDP(sport=53, dport=40002) / payload),
    ]
    for name, p in items:
        p = p.__class__(raw(p))
        l4 = p[TCP] if TCP in p else p[UDP]
        fields = {"version": p.version, "protocol": p.proto if p.version == 4 else p.nh,
                  "src": p.src, "dst": p.dst, "sport": l4.sport, "dport": l4.dport,
                  "header": p.ihl * 4 if p.version == 4 else 40, "length": len(raw(p))}
        if TCP in p:
            fields.update(seq=l4.seq, ack=l4.ack, flags=int(l4.flags), window=l4.window)
        print(f"{name}|{raw(p).hex()}|{pairs(fields)}")


def check():
    for line in sys.stdin:
        if not line.strip():
            continue
        data = bytes.fromhex(line.strip())
        p = IP(data) if data[0] >> 4 == 4 else IPv6(data)
        fields = {"version": p.version, "src": p.src, "dst": p.dst, "length": len(data)}
        if p.version == 4:
            fields.update(ttl=p.ttl, df=bool(p.flags & 2), id=p.id, tos=p.tos, ihl=p.ihl)
            again = IP(data)
            del again.chksum
            fields["ip_checksum_ok"] = IP(raw(again)).chksum == p.chksum
        else:
            fields.update(hlim=p.hlim, tc=p.tc, fl=p.fl, nh=p.nh)
        for layer in (UDP, TCP):
            if layer in p:
                l4 = p[layer]
                fields.update(sport=l4.sport, dport=l4.dport, payload=bytes(l4.payload).hex())
                rebuilt = p.__class__(data)
                del rebuilt[layer].chksum
                fields["l4_checksum_ok"] = p.__class__(raw(rebuilt))[layer].chksum == l4.chksum
                if layer is UDP:
                    fields["udp_len"] = l4.len
        print(pairs(fields))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "arp-cases":
        print_cases(arp_cases())
    elif command == "ns-cases":
        print_cases(ns_cases())
    elif command == "packets":
        packets()
    elif command == "check":
        check()
