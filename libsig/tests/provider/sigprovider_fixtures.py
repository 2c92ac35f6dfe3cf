#!/usr/bin/python3
# Keys, certificates and PKCS#12 files for the provider tests, made with openssl (and
# python3-cryptography for validity periods that start or end seconds from now), with
# what openssl says about them.
#   sigprovider_fixtures.py DIR        writes into DIR:
#     root.{key,pem,der}, inter.{key,pem,der}: an RSA root and an intermediate CA;
#     <kind>.{key,pem,der} for kind in rsa2048 rsa3072 rsa4096 p256 p384 p521 (issued by
#       inter) and <kind>.p12 (OpenSSL 3 defaults), <kind>-legacy.p12 (PBE-SHA1-3DES,
#       MAC SHA-1), each with the chain inter, root (-certfile), password "secret";
#     certsonly.p12 (leaf and chain, no key), keyonly.p12 (key only), nopass.p12 (empty
#       password), nomac.p12 (no MAC, so a wrong password fails in decryption),
#       umlaut.p12 (password "p\u00e4ssw\u00f6rd\u20ac", UTF-8 to openssl), iter100k.p12
#       (100000 iterations everywhere), slow.p12 (p256.p12 with every
#       iteration count 2^31 - 1, written over the DER);
#     ku-certsign.p12, ku-nonrep.p12, ku-none.p12 (key usage keyCertSign only,
#       nonRepudiation only, no extension);
#     for every .p12 P: P.info holds what "openssl pkcs12 -info -nodes" prints;
#     fingerprints.txt: "<name> <sha1 as openssl x509 -fingerprint -sha1 prints it>".
#   sigprovider_fixtures.py DIR timed SRC   writes soon.p12 (valid from now + 3 s) and
#     ending.p12 (valid until now + 3 s), leaves of SRC's inter over SRC's p256 key.
#   sigprovider_fixtures.py DIR aia PORT SRC   writes aia-<case>.der, leaves of SRC's inter whose
#     CA-issuers address is http://127.0.0.1:PORT/<file>: good (inter.der), wrong
#     (root.der), junk (junk.bin), missing (absent.der), big (big.pem, inter's certificate
#     and 2 MiB of blanks); and the files to serve.
import datetime
import os
import subprocess
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
PASS = "secret"


def run(*args, stdin=None):
    r = subprocess.run(args, cwd=out, input=stdin, capture_output=True)
    if r.returncode:
        raise SystemExit("failed: %s\n%s%s" % (" ".join(args), r.stdout.decode(errors="replace"),
                                                r.stderr.decode(errors="replace")))
    return r.stdout


def write(name, text):
    with open(os.path.join(out, name), "w") as f:
        f.write(text)


