#!/usr/bin/python3
"""Writes the signed documents the interactive-form checks of the PDF/A validator are
tested on: a one-page file written here byte by byte, its first cross-reference table with
one subsection or with two ("0 1" and "1 n"), signed by poppler's pdfsig with a key of an
NSS database made here (openssl, certutil, pk12util), some signed twice and some updated
once more after signing, and the same file with an empty signature field.

    /usr/bin/python3 pdfvalidator_form_fixtures.py <folder>

Files (the test's table gives what each must yield):
    signed_one.pdf              one subsection, signed
    signed_two.pdf              two subsections, signed
    signed_two_twice.pdf        two subsections, signed twice
    signed_two_updated.pdf      two subsections, signed, then an update with one subsection
    signed_one_updated_two.pdf  one subsection, signed, then an update with two subsections
    unsigned_two.pdf            two subsections, an empty signature field
"""
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)

ID = b"[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]"


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def write(path, subsections, empty_field=False):
    catalog = "<< /Type /Catalog /Pages 2 0 R%s >>" % (" /AcroForm << /Fields [5 0 R] >>" if empty_field else "")
    page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R%s >>" % (
        " /Annots [5 0 R]" if empty_field else "")
    objects = [catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
               "<< /Length 13 >>\nstream\n0 0 1 1 re f\nendstream"]
    if empty_field:
        objects.append("<< /Type /Annot /Subtype /Widget /FT /Sig /T (empty) /Rect [0 0 0 0] /F 4 /P 3 0 R >>")
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, body.encode())
    xref = len(out)
    n = len(objects)
    entries = b"".join(b"%010d 00000 n \n" % o for o in offsets)
    if subsections == 1:
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (n + 1) + entries
    else:
        out += b"xref\n0 1\n0000000000 65535 f \n1 %d\n" % n + entries
    out += b"trailer\n<< /Size %d /Root 1 0 R /ID %s >>\nstartxref\n%d\n%%%%EOF\n" % (n + 1, ID, xref)
    with open(path, "wb") as f:
        f.write(out)


def update(src, dst, subsections):
    """Appends a revision with a new Info dictionary; its section has one subsection, or
    two when the free head entry is written too."""
    with open(src, "rb") as f:
        data = f.read()
    prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    size = int(re.findall(rb"/Size\s+(\d+)", data)[-1])
    root = re.findall(rb"/Root\s+(\d+\s+\d+)\s+R", data)[-1]
    out = bytearray(data)
    if not out.endswith(b"\n"):
        out += b"\n"
    at = len(out)
    out += b"%d 0 obj\n<< /Producer (update) >>\nendobj\n" % size
    xref = len(out)
    out += b"xref\n"
    if subsections == 2:
        out += b"0 1\n0000000000 65535 f \n"
    out += b"%d 1\n%010d 00000 n \n" % (size, at)
    out += b"trailer\n<< /Size %d /Root %s R /Info %d 0 R /Prev %d /ID %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        size + 1, root, size, prev, ID, xref)
    with open(dst, "wb") as f:
        f.write(bytes(out))


def make_nss(folder):
    nss = os.path.join(folder, "nss")
    os.makedirs(nss, exist_ok=True)
    db = "sql:" + nss
    p = lambda name: os.path.join(folder, name)
    run("certutil", "-N", "-d", db, "--empty-password")
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(p("signer.key"), "pdfvalidator_form-signer-key"), "-out",
        p("signer.crt"), "-days", "3650", "-subj", "/CN=Form Test Signer",
        "-addext", "keyUsage=critical,digitalSignature,nonRepudiation")
    run("openssl", "pkcs12", "-export", "-inkey", p("signer.key"), "-in", p("signer.crt"), "-name", "signer",
        "-passout", "pass:", "-out", p("signer.p12"))
    run("pk12util", "-i", p("signer.p12"), "-d", db, "-W", "")
    return db


def sign(db, src, dst, field):
    run("pdfsig", "-add-signature", "-nssdir", db, "-nick", "signer", "-new-signature-field-name", field, src, dst)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    db = make_nss(folder)
    write(p("base_one.pdf"), 1)
    write(p("base_two.pdf"), 2)
    write(p("unsigned_two.pdf"), 2, empty_field=True)
    sign(db, p("base_one.pdf"), p("signed_one.pdf"), "Sig1")
    sign(db, p("base_two.pdf"), p("signed_two.pdf"), "Sig1")
    sign(db, p("signed_two.pdf"), p("signed_two_twice.pdf"), "Sig2")
    update(p("signed_two.pdf"), p("signed_two_updated.pdf"), 1)
    update(p("signed_one.pdf"), p("signed_one_updated_two.pdf"), 2)


if __name__ == "__main__":
    main(sys.argv[1])
