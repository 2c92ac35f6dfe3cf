#!/usr/bin/env python3
"""Writes the seed corpus of sig_ocsp_response_fuzz into corpus/sig_ocsp_response_fuzz/ and
the fixed issuer and certificate the target asks about into revoke/sig_ocsp_fixed.inc: the
answers of the OCSP tests' responders (ocsp_peer.py: openssl CA-signed, without
certificates, delegated, by key, python3-cryptography's good, revoked, unknown, SHA-256
CertID, forged, without nextUpdate, status 6 and 5) to "openssl ocsp" requests. Needs
openssl, python3-cryptography and asn1crypto; run from this folder; the outputs are
committed beside it."""
import os
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_ocsp_response_fuzz")
PEER = os.path.join(HERE, "..", "..", "libsig", "tests", "revoke", "ocsp_peer.py")
MODES = ["openssl ca", "openssl nocerts", "openssl delegated", "openssl keyid", "openssl noeku", "py good",
         "py revoked", "py unknown", "py sha256", "py forged", "py nonext", "py later", "py status 6",
         "py sigreq2"]


def der(work, name):
    return subprocess.run(["openssl", "x509", "-in", os.path.join(work, name + ".pem"), "-outform", "DER"],
                          check=True, stdout=subprocess.PIPE).stdout


def array(name, data):
    body = ",".join("0x%02x" % b for b in data)
    return "unsigned char const %s[] = {%s};\n" % (name, body)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        proc = subprocess.Popen(["/usr/bin/python3", PEER, "serve", work, os.path.join(work, "log")],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(proc.stdout.readline())
        proc.stdout.readline()  # ready
        for mode in MODES:
            with open(os.path.join(work, "mode"), "w") as f:
                f.write(mode + "\n")
            seed = os.path.join(OUT, mode.replace(" ", "-") + ".der")
            digest = ["-sha256"] if mode == "py sha256" else []  # applies to the -cert after it
            subprocess.run(["openssl", "ocsp", "-issuer", "ca.pem"] + digest + ["-cert", "good.pem", "-url",
                            "http://127.0.0.1:%d/ocsp" % port, "-respout", seed, "-noverify"],
                           cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.stdin.close()
        proc.wait()
        with open(os.path.join(HERE, "revoke", "sig_ocsp_fixed.inc"), "w") as f:
            f.write("// Made by make_ocsp_seeds.py: the issuer and the certificate the seeds answer for.\n")
            f.write(array("kIssuer", der(work, "ca")))
            f.write(array("kCertificate", der(work, "good")))


if __name__ == "__main__":
    main()
