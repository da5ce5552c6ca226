"""A threaded HTTPS file server for the update tests.

usage: https_file_server.py <folder> <cert.pem> <key.pem>
       https_file_server.py <folder> --plain
Serves <folder> on 127.0.0.1 at a free port, which it prints on the first
line of its output once it listens; with --plain over plain HTTP, as a feed
the updater must refuse.
"""
import functools
import http.server
import ssl
import sys


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    folder = sys.argv[1]
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if sys.argv[2] != "--plain":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
