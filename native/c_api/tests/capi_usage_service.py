#!/usr/bin/env python3
"""A stand-in for the usage event service on the loopback interface.

Usage: capi_usage_service.py HOST LOGFILE KEY IV [STATUS [CONTENT_TYPE [MODE]]]
Listens on HOST at a port the system chooses, prints the port on a line of its own and
serves until stdin closes. Every request is appended to LOGFILE as one JSON line:
method, target, header fields (names lower-cased), the body parsed as JSON, and the
"Authorization" value decrypted with KEY and IV (AES-256-CBC, the ASCII characters of
KEY and IV as key and vector bytes) or the reason it could not be.

Each request is answered with STATUS (default 200) and CONTENT_TYPE (default
"application/json"; "-" sends none) and the body {}. MODE "dead" accepts no connection
at all: the listen queue is kept full, so a client's connect waits until it gives up.
MODE "tls:CERT:KEY" serves HTTPS with that certificate and key (PEM files).
"""
import base64
import json
import os
import signal
import socket
import ssl
import sys
import threading
from http.server import ThreadingHTTPServer

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
from vorlex_test_http import PeerHandler  # noqa: E402

signal.alarm(180)
host, logfile, key, iv = sys.argv[1], sys.argv[2], sys.argv[3].encode(), sys.argv[4].encode()
status = int(sys.argv[5]) if len(sys.argv) > 5 else 200
content_type = sys.argv[6] if len(sys.argv) > 6 else "application/json"
mode = sys.argv[7] if len(sys.argv) > 7 else "normal"
lock = threading.Lock()


def decrypt(value):
    if not value or not value.startswith("Basic "):
        return "error: no Basic value"
    token = value[len("Basic "):]
    if any(c.isspace() for c in token):
        return "error: white space"
    raw = base64.b64decode(token, validate=True)
    if len(raw) % 16:
        return "error: length %d" % len(raw)
    decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    padded = decryptor.update(raw) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    try:
        return (unpadder.update(padded) + unpadder.finalize()).decode()
    except ValueError as e:
        return "error: %s" % e


class Handler(PeerHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        try:
            parsed = json.loads(body.decode("utf-8"))
        except ValueError as e:
            parsed = "unparsable: %s" % e
        try:
            plain = decrypt(self.headers.get("Authorization"))
        except Exception as e:  # a malformed value is what the test wants to see
            plain = "error: %s" % e
        entry = {"method": self.command, "target": self.path,
                 "headers": {k.lower(): v for k, v in self.headers.items()},
                 "body": parsed, "auth": plain}
        with lock, open(logfile, "a") as f:
            f.write(json.dumps(entry) + "\n")
        reply = b"{}"
        self.send_response(status)
        if content_type != "-":
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    if mode == "dead":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind((host, 0))
        listener.listen(0)
        # One connection fills the queue; later ones wait for a place that never frees.
        filler = socket.create_connection(listener.getsockname())
        print(listener.getsockname()[1], flush=True)
        sys.stdin.read()
        filler.close()
        listener.close()
        return 0
    server = ThreadingHTTPServer((host, 0), Handler)
    server.daemon_threads = True
    if mode.startswith("tls:"):
        _, cert, key_file = mode.split(":", 2)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key_file)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
