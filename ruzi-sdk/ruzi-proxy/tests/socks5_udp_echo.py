#!/usr/bin/python3
"""Sends datagrams through a SOCKS5 UDP association and checks the echoes.
   socks5_udp_echo.py <proxy port> <user> <password> <target ip> <target port> <count> [close]
Prints "ok <n>" when every echo came back unchanged. With "close", the
association's TCP connection is closed afterwards and "ended" is printed
once datagrams are no longer relayed (within 10 s)."""
import os
import socket
import struct
import sys

port, user, password = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3].encode()
del sys.argv[2:4]
target, tport, count = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
control = socket.create_connection(("127.0.0.1", port), timeout=10)
control.sendall(b"\x05\x01\x02")
assert control.recv(2) == b"\x05\x02"
control.sendall(bytes([1, len(user)]) + user + bytes([len(password)]) + password)
assert control.recv(2) == b"\x01\x00"
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", 0))
udp.settimeout(10)
control.sendall(b"\x05\x03\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", udp.getsockname()[1]))
reply = control.recv(10)
assert reply[:2] == b"\x05\x00", reply
relay = (socket.inet_ntoa(reply[4:8]), struct.unpack(">H", reply[8:10])[0])
header = b"\x00\x00\x00\x01" + socket.inet_aton(target) + struct.pack(">H", tport)
good = 0
for i in range(count):
    payload = os.urandom(100 + i * 10)
    udp.sendto(header + payload, relay)
    data, _ = udp.recvfrom(65535)
    if data == header + payload:
        good += 1
print("ok" if good == count else "bad", good)
if len(sys.argv) > 5 and sys.argv[5] == "close":
    import time
    control.close()
    udp.settimeout(0.2)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            udp.sendto(header + b"after", relay)
            udp.recvfrom(65535)
        except (socket.timeout, ConnectionRefusedError):
            print("ended")
            break

