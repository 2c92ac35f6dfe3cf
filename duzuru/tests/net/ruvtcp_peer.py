#!/usr/bin/env python3
"""A one-connection TCP peer on the loopback interface for the TCP tests.

Usage: ruvtcp_peer.py HOST MODE [TEXT]
Listens on HOST (127.0.0.1 or ::1) at a port the system chooses, prints the port on a
line of its own, accepts one connection, serves it and exits:
  echo       sends back every byte received until the client closes
  send       sends TEXT, then waits until the client closes
  sendclose  sends TEXT and closes at once
Gives up after 30 seconds so that a failing test never hangs.
"""
import signal
import socket
import sys

signal.alarm(30)
host, mode = sys.argv[1], sys.argv[2]
text = sys.argv[3].encode("latin-1") if len(sys.argv) > 3 else b""

family = socket.AF_INET6 if ":" in host else socket.AF_INET
with socket.socket(family, socket.SOCK_STREAM) as server:
    server.bind((host, 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    with conn:
        if mode == "echo":
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                conn.sendall(data)
        elif mode == "send":
            conn.sendall(text)
            while conn.recv(65536):
                pass
        elif mode == "sendclose":
            conn.sendall(text)
