#!/usr/bin/python3
"""The loopback stand-in of the GlobalSign signing service in the remote-session tests.

  gs_peer.py make DIR              a TLS CA with the server's certificate (127.0.0.1) and a
                                   client certificate, a stranger CA with its own client
                                   certificate, the identity root with a signing key and
                                   certificates (valid, expired), a TSA certificate and the
                                   "openssl ts" configuration
  gs_peer.py serve DIR STATE MODE  HTTP/1.1 on 127.0.0.1 at a free port, MODE "tls" (client
                                   certificate required, TLS 1.2) or "plain"; prints the port
                                   on a line of its own and serves until stdin closes

Every request is appended to STATE/log as one JSON line (method, path, header fields as
sent, body). STATE/script.json, read on every request, overrides answers per operation
("login", "identity", "sign", "timestamp", "trustchain"): an object, or a list whose n-th
element answers the n-th request of that operation (the last one repeats), with
  status, reason    the status line (default 200 and its phrase)
  type              the Content-Type; null sends none (default application/json;charset=utf-8)
  body              the raw body text, or json: the body as JSON
  expired           identity only: answer normally with the expired signing certificate
  omit              members to drop from the normal answer; set: members to replace
"""
import base64
import datetime
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)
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
[server]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
[client]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = clientAuth
[signer]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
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
digests = sha256
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make(folder):
    os.makedirs(folder, exist_ok=True)
    for name, text in (("ext.cnf", EXTENSIONS), ("ca.cnf", CA_CONFIG), ("ts.cnf", TS_CONFIG % {"dir": folder})):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    open(os.path.join(folder, "ca.index"), "w").close()
    with open(os.path.join(folder, "ca.serial"), "w") as f:
        f.write("1000\n")
    with open(os.path.join(folder, "tsaserial"), "w") as f:
        f.write("01\n")
    rsa = ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"]

    def key(name):
        vorlex_test_keys.write_rsa(os.path.join(folder, name + ".key"), "gs-" + name)

    def root(name, subject):
        key(name)
        run("openssl", "req", "-new", "-key", name + ".key", "-subj", subject, "-out", name + ".csr", cwd=folder)
        run("openssl", "x509", "-req", "-in", name + ".csr", "-signkey", name + ".key", "-days", "3650", "-sha256",
            "-extfile", "ext.cnf", "-extensions", "ca", "-out", name + ".pem", cwd=folder)

    def leaf(name, issuer, subject, extensions, keyname=None):
        keyname = keyname or name
        if not os.path.exists(os.path.join(folder, keyname + ".key")):
            key(keyname)
        run("openssl", "req", "-new", "-key", keyname + ".key", "-subj", subject, "-out", name + ".csr", cwd=folder)
        run("openssl", "x509", "-req", "-in", name + ".csr", "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
            "-CAcreateserial", "-days", "730", "-sha256", "-extfile", "ext.cnf", "-extensions", extensions,
            "-out", name + ".pem", cwd=folder)

    root("tlsca", "/CN=Test TLS CA/O=Vorlex Tests")
    leaf("server", "tlsca", "/CN=127.0.0.1/O=Vorlex Tests", "server")
    leaf("client", "tlsca", "/CN=Test Client/O=Vorlex Tests", "client")
    root("stranger", "/CN=Stranger CA/O=Vorlex Tests")
    leaf("strangeclient", "stranger", "/CN=Stranger Client/O=Vorlex Tests", "client")
    root("idroot", "/CN=Test Signing Root/O=Vorlex Tests")
    leaf("signer", "idroot", "/CN=Test Signer/O=Vorlex Tests", "signer")
    leaf("tsa", "idroot", "/CN=Test TSA/O=Vorlex Tests", "tsa")
    # The same key, valid until yesterday: openssl ca takes explicit dates.
    run("openssl", "req", "-new", "-key", "signer.key", "-subj", "/CN=Expired Signer/O=Vorlex Tests", "-out",
        "expired.csr", cwd=folder)
    now = datetime.datetime.now(datetime.timezone.utc)
    start = (now - datetime.timedelta(days=30)).strftime("%Y%m%d%H%M%SZ")
    end = (now - datetime.timedelta(days=1)).strftime("%Y%m%d%H%M%SZ")
    run("openssl", "ca", "-batch", "-config", "ca.cnf", "-cert", "idroot.pem", "-keyfile", "idroot.key", "-in",
        "expired.csr", "-startdate", start, "-enddate", end, "-extfile", "ext.cnf", "-extensions", "signer",
        "-notext", "-out", "expired.pem", cwd=folder)


