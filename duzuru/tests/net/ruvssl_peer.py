#!/usr/bin/env python3
"""TLS peer of the TLS filter tests, on a loopback address only.

Listens on a free port of the given loopback address, prints "PORT <n>" and serves
the given number of connections one after the other. After each handshake it sends
"HELLO <common name of the client certificate> <server name the client asked for>"
("-" for either when there is none) and a line feed, then echoes
what it receives; on "QUIT" it sends its TLS close notification and ends the
connection. It stops by itself when nobody connects for a while.

Usage: ruvssl_peer.py HOST CERT KEY [--ca CA] [--require] [--tls12] [--count N]
"""

import argparse
import socket
import ssl
import sys

IDLE_SECONDS = 30


def common_name(certificate):
    for entry in (certificate or {}).get("subject", ()):
        for key, value in entry:
            if key == "commonName":
                return value
    return "-"


server_names = []


def remember_server_name(_connection, name, _context):
    server_names.append(name or "-")


def serve(connection):
    name = server_names[-1] if server_names else "-"
    connection.sendall(("HELLO %s %s\n" % (common_name(connection.getpeercert()), name)).encode())
    while True:
        data = connection.recv(4096)
        if not data:
            return
        if b"QUIT" in data:
            try:
                connection.unwrap()
            except (OSError, ssl.SSLError):
                pass
            return
        connection.sendall(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host", choices=["127.0.0.1", "::1"])
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("--ca")
    parser.add_argument("--require", action="store_true")
    parser.add_argument("--tls12", action="store_true")
    parser.add_argument("--count", type=int, default=1)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.sni_callback = remember_server_name
    if args.tls12:
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    if args.ca:
        context.load_verify_locations(args.ca)
        context.verify_mode = ssl.CERT_REQUIRED if args.require else ssl.CERT_OPTIONAL

    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.bind((args.host, 0))
    listener.listen(4)
    listener.settimeout(IDLE_SECONDS)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    for _ in range(args.count):
        try:
            raw, _ = listener.accept()
        except socket.timeout:
            break
        raw.settimeout(IDLE_SECONDS)
        server_names.clear()
        try:
            with context.wrap_socket(raw, server_side=True) as connection:
                serve(connection)
        except (OSError, ssl.SSLError) as error:
            print("FAILED %s" % error, flush=True)
        finally:
            raw.close()
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
