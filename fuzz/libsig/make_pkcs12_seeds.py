#!/usr/bin/env python3
"""Writes the seed corpus of sig_pkcs12_fuzz into corpus/sig_pkcs12_fuzz/: PKCS#12 files of
the provider tests (OpenSSL 3 defaults, the legacy PBE-SHA1-3DES with a SHA-1 MAC, no MAC,
certificates only, key only, an empty password; password "secret"), a DER certificate
followed by other bytes, and two PEM certificates after some text. Needs openssl; run from
this folder; the seeds are committed beside it."""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_pkcs12_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "libsig", "tests", "provider", "sigprovider_fixtures.py")
SEEDS = ["p256.p12", "p384-legacy.p12", "rsa2048.p12", "nomac.p12", "certsonly.p12", "keyonly.p12", "nopass.p12"]


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["/usr/bin/python3", FIXTURES, work], check=True, stdout=subprocess.DEVNULL)
        for name in SEEDS:
            shutil.copy(os.path.join(work, name), os.path.join(OUT, name))

        def read(name):
            return open(os.path.join(work, name), "rb").read()

        with open(os.path.join(OUT, "der-and-more.der"), "wb") as f:
            f.write(read("p256.der") + b"trailing" + read("root.der"))
        with open(os.path.join(OUT, "two.pem"), "wb") as f:
            f.write(b"Bag Attributes: none\n" + read("p521.pem") + read("inter.pem") + b"\n\n")


if __name__ == "__main__":
    main()
