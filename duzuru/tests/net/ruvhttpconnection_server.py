#!/usr/bin/env python3
"""A keep-alive HTTP/1.1 origin server on the loopback interface for the connection tests.

Usage: ruvhttpconnection_server.py HOST LOGFILE [CERT KEY]
Listens on HOST at a port the system chooses (TLS when CERT and KEY are given), prints
the port on a line of its own and serves until stdin closes. Every request is appended
to LOGFILE, before it is answered, as one JSON line: connection number, method, target
and header fields (names lower-cased).

Paths:
  /data/N              N bytes of (i % 251); HEAD gives the length and "Accept-Ranges";
                       a "Range" is answered with 206. Query: ranges=none|omit,
                       bad=status200|norange|star|first|last|total|short|garbage,
                       length=TEXT (HEAD length value)
  /redirect?code=C&to=L  status C with "Location: L" (URL-decoded)
  /noloc?code=C        status C without "Location"
  /hops/N?code=C       redirects to /hops/N-1 (relative), /hops/0 answers "done"
  /status/C            status C
  /close               200 with "Connection: close"
  anything else        200 "hello"
"""
import json
import os
import signal
import socket
import ssl
import sys
import threading
import urllib.parse
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
from vorlex_test_http import PeerHandler  # noqa: E402

signal.alarm(120)
host, logfile = sys.argv[1], sys.argv[2]
lock = threading.Lock()
connections = [0]


def pattern(first, count):
    return bytes((i % 251) for i in range(first, first + count))


class Handler(PeerHandler):
    def setup(self):
        super().setup()
        with lock:
            connections[0] += 1
            self.conn_no = connections[0]

    def record(self):
        entry = {"conn": self.conn_no, "method": self.command, "target": self.path,
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        with lock, open(logfile, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def reply(self, code, body=b"", fields=(), head=False):
        self.send_response(code)
        for k, v in fields:
            self.send_header(k, v)
        if code != 204:
            if not any(k.lower() == "content-length" for k, _ in fields):
                self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head and code not in (204, 304):
            self.wfile.write(body)

    def do_HEAD(self):
        self.handle_any(True)

    def do_GET(self):
        self.handle_any(False)

    def handle_any(self, head):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        parts = url.path.strip("/").split("/")
        if parts[0] == "data" and len(parts) == 2:
            return self.data(int(parts[1]), query, head)
        if parts[0] == "redirect":
            return self.reply(int(query.get("code", "302")), b"moved", [("Location", query["to"])], head)
        if parts[0] == "noloc":
            return self.reply(int(query.get("code", "302")), b"moved", [], head)
        if parts[0] == "hops":
            n = int(parts[1])
            if n == 0:
                return self.reply(200, b"done", [], head)
            return self.reply(int(query.get("code", "302")), b"", [("Location", "%d%s" % (
                n - 1, "?" + url.query if url.query else ""))], head)
        if parts[0] == "status":
            return self.reply(int(parts[1]), b"status body", [], head)
        if parts[0] == "close":
            self.close_connection = True
            return self.reply(200, b"closing", [("Connection", "close")], head)
        return self.reply(200, b"hello", [], head)

    def data(self, size, query, head):
        bad = query.get("bad", "")
        fields = []
        ranges = query.get("ranges", "bytes")
        if ranges == "none":
            fields.append(("Accept-Ranges", "none"))
        elif ranges != "omit":
            fields.append(("Accept-Ranges", "bytes"))
        if head:
            return self.reply(200, b"", fields + [("Content-Length", query.get("length", str(size)))], True)
        wanted = self.headers.get("Range")
        if not wanted or bad == "status200":
            return self.reply(200, pattern(0, size), fields)
        first, last = wanted.split("=")[1].split("-")
        first, last = int(first), min(int(last), size - 1)
        body = pattern(first, last - first + 1)
        shown = (first, last, size)
        if bad == "first":
            shown = (first + 1, last, size)
        elif bad == "last":
            shown = (first, last + 10, size + 10)
        elif bad == "total":
            shown = (first, last, size * 4)
        elif bad == "short" and last - first > 10:
            body = body[:len(body) // 2]
            shown = (first, first + len(body) - 1, size)
        value = "bytes %d-%d/%d" % shown
        if bad == "star":
            value = "bytes %d-%d/*" % (first, last)
        elif bad == "garbage":
            value = "octets"
        fields.append(("Content-Range", value))
        if bad == "norange":
            fields = [f for f in fields if f[0] != "Content-Range"]
        return self.reply(206, body, fields)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    address_family = socket.AF_INET6 if ":" in host else socket.AF_INET


server = Server((host, 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
