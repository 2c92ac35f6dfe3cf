#!/usr/bin/env python3
"""Writes the seed corpus of sig_crl_fuzz into corpus/sig_crl_fuzz/ and the certificates the
harness asks about into revoke/sig_crl_fixed.inc: the CRLs of the CRL tests' peer script
(openssl ca -gencrl versions 1 and 2, delta indicators, an unknown critical extension, a
critical issuing distribution point, a stale one, one without nextUpdate, non-minimal and
high-bit serials, another issuer's) with their revoked, listed and expired leaves. Needs
openssl, python3-cryptography and asn1crypto; run from this folder."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_crl_fuzz")
PEER = os.path.join(HERE, "..", "..", "libsig", "tests", "revoke", "crl_peer.py")

sys.path.insert(0, os.path.dirname(PEER))
import crl_peer  # noqa: E402


def der_of(folder, pem):
    return subprocess.run(["openssl", "x509", "-in", pem, "-outform", "DER"], cwd=folder, check=True,
                          stdout=subprocess.PIPE).stdout


def array(name, data):
    return "unsigned char const %s[] = {%s};\n" % (name, ",".join("0x%02x" % b for b in data))


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        crl_peer.make(folder)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".der") and not name.startswith("ocsp_"):
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                with open(os.path.join(OUT, name[:-4]), "wb") as f:
                    f.write(data)
        with open(os.path.join(HERE, "revoke", "sig_crl_fixed.inc"), "w") as f:
            f.write("// Made by make_crl_seeds.py: the certificates the seeds are asked about.\n")
            f.write(array("kRevoked", der_of(folder, "revoked.pem")))
            f.write(array("kHighbit", der_of(folder, "highbit.pem")))
            f.write(array("kExpired", der_of(folder, "expired.pem")))
    # Hand-made shapes: no list, a list at v + 4 after nextUpdate, indefinite lengths.
    seeds = {
        "empty_sequence": bytes.fromhex("3000"),
        "indefinite": bytes.fromhex("3080" "3080" "300d06092a864886f70d01010b0500" "3000"
                                    "170d3236303130313030303030305a"
                                    "30803012020110170d3236303130313030303030305a0000" "0000"
                                    "300d06092a864886f70d01010b0500" "03020000" "0000"),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
