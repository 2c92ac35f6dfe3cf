#!/usr/bin/env python3
"""Seeds of java_sign_natives_fuzz: make_sign_natives_seeds.py OUTDIR

Each seed is a one-page PDF and a blob (a PKCS#12 archive with password "secret" made by
openssl, a DER certificate, a JSON appearance, or an XML one) followed by a program of
steps: signing in each of its five ways, validation of the output with handlers and a
custom trust list, and appearances with custom text variables."""
import os
import struct
import subprocess
import sys
import tempfile


def pdf():
    content = b"BT /F1 24 Tf 72 720 Td (Fuzzed signing) Tj ET"
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
            b" /Resources << /Font << /F1 5 0 R >> >> >>",
            b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return bytes(out)


def keys():
    d = tempfile.mkdtemp()
    run = lambda *a: subprocess.run(a, check=True, capture_output=True, cwd=d)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "k.pem", "-out", "c.pem", "-days",
        "3650", "-subj", "/O=Fuzz/CN=Fuzz Signer")
    run("openssl", "pkcs12", "-export", "-inkey", "k.pem", "-in", "c.pem", "-passout", "pass:secret", "-out", "k.p12")
    run("openssl", "x509", "-in", "c.pem", "-outform", "DER", "-out", "c.der")
    return open(os.path.join(d, "k.p12"), "rb").read(), open(os.path.join(d, "c.der"), "rb").read()


def seed(document, blob, program):
    return struct.pack("<H", len(document)) + document + struct.pack("<H", len(blob)) + blob + bytes(program)


def main(out):
    os.makedirs(out, exist_ok=True)
    doc = pdf()
    p12, der = keys()
    json = b'{"page": 1, "top": 20, "right": 30, "text": [{"content": "Signed by [signature:signer]"}]}'
    xml = b'<Appearance page="1" top="20" left="30"><Text><Content>[signature:signer]</Content></Text></Appearance>'
    # Sign step: 0, document choice, password mode, provider pick, input stream kind, config options byte,
    # signer handler flag, options flag, output kind, action, picks...
    sign = lambda action: [0, 0, 1, 0, 5, 0, 0, 0, 5, action] + [0] * 24
    validate = [1, 1, 2, 0, 2, 5, 0, 0, 0, 1] + [0] * 12
    seeds = {
        "sign": seed(doc, p12, sign(0)),
        "certify": seed(doc, p12, sign(1) ),
        "field": seed(doc, p12, [0, 0, 1, 0, 5, 0, 0, 0, 5, 2, 200, 50, 120, 3, 3, 65, 66, 67] + [0] * 12),
        "prepared": seed(doc, p12, [0, 0, 1, 0, 5, 0, 0, 0, 5, 3, 0x10, 0x20, 20, 97, 98, 3, 99, 100, 101] + [0] * 16),
        "process": seed(doc, p12, sign(4)),
        "sign-validate": seed(doc, p12, sign(0)[:10] + [0] * 4 + validate),
        "throwing": seed(doc, p12, [0, 0, 1, 0, 5, 0, 1, 3, 1, 5, 1, 0, 0] + [0] * 8 + [1, 1, 1, 3, 1, 5, 0] + [0] * 8),
        "trust-der": seed(doc, der, sign(0)[:10] + [0] * 4 + [1, 1, 1, 2, 4, 1, 5] + [0] * 10),
        "trust-p12": seed(doc, p12, sign(0)[:10] + [0] * 4 + [1, 1, 0, 4, 0, 5, 6, 115, 101, 99, 114, 101, 116] + [0] * 8),
        "json": seed(doc, json, [2, 5, 1, 200, 2, 150, 4, 150, 8, 4, 0, 3, 97, 98, 99, 2, 120, 121, 1, 3, 97, 98, 99, 2, 5]),
        "xml": seed(doc, xml, [2, 5, 0, 100, 1, 0, 0, 0, 3, 0, 1, 107, 1, 118, 0, 2, 107, 50, 2, 118, 50, 2, 1]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
