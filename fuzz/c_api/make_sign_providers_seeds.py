#!/usr/bin/python3
"""Seeds of sign_providers_fuzz: make_sign_providers_seeds.py OUTDIR. Each seed is the
password length byte, the password and a PKCS#12 archive made by openssl: RSA with its CA,
P-256, no password, a wrong password, certificates only; then bytes that are no archive
and an address-like text."""
import os
import subprocess
import sys
import tempfile


def run(*args):
    subprocess.run(args, check=True, capture_output=True)


def seed(folder, name, password, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes([len(password)]) + password + data)


def main(out):
    out = os.path.abspath(out)
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        os.chdir(tmp)
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
            "-days", "3650", "-subj", "/CN=Seed CA")
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "rsa.key", "-out", "rsa.csr", "-subj",
            "/CN=Seed RSA")
        run("openssl", "x509", "-req", "-in", "rsa.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "3650", "-out", "rsa.crt")
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ec.key", "-out", "ec.crt", "-days", "3650", "-subj", "/CN=Seed EC")
        run("openssl", "pkcs12", "-export", "-inkey", "rsa.key", "-in", "rsa.crt", "-certfile", "ca.crt",
            "-passout", "pass:secret", "-out", "rsa.p12")
        run("openssl", "pkcs12", "-export", "-inkey", "ec.key", "-in", "ec.crt", "-passout", "pass:", "-out",
            "ec.p12")
        run("openssl", "pkcs12", "-export", "-nokeys", "-in", "rsa.crt", "-passout", "pass:secret", "-out",
            "certs.p12")
        rsa = open("rsa.p12", "rb").read()
        seed(out, "rsa-with-ca", b"secret", rsa)
        seed(out, "ec-no-password", b"", open("ec.p12", "rb").read())
        seed(out, "wrong-password", b"wrong", rsa)
        seed(out, "certificates-only", b"secret", open("certs.p12", "rb").read())
    seed(out, "no-archive", b"x", b"\x30\x82\x01\x00" + b"\x00" * 32)
    seed(out, "address", b"", b"http://127.0.0.1:8080/tsa\x00rest")


if __name__ == "__main__":
    main(sys.argv[1])
