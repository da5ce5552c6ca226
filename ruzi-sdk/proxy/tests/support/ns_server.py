"""Kernel TCP and UDP peers inside the test's network namespace.

TCP (port 9000, IPv4 and IPv6): echoes what it reads; after the client's
end of stream it sends "DONE <sha256 of everything read>\\n" and closes.
TCP (port 9001): sends 1 MiB of "z" and closes, whatever the client does.
UDP (port 9007): echoes each datagram. Creates argv[1] once listening.
"""
import hashlib
import socket
import sys
import threading


def serve_tcp(conn):
    digest = hashlib.sha256()
    with conn:
        while True:
            data = conn.recv(65536)
            if not data:
                break
            digest.update(data)
            conn.sendall(data)
        conn.sendall(b"DONE " + digest.hexdigest().encode() + b"\n")
        conn.shutdown(socket.SHUT_WR)
        conn.recv(1)  # until the client closes too


def serve_download(conn):
    with conn:
        conn.sendall(b"z" * (1 << 20))


def accept_loop(listener, serve):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def udp_loop(sock):
    while True:
        data, peer = sock.recvfrom(65535)
        sock.sendto(data, peer)


def main():
    for family, host in ((socket.AF_INET, "10.77.0.1"), (socket.AF_INET6, "fd00:77::1")):
        for port, serve in ((9000, serve_tcp), (9001, serve_download)):
            listener = socket.socket(family, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((host, port))
            listener.listen(64)
            threading.Thread(target=accept_loop, args=(listener, serve), daemon=True).start()
        udp = socket.socket(family, socket.SOCK_DGRAM)
        udp.bind((host, 9007))
        threading.Thread(target=udp_loop, args=(udp,), daemon=True).start()
    open(sys.argv[1], "w").close()
    threading.Event().wait()


if __name__ == "__main__":
    main()
