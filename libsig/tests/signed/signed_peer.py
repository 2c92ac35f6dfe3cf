#!/usr/bin/python3
# Fixtures and peer readings for the SignedData and signature-configuration tests, made with
# openssl and read with asn1crypto.
#   signed_peer.py make DIR        keys and certificates: root CA, intermediate CA, RSA leaf
#                                  with CRL and OCSP addresses, RSA leaf with OCSP only, EC
#                                  leaf without addresses, second RSA leaf; a data file
#   signed_peer.py sign DIR NAME ARGS...
#                                  NAME.der: openssl cms -sign over DIR/data with ARGS
#   signed_peer.py read FILE       the last SignerInfo of a CMS, one "name value" a line:
#                                  signer (SHA-1 of the certificate its sid names), digest and
#                                  signature algorithms, message digest, signature, the
#                                  certificates (SHA-1 each) and the SignedData's offsets
#   signed_peer.py attrs FILE      the signed attributes' types in encoded order and the
#                                  unsigned ones with the time-stamp token's content type
import hashlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)

try:
    from asn1crypto import cms
except ImportError:
    print("SKIP python3-asn1crypto is missing")
    sys.exit(0)


def run(*args, cwd=None):
    subprocess.run(args, check=True, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


EXTENSIONS = """
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[urls]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.example.test/int.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.test/,caIssuers;URI:http://ca.example.test/int.cer
[ocsp]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
authorityInfoAccess = OCSP;URI:http://ocsp.example.test/
[plain]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def make(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write(EXTENSIONS)
    with open(os.path.join(folder, "data"), "wb") as f:
        f.write(b"The signed byte ranges of a document.\n" * 40)
    rsa = ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"]
    vorlex_test_keys.write_rsa(os.path.join(folder, "root.key"), "signed-root")
    run("openssl", "req", "-new", "-key", "root.key", "-subj", "/CN=Test Root/O=Vorlex Tests", "-out", "root.csr",
        cwd=folder)
    run("openssl", "x509", "-req", "-in", "root.csr", "-signkey", "root.key", "-days", "3650", "-sha256",
        "-extfile", "ext.cnf", "-extensions", "ca", "-out", "root.pem", cwd=folder)

    def issue(name, key_args, subject, extensions, issuer):
        if key_args is rsa:
            vorlex_test_keys.write_rsa(os.path.join(folder, name + ".key"), "signed-" + name)
        else:
            run("openssl", "genpkey", *key_args, "-out", name + ".key", cwd=folder)
        run("openssl", "req", "-new", "-key", name + ".key", "-subj", subject, "-out", name + ".csr", cwd=folder)
        run("openssl", "x509", "-req", "-in", name + ".csr", "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
            "-CAcreateserial", "-days", "730", "-sha256", "-extfile", "ext.cnf", "-extensions", extensions,
            "-out", name + ".pem", cwd=folder)

    issue("int", rsa, "/CN=Test Intermediate/O=Vorlex Tests", "ca", "root")
    issue("leaf", rsa, "/CN=Signer One/O=Vorlex Tests", "urls", "int")
    issue("leaf2", rsa, "/CN=Signer Two/O=Vorlex Tests", "plain", "int")
    issue("ocsp", rsa, "/CN=Signer Ocsp/O=Vorlex Tests", "ocsp", "int")
    issue("ec", ["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"], "/CN=Signer EC/O=Vorlex Tests",
          "plain", "int")
    for name in ("root", "int", "leaf", "leaf2", "ocsp", "ec"):
        run("openssl", "x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der", cwd=folder)
    with open(os.path.join(folder, "chain.pem"), "wb") as out:
        for name in ("int", "root"):
            with open(os.path.join(folder, name + ".pem"), "rb") as f:
                out.write(f.read())


def sign(folder, name, args):
    run("openssl", "cms", "-sign", "-binary", "-in", "data", "-outform", "DER", "-out", name + ".der", *args,
        cwd=folder)


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def read(path):
    data = open(path, "rb").read()
    info = cms.ContentInfo.load(data)
    signed = info["content"]
    certificates = [c.chosen for c in signed["certificates"]] if signed["certificates"].native else []
    signer = signed["signer_infos"][len(signed["signer_infos"]) - 1]
    sid = signer["sid"]
    match = "none"
    for certificate in certificates:
        if sid.name == "issuer_and_serial_number":
            if (certificate.issuer == sid.chosen["issuer"]
                    and certificate.serial_number == sid.chosen["serial_number"].native):
                match = sha1(certificate.dump())
                break
        elif certificate.key_identifier == sid.chosen.native:
            match = sha1(certificate.dump())
            break
    print("sid", sid.name)
    print("signer", match)
    print("signerInfos", len(signed["signer_infos"]))
    print("digestAlgorithm", signer["digest_algorithm"]["algorithm"].dotted)
    print("signatureAlgorithm", signer["signature_algorithm"]["algorithm"].dotted)
    digest = "none"
    if signer["signed_attrs"].native:
        for attribute in signer["signed_attrs"]:
            if attribute["type"].dotted == "1.2.840.113549.1.9.4":
                digest = attribute["values"][0].native.hex()
    print("messageDigest", digest)
    print("signature", signer["signature"].native.hex())
    for certificate in certificates:
        print("certificate", sha1(certificate.dump()))
    content = signed.untag().dump()
    print("content", data.find(content), len(content))
    encap = signed["encap_content_info"].dump()
    print("encap", encap.hex())
    for certificate in certificates:
        der = certificate.dump()
        print("at", data.find(der) - data.find(content), len(der))


def attrs(path):
    info = cms.ContentInfo.load(open(path, "rb").read())
    signer = info["content"]["signer_infos"][0]
    for attribute in signer["signed_attrs"]:
        print("signed", attribute["type"].dotted)
    if signer["unsigned_attrs"].native:
        for attribute in signer["unsigned_attrs"]:
            values = attribute["values"]
            print("unsigned", attribute["type"].dotted, len(values), values[0]["content_type"].dotted)


command = sys.argv[1]
if command == "make":
    make(sys.argv[2])
elif command == "sign":
    sign(sys.argv[2], sys.argv[3], sys.argv[4:])
elif command == "read":
    read(sys.argv[2])
elif command == "attrs":
    attrs(sys.argv[2])
