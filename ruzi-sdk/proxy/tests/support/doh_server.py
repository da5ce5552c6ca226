#!/usr/bin/python3
"""A local DNS-over-HTTPS server in the JSON form, for the SDK's tests.

Serves GET /dns-query?name=<name>&type=A|AAAA over HTTPS on port 443 of the
given addresses, answering from a JSON zone:
  {"<name>": {"A": ["192.0.2.1"], "AAAA": ["2001:db8::1"],
              "CNAME": "target.test.",        answered for any type
              "status": 0,                    "Status" of every answer
              "fail_first_a": true,           first A query gets Status 2
              "delay": {"A": 5},              seconds before answering
              "raw": "not json"}}             body sent as it is
A name missing from the zone gets Status 3 (NXDOMAIN). Every query's name
and type is appended, one JSON line each, to <out>/queries.log; a file
<out>/ready appears once the addresses are bound.
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse

TYPES = {"A": 1, "AAAA": 28, "CNAME": 5}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        name = query.get("name", [""])[0]
        qtype = query.get("type", [""])[0]
        server = self.server
        with server.lock:
            with open(os.path.join(server.out, "queries.log"), "a") as log:
                log.write(json.dumps({"name": name, "type": qtype, "accept": self.headers.get("accept"),
                                      "agent": self.headers.get("user-agent"), "path": self.path}) + "\n")
            entry = server.zone.get(name)
            first_a = False
            if entry is not None and qtype == "A" and entry.get("fail_first_a"):
                first_a = name not in server.failed
                server.failed.add(name)
        if url.path != "/dns-query":
            self.reply(404, b"")
            return
        if entry is None:
            self.reply(200, json.dumps({"Status": 3}).encode())
            return
        time.sleep(entry.get("delay", {}).get(qtype, 0))
        if "raw" in entry:
            self.reply(200, entry["raw"].encode())
            return
        if first_a:
            self.reply(200, json.dumps({"Status": 2}).encode())
            return
        answers = []
        if "CNAME" in entry:
            answers.append({"name": name, "type": 5, "TTL": 60, "data": entry["CNAME"]})
        for data in entry.get(qtype, []):
            answers.append({"name": name, "type": TYPES[qtype], "TTL": 60, "data": data})
        body = {"Status": entry.get("status", 0), "TC": False, "Question": [{"name": name, "type": TYPES.get(qtype, 0)}],
                "Answer": answers}
        if entry.get("no_answer_key"):
            del body["Answer"]
        self.reply(200, json.dumps(body).encode())

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/dns-json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, family, context, zone, out, lock, failed):
        self.address_family = family
        self.context = context
        self.zone = zone
        self.out = out
        self.lock = lock
        self.failed = failed
        super().__init__(address, Handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(self.server_address)

    def get_request(self):
        conn, addr = self.socket.accept()
        return self.context.wrap_socket(conn, server_side=True), addr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--listen", action="append", required=True)
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--zone", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.zone) as f:
        zone = json.load(f)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    lock = threading.Lock()
    failed = set()
    servers = []
    for address in args.listen:
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        servers.append(Server((address, args.port), family, context, zone, args.out, lock, failed))
    open(os.path.join(args.out, "ready"), "w").close()
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    threading.Event().wait()


if __name__ == "__main__":
    main()
