#!/usr/bin/python3
"""Sends one HTTP/1.0 request through the SOCKS5 proxy, keeps its own
sending side open, and prints the SHA-256 of the body once the server's
close arrives (exit 1 when it does not within 20 s).
   socks5_until_close.py <proxy port> <user> <password> <ip> <port> <path>"""
import hashlib
import socket
import struct
import sys

port, user, password = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3].encode()
ip, tport, path = sys.argv[4], int(sys.argv[5]), sys.argv[6]
s = socket.create_connection(("127.0.0.1", port), timeout=20)
s.sendall(b"\x05\x01\x02")
assert s.recv(2) == b"\x05\x02"
s.sendall(bytes([1, len(user)]) + user + bytes([len(password)]) + password)
assert s.recv(2) == b"\x01\x00"
s.sendall(b"\x05\x01\x00\x01" + socket.inet_aton(ip) + struct.pack(">H", tport))
reply = b""
while len(reply) < 10:
    reply += s.recv(10 - len(reply))
assert reply[1] == 0, reply
s.sendall(b"GET " + path.encode() + b" HTTP/1.0\r\n\r\n")
data = b""
try:
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
except socket.timeout:
    print("no close from the server")
    sys.exit(1)
print(hashlib.sha256(data[data.find(b"\r\n\r\n") + 4:]).hexdigest())
