#!/usr/bin/python3
"""A loopback stand-in for the Swisscom All-in Signing Service, for the Swisscom session tests.

  swisscom_peer.py make DIR          a CA, a static signing certificate with its key, a TSA
                                     certificate and the "openssl ts" configuration
  swisscom_peer.py serve DIR STATE   plain HTTP/1.1 on 127.0.0.1 at a free port; prints the
                                     port on a line of its own and serves until stdin closes
  swisscom_peer.py elements STATE N  the elements of the body of request N (from 0), one line
                                     each: depth, {namespace}local name, sorted attributes, text

Every request is appended to STATE/log as one JSON line (method, path, headers, body).
STATE/script.json, read on every request, is a list of answers taken in turn (an entry with
"times": n answers n requests; the last entry repeats):
  {"sign": "static"}          Success with a CMS signature (asn1crypto, cryptography) over
                              the digest of the last "sign" request, by the static key
  {"sign": "ondemand"}        the same by a certificate issued for the requested
                              distinguished name
  {"timestamp": true}         Success with the token of "openssl ts -reply" over that digest
  {"signature": BASE64}       Success with that Base64Signature
  {"pending": ID, "consent": URL}   Pending with the ResponseID (and the consent URL)
  {"pending": null}           Pending without ResponseID
  {"fail": MINOR, "message": TEXT, "major": TEXT, "outputs": XML}
                              a failed result; outputs is put into OptionalOutputs
  {"status", "reason", "type", "body"}  a raw answer
"""
import base64
import datetime
import json
import os
import subprocess
import sys
import threading
import xml.etree.ElementTree as ET
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)
from vorlex_test_http import PeerHandler  # noqa: E402

DSS = "urn:oasis:names:tc:dss:1.0:core:schema"
DS = "http://www.w3.org/2000/09/xmldsig#"
SC = "http://ais.swisscom.ch/1.0/schema"
ASYNC = "urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:1.0"
SUCCESS = "urn:oasis:names:tc:dss:1.0:resultmajor:Success"
PENDING = "urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:resultmajor:Pending"
REQUESTER_ERROR = "urn:oasis:names:tc:dss:1.0:resultmajor:RequesterError"
METHODS = {
    "http://www.w3.org/2001/04/xmlenc#sha256": "sha256",
    "http://www.w3.org/2001/04/xmldsig-more#sha384": "sha384",
    "http://www.w3.org/2001/04/xmlenc#sha512": "sha512",
}

