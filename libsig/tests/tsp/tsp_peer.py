#!/usr/bin/python3
"""The time-stamp authority of the time-stamp tests, made of openssl.

  tsp_peer.py make DIR          root CA, TSA certificate (timeStamping, critical), a TSA
                                certificate that expired yesterday, an unrelated RSA key
                                and the "openssl ts" configuration
  tsp_peer.py serve DIR LOGFILE an HTTP/1.1 server on 127.0.0.1 at a free port; prints the
                                port on a line of its own and serves until stdin closes.
                                Every request is appended to LOGFILE before it is answered,
                                as one JSON line: path, header fields (names as sent, in
                                order), the body and the answer's body in hexadecimal.

Paths of the server (POST):
  /tsa            "openssl ts -reply" for the query; the first answer is kept for /replay
  /expired        the same, signed with the expired TSA certificate
  /replay         the first answer /tsa gave, whatever is asked
  /other          an answer for another digest (a query of its own, with its own nonce)
  /nonce          an answer to the query without its nonce
  /badsig         the /tsa answer with one byte of the token's signature flipped
  /tampered       the /tsa answer with its genTime changed after signing (the signed
                  message digest no longer matches the TSTInfo)
  /status/C       status C with a short text body; C in 200..299 answers as /tsa
  /empty          200 with an empty body
  /rejected       200 with PKIStatus 2 (rejection) and statusString "request rejected"
A query "?size=N" pads a DER answer to N octets with an OCTET STRING appended to the
TimeStampResp (which readers of elements 0 and 1 ignore).
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
from vorlex_test_http import PeerHandler  # noqa: E402


def run(*args, cwd=None, stdin=None):
    return subprocess.run(args, check=True, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).stdout


EXTENSIONS = """
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = critical,timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""

CA_CONFIG = """
[ca]
default_ca = expired_ca
[expired_ca]
dir = .
database = ca.index
new_certs_dir = .
serial = ca.serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
organizationName = optional
"""

