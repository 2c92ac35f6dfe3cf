#!/usr/bin/python3
"""Fixtures of the crypto provider C test: sign_providers_c_fixtures.py OUTDIR.

Keys and certificates made by openssl:
- ca.crt: a CA ("Vorlex Test CA", organisation "Vorlex Tests") that issues the leaves;
- signer: RSA-2048, "Vorlex Signer" of "Vorlex Tests", no revocation services;
  signer.p12 (password "secret") with ca.crt for the chain;
- crl: RSA-2048 with a CRL distribution point; crl.p12 (password "secret");
- ec: P-256; ec.p12 (password "secret");
- nokey.p12: the signer's certificate without its key; garbage.p12: no archive;
- noname.der: a self-signed certificate whose subject has neither CN, OU, O nor e-mail;
- <name>.der, <name>.fp (SHA-1 fingerprint by openssl x509, lower case, no colons),
  <name>.subject (the subject's names in stored order as RFC 4514 text, every blank escaped,
  joined by ", ") for each certificate.
A SoftHSM 2 token "vorlex" (user PIN 1234) in softhsm/ with softhsm2.conf beside it: the
signer's key and certificate (id 01, labels "signer" and "signer-cert"), the EC certificate
without key (id 02) and noname.der (id 03), written by pkcs11-tool.
A one-page document plain.pdf written here, an NSS database in nss/ that trusts the CA
(for pdfsig -nssdir), and cms_of.py FILE OUT, which writes the DER of the first signature
value of a signed document (without the gap's padding) for openssl cms.
Scripts for the scripted test module: fake-empty.txt (a slot without token), fake-busy.txt
(no session left), fake-absent.txt (token removed), fake-pin.txt (PIN 1234, the signer's key
and certificate), fake-two.txt (two slots with tokens).
"""
import os
import subprocess
import sys

MODULE = "/usr/lib/softhsm/libsofthsm2.so"
ESCAPED = '\\ "#+,;<=>'


def run(*args, env=None):
    subprocess.run(args, check=True, capture_output=True, env=env)


