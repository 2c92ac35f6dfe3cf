#!/usr/bin/python3
# Certificates for the signature-preparation tests, made with python3-cryptography:
#   sigsign_fixtures.py DIR   writes into DIR
#     twin-root.pem (self-signed, "O=Old Root, CN=Twin CA", expired yesterday),
#     twin-inter.pem ("O=Twin Intermediate, CN=Twin CA": the same display name as its
#       issuer, a different Name, valid), twin-leaf.{pem,key} (P-256, issued by twin-inter);
#     self.{pem,key}: a self-signed P-256 signer naming an OCSP responder.
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import AuthorityInformationAccessOID, NameOID

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
day = datetime.timedelta(days=1)


def name(org, cn):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, org), x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def write(stem, cert, key=None):
    with open(os.path.join(out, stem + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    if key is not None:
        with open(os.path.join(out, stem + ".key"), "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))


def build(subject, issuer, key, signer, start, end, ca, extra=()):
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
         .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
         .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    for ext in extra:
        b = b.add_extension(ext, critical=False)
    return b.sign(signer, hashes.SHA256())


root_key = ec.generate_private_key(ec.SECP256R1())
inter_key = ec.generate_private_key(ec.SECP256R1())
leaf_key = ec.generate_private_key(ec.SECP256R1())
root_name = name("Old Root", "Twin CA")
inter_name = name("Twin Intermediate", "Twin CA")
root = build(root_name, root_name, root_key, root_key, now - 30 * day, now - day, True)
inter = build(inter_name, root_name, inter_key, root_key, now - day, now + 30 * day, True)
leaf = build(name("Twin Tests", "Twin Signer"), inter_name, leaf_key, inter_key, now - day, now + 30 * day, False)
write("twin-root", root)
write("twin-inter", inter)
write("twin-leaf", leaf, leaf_key)

self_key = ec.generate_private_key(ec.SECP256R1())
self_name = name("Self Tests", "Self Signer")
ocsp = x509.AuthorityInformationAccess([x509.AccessDescription(AuthorityInformationAccessOID.OCSP,
                                                               x509.UniformResourceIdentifier("http://127.0.0.1:9/ocsp"))])
write("self", build(self_name, self_name, self_key, self_key, now - day, now + 30 * day, False, (ocsp,)), self_key)