TS_CONFIG = """
[tsa]
default_tsa = tsa_config
[tsa_config]
dir = %(dir)s
serial = $dir/tsaserial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha1, sha256, sha384, sha512
accuracy = secs:1, millisecs:500, microsecs:100
clock_precision_digits = 0
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write(EXTENSIONS)
    with open(os.path.join(folder, "ca.cnf"), "w") as f:
        f.write(CA_CONFIG)
    with open(os.path.join(folder, "ts.cnf"), "w") as f:
        f.write(TS_CONFIG % {"dir": folder})
    open(os.path.join(folder, "ca.index"), "w").close()
    with open(os.path.join(folder, "ca.serial"), "w") as f:
        f.write("1000\n")
    with open(os.path.join(folder, "tsaserial"), "w") as f:
        f.write("01\n")
    # The keys are the same on every run (made once per build tree); the certificates are
    # made anew, as their dates count from now.
    import vorlex_test_keys
    for name in ("root", "tsa", "old", "stranger"):
        vorlex_test_keys.write_rsa(os.path.join(folder, name + ".key"), "tsa-" + name)
    run("openssl", "req", "-new", "-key", "root.key", "-subj", "/CN=Test TSA Root/O=Vorlex Tests", "-out",
        "root.csr", cwd=folder)
    run("openssl", "x509", "-req", "-in", "root.csr", "-signkey", "root.key", "-days", "3650", "-sha256",
        "-extfile", "ext.cnf", "-extensions", "ca", "-out", "root.pem", cwd=folder)
    run("openssl", "req", "-new", "-key", "tsa.key", "-subj", "/CN=Test TSA/O=Vorlex Tests", "-out", "tsa.csr",
        cwd=folder)
    run("openssl", "x509", "-req", "-in", "tsa.csr", "-CA", "root.pem", "-CAkey", "root.key", "-CAcreateserial",
        "-days", "730", "-sha256", "-extfile", "ext.cnf", "-extensions", "tsa", "-out", "tsa.pem", cwd=folder)
    # Valid until yesterday: openssl ca takes explicit dates.
    run("openssl", "req", "-new", "-key", "old.key", "-subj", "/CN=Expired TSA/O=Vorlex Tests", "-out", "old.csr",
        cwd=folder)
    import datetime
    now = datetime.datetime.now(datetime.timezone.utc)
    start = (now - datetime.timedelta(days=30)).strftime("%Y%m%d%H%M%SZ")
    end = (now - datetime.timedelta(days=1)).strftime("%Y%m%d%H%M%SZ")
    run("openssl", "ca", "-batch", "-config", "ca.cnf", "-cert", "root.pem", "-keyfile", "root.key", "-in",
        "old.csr", "-startdate", start, "-enddate", end, "-extfile", "ext.cnf", "-extensions", "tsa",
        "-notext", "-out", "old.pem", cwd=folder)
    run("openssl", "x509", "-in", "tsa.pem", "-outform", "DER", "-out", "tsa.der", cwd=folder)


def der_length(n):
    if n < 0x80:
        return bytes([n])
    octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(octets)]) + octets


def tlv(tag, content):
    return bytes([tag]) + der_length(len(content)) + content


def pad_to(answer, size):
    # Outer SEQUENCE header, then its content; the padding grows until the total fits.
    n = answer[1] & 0x7F if answer[1] & 0x80 else 0
    content = answer[2 + n:]
    for k in range(0, size):
        padded = tlv(0x30, content + tlv(0x04, b"\0" * k))
        if len(padded) == size:
            return padded
        if len(padded) > size:
            break
    return answer


def rejection():
    text = tlv(0x0C, b"request rejected")
    failure = tlv(0x03, b"\x07\x80")  # badAlg
    return tlv(0x30, tlv(0x30, tlv(0x02, b"\x02") + tlv(0x30, text) + failure))


class Authority:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.first = None

    def reply(self, query, signer="tsa"):
        with self.lock, tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "q.tsq")
            with open(path, "wb") as f:
                f.write(query)
            return run("openssl", "ts", "-reply", "-queryfile", path, "-inkey", signer + ".key", "-signer",
                       signer + ".pem", "-config", "ts.cnf", cwd=self.folder)

    def query(self, args):
        return run("openssl", "ts", "-query", *args, cwd=self.folder)


def flip_signature(response):
    # The RSA signature is the last long OCTET STRING of the token: its last octet flips.
    data = bytearray(response)
    data[-1] ^= 0x01
    return bytes(data)


def tamper(response):
    # The first GeneralizedTime of 15 characters is the TSTInfo's genTime (the signing
    # time attribute is a UTCTime): its last second digit changes.
    data = bytearray(response)
    at = data.find(b"\x18\x0f")
    if at >= 0:
        digit = at + 2 + 13
        data[digit] = ord("0") + (data[digit] - ord("0") + 1) % 10
    return bytes(data)


def serve(folder, logfile):
    signal.alarm(600)
    authority = Authority(folder)
    log_lock = threading.Lock()

    class Handler(PeerHandler):
        def send(self, code, body, content_type="application/timestamp-reply"):
            if self.size and content_type == "application/timestamp-reply":
                body = pad_to(body, self.size)
            self.entry["answer"] = body.hex()
            with log_lock, open(logfile, "a") as f:
                f.write(json.dumps(self.entry) + "\n")
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            if code != 204:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if code not in (204, 304):
                self.wfile.write(body)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else b""
            self.entry = {"path": self.path, "headers": list(self.headers.items()), "body": body.hex()}
            url = urllib.parse.urlsplit(self.path)
            self.size = int(dict(urllib.parse.parse_qsl(url.query)).get("size", "0"))
            parts = url.path.strip("/").split("/")
            try:
                if parts[0] == "tsa":
                    answer = authority.reply(body)
                    if authority.first is None:
                        authority.first = answer
                    return self.send(200, answer)
                if parts[0] == "expired":
                    return self.send(200, authority.reply(body, "old"))
                if parts[0] == "replay":
                    if authority.first is None:
                        authority.first = authority.reply(body)
                    return self.send(200, authority.first)
                if parts[0] == "other":
                    other = authority.query(["-digest", "11" * 32, "-sha256", "-cert"])
                    return self.send(200, authority.reply(other))
                if parts[0] == "nonce":
                    digest = body[body.index(b"\x04\x20") + 2:][:32]
                    bare = authority.query(["-digest", digest.hex(), "-sha256", "-cert", "-no_nonce"])
                    return self.send(200, authority.reply(bare))
                if parts[0] == "badsig":
                    return self.send(200, flip_signature(authority.reply(body)))
                if parts[0] == "tampered":
                    return self.send(200, tamper(authority.reply(body)))
                if parts[0] == "status":
                    code = int(parts[1])
                    if 200 <= code <= 299 and code != 204:
                        return self.send(code, authority.reply(body))
                    return self.send(code, b"status body", "text/plain")
                if parts[0] == "empty":
                    return self.send(200, b"")
                if parts[0] == "rejected":
                    return self.send(200, rejection())
            except subprocess.CalledProcessError as e:
                sys.stderr.write(e.stderr.decode(errors="replace"))
                return self.send(500, b"openssl failed", "text/plain")
            return self.send(404, b"unknown", "text/plain")

    class Server(ThreadingHTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3])
    else:
        sys.exit("usage: tsp_peer.py make DIR | serve DIR LOGFILE")
