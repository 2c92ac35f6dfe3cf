#!/usr/bin/env python3
"""A scripted HTTP/1.1 server on the loopback interface for the HTTP tests.

Usage: ruvhttp_peer.py HOST CASE [FILE]
Listens on HOST (127.0.0.1 or ::1) at a port the system chooses, prints the port on a
line of its own, serves one connection and exits. It reads the request (head, then a
body framed by Content-Length or chunked, decoded when its Transfer-Encoding lists
deflate), answers as CASE says and then prints what it received as three lines:
the request head in hex, the decoded request body in hex, and the framing it saw.
Gives up after 30 seconds so that a failing test never hangs.

Cases: fixed chunked deflate short eof interim folding barelf endless hugeline
status404 noreason closed nolength bigchunked echo; silent (reads the request and never
answers), drip (a header, then one body byte every 0.2 seconds), raw (answers the bytes
of FILE).
"""
import time
import signal
import socket
import sys
import zlib

signal.alarm(30)
host, case = sys.argv[1], sys.argv[2]


def deflate_chunked(data, size=7):
    packed = zlib.compress(data, 1)
    out = b""
    for i in range(0, len(packed), size):
        piece = packed[i:i + size]
        out += b"%x\r\n" % len(piece) + piece + b"\r\n"
    return out + b"0\r\n\r\n"


def chunked(data, size=5):
    out = []
    for i in range(0, len(data), size):
        piece = data[i:i + size]
        out.append(b"%x\r\n" % len(piece) + piece + b"\r\n")
    return b"".join(out) + b"0\r\nX-Trailer: t\r\n\r\n"


class Reader:
    def __init__(self, conn):
        self.conn = conn
        self.data = b""

    def fill(self):
        more = self.conn.recv(65536)
        if not more:
            raise EOFError
        self.data += more

    def line(self):
        while b"\r\n" not in self.data:
            self.fill()
        line, self.data = self.data.split(b"\r\n", 1)
        return line

    def exact(self, n):
        while len(self.data) < n:
            self.fill()
        out, self.data = self.data[:n], self.data[n:]
        return out


def read_request(reader):
    head = b""
    while True:
        line = reader.line()
        head += line + b"\r\n"
        if not line:
            break
    fields = {}
    for line in head.split(b"\r\n")[1:]:
        if b":" in line:
            name, value = line.split(b":", 1)
            fields[name.strip().lower()] = value.strip()
    te = fields.get(b"transfer-encoding", b"").decode()
    body = b""
    if "chunked" in te:
        while True:
            size = int(reader.line().split(b";")[0], 16)
            if size == 0:
                while reader.line():
                    pass
                break
            body += reader.exact(size)
            reader.line()
        if "deflate" in te:
            body = zlib.decompress(body)
        framing = "te=" + te
    elif b"content-length" in fields:
        body = reader.exact(int(fields[b"content-length"]))
        framing = "length=%d" % int(fields[b"content-length"])
    else:
        framing = "none"
    return head, body, framing


BODY = b"hello, world: " + bytes(range(32, 127)) * 3

RESPONSES = {
    "fixed": b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nContent-TYPE: text/plain\r\n\r\n" % len(BODY) + BODY,
    "chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(BODY),
    "deflate": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, chunked\r\n\r\n" + deflate_chunked(BODY * 50),
    "short": b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + BODY[:60],
    "eof": b"HTTP/1.0 200 OK\r\nServer: peer\r\n\r\n" + BODY,
    "interim": b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"
               b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(BODY) + BODY,
    "folding": b"HTTP/1.1 200 OK\r\nX-Folded: a\r\n\t  b\r\n c\r\nAccept: x\r\nAccept: y\r\n"
               b"Content-Length: %d\r\n\r\n" % len(BODY) + BODY,
    "barelf": b"HTTP/1.1 200 OK\nContent-Length: 5\n\nhello",
    "status404": b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
    "noreason": b"HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello",
    "closed": b"",
    # Built only when asked for: the peer must print its port at once.
    "bigchunked": lambda: b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(BODY * 40000, 65536),
    "nolength": b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + BODY,
}

family = socket.AF_INET6 if ":" in host else socket.AF_INET
with socket.socket(family, socket.SOCK_STREAM) as server:
    server.bind((host, 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    head, body, framing = b"", b"", "none"
    with conn:
        try:
            head, body, framing = read_request(Reader(conn))
            if case == "echo":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            elif case == "endless":
                conn.sendall(b"HTTP/1.1 200 OK\r\n")
                for i in range(20000):
                    conn.sendall(b"X-Field-%d: value\r\n" % i)
            elif case == "silent":
                while conn.recv(65536):
                    pass
            elif case == "drip":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")
                for i in range(1000):
                    time.sleep(0.2)
                    conn.sendall(b"d")
            elif case == "raw":
                with open(sys.argv[3], "rb") as f:
                    conn.sendall(f.read())
            elif case == "hugeline":
                conn.sendall(b"HTTP/1.1 200 OK\r\nX-Long: a")
                for i in range(200):
                    conn.sendall(b" " * 8192)
            else:
                response = RESPONSES[case]
                conn.sendall(response() if callable(response) else response)
            conn.shutdown(socket.SHUT_WR)
            while conn.recv(65536):
                pass
        except (EOFError, BrokenPipeError, ConnectionResetError):
            pass
    print(head.hex())
    print(body.hex())
    print(framing, flush=True)
