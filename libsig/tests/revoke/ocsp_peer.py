#!/usr/bin/python3
"""The OCSP responders of the OCSP tests: python3-cryptography's OCSPResponseBuilder and
loopback "openssl ocsp -port" responders behind one HTTP front.

  ocsp_peer.py serve DIR LOGFILE
      binds 127.0.0.1 at a free port, prints the port on a line of its own, makes the
      fixtures into DIR (their OCSP address is http://127.0.0.1:PORT/ocsp), prints "ready"
      and serves until stdin closes. Every request is appended to LOGFILE before it is
      answered, as one JSON line: path, mode, signed (the request carries a signature),
      the body and the answer in hexadecimal.
  ocsp_peer.py checksig REQUEST.der
      verifies the signature of a signed request with asn1crypto and cryptography over
      its own certificate; prints "signature ok" and the requestorName's common name.

Fixtures in DIR: ca (root "Revoke Test CA"), other (an unrelated CA), good (serial 0x1001,
with good.p12), revoked (0x1002, revoked an hour ago), unknown (0x1003, not in the
index), responder (OCSPSigning and noCheck), plain (OCSPSigning only), noeku (no
extended key usage), foreign (OCSPSigning, issued by other), forged (self-signed under
the CA's name with a key of its own); each X.pem with X.key; index.txt for openssl.

The mode is the first line of DIR/mode, read for every request:
  openssl NAME      forwarded to an "openssl ocsp -port" responder NAME (started on
                    first use): ca (CA-signed), nocerts (CA-signed, -resp_no_certs),
                    delegated (responder), keyid (responder, -resp_key_id), plain,
                    noeku, foreign, nmin (responder, -nmin 5)
  py good|revoked|unknown|sha256|nononce|wrongnonce|forged|later
                    a successful answer by the builder, signed by the CA: good, revoked
                    or unknown for the serial asked about (sha256: the CertID hashed
                    with SHA-256; nononce: without the nonce; wrongnonce: another nonce;
                    forged: signed by the forged key under the CA's name; later: revoked
                    a day from now)
  py nonext         good without nextUpdate
  py stale          good with nextUpdate an hour ago
  py replay         the first answer "py good" gave, whatever is asked
  py status N       the unsuccessful status N
  py nostatus       an OCSPResponse whose status is a UTF8String
  py sigreq         status 5 unless the request is signed, then good
  py sigreq2        status 5 always
  http N            HTTP status N; for 200..299 with the "py good" answer as body
"""
import binascii
import datetime
import http.client
import json
import os
import socket
import subprocess
import sys
import threading
import time
from http.server import ThreadingHTTPServer

from asn1crypto import ocsp as aocsp
from asn1crypto import parser
from asn1crypto import x509 as ax509
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa, ec
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509 import ocsp
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID, AuthorityInformationAccessOID

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402
from vorlex_test_http import PeerHandler  # noqa: E402

