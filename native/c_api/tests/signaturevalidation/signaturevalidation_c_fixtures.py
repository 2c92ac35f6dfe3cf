#!/usr/bin/python3
"""Fixtures of the signature validation C test: signaturevalidation_c_fixtures.py OUTDIR.

The signed documents and keys of the signature field fixtures, then the signer's
certificate as DER and in a PKCS#12 archive (password "secret", with the time-stamp
authority's certificate), the document time-stamp's token as token.der, a copy of the
signed document whose signature value does not decode (undecodable.pdf), a document
signed by "Bob Example" whose certificate a CA issued (ca-signed.pdf; ca.crt is not in
the signature), and an NSS
database in nss/ that trusts the signer and the CA (nss-empty/ trusts none), for
pdfsig -nssdir. pdfsig itself signs plain.pdf with the signer's key from that database
(pdfsig-signed.pdf, field PdfSig1) and then that output once more (pdfsig-two.pdf, PdfSig2).
"""
import os
import subprocess
import sys

import importlib.util

import pikepdf

HERE = os.path.dirname(os.path.abspath(__file__))
FIELDS = os.path.join(HERE, "..", "..", "..", "..", "rudadu", "tests", "signature", "pdfsignaturefield_fixtures.py")


def run(*args):
    subprocess.run(args, check=True, capture_output=True)


def der_prefix(data):
    """The first DER value of the bytes (the rest of a signature gap is padding)."""
    if data[1] < 0x80:
        return data[:2 + data[1]]
    n = data[1] & 0x7F
    return data[:2 + n + int.from_bytes(data[2:2 + n], "big")]


def ca_signed(folder):
    """A leaf of a CA, with key usage for signing, and plain.pdf signed with it."""
    spec = importlib.util.spec_from_file_location("fields", FIELDS)
    fields = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fields)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days",
        "3650", "-subj", "/CN=Vorlex Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "bob.key", "-out", "bob.csr", "-subj",
        "/CN=Bob Example")
    with open("bob.ext", "w") as f:
        f.write("keyUsage=critical,digitalSignature,nonRepudiation\n")
    run("openssl", "x509", "-req", "-in", "bob.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "3650", "-extfile", "bob.ext", "-out", "bob.crt")
    keys = {"key": os.path.join(folder, "bob.key"), "crt": os.path.join(folder, "bob.crt"), "dir": folder}
    out, _ = fields.sign(open("plain.pdf", "rb").read(), keys)
    with open("ca-signed.pdf", "wb") as f:
        f.write(out)


def main(folder):
    run(sys.executable, FIELDS, folder)
    os.chdir(folder)
    ca_signed(os.path.abspath(folder))
    run("openssl", "x509", "-in", "signer.crt", "-outform", "DER", "-out", "signer.der")
    run("openssl", "pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.crt", "-certfile", "tsa.crt",
        "-passout", "pass:secret", "-out", "signer.p12")
    with pikepdf.open("timestamp.pdf") as pdf:
        for field in pdf.Root.AcroForm.Fields:
            if str(field.get("/T", "")) == "TS1":
                with open("token.der", "wb") as f:
                    f.write(der_prefix(bytes(field.V.Contents)))
    data = bytearray(open("approval.pdf", "rb").read())
    start = data.index(b"/Contents <") + len(b"/Contents <")
    data[start:start + 8] = b"00000000"
    with open("undecodable.pdf", "wb") as f:
        f.write(bytes(data))
    os.makedirs("nss", exist_ok=True)
    run("certutil", "-N", "-d", "sql:nss", "--empty-password")
    run("certutil", "-A", "-d", "sql:nss", "-n", "signer", "-t", "CT,C,C", "-i", "signer.crt")
    run("certutil", "-A", "-d", "sql:nss", "-n", "ca", "-t", "CT,C,C", "-i", "ca.crt")
    run("openssl", "pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.crt", "-name", "signer",
        "-passout", "pass:nss", "-out", "nss-signer.p12")
    run("pk12util", "-i", "nss-signer.p12", "-d", "sql:nss", "-W", "nss", "-K", "")
    # pdfsig complains on stderr about its own shutdown; the outputs are checked by name.
    for source, target, field in (("plain.pdf", "pdfsig-signed.pdf", "PdfSig1"),
                                  ("pdfsig-signed.pdf", "pdfsig-two.pdf", "PdfSig2")):
        subprocess.run(["pdfsig", "-add-signature", "-nssdir", "sql:nss", "-nick", "signer",
                        "-new-signature-field-name", field, source, target], capture_output=True)
        if not os.path.exists(target):
            raise SystemExit("pdfsig could not sign " + source)
    os.makedirs("nss-empty", exist_ok=True)
    run("certutil", "-N", "-d", "sql:nss-empty", "--empty-password")


if __name__ == "__main__":
    main(sys.argv[1])