def key(name, kind):
    if kind.startswith("rsa"):
        run("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + kind[3:], "-out", name + ".key")
    else:
        curve = {"p256": "P-256", "p384": "P-384", "p521": "P-521"}[kind]
        run("openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + curve, "-out", name + ".key")


def der(name):
    run("openssl", "x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der")


def issue(name, subj, ca, ext, kind="p256"):
    key(name, kind)
    run("openssl", "req", "-new", "-key", name + ".key", "-subj", subj, "-out", name + ".csr")
    write(name + ".ext", ext)
    run("openssl", "x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-days", "365",
        "-set_serial", str(zlib.crc32(name.encode()) % 100000 + 2), "-extfile", name + ".ext", "-out", name + ".pem")
    der(name)


CA = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
LEAF = "keyUsage=critical,digitalSignature,nonRepudiation\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"

if len(sys.argv) > 4 and sys.argv[2] == "aia":
    port, src = sys.argv[3], sys.argv[4]
    write("junk.bin", "this is not a certificate\n")
    # A certificate followed by 2 MiB of blanks: too much for an issuer's answer.
    write("big.pem", open(os.path.join(src, "inter.pem")).read() + " " * (2 << 20))
    for name in ("inter.der", "root.der"):
        with open(os.path.join(out, name), "wb") as f:
            f.write(open(os.path.join(src, name), "rb").read())
    for case, target in (("good", "inter.der"), ("wrong", "root.der"), ("junk", "junk.bin"), ("missing", "absent.der"),
                         ("big", "big.pem")):
        issue("aia-" + case, "/O=Provider Tests/CN=Aia " + case.capitalize(), os.path.join(src, "inter"),
              LEAF + "authorityInfoAccess=caIssuers;URI:http://127.0.0.1:%s/%s\n" % (port, target))
    sys.exit(0)


if len(sys.argv) > 2 and sys.argv[2] == "timed":
    try:
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.x509.oid import NameOID
    except ImportError:
        sys.exit(0)
    src = sys.argv[3]
    ca_key = serialization.load_pem_private_key(open(os.path.join(src, "inter.key"), "rb").read(), None)
    ca_cert = x509.load_pem_x509_certificate(open(os.path.join(src, "inter.pem"), "rb").read())
    leaf_key = serialization.load_pem_private_key(open(os.path.join(src, "p256.key"), "rb").read(), None)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    for name, start, end in (("soon", now + datetime.timedelta(seconds=3), now + datetime.timedelta(days=30)),
                             ("ending", now - datetime.timedelta(days=30), now + datetime.timedelta(seconds=3))):
        cert = (x509.CertificateBuilder()
                .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Timed " + name)]))
                .issuer_name(ca_cert.subject).public_key(leaf_key.public_key())
                .serial_number(x509.random_serial_number())
                .not_valid_before(start).not_valid_after(end).sign(ca_key, hashes.SHA256()))
        with open(os.path.join(out, name + ".pem"), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        run("openssl", "pkcs12", "-export", "-out", name + ".p12", "-passout", "pass:" + PASS, "-in", name + ".pem",
            "-inkey", os.path.join(src, "p256.key"))
    sys.exit(0)


def pkcs12(name, *args, password=PASS):
    run("openssl", "pkcs12", "-export", "-out", name + ".p12", "-passout", "pass:" + password, *args)
    info = run("openssl", "pkcs12", "-in", name + ".p12", "-info", "-nodes", "-passin", "pass:" + password)
    with open(os.path.join(out, name + ".p12.info"), "wb") as f:
        f.write(info)


key("root", "rsa2048")
run("openssl", "req", "-x509", "-new", "-key", "root.key", "-subj", "/O=Provider Tests/CN=Provider Root CA", "-days",
    "3650", "-set_serial", "1", "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", "root.pem")
der("root")
issue("inter", "/O=Provider Tests/CN=Provider Intermediate CA", "root", CA, "rsa2048")
with open(os.path.join(out, "chain.pem"), "w") as f:
    f.write(open(os.path.join(out, "inter.pem")).read() + open(os.path.join(out, "root.pem")).read())

kinds = ["rsa2048", "rsa3072", "rsa4096", "p256", "p384", "p521"]
for kind in kinds:
    issue(kind, "/O=Provider Tests/CN=Signer " + kind, "inter", LEAF, kind)
    common = ("-in", kind + ".pem", "-inkey", kind + ".key", "-certfile", "chain.pem", "-name", kind)
    pkcs12(kind, *common)
    pkcs12(kind + "-legacy", *common, "-certpbe", "PBE-SHA1-3DES", "-keypbe", "PBE-SHA1-3DES", "-macalg", "sha1")

pkcs12("certsonly", "-in", "p256.pem", "-certfile", "chain.pem", "-nokeys")
pkcs12("keyonly", "-inkey", "p256.key", "-nocerts")
pkcs12("nopass", "-in", "p256.pem", "-inkey", "p256.key", password="")
pkcs12("nomac", "-in", "p256.pem", "-inkey", "p256.key", "-nomac")
pkcs12("umlaut", "-in", "p256.pem", "-inkey", "p256.key", password="p\u00e4ssw\u00f6rd\u20ac")
pkcs12("iter100k", "-in", "p256.pem", "-inkey", "p256.key", "-iter", "100000", "-maciter")


def tlv(data, at):
    """(tag, header length, content length) of the DER value at the offset."""
    tag, n = data[at], data[at + 1]
    if n < 0x80:
        return tag, 2, n
    k = n & 0x7F
    return tag, 2 + k, int.from_bytes(data[at + 2:at + 2 + k], "big")


def length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def rewrite(data, old, new):
    """The DER values with every INTEGER equal to old replaced by new, lengths fixed; the
    content of OCTET STRINGs that hold DER is rewritten too."""
    out, at = b"", 0
    while at < len(data):
        tag, h, n = tlv(data, at)
        content = data[at + h:at + h + n]
        if tag == 0x02 and int.from_bytes(content, "big", signed=True) == old:
            content = new.to_bytes((new.bit_length() + 8) // 8, "big", signed=True)
        elif tag & 0x20 or (tag == 0x04 and content[:1] == b"\x30"):
            try:
                content = rewrite(content, old, new)
            except (IndexError, ValueError):
                pass
        out += bytes([tag]) + length(len(content)) + content
        at += h + n
    return out


# Every iteration count of 2048 (MAC, safes, key) asks for 2^31 - 1 instead.
with open(os.path.join(out, "p256.p12"), "rb") as f:
    slow = rewrite(f.read(), 2048, 0x7FFFFFFF)
with open(os.path.join(out, "slow.p12"), "wb") as f:
    f.write(slow)

for name, ext in (("ku-certsign", "keyUsage=keyCertSign\n"), ("ku-nonrep", "keyUsage=nonRepudiation\n"),
                  ("ku-none", "subjectKeyIdentifier=hash\n")):
    issue(name, "/O=Provider Tests/CN=Key Usage " + name[3:], "inter", ext)
    pkcs12(name, "-in", name + ".pem", "-inkey", name + ".key")

with open(os.path.join(out, "fingerprints.txt"), "w") as f:
    for name in ["root", "inter"] + kinds:
        fp = run("openssl", "x509", "-in", name + ".der", "-inform", "DER", "-noout", "-fingerprint", "-sha1")
        f.write("%s %s\n" % (name, fp.decode().strip().split("=", 1)[1]))