TS_CONFIG = """
[tsa]
default_tsa = tsa_config
[tsa_config]
dir = %(dir)s
serial = $dir/tsaserial
crypto_device = builtin
signer_cert = $dir/tsa.pem
signer_key = $dir/tsa.key
certs = $dir/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def crypto():
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import padding, rsa
    from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID
    return x509, hashes, serialization, padding, rsa, ExtendedKeyUsageOID, NameOID


def certificate(subject, key, issuer, issuer_key, ca=False, tsa=False):
    x509, hashes, _, _, _, eku, _ = crypto()
    now = datetime.datetime.utcnow()
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=3650))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
               .add_extension(x509.KeyUsage(digital_signature=not ca, content_commitment=not ca,
                                            key_encipherment=False, data_encipherment=False,
                                            key_agreement=False, key_cert_sign=ca, crl_sign=ca,
                                            encipher_only=False, decipher_only=False), critical=True)
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False))
    if tsa:
        builder = builder.add_extension(x509.ExtendedKeyUsage([eku.TIME_STAMPING]), critical=True)
    return builder.sign(issuer_key, hashes.SHA256())


def name(common_name):
    x509, _, _, _, _, _, oid = crypto()
    return x509.Name([x509.NameAttribute(oid.COMMON_NAME, common_name),
                      x509.NameAttribute(oid.ORGANIZATION_NAME, "Loopback Signing")])


def make(folder):
    _, _, serialization, _, _, _, _ = crypto()
    os.makedirs(folder, exist_ok=True)

    def key(file):
        vorlex_test_keys.write_rsa(os.path.join(folder, file), "swisscom-" + file)
        return vorlex_test_keys.rsa("swisscom-" + file)

    def save(file, cert):
        with open(os.path.join(folder, file), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))

    ca_key = key("ca.key")
    ca = certificate(name("Loopback Signing CA"), ca_key, name("Loopback Signing CA"), ca_key, ca=True)
    save("ca.pem", ca)
    signer_key = key("signer.key")
    save("signer.pem", certificate(name("Static Signer"), signer_key, ca.subject, ca_key))
    tsa_key = key("tsa.key")
    save("tsa.pem", certificate(name("Loopback TSA"), tsa_key, ca.subject, ca_key, tsa=True))
    with open(os.path.join(folder, "ts.cnf"), "w") as f:
        f.write(TS_CONFIG % {"dir": folder})
    with open(os.path.join(folder, "tsaserial"), "w") as f:
        f.write("01\n")


def load(folder, file):
    x509, _, serialization, _, _, _, _ = crypto()
    with open(os.path.join(folder, file), "rb") as f:
        data = f.read()
    if file.endswith(".key"):
        return serialization.load_pem_private_key(data, None)
    return x509.load_pem_x509_certificate(data)


def cms(folder, digest, algorithm, dn):
    """A detached SignedData whose signed attributes carry the digest."""
    from asn1crypto import algos, cms as acms, core, x509 as ax509
    x509, hashes, serialization, padding, rsa, _, _ = crypto()
    ca = load(folder, "ca.pem")
    if dn:
        key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        cn = [part.split("=", 1)[1] for part in dn.split(",") if part.strip().lower().startswith("cn=")]
        cert = certificate(name(cn[0] if cn else dn), key, ca.subject, load(folder, "ca.key"))
    else:
        key, cert = load(folder, "signer.key"), load(folder, "signer.pem")
    der = lambda c: ax509.Certificate.load(c.public_bytes(serialization.Encoding.DER))
    signer, authority = der(cert), der(ca)
    attributes = acms.CMSAttributes([
        acms.CMSAttribute({"type": "content_type", "values": ["data"]}),
        acms.CMSAttribute({"type": "signing_time",
                           "values": [acms.Time({"utc_time": core.UTCTime(datetime.datetime.now(datetime.timezone.utc))})]}),
        acms.CMSAttribute({"type": "message_digest", "values": [digest]}),
    ])
    chosen = {"sha256": hashes.SHA256(), "sha384": hashes.SHA384(), "sha512": hashes.SHA512()}[algorithm]
    value = key.sign(attributes.dump(), padding.PKCS1v15(), chosen)
    info = acms.SignerInfo({
        "version": "v1",
        "sid": acms.SignerIdentifier({"issuer_and_serial_number": acms.IssuerAndSerialNumber(
            {"issuer": signer.issuer, "serial_number": signer.serial_number})}),
        "digest_algorithm": algos.DigestAlgorithm({"algorithm": algorithm}),
        "signed_attrs": attributes,
        "signature_algorithm": algos.SignedDigestAlgorithm({"algorithm": "rsassa_pkcs1v15"}),
        "signature": value,
    })
    signed = acms.SignedData({
        "version": "v1",
        "digest_algorithms": [algos.DigestAlgorithm({"algorithm": algorithm})],
        "encap_content_info": {"content_type": "data"},
        "certificates": [signer, authority],
        "signer_infos": [info],
    })
    return acms.ContentInfo({"content_type": "signed_data", "content": signed}).dump()


def token(folder, digest, algorithm):
    query = subprocess.run(["openssl", "ts", "-query", "-digest", digest.hex(), "-" + algorithm, "-cert"],
                           check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
    return subprocess.run(["openssl", "ts", "-reply", "-config", os.path.join(folder, "ts.cnf"),
                           "-queryfile", "/dev/stdin", "-token_out"],
                          input=query, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def document(inner):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<SignResponse xmlns="%s" xmlns:sc="%s" xmlns:async="%s" RequestID="r1" Profile="http://ais.swisscom.ch/1.1">'
            '%s</SignResponse>' % (DSS, SC, ASYNC, inner))


def result(major, minor=None, message=None):
    text = "<Result><ResultMajor>%s</ResultMajor>" % major
    if minor is not None:
        text += "<ResultMinor>%s</ResultMinor>" % minor
    if message is not None:
        text += '<ResultMessage xml:lang="en">%s</ResultMessage>' % message
    return text + "</Result>"


def answer(folder, entry, last_sign):
    """(status, reason, content type, body) of a script entry."""
    if "sign" in entry or "timestamp" in entry:
        root = ET.fromstring(last_sign)
        method = root.find(".//{%s}DocumentHash/{%s}DigestMethod" % (DSS, DS)).get("Algorithm")
        digest = base64.b64decode(root.find(".//{%s}DocumentHash/{%s}DigestValue" % (DSS, DS)).text)
        algorithm = METHODS[method]
        if "timestamp" in entry:
            body = ("<SignatureObject><Timestamp><RFC3161TimeStampToken>%s</RFC3161TimeStampToken></Timestamp>"
                    "</SignatureObject>" % base64.b64encode(token(folder, digest, algorithm)).decode())
        else:
            dn = root.find(".//{%s}CertificateRequest/{%s}DistinguishedName" % (SC, SC))
            data = cms(folder, digest, algorithm, dn.text if entry["sign"] == "ondemand" and dn is not None else None)
            body = ("<SignatureObject><Base64Signature Type=\"urn:ietf:rfc:3369\">%s</Base64Signature>"
                    "</SignatureObject>" % base64.b64encode(data).decode())
        return 200, None, "application/xml;charset=UTF-8", document(result(SUCCESS) + body)
    if "signature" in entry:
        return 200, None, "application/xml;charset=UTF-8", document(
            result(SUCCESS) + "<SignatureObject><Base64Signature>%s</Base64Signature></SignatureObject>" %
            entry["signature"])
    if "pending" in entry:
        outputs = ""
        if entry["pending"] is not None:
            outputs += "<async:ResponseID>%s</async:ResponseID>" % entry["pending"]
        if entry.get("consent") is not None:
            outputs += ("<sc:StepUpAuthorisationInfo><sc:Result><sc:ConsentURL>%s</sc:ConsentURL></sc:Result>"
                        "</sc:StepUpAuthorisationInfo>" % entry["consent"])
        return 200, None, "application/xml;charset=UTF-8", document(
            result(PENDING) + "<OptionalOutputs>%s</OptionalOutputs>" % outputs)
    if "fail" in entry:
        outputs = "<OptionalOutputs>%s</OptionalOutputs>" % entry["outputs"] if "outputs" in entry else ""
        return 200, None, "application/xml;charset=UTF-8", document(
            result(entry.get("major", REQUESTER_ERROR), entry["fail"], entry.get("message")) + outputs)
    return entry.get("status", 200), entry.get("reason"), entry.get("type", "application/xml;charset=UTF-8"), \
        entry.get("body", "")


def serve(folder, state):
    lock = threading.Lock()
    position = {"count": 0, "last_sign": None}

    class Handler(PeerHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("utf-8") if length else ""
            with lock:
                with open(os.path.join(state, "log"), "a") as f:
                    f.write(json.dumps({"method": "POST", "path": self.path,
                                        "headers": list(self.headers.items()), "body": body}) + "\n")
                if self.path.endswith("/sign"):
                    position["last_sign"] = body
                try:
                    with open(os.path.join(state, "script.json")) as f:
                        script = json.load(f)
                except OSError:
                    script = [{"sign": "static"}]
                flat = [e for e in script for _ in range(int(e.get("times", 1)))]
                entry = flat[min(position["count"], len(flat) - 1)]
                position["count"] += 1
                last_sign = position["last_sign"]
            try:
                status, reason, ctype, text = answer(folder, entry, last_sign)
            except Exception as error:  # a broken request is the session's fault: say so
                status, reason, ctype, text = 500, "Stand-in", "text/plain", repr(error)
            data = text.encode("utf-8")
            self.send_response(status, reason)
            if ctype is not None:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


def elements(state, index):
    with open(os.path.join(state, "log")) as f:
        body = json.loads(f.readlines()[index])["body"]
    root = ET.fromstring(body)

    def walk(element, depth):
        attributes = " ".join("%s=%s" % kv for kv in sorted(element.attrib.items()))
        text = (element.text or "").strip().replace("\n", "\\n")
        print(" ".join(part for part in (str(depth), element.tag, attributes, text) if part))
        for child in element:
            walk(child, depth + 1)

    walk(root, 0)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "elements":
        elements(sys.argv[2], int(sys.argv[3]))
