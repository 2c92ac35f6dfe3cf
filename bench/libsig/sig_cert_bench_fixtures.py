#!/usr/bin/python3
"""The inputs of sig_cert_bench, made once into a folder.

    sig_cert_bench_fixtures.py FOLDER
cas.p7b: 1,000 CA certificates; leaves.p7b: 10,000 certificates, each issued by one of them
(authority key identifier by keyid, a CRL distribution point, OCSP and CA-issuers URLs), both
certs-only PKCS#7 bundles made by `openssl crl2pkcs7 -nocrl -certfile`.
"""
import datetime
import os
import subprocess
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import AuthorityInformationAccessOID, NameOID

CAS = 1000
LEAVES = 10000


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    if os.path.exists(p("cas.p7b")) and os.path.exists(p("leaves.p7b")):
        return
    now = datetime.datetime(2024, 1, 1)
    later = now + datetime.timedelta(days=3650)
    root_key = ec.generate_private_key(ec.SECP256R1())
    leaf_key = ec.generate_private_key(ec.SECP256R1())
    root_name = x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Bench"),
                           x509.NameAttribute(NameOID.COMMON_NAME, "Bench Root")])
    cas = []
    with open(p("cas.pem"), "wb") as out:
        for i in range(CAS):
            key = ec.generate_private_key(ec.SECP256R1())
            name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "CH"),
                              x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Bench"),
                              x509.NameAttribute(NameOID.COMMON_NAME, "Bench CA %d" % i)])
            ski = x509.SubjectKeyIdentifier.from_public_key(key.public_key())
            cert = (x509.CertificateBuilder().subject_name(name).issuer_name(root_name)
                    .public_key(key.public_key()).serial_number(1000 + i).not_valid_before(now)
                    .not_valid_after(later)
                    .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                    .add_extension(ski, critical=False)
                    .sign(root_key, hashes.SHA256()))
            cas.append((name, key, ski))
            out.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(p("leaves.pem"), "wb") as out:
        for i in range(LEAVES):
            name, key, ski = cas[(i * 7919) % CAS]
            subject = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "CH"),
                                 x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Bench Users"),
                                 x509.NameAttribute(NameOID.COMMON_NAME, "User %d" % i),
                                 x509.NameAttribute(NameOID.EMAIL_ADDRESS, "user%d@example.org" % i)])
            cert = (x509.CertificateBuilder().subject_name(subject).issuer_name(name)
                    .public_key(leaf_key.public_key()).serial_number(100000 + i).not_valid_before(now)
                    .not_valid_after(later)
                    .add_extension(x509.AuthorityKeyIdentifier(ski.digest, None, None), critical=False)
                    .add_extension(x509.KeyUsage(True, True, False, False, False, False, False, False, False),
                                   critical=True)
                    .add_extension(x509.CRLDistributionPoints([x509.DistributionPoint(
                        [x509.UniformResourceIdentifier("http://crl.example/ca%d.crl" % ((i * 7919) % CAS))],
                        None, None, None)]), critical=False)
                    .add_extension(x509.AuthorityInformationAccess([
                        x509.AccessDescription(AuthorityInformationAccessOID.OCSP,
                                               x509.UniformResourceIdentifier("http://ocsp.example/")),
                        x509.AccessDescription(AuthorityInformationAccessOID.CA_ISSUERS,
                                               x509.UniformResourceIdentifier("http://ca.example/ca.cer"))]),
                        critical=False)
                    .sign(key, hashes.SHA256()))
            out.write(cert.public_bytes(serialization.Encoding.PEM))
    for stem in ("cas", "leaves"):
        subprocess.run(["openssl", "crl2pkcs7", "-nocrl", "-certfile", p(stem + ".pem"), "-outform", "DER",
                        "-out", p(stem + ".p7b")], check=True)
        os.remove(p(stem + ".pem"))


if __name__ == "__main__":
    main(sys.argv[1])
