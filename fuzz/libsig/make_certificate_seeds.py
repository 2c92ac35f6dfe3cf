#!/usr/bin/env python3
"""Writes the seed corpus of sig_certificate_fuzz into corpus/sig_certificate_fuzz/: the
certificates of the certificate tests (v1 and v3, CRL and AIA variants, critical
extensions, key identifier forms, PrintableString and UTF8String names), each alone and
each leaf followed by its issuer. Needs openssl and python3-cryptography; run from this
folder; the seeds are committed beside it."""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_certificate_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "libsig", "tests", "cert", "sigcert_fixtures.py")
PAIRS = {"leaf": "inter", "inter": "root", "leaf_keyid": "sharedB", "leaf_issuer": "sharedB",
         "leaf_noaki": "sharedB", "utf8_leaf": "printable_ca"}


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["/usr/bin/python3", FIXTURES, work], check=True, stdout=subprocess.DEVNULL)
        for name in sorted(os.listdir(work)):
            if name.endswith(".der"):
                shutil.copy(os.path.join(work, name), os.path.join(OUT, name))
        for leaf, issuer in PAIRS.items():
            with open(os.path.join(OUT, leaf + "+" + issuer), "wb") as f:
                for n in (leaf, issuer):
                    f.write(open(os.path.join(work, n + ".der"), "rb").read())


if __name__ == "__main__":
    main()
