#!/usr/bin/python3
"""The revocation servers of the signature-preparation and validation-information tests: a
three-level chain whose OCSP and CRL addresses point at one loopback HTTP server, OCSP
answers made with python3-cryptography's OCSPResponseBuilder and CRLs made with its
CertificateRevocationListBuilder.

  prep_peer.py embed IN OUT [crl|ocsp|rvcrl|rvocsp FILE]...
      the CMS signature IN (DER) with CRLs and OCSP responses (DER files) added to its
      SignedData crls field (OCSP as other revocation information) or, for rv..., to a
      revocation-values unsigned attribute of its SignerInfo, written to OUT
  prep_peer.py serve DIR LOGFILE
      binds 127.0.0.1 at a free port, prints the port on a line of its own, makes the
      fixtures into DIR, prints "ready" and serves until stdin closes. Every request is
      appended to LOGFILE before it is answered, as one JSON line: method, path, the OCSP
      serial asked for (hexadecimal, OCSP only) and the mode.

Fixtures in DIR (X.pem with X.key, X.der; P-256 keys):
  root       "Prep Test Root", self-signed, no revocation addresses
  inter      "Prep Test Inter" by root: OCSP /ocsp and CRL /root.crl
  leaf       "Prep Test Leaf" by inter: OCSP /ocsp and CRL /inter.crl; leaf.p12 (password
             "secret") holds it with its key and the chain inter, root
  crlonly    by inter, CRL /inter.crl only; crlonly.p12 with inter and root
  ocsponly   by inter, OCSP /ocsp only; ocsponly.p12 with inter and root
  revoked    by inter, OCSP and CRL, listed as revoked in both; revoked.p12
  responder  by inter, OCSPSigning, no no-check extension, CRL /inter.crl
  nocheck    by inter, OCSPSigning with the no-check extension, no addresses
  selfresp   by inter, OCSPSigning, no no-check extension, OCSP /ocsp only
  expired    by inter, OCSP /ocsp only, valid until yesterday; expired.p12
  forger     self-signed under inter's very name with a key of its own
  chain.pem  inter and root

The OCSP mode is the first line of DIR/mode, read for every request:
  good       every answer signed by the issuer of the certificate asked about: revoked for
             "revoked", good for the others
  unknown    the status unknown for everything
  delegated  answers about inter's certificates signed by responder (its certificate in
             the answer), about inter itself by root
  nocheck    the same with nocheck as the responder
  selfsigned the same with selfresp as the responder, which so answers about itself
  forged     answers about inter's certificates signed by forger
  other      a good answer about another serial number
  http500    HTTP status 500
The CRL mode is the first line of DIR/crlmode: "good" serves root.crl (empty) and
inter.crl (lists revoked), "forged" serves an inter.crl signed by forger that lists
nothing, "missing" answers 404.
"""
import datetime
import json
import os
import sys
import threading
from http.server import ThreadingHTTPServer

from asn1crypto import ocsp as aocsp
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509 import ocsp
from cryptography.x509.oid import AuthorityInformationAccessOID, ExtendedKeyUsageOID, NameOID

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
from vorlex_test_http import PeerHandler  # noqa: E402

OCSP_NOCHECK = x509.ObjectIdentifier("1.3.6.1.5.5.7.48.1.5")
UTC = datetime.timezone.utc


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Tests"),
                      x509.NameAttribute(NameOID.COMMON_NAME, cn)])


