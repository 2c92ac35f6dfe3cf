#!/usr/bin/env python3
"""A small HTTP proxy on the loopback interface for the connection tests.

Usage: ruvhttpconnection_proxy.py HOST LOGFILE [CREDENTIALS]
Prints its port and serves until stdin closes. With CREDENTIALS ("user:password") every
CONNECT and every plain request must carry "Proxy-Authorization: Basic ..." for them,
else 407. CONNECT opens a tunnel to the named host and port; a plain request in
absolute form is answered by the proxy itself with 200 and the body "proxied TARGET".
Each request head is appended to LOGFILE as a JSON line (method, target, fields).
"""
import base64
import json
import select
import signal
import socket
import sys
import threading

signal.alarm(120)
host, logfile = sys.argv[1], sys.argv[2]
expected = None
if len(sys.argv) > 3:
    expected = "Basic " + base64.b64encode(sys.argv[3].encode()).decode()
lock = threading.Lock()


def read_head(conn, data):
    while b"\r\n\r\n" not in data:
        more = conn.recv(65536)
        if not more:
            return None, None, data
        data += more
    head, rest = data.split(b"\r\n\r\n", 1)
    return head.decode("latin-1").split("\r\n"), rest, b""


def pipe(a, b):
    sockets = [a, b]
    while True:
        readable, _, _ = select.select(sockets, [], [], 30)
        if not readable:
            return
        for s in readable:
            data = s.recv(65536)
            if not data:
                return
            (b if s is a else a).sendall(data)


def serve(conn):
    data = b""
    try:
        while True:
            lines, rest, data = read_head(conn, data)
            if lines is None:
                return
            data = rest
            method, target, _ = lines[0].split(" ", 2)
            fields = {}
            for line in lines[1:]:
                name, value = line.split(":", 1)
                fields[name.strip().lower()] = value.strip()
            with lock, open(logfile, "a") as f:
                f.write(json.dumps({"method": method, "target": target, "headers": fields}) + "\n")
            if expected and fields.get("proxy-authorization") != expected:
                conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n"
                             b"Proxy-Authenticate: Basic realm=\"t\"\r\n\r\n")
                continue
            if method == "CONNECT":
                h, p = target.rsplit(":", 1)
                upstream = socket.create_connection((h.strip("[]"), int(p)))
                conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                if data:
                    upstream.sendall(data)
                pipe(conn, upstream)
                upstream.close()
                return
            length = int(fields.get("content-length", "0"))
            while len(data) < length:
                data += conn.recv(65536)
            data = data[length:]
            body = b"proxied " + target.encode()
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    except (OSError, ValueError):
        pass
    finally:
        conn.close()


family = socket.AF_INET6 if ":" in host else socket.AF_INET
listener = socket.socket(family, socket.SOCK_STREAM)
listener.bind((host, 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)


def accept_loop():
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


threading.Thread(target=accept_loop, daemon=True).start()
sys.stdin.read()