def out(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


def leaf(name, subject, key_args, extensions):
    run("openssl", "req", "-newkey", *key_args, "-nodes", "-keyout", name + ".key", "-out", name + ".csr", "-subj",
        subject)
    with open(name + ".ext", "w") as f:
        f.write("\n".join(extensions) + "\n")
    run("openssl", "x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "3650", "-extfile", name + ".ext", "-out", name + ".crt")


def describe(name):
    run("openssl", "x509", "-in", name + ".crt", "-outform", "DER", "-out", name + ".der")
    fp = out("openssl", "x509", "-in", name + ".crt", "-noout", "-fingerprint", "-sha1")
    with open(name + ".fp", "w") as f:
        f.write(fp.split("=", 1)[1].replace(":", "").lower() + "\n")
    # The names in their stored order, one a line, each value escaped as RFC 4514 text with
    # every blank escaped, joined by ", ".
    lines = out("openssl", "x509", "-in", name + ".crt", "-noout", "-subject", "-nameopt",
                "sep_multiline,sname,utf8").splitlines()[1:]
    names = []
    for line in lines:
        kind, value = line.strip().split("=", 1)
        names.append(kind + "=" + "".join("\\" + c if c in ESCAPED else c for c in value))
    with open(name + ".subject", "w") as f:
        f.write(", ".join(names) + "\n")


def pkcs12(name, *extra):
    run("openssl", "pkcs12", "-export", "-inkey", name + ".key", "-in", name + ".crt", *extra, "-passout",
        "pass:secret", "-out", name + ".p12")


def token(folder):
    os.makedirs(os.path.join(folder, "softhsm", "tokens"), exist_ok=True)
    conf = os.path.join(folder, "softhsm2.conf")
    with open(conf, "w") as f:
        f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n" %
                os.path.join(folder, "softhsm", "tokens"))
    env = dict(os.environ, SOFTHSM2_CONF=conf)
    run("softhsm2-util", "--init-token", "--free", "--label", "vorlex", "--pin", "1234", "--so-pin", "5678", env=env)
    run("openssl", "pkcs8", "-topk8", "-nocrypt", "-outform", "DER", "-in", "signer.key", "-out", "signer.p8")
    tool = ["pkcs11-tool", "--module", MODULE, "--login", "--pin", "1234", "--token-label", "vorlex"]
    run(*tool, "--write-object", "signer.p8", "--type", "privkey", "--id", "01", "--label", "signer", env=env)
    run(*tool, "--write-object", "signer.der", "--type", "cert", "--id", "01", "--label", "signer-cert", env=env)
    run(*tool, "--write-object", "ec.der", "--type", "cert", "--id", "02", "--label", "ec-cert", env=env)
    run(*tool, "--write-object", "noname.der", "--type", "cert", "--id", "03", "--label", "noname-cert", env=env)


def fake_scripts(folder):
    scripts = {
        "fake-empty.txt": "emptyslot 1\n",
        "fake-busy.txt": 'slot 1 "Busy slot" "Busy maker"\nrv C_OpenSession 0xB1 *\n',
        "fake-absent.txt": "rv C_OpenSession 0xE0 *\n",
        "fake-pin.txt": 'slot 7 "Fake token slot" "Fake maker"\npin 1234\n'
                        "cert signer-cert 01 %s\nkey signer 01 %s\n" %
                        (os.path.join(folder, "signer.der"), os.path.join(folder, "signer.key")),
        "fake-two.txt": "slot 1\nslot 2\n",
    }
    for name, text in scripts.items():
        with open(name, "w") as f:
            f.write(text)


def plain_pdf(path):
    """A one-page document with a line of text, its cross-reference table computed."""
    content = b"BT /F1 24 Tf 72 720 Td (Signed by a provider) Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    data = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(data)


CMS_OF = """import re, sys
data = open(sys.argv[1], "rb").read()
value = bytes.fromhex(re.search(rb"/Contents\\s*<([0-9A-Fa-f]+)>", data).group(1).decode())
n = value[1] & 0x7F
length = 2 + value[1] if value[1] < 0x80 else 2 + n + int.from_bytes(value[2:2 + n], "big")
open(sys.argv[2], "wb").write(value[:length])
"""


def main(folder):
    os.makedirs(folder, exist_ok=True)
    os.chdir(folder)
    folder = os.getcwd()
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days",
        "3650", "-subj", "/O=Vorlex Tests/CN=Vorlex Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    signing = "keyUsage=critical,digitalSignature,nonRepudiation"
    leaf("signer", "/O=Vorlex Tests/CN=Vorlex Signer", ["rsa:2048"], [signing])
    leaf("crl", "/O=Vorlex Tests/CN=Vorlex CRL Signer", ["rsa:2048"],
         [signing, "crlDistributionPoints=URI:http://127.0.0.1:9/ca.crl"])
    leaf("ec", "/O=Vorlex Tests/CN=Vorlex EC", ["ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"], [signing])
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "noname.key", "-out", "noname.crt",
        "-days", "3650", "-subj", "/C=CH/L=Zurich")
    for name in ("signer", "crl", "ec", "noname", "ca"):
        describe(name)
    pkcs12("signer", "-certfile", "ca.crt")
    pkcs12("crl", "-certfile", "ca.crt")
    pkcs12("ec")
    run("openssl", "pkcs12", "-export", "-nokeys", "-in", "signer.crt", "-passout", "pass:secret", "-out",
        "nokey.p12")
    with open("garbage.p12", "wb") as f:
        f.write(b"this is no PKCS#12 archive\n" * 4)
    token(folder)
    fake_scripts(folder)
    plain_pdf("plain.pdf")
    with open("cms_of.py", "w") as f:
        f.write(CMS_OF)
    os.makedirs("nss", exist_ok=True)
    run("certutil", "-N", "-d", "sql:nss", "--empty-password")
    run("certutil", "-A", "-d", "sql:nss", "-n", "ca", "-t", "CT,C,C", "-i", "ca.crt")


if __name__ == "__main__":
    main(sys.argv[1])
