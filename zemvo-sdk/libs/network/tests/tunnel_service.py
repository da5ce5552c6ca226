"""The tunnel service's two endpoints for the client tests, on 127.0.0.1.

usage: tunnel_service.py <location> <registration-json>
GET /ruzi answers 302 with the Location header <location> (empty: none);
POST /v0/reg answers 200 with <registration-json>. Prints the port on its
first line, then one JSON line per request: method, path and the headers
the client sent.
"""
import http.server
import json
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def record(self):
        headers = {name: value for name, value in self.headers.items()}
        print(json.dumps({"method": self.command, "path": self.path, "headers": headers}), flush=True)

    def do_GET(self):
        self.record()
        self.send_response(302)
        if self.server.location:
            self.send_header("Location", self.server.location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        self.record()
        body = self.server.registration.encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.location = sys.argv[1]
    server.registration = sys.argv[2]
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
