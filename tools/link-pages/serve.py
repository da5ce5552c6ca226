#!/usr/bin/python3
"""A local web server for link-preview tests, on 127.0.0.1 only.

    serve.py [port]   prints "listening on 127.0.0.1:PORT", then one line
                      "GET /path" per request it receives.

Pages: /page (Open Graph title, site name, description, picture and icon),
/plain (an HTML title and description only), /redirect (to /page), /loop
(redirects to itself), /elsewhere (redirects to a file: address), /never
(takes the request and never answers), /huge (50 MiB of HTML), and the
pictures /picture.png and /icon.png.
"""

import http.server
import socketserver
import struct
import sys
import threading
import time
import zlib


def png(width, height, rgb):
    """A small PNG of one colour."""
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


PICTURE = png(240, 120, (40, 120, 200))
ICON = png(16, 16, (200, 40, 40))
PAGE = b"""<!doctype html><html><head>
<title>Quarterly report - HTML title</title>
<meta property="og:title" content="Quarterly Report &amp; Outlook">
<meta property="og:site_name" content="Example Works">
<meta property="og:description" content="Figures for the quarter, with the outlook.">
<meta property="og:image" content="/picture.png">
<link rel="icon" href="/icon.png">
</head><body><p>The report.</p></body></html>"""
PLAIN = b"""<html><head><title>Plain page</title>
<meta name="description" content="A page without Open Graph tags."></head><body></body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", kind="text/html; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        print(f"GET {self.path}", flush=True)
        path = self.path.split("?")[0]
        if path == "/page":
            self.send(200, PAGE)
        elif path == "/plain":
            self.send(200, PLAIN)
        elif path == "/picture.png":
            self.send(200, PICTURE, "image/png")
        elif path == "/icon.png":
            self.send(200, ICON, "image/png")
        elif path == "/redirect":
            self.send(302, headers=[("Location", "/page")])
        elif path == "/loop":
            self.send(302, headers=[("Location", "/loop")])
        elif path == "/elsewhere":
            self.send(302, headers=[("Location", "file:///etc/passwd")])
        elif path == "/never":
            time.sleep(3600)
        elif path == "/huge":
            size = 50 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            # No length announced: only counting the bytes stops it.
            self.end_headers()
            piece = b"<p>" + b"x" * 65530 + b"</p>"
            sent = 0
            try:
                while sent < size:
                    self.wfile.write(piece)
                    sent += len(piece)
            except OSError:
                pass
            self.close_connection = True
        else:
            self.send(404, b"not here")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = Server(("127.0.0.1", port), Handler)
    print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        sys.stdin.read()  # ends when the test closes our input
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()