class Fixtures:
    def __init__(self, folder, base):
        self.folder = folder
        self.base = base
        self.certs = {}
        self.serials = {}
        now = datetime.datetime.now(UTC).replace(microsecond=0)
        day = datetime.timedelta(days=1)
        root_key = ec.generate_private_key(ec.SECP256R1())
        root = self.build("root", name("Prep Test Root"), name("Prep Test Root"), root_key, root_key, 1, True,
                          now - day, now + 3650 * day)
        inter_key = ec.generate_private_key(ec.SECP256R1())
        inter = self.build("inter", name("Prep Test Inter"), root.subject, inter_key, root_key, 2, True,
                           now - day, now + 365 * day, ocsp_url=True, crl="root.crl", issuer_key=root_key)
        forger_key = ec.generate_private_key(ec.SECP256R1())
        self.build("forger", inter.subject, inter.subject, forger_key, forger_key, 3, True, now - day,
                   now + 365 * day)
        leaves = (("leaf", 0x1001, True, "inter.crl", None),
                  ("crlonly", 0x1002, False, "inter.crl", None),
                  ("ocsponly", 0x1003, True, None, None),
                  ("revoked", 0x1004, True, "inter.crl", None),
                  ("responder", 0x2001, False, "inter.crl", "responder"),
                  ("nocheck", 0x2002, False, None, "nocheck"),
                  ("selfresp", 0x2003, True, None, "selfresp"),
                  ("expired", 0x1005, True, None, None))
        for label, serial, with_ocsp, crl, kind in leaves:
            key = ec.generate_private_key(ec.SECP256R1())
            eku = [ExtendedKeyUsageOID.OCSP_SIGNING] if kind else None
            start, end = (now - 10 * day, now - day) if label == "expired" else (now - day, now + 90 * day)
            cert = self.build(label, name("Prep Test " + label), inter.subject, key, inter_key, serial, False,
                              start, end, ocsp_url=with_ocsp, crl=crl, eku=eku,
                              nocheck=kind == "nocheck", issuer_key=inter_key)
            if kind is None:
                with open(os.path.join(folder, label + ".p12"), "wb") as f:
                    f.write(pkcs12.serialize_key_and_certificates(
                        label.encode(), key, cert, [inter, root], serialization.BestAvailableEncryption(b"secret")))
        with open(os.path.join(folder, "chain.pem"), "wb") as f:
            f.write(inter.public_bytes(serialization.Encoding.PEM) + root.public_bytes(serialization.Encoding.PEM))
        self.crls = {
            "root.crl": self.crl(root, root_key, []),
            "inter.crl": self.crl(inter, inter_key, [self.certs["revoked"][0].serial_number]),
            "forged-inter.crl": self.crl(inter, forger_key, []),
        }

    def build(self, label, subject, issuer, key, signer, serial, ca, start, end, ocsp_url=False, crl=None,
              eku=None, nocheck=False, issuer_key=None):
        b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
             .serial_number(serial).not_valid_before(start).not_valid_after(end)
             .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
             .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False))
        if issuer_key is not None:
            b = b.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                                critical=False)
        if eku:
            b = b.add_extension(x509.ExtendedKeyUsage(eku), critical=False)
        if nocheck:
            b = b.add_extension(x509.UnrecognizedExtension(OCSP_NOCHECK, b"\x05\x00"), critical=False)
        if ocsp_url:
            b = b.add_extension(x509.AuthorityInformationAccess([x509.AccessDescription(
                AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier(self.base + "/ocsp"))]),
                critical=False)
        if crl:
            b = b.add_extension(x509.CRLDistributionPoints([x509.DistributionPoint(
                [x509.UniformResourceIdentifier(self.base + "/" + crl)], None, None, None)]), critical=False)
        cert = b.sign(signer, hashes.SHA256())
        self.certs[label] = (cert, key)
        self.serials[serial] = label
        for suffix, data in ((".pem", cert.public_bytes(serialization.Encoding.PEM)),
                             (".der", cert.public_bytes(serialization.Encoding.DER)),
                             (".key", key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                        serialization.NoEncryption()))):
            with open(os.path.join(self.folder, label + suffix), "wb") as f:
                f.write(data)
        return cert

    def crl(self, issuer, key, serials):
        now = datetime.datetime.now(UTC).replace(microsecond=0)
        b = (x509.CertificateRevocationListBuilder().issuer_name(issuer.subject).last_update(now)
             .next_update(now + datetime.timedelta(days=7)))
        for serial in serials:
            b = b.add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(serial)
                                          .revocation_date(now - datetime.timedelta(days=1)).build())
        return b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)

    def answer(self, mode, body):
        req = aocsp.OCSPRequest.load(body)
        serial = req["tbs_request"]["request_list"][0]["req_cert"]["serial_number"].native
        label = self.serials.get(serial, "leaf")
        cert, _ = self.certs[label]
        issuer_label = "root" if label == "inter" else "inter"
        issuer, issuer_key = self.certs[issuer_label]
        now = datetime.datetime.now(UTC).replace(microsecond=0)
        status, revoked_at = ocsp.OCSPCertStatus.GOOD, None
        if label == "revoked":
            status, revoked_at = ocsp.OCSPCertStatus.REVOKED, now - datetime.timedelta(days=1)
        if mode == "unknown":
            status, revoked_at = ocsp.OCSPCertStatus.UNKNOWN, None
        if mode == "other":
            cert = self.certs["crlonly"][0]
        b = ocsp.OCSPResponseBuilder().add_response(
            cert=cert, issuer=issuer, algorithm=hashes.SHA1(), cert_status=status, this_update=now,
            next_update=now + datetime.timedelta(hours=1), revocation_time=revoked_at, revocation_reason=None)
        signer, signer_key = issuer, issuer_key
        if issuer_label == "inter" and mode in ("delegated", "nocheck", "selfsigned", "forged"):
            signer, signer_key = self.certs[{"delegated": "responder", "nocheck": "nocheck",
                                             "selfsigned": "selfresp", "forged": "forger"}[mode]]
            if mode != "forged":
                b = b.certificates([signer])
        b = b.responder_id(ocsp.OCSPResponderEncoding.NAME, signer)
        # Without a nonce, as RFC 8954 allows: the tests look at signatures and statuses.
        return b.sign(signer_key, hashes.SHA256()).public_bytes(serialization.Encoding.DER), serial


