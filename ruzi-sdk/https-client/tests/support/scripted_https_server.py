#!/usr/bin/python3
"""A scripted HTTPS server for the SDK's tests.

Listens on the given addresses and one port, and serves the connections in
accept order from a JSON script, one entry per connection:
  {"mode": "tls" | "silent",       silent: accept TCP, never speak TLS
   "response": "<text>",           sent after the whole request arrived
   "record": n,                    plaintext bytes per TLS record
   "end": "notify" | "cut" | "hold"}
        notify: close_notify, then close; cut: close without close_notify;
        hold: keep the connection open until the client closes it.
Each request is written to <out>/request-<n>.bin. A file <out>/ready appears
once every address is bound.
"""
import argparse
import json
import os
import socket
import ssl
import threading


def request_complete(data):
    end = data.find(b"\r\n\r\n")
    if end < 0:
        return False
    length = 0
    for line in data[:end].split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    return len(data) >= end + 4 + length


def wait_for_close(conn):
    conn.settimeout(20)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


class TlsConnection:
    def __init__(self, conn, context):
        self.conn = conn
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)

    def flush(self):
        data = self.outgoing.read()
        if data:
            self.conn.sendall(data)

    def pump(self):
        data = self.conn.recv(65536)
        if not data:
            raise EOFError()
        self.incoming.write(data)

    def call(self, operation):
        while True:
            try:
                result = operation()
                self.flush()
                return result
            except ssl.SSLWantReadError:
                self.flush()
                self.pump()


def serve(conn, entry, context, index, out):
    try:
        if entry.get("mode", "tls") == "silent":
            wait_for_close(conn)
            return
        tls = TlsConnection(conn, context)
        tls.call(tls.tls.do_handshake)
        request = b""
        while not request_complete(request):
            request += tls.call(lambda: tls.tls.read(65536))
        with open(os.path.join(out, "request-%d.bin" % index), "wb") as f:
            f.write(request)
        response = entry.get("response", "").encode("latin-1")
        record = entry.get("record", 16384)
        for i in range(0, len(response), record):
            tls.tls.write(response[i:i + record])
            tls.flush()
        end = entry.get("end", "notify")
        if end == "notify":
            try:
                tls.tls.unwrap()
            except ssl.SSLWantReadError:
                pass
            tls.flush()
        if end != "hold":
            conn.shutdown(socket.SHUT_WR)
        wait_for_close(conn)
    except (EOFError, OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def listen(address, port):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    s = socket.socket(family, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    s.bind((address, port))
    s.listen(16)
    return s


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--listen", action="append", required=True)
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--script", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.script) as f:
        script = json.load(f)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listeners = [listen(a, args.port) for a in args.listen]
    open(os.path.join(args.out, "ready"), "w").close()
    lock = threading.Lock()
    counter = [0]

    def accept_loop(listener):
        while True:
            conn, _ = listener.accept()
            with lock:
                index = counter[0]
                counter[0] += 1
            entry = script[index] if index < len(script) else {"mode": "silent"}
            threading.Thread(target=serve, args=(conn, entry, context, index, args.out), daemon=True).start()

    threads = [threading.Thread(target=accept_loop, args=(l,), daemon=True) for l in listeners]
    for t in threads:
        t.start()
    threading.Event().wait()


if __name__ == "__main__":
    main()