def pem_of(folder, name):
    with open(os.path.join(folder, name + ".pem")) as f:
        text = f.read()
    return text[text.index("-----BEGIN CERTIFICATE-----"):]


class Service:
    def __init__(self, folder, state):
        self.folder = folder
        self.state = state
        self.lock = threading.Lock()
        self.counts = {}
        self.identities = 0

    def script(self, operation):
        try:
            with open(os.path.join(self.state, "script.json")) as f:
                entry = json.load(f).get(operation)
        except (OSError, ValueError):
            entry = None
        n = self.counts.get(operation, 0)
        self.counts[operation] = n + 1
        if isinstance(entry, list):
            entry = entry[min(n, len(entry) - 1)] if entry else None
        return entry or {}

    def sign(self, digest_hex):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "digest")
            with open(path, "wb") as f:
                f.write(bytes.fromhex(digest_hex))
            return run("openssl", "pkeyutl", "-sign", "-inkey", "signer.key", "-in", path, "-pkeyopt",
                       "digest:sha256", cwd=self.folder).hex()

    def token(self, digest_hex):
        with tempfile.TemporaryDirectory() as scratch:
            query = os.path.join(scratch, "q.tsq")
            run("openssl", "ts", "-query", "-digest", digest_hex, "-sha256", "-cert", "-out", query, cwd=self.folder)
            return run("openssl", "ts", "-reply", "-queryfile", query, "-inkey", "tsa.key", "-signer", "tsa.pem",
                       "-config", "ts.cnf", "-token_out", cwd=self.folder)

    def answer(self, method, parts, body):
        """(operation, normal JSON answer or None with status 404)."""
        if method == "POST" and parts == ["login"]:
            request = json.loads(body or "{}")
            if not isinstance(request.get("api_key"), str) or not isinstance(request.get("api_secret"), str):
                return "login", None
            return "login", {"access_token": "token-" + request["api_key"]}
        if method == "POST" and parts == ["identity"]:
            self.identities += 1
            return "identity", {"id": "id-%d" % self.identities, "signing_cert": pem_of(self.folder, "signer")}
        if method == "GET" and len(parts) == 4 and parts[0] == "identity" and parts[2] == "sign":
            return "sign", {"signature": self.sign(parts[3])}
        if method == "GET" and len(parts) == 2 and parts[0] == "timestamp":
            return "timestamp", {"token": base64.b64encode(self.token(parts[1])).decode()}
        if method == "GET" and parts == ["trustchain"]:
            return "trustchain", {"trustchain": [pem_of(self.folder, "idroot")], "ocsp_revocation_info": []}
        return "unknown", None


def serve(folder, state, mode):
    service = Service(folder, state)

    class Handler(PeerHandler):
        def handle_one(self, method):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("utf-8") if length else ""
            with service.lock:
                with open(os.path.join(state, "log"), "a") as f:
                    f.write(json.dumps({"method": method, "path": self.path, "headers": list(self.headers.items()),
                                        "body": body}) + "\n")
                path = self.path.split("?")[0]
                parts = [p for p in path.split("/") if p]
                # Everything lives below some prefix ending in "v2".
                if "v2" in parts:
                    parts = parts[len(parts) - parts[::-1].index("v2"):]
                operation, normal = service.answer(method, parts, body)
                entry = service.script(operation)
            status = entry.get("status", 200 if normal is not None else 404)
            ctype = entry.get("type", "application/json;charset=utf-8")
            if "body" in entry:
                data = entry["body"].encode("utf-8")
            elif "json" in entry:
                data = json.dumps(entry["json"]).encode("utf-8")
            elif normal is not None:
                if entry.get("expired") and operation == "identity":
                    normal["signing_cert"] = pem_of(folder, "expired")
                for name in entry.get("omit", []):
                    normal.pop(name, None)
                normal.update(entry.get("set", {}))
                data = json.dumps(normal).encode("utf-8")
            else:
                data = b"<html><body>not here</body></html>"
                ctype = "text/html"
            self.send_response(status, entry.get("reason"))
            if ctype is not None:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.handle_one("GET")

        def do_POST(self):
            self.handle_one("POST")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if mode == "tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        # Up to TLS 1.2 the refusal of a client certificate comes inside the handshake.
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(os.path.join(folder, "tlsca.pem"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3], sys.argv[4])