def first_line(path, default):
    try:
        with open(path) as f:
            return f.readline().strip() or default
    except OSError:
        return default


def serve(folder, log):
    os.makedirs(folder, exist_ok=True)
    lock = threading.Lock()
    state = {}

    class Handler(PeerHandler):
        def record(self, entry):
            with lock, open(log, "a") as f:
                f.write(json.dumps(entry) + "\n")

        def send(self, code, body, content_type):
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            mode = first_line(os.path.join(folder, "mode"), "good")
            try:
                if mode == "http500":
                    serial = aocsp.OCSPRequest.load(body)["tbs_request"]["request_list"][0]["req_cert"][
                        "serial_number"].native
                    self.record({"method": "POST", "path": self.path, "mode": mode, "serial": "%x" % serial})
                    return self.send(500, b"no\n", "text/plain")
                answer, serial = state["fixtures"].answer(mode, body)
            except Exception as e:  # the test sees a 500 and the log line
                self.record({"method": "POST", "path": self.path, "mode": mode, "error": repr(e)})
                return self.send(500, repr(e).encode(), "text/plain")
            self.record({"method": "POST", "path": self.path, "mode": mode, "serial": "%x" % serial})
            self.send(200, answer, "application/ocsp-response")

        def do_GET(self):
            mode = first_line(os.path.join(folder, "crlmode"), "good")
            self.record({"method": "GET", "path": self.path, "mode": mode})
            name = os.path.basename(self.path)
            crls = state["fixtures"].crls
            if mode == "forged" and name == "inter.crl":
                name = "forged-inter.crl"
            if mode == "missing" or name not in crls:
                return self.send(404, b"", "text/plain")
            self.send(200, crls[name], "application/pkix-crl")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    print(port, flush=True)
    state["fixtures"] = Fixtures(folder, "http://127.0.0.1:%d" % port)
    for name, data in state["fixtures"].crls.items():
        with open(os.path.join(folder, name.replace(".crl", "-crl.der")), "wb") as f:
            f.write(data)
    print("ready", flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


def der_length(n):
    if n < 0x80:
        return bytes([n])
    octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(octets)]) + octets


def tlv(tag, content):
    return bytes([tag]) + der_length(len(content)) + content


def embed(source, target, items):
    from asn1crypto import cms, core
    with open(source, "rb") as f:
        info = cms.ContentInfo.load(f.read())
    signed = info["content"]
    choices = list(signed["crls"]) if signed["crls"].native else []
    rv = {0: b"", 1: b""}
    for kind, path in zip(items[::2], items[1::2]):
        with open(path, "rb") as f:
            data = f.read()
        if kind == "crl":
            choices.append(cms.RevocationInfoChoice.load(data))
        elif kind == "ocsp":
            other = tlv(0xA1, tlv(0x06, core.ObjectIdentifier("1.3.6.1.5.5.7.16.2").contents) + data)
            choices.append(cms.RevocationInfoChoice.load(other))
        else:
            rv[0 if kind == "rvcrl" else 1] += data
    if choices:
        signed["crls"] = cms.RevocationInfoChoices(choices)
    if rv[0] or rv[1]:
        values = b"".join(tlv(0xA0 + n, tlv(0x30, rv[n])) for n in (0, 1) if rv[n])
        attribute = tlv(0x30, tlv(0x06, core.ObjectIdentifier("1.2.840.113549.1.9.16.2.24").contents) +
                        tlv(0x31, tlv(0x30, values)))
        signer = signed["signer_infos"][0]
        signer["unsigned_attrs"] = cms.CMSAttributes.load(tlv(0x31, attribute))
    with open(target, "wb") as f:
        f.write(info.dump(force=True))


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "embed":
        embed(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit("usage: prep_peer.py serve DIR LOGFILE | embed IN OUT [KIND FILE]...")
