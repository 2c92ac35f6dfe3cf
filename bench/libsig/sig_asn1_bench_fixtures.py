#!/usr/bin/python3
"""The inputs of sig_asn1_bench, made once into a folder.

    sig_asn1_bench_fixtures.py FOLDER
crl.crl: a CRL of 200,000 revoked serials (about 8 MB), made by `openssl ca -gencrl` from a
generated index; cms.p7s: a CMS signature carrying 500 certificates (about 2 MB), made by
`openssl cms -sign` with the certificates (python3-cryptography) as -certfile.
"""
import datetime
import os
import subprocess
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    if os.path.exists(p("crl.crl")) and os.path.exists(p("cms.p7s")):
        return
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    with open(p("ca.key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    now = datetime.datetime(2024, 1, 1)
    ca_name = x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Bench"),
                         x509.NameAttribute(NameOID.COMMON_NAME, "Bench CA")])

    def cert(subject, serial, sans):
        b = (x509.CertificateBuilder().subject_name(subject).issuer_name(ca_name).public_key(key.public_key())
             .serial_number(serial).not_valid_before(now).not_valid_after(now + datetime.timedelta(days=3650)))
        b = b.add_extension(x509.BasicConstraints(ca=serial == 1, path_length=None), critical=True)
        if sans:
            b = b.add_extension(x509.SubjectAlternativeName([x509.DNSName(n) for n in sans]), critical=False)
        return b.sign(key, hashes.SHA256())

    ca = cert(ca_name, 1, [])
    with open(p("ca.pem"), "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(p("many.pem"), "wb") as f:
        for i in range(500):
            name = x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Bench"),
                              x509.NameAttribute(NameOID.COMMON_NAME, "Holder %d" % i)])
            sans = ["host%03d-%d.bench.example.com" % (j, i) for j in range(106)]
            f.write(cert(name, 1000 + i, sans).public_bytes(serialization.Encoding.PEM))

    with open(p("index.txt"), "w") as f:
        for i in range(200000):
            reason = ("," + ["keyCompromise", "superseded", "cessationOfOperation", "affiliationChanged"][i % 4] +
                      (",20240101000000Z" if i % 2 else ""))
            f.write("R\t341231000000Z\t24%02d%02d%02d%02d%02dZ%s\t%X\tunknown\t/CN=R%d\n" % (
                i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60, reason, 0x10000000 + i * 7919, i))
    with open(p("index.txt.attr"), "w") as f:
        f.write("unique_subject = no\n")
    with open(p("crlnumber"), "w") as f:
        f.write("1000\n")
    with open(p("ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca=CA_default\n[CA_default]\ndatabase=%s\ncrlnumber=%s\ndefault_md=sha256\n"
                "default_crl_days=30\ncertificate=%s\nprivate_key=%s\n"
                % (p("index.txt"), p("crlnumber"), p("ca.pem"), p("ca.key")))
    run("openssl", "ca", "-batch", "-gencrl", "-config", p("ca.cnf"), "-out", p("crl.pem"))
    run("openssl", "crl", "-in", p("crl.pem"), "-outform", "DER", "-out", p("crl.crl"))

    with open(p("data.txt"), "wb") as f:
        f.write(b"The document's bytes.\n" * 100)
    run("openssl", "cms", "-sign", "-binary", "-nodetach", "-in", p("data.txt"), "-signer", p("ca.pem"),
        "-inkey", p("ca.key"), "-certfile", p("many.pem"), "-outform", "DER", "-out", p("cms.p7s"))


if __name__ == "__main__":
    main(sys.argv[1])
