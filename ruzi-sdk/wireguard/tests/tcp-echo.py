#!/usr/bin/python3
"""TCP echo over the tunnel.
  tcp-echo.py serve <addr> <port>          echoes one connection, then exits
  tcp-echo.py send <addr> <port> <bytes>   sends random bytes, reads the echo,
                                           prints "ok" when both hashes match
"""
import hashlib, os, socket, sys, threading, time

def serve(addr, port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((addr, port))
    s.listen(1)
    s.settimeout(60)
    c, _ = s.accept()
    c.settimeout(60)
    while True:
        d = c.recv(65536)
        if not d:
            break
        c.sendall(d)
    c.close()

def send(addr, port, size):
    deadline = time.time() + 10
    while True:
        try:
            c = socket.create_connection((addr, port), timeout=2)
            break
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.1)
    c.settimeout(60)
    data = os.urandom(size)
    sent = hashlib.sha256(data).hexdigest()
    def writer():
        c.sendall(data)
        c.shutdown(socket.SHUT_WR)
    t = threading.Thread(target=writer)
    t.start()
    h = hashlib.sha256()
    got = 0
    while True:
        d = c.recv(65536)
        if not d:
            break
        h.update(d)
        got += len(d)
    t.join()
    print("ok" if got == size and h.hexdigest() == sent else "mismatch %d %d" % (got, size))

if sys.argv[1] == "serve":
    serve(sys.argv[2], int(sys.argv[3]))
else:
    send(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
