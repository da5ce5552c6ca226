"""HTTP/1.0 answers whose body has no length and ends with the connection.

  /complete  2 MiB, then a normal close
  /reset     1 MiB, a pause, then a reset (linger 0)
  /endless   16 KiB every 20 ms until the client is gone

Usage: unsized_http_server.py <address> <port>
"""
import socket
import struct
import sys
import threading
import time

HEAD = b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n"
CHUNK = bytes(range(256)) * 64


def send_bytes(conn, total):
    while total > 0:
        piece = CHUNK[: min(total, len(CHUNK))]
        conn.sendall(piece)
        total -= len(piece)


def serve(conn):
    try:
        request = b""
        while b"\r\n\r\n" not in request:
            got = conn.recv(4096)
            if not got:
                return
            request += got
        path = request.split(b" ")[1]
        conn.sendall(HEAD)
        if path == b"/complete":
            send_bytes(conn, 2 << 20)
        elif path == b"/reset":
            send_bytes(conn, 1 << 20)
            time.sleep(0.3)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            while True:
                conn.sendall(CHUNK)
                time.sleep(0.02)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((sys.argv[1], int(sys.argv[2])))
    listener.listen(16)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


main()
