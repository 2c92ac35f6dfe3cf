#!/usr/bin/env python3
"""A keep-alive HTTP/1.1 server on 127.0.0.1 for ruvhttp_bench.

Usage: ruvhttp_bench_server.py [CERT KEY]
Listens at a port the system chooses (TLS when CERT and KEY are given), prints the port
on a line of its own and serves until stdin closes.
  /data/N        N bytes, sent from one block kept in memory
  /connections   the number of connections accepted so far
  anything else  "hello"
"""
import os
import ssl
import sys
import threading
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testsupport"))
from vorlex_test_http import PeerHandler  # noqa: E402

BLOCK = bytes(i % 251 for i in range(1 << 20))
lock = threading.Lock()
connections = [0]


class Handler(PeerHandler):
    def setup(self):
        super().setup()
        with lock:
            connections[0] += 1

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts[0] == "data" and len(parts) == 2:
            size = int(parts[1])
        else:
            body = str(connections[0]).encode() if parts[0] == "connections" else b"hello"
            size = len(body)
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if parts[0] != "data":
            self.wfile.write(body)
            return
        view = memoryview(BLOCK)
        while size > 0:
            n = min(size, len(BLOCK))
            self.wfile.write(view[:n])
            size -= n


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