OCSP_NOCHECK = x509.ObjectIdentifier("1.3.6.1.5.5.7.48.1.5")


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Tests"),
                      x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def make_cert(folder, label, subject, issuer_name, issuer_key, serial, ca=False, eku=None,
              nocheck=False, url=None, key=None, days=30):
    # The keys are the same on every run (made once per build tree); the certificates
    # are made anew, as they carry this run's port and dates.
    key = key or vorlex_test_keys.rsa("ocsp-" + label)
    now = datetime.datetime.utcnow()
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer_name)
         .public_key(key.public_key()).serial_number(serial)
         .not_valid_before(now - datetime.timedelta(days=1))
         .not_valid_after(now + datetime.timedelta(days=days)))
    b = b.add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
    b = b.add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
    if issuer_key is not None and not ca:
        b = b.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                            critical=False)
    if eku:
        b = b.add_extension(x509.ExtendedKeyUsage(eku), critical=False)
    if nocheck:
        b = b.add_extension(x509.UnrecognizedExtension(OCSP_NOCHECK, b"\x05\x00"), critical=False)
    if url:
        b = b.add_extension(x509.AuthorityInformationAccess(
            [x509.AccessDescription(AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier(url))]),
            critical=False)
    cert = b.sign(issuer_key or key, hashes.SHA256())
    with open(os.path.join(folder, label + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(folder, label + ".key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return cert, key


def make(folder, port):
    url = "http://127.0.0.1:%d/ocsp" % port
    ca_name = name("Revoke Test CA")
    ca, ca_key = make_cert(folder, "ca", ca_name, ca_name, None, 1, ca=True, days=3650)
    other, other_key = make_cert(folder, "other", name("Other Test CA"), name("Other Test CA"), None, 2,
                                 ca=True, days=3650)
    certs = {"ca": (ca, ca_key)}
    for label, serial in (("good", 0x1001), ("revoked", 0x1002), ("unknown", 0x1003)):
        certs[label] = make_cert(folder, label, name("Revoke Test " + label), ca_name, ca_key, serial, url=url)
    certs["responder"] = make_cert(folder, "responder", name("Revoke Test Responder"), ca_name, ca_key, 0x2001,
                                   eku=[ExtendedKeyUsageOID.OCSP_SIGNING], nocheck=True)
    certs["plain"] = make_cert(folder, "plain", name("Revoke Test Plain Responder"), ca_name, ca_key, 0x2002,
                               eku=[ExtendedKeyUsageOID.OCSP_SIGNING])
    certs["noeku"] = make_cert(folder, "noeku", name("Revoke Test No EKU Responder"), ca_name, ca_key, 0x2003)
    certs["foreign"] = make_cert(folder, "foreign", name("Revoke Test Foreign Responder"),
                                 other.subject, other_key, 0x2004, eku=[ExtendedKeyUsageOID.OCSP_SIGNING])
    certs["forged"] = make_cert(folder, "forged", ca_name, ca_name, None, 0x2005, ca=True)
    good, good_key = certs["good"]
    with open(os.path.join(folder, "good.p12"), "wb") as f:
        f.write(pkcs12.serialize_key_and_certificates(b"good", good_key, good, [ca],
                                                      serialization.BestAvailableEncryption(b"secret")))
    expiry = (datetime.datetime.utcnow() + datetime.timedelta(days=30)).strftime("%y%m%d%H%M%SZ")
    revoked_at = (datetime.datetime.utcnow() - datetime.timedelta(hours=1)).strftime("%y%m%d%H%M%SZ")
    with open(os.path.join(folder, "index.txt"), "w") as f:
        f.write("V\t%s\t\t1001\tunknown\t/O=Vorlex Tests/CN=Revoke Test good\n" % expiry)
        f.write("R\t%s\t%s,keyCompromise\t1002\tunknown\t/O=Vorlex Tests/CN=Revoke Test revoked\n"
                % (expiry, revoked_at))
    with open(os.path.join(folder, "index.txt.attr"), "w") as f:
        f.write("unique_subject = no\n")
    with open(os.path.join(folder, "mode"), "w") as f:
        f.write("py good\n")
    return certs


def raw_extension_value(ext):
    # The extnValue octets as sent: asn1crypto would parse a nonce as an inner OCTET STRING.
    data = ext.contents
    while data:
        _, _, tag, header, contents, trailer = parser.parse(data)
        data = data[len(header) + len(contents) + len(trailer):]
        if tag == 4:
            return contents
    return None


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


OPENSSL_MODES = {
    "ca": ["-rsigner", "ca.pem", "-rkey", "ca.key"],
    "nocerts": ["-rsigner", "ca.pem", "-rkey", "ca.key", "-resp_no_certs"],
    "delegated": ["-rsigner", "responder.pem", "-rkey", "responder.key"],
    "keyid": ["-rsigner", "responder.pem", "-rkey", "responder.key", "-resp_key_id"],
    "plain": ["-rsigner", "plain.pem", "-rkey", "plain.key"],
    "noeku": ["-rsigner", "noeku.pem", "-rkey", "noeku.key"],
    "foreign": ["-rsigner", "foreign.pem", "-rkey", "foreign.key"],
    "nmin": ["-rsigner", "responder.pem", "-rkey", "responder.key", "-nmin", "5"],
}


class Peer:
    def __init__(self, folder, log):
        self.folder = folder
        self.log = log
        self.lock = threading.Lock()
        self.responders = {}
        self.first_good = None
        self.certs = {}

    def load(self, label):
        with open(os.path.join(self.folder, label + ".pem"), "rb") as f:
            cert = x509.load_pem_x509_certificate(f.read())
        with open(os.path.join(self.folder, label + ".key"), "rb") as f:
            key = serialization.load_pem_private_key(f.read(), None)
        return cert, key

    def responder(self, mode):
        with self.lock:
            if mode not in self.responders:
                port = free_port()
                # A connection made only to see whether it listens stalls the responder:
                # wait for its "ACCEPT" line instead.
                out = os.path.join(self.folder, "openssl-%s.log" % mode)
                with open(out, "wb") as f:
                    proc = subprocess.Popen(["openssl", "ocsp", "-index", "index.txt", "-CA", "ca.pem", "-port",
                                             str(port), "-ignore_err"] + OPENSSL_MODES[mode], cwd=self.folder,
                                            stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT)
                for _ in range(1000):
                    with open(out, "rb") as f:
                        if b"ACCEPT" in f.read():
                            break
                    time.sleep(0.01)
                self.responders[mode] = (proc, port)
            return self.responders[mode][1]

    def forward(self, mode, body):
        port = self.responder(mode)
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.request("POST", "/", body, {"Content-Type": "application/ocsp-request"})
        answer = conn.getresponse().read()
        conn.close()
        return answer

    def build(self, kind, body, signed):
        req = aocsp.OCSPRequest.load(body)
        tbs = req["tbs_request"]
        serial = tbs["request_list"][0]["req_cert"]["serial_number"].native
        nonce = None
        for ext in tbs["request_extensions"] or []:
            if ext["extn_id"].dotted == "1.3.6.1.5.5.7.48.1.2":
                nonce = raw_extension_value(ext)
        if kind == "sigreq2" or (kind == "sigreq" and not signed):
            return ocsp.OCSPResponseBuilder.build_unsuccessful(ocsp.OCSPResponseStatus(5)).public_bytes(
                serialization.Encoding.DER)
        ca, ca_key = self.load("ca")
        label = {0x1001: "good", 0x1002: "revoked", 0x1003: "unknown"}.get(serial, "good")
        cert, _ = self.load(label)
        now = datetime.datetime.utcnow().replace(microsecond=0)
        status = {"good": ocsp.OCSPCertStatus.GOOD, "revoked": ocsp.OCSPCertStatus.REVOKED,
                  "unknown": ocsp.OCSPCertStatus.UNKNOWN}[label]
        if kind == "unknown":
            status = ocsp.OCSPCertStatus.UNKNOWN
        revocation = None
        if kind == "revoked" or (status == ocsp.OCSPCertStatus.REVOKED):
            status = ocsp.OCSPCertStatus.REVOKED
            revocation = now - datetime.timedelta(hours=1)
        if kind == "later":
            status = ocsp.OCSPCertStatus.REVOKED
            revocation = now + datetime.timedelta(days=1)
        next_update = now + datetime.timedelta(hours=1)
        if kind == "nonext":
            next_update = None
        this_update = now
        if kind == "stale":
            this_update = now - datetime.timedelta(hours=2)
            next_update = now - datetime.timedelta(hours=1)
        algorithm = hashes.SHA256() if kind == "sha256" else hashes.SHA1()
        b = ocsp.OCSPResponseBuilder().add_response(
            cert=cert, issuer=ca, algorithm=algorithm, cert_status=status, this_update=this_update,
            next_update=next_update, revocation_time=revocation,
            revocation_reason=None)
        signer, signer_key = (ca, ca_key)
        if kind == "forged":
            signer, signer_key = self.load("forged")
        b = b.responder_id(ocsp.OCSPResponderEncoding.NAME, signer)
        if kind == "wrongnonce":
            nonce = os.urandom(18)
        if nonce is not None and kind != "nononce":
            # The extension value as it was asked, as openssl's responder copies it.
            b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier("1.3.6.1.5.5.7.48.1.2"), nonce),
                                critical=False)
        return b.sign(signer_key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)

    def answer(self, mode, body, signed):
        words = mode.split()
        if words[0] == "openssl":
            return 200, self.forward(words[1], body)
        if words[0] == "http":
            code = int(words[1])
            if 200 <= code <= 299:
                return code, self.build("good", body, signed)
            return code, b"no\n"
        if words[1] == "status":
            return 200, ocsp.OCSPResponseBuilder.build_unsuccessful(
                ocsp.OCSPResponseStatus(int(words[2]))).public_bytes(serialization.Encoding.DER) \
                if int(words[2]) in (1, 2, 3, 5, 6) else bytes([0x30, 0x03, 0x0A, 0x01, int(words[2])])
        if words[1] == "nostatus":
            return 200, bytes([0x30, 0x03, 0x0C, 0x01, 0x41])
        if words[1] == "replay":
            with self.lock:
                first = self.first_good
            return 200, first if first is not None else self.build("good", body, signed)
        data = self.build(words[1], body, signed)
        if words[1] == "good":
            with self.lock:
                if self.first_good is None:
                    self.first_good = data
        return 200, data


def serve(folder, log):
    peer = Peer(folder, log)

    class Handler(PeerHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with open(os.path.join(folder, "mode")) as f:
                mode = f.readline().strip()
            signed = False
            try:
                signed = aocsp.OCSPRequest.load(body)["optional_signature"].native is not None
            except Exception:
                pass
            try:
                code, answer = peer.answer(mode, body, signed)
            except Exception as e:  # the test sees a 500 and the log line
                code, answer = 500, repr(e).encode()
                if os.environ.get("OCSP_PEER_ERRORS"):
                    import traceback
                    with open(os.environ["OCSP_PEER_ERRORS"], "a") as f:
                        f.write(mode + "\n" + traceback.format_exc() + binascii.hexlify(body).decode() + "\n")
            with peer.lock:
                with open(log, "a") as f:
                    f.write(json.dumps({"path": self.path, "mode": mode, "signed": signed,
                                        "headers": [[k, v] for k, v in self.headers.items()],
                                        "body": binascii.hexlify(body).decode(),
                                        "answer": binascii.hexlify(answer).decode()}) + "\n")
            self.send_response(code)
            self.send_header("Content-Type", "application/ocsp-response")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    print(port, flush=True)
    make(folder, port)
    print("ready", flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()
    for proc, _ in peer.responders.values():
        proc.terminate()
        proc.wait()


def checksig(path):
    with open(path, "rb") as f:
        req = aocsp.OCSPRequest.load(f.read())
    sig = req["optional_signature"]
    cert_der = sig["certs"][0].dump()
    cert = x509.load_der_x509_certificate(cert_der)
    tbs = req["tbs_request"].dump()  # the bytes as sent
    algo = sig["signature_algorithm"]
    digest = {"sha256": hashes.SHA256(), "sha384": hashes.SHA384(), "sha512": hashes.SHA512(),
              "sha1": hashes.SHA1()}[algo.hash_algo]
    key = cert.public_key()
    if isinstance(key, rsa.RSAPublicKey):
        key.verify(sig["signature"].native, tbs, padding.PKCS1v15(), digest)
    else:
        key.verify(sig["signature"].native, tbs, ec.ECDSA(digest))
    requestor = req["tbs_request"]["requestor_name"].chosen
    print("signature ok")
    print("requestor", requestor.native["common_name"])


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "checksig":
        checksig(sys.argv[2])
