#!/usr/bin/env python3
"""Fixtures and peer views for the ASN.1 tests.

    asn1_peer.py make DIR [CRL_ENTRIES [CMS_CERTS]]
        makes with openssl, in DIR: a CA and a leaf certificate (RSA), an ECDSA certificate,
        a CRL with CRL_ENTRIES revoked serials (openssl ca -gencrl over a generated index),
        a CMS signature in DER and one streamed with indefinite lengths (BER), a CMS with
        CMS_CERTS extra certificates, an OCSP request and its response; prints one file
        name a line (the BER files end in .ber)
    asn1_peer.py redump LIST     for each DER file named in LIST: FILE.peer is asn1crypto's
        DER of it, universal SETs re-sorted by asn1crypto's SET OF
    asn1_peer.py forcedump FILE  FILE.peer: asn1crypto's ContentInfo(FILE).dump(force=True)
    asn1_peer.py nodes FILE      one line per node of `openssl asn1parse -i`:
        depth, cons or prim, class letter and tag number
    asn1_peer.py dumpasn1 FILE   the number of nodes dumpasn1 -e shows
"""

import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)


def run(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make(folder, crl_entries, cms_certs):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    subj = "/C=DE/O=Vorlex Test/CN=Test CA"
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(p("ca.key"), "asn1-ca-key"), "-out", p("ca.pem"),
        "-subj", subj, "-days", "3650", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-new", "-key", vorlex_test_keys.rsa_file(p("leaf.key"), "asn1-leaf-key"), "-out", p("leaf.csr"),
        "-subj", "/C=DE/O=Vorlex Test/OU=Signing/CN=Test Signer/emailAddress=signer@example.com")
    with open(p("ext.cnf"), "w") as f:
        f.write("keyUsage=critical,digitalSignature,nonRepudiation\n"
                "extendedKeyUsage=emailProtection\n"
                "subjectAltName=email:signer@example.com\n"
                "crlDistributionPoints=URI:http://crl.example.com/ca.crl\n"
                "authorityInfoAccess=OCSP;URI:http://ocsp.example.com/\n")
    run("openssl", "x509", "-req", "-in", p("leaf.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-out", p("leaf.pem"), "-days", "365", "-extfile", p("ext.cnf"))
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-384", "-nodes",
        "-keyout", p("ec.key"), "-out", p("ec.pem"), "-subj", "/CN=EC Test \u00fc", "-utf8", "-days", "30")
    for name in ("ca", "leaf", "ec"):
        run("openssl", "x509", "-in", p(name + ".pem"), "-outform", "DER", "-out", p(name + ".cer"))
    names = ["ca.cer", "leaf.cer", "ec.cer"]

    # The CRL: a generated index of revoked serials, some with reasons.
    with open(p("index.txt"), "w") as f:
        reasons = ["", ",keyCompromise", ",superseded", ",cessationOfOperation"]
        for i in range(crl_entries):
            f.write("R\t301231000000Z\t24%02d%02d%02d%02d%02dZ%s\t%X\tunknown\t/CN=Revoked %d\n" % (
                i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60, reasons[i % 4] if i % 3 == 0 else "",
                0x100000 + i * 7919, i))
    with open(p("index.txt.attr"), "w") as f:
        f.write("unique_subject = no\n")
    with open(p("crlnumber"), "w") as f:
        f.write("1000\n")
    with open(p("ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca=CA_default\n[CA_default]\n"
                "database=%s\ncrlnumber=%s\ndefault_md=sha256\ndefault_crl_days=30\n"
                "certificate=%s\nprivate_key=%s\n[crl_ext]\nauthorityKeyIdentifier=keyid:always\n"
                % (p("index.txt"), p("crlnumber"), p("ca.pem"), p("ca.key")))
    run("openssl", "ca", "-batch", "-gencrl", "-config", p("ca.cnf"), "-crlexts", "crl_ext", "-out", p("crl.pem"))
    run("openssl", "crl", "-in", p("crl.pem"), "-outform", "DER", "-out", p("crl.crl"))
    names.append("crl.crl")

    # CMS signatures: DER, and streamed BER with indefinite lengths.
    with open(p("data.txt"), "wb") as f:
        f.write(b"The document's bytes.\n" * 50)
    run("openssl", "cms", "-sign", "-binary", "-nodetach", "-in", p("data.txt"), "-signer", p("leaf.pem"),
        "-inkey", p("leaf.key"), "-certfile", p("ca.pem"), "-outform", "DER", "-out", p("cms.p7s"))
    run("openssl", "cms", "-sign", "-binary", "-in", p("data.txt"), "-signer", p("leaf.pem"), "-inkey",
        p("leaf.key"), "-md", "sha384", "-outform", "DER", "-out", p("detached.p7s"))
    run("openssl", "cms", "-sign", "-binary", "-nodetach", "-stream", "-in", p("data.txt"), "-signer",
        p("leaf.pem"), "-inkey", p("leaf.key"), "-outform", "DER", "-out", p("stream.ber"))
    names += ["cms.p7s", "detached.p7s", "stream.ber"]
    if cms_certs:
        # Many certificates: one key, distinct subjects and serials.
        with open(p("many.pem"), "w") as out:
            for i in range(cms_certs):
                run("openssl", "req", "-new", "-key", p("leaf.key"), "-out", p("m.csr"), "-subj",
                    "/O=Vorlex Test/CN=Extra %d" % i)
                run("openssl", "x509", "-req", "-in", p("m.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                    "-set_serial", str(1000 + i), "-out", p("m.pem"), "-days", "365", "-extfile", p("ext.cnf"))
                out.write(open(p("m.pem")).read())
        run("openssl", "cms", "-sign", "-binary", "-nodetach", "-in", p("data.txt"), "-signer", p("leaf.pem"),
            "-inkey", p("leaf.key"), "-certfile", p("many.pem"), "-outform", "DER", "-out", p("many.p7s"))
        names.append("many.p7s")

    # OCSP: a request for the leaf and the CA's answer over the index.
    run("openssl", "ocsp", "-issuer", p("ca.pem"), "-cert", p("leaf.pem"), "-reqout", p("ocsp.req"))
    with open(p("ocsp-index.txt"), "w") as f:
        f.write("")
    run("openssl", "ocsp", "-index", p("index.txt"), "-rsigner", p("ca.pem"), "-rkey", p("ca.key"), "-CA",
        p("ca.pem"), "-reqin", p("ocsp.req"), "-respout", p("ocsp.resp"), "-ndays", "1")
    names += ["ocsp.req", "ocsp.resp"]
    for name in names:
        print(os.path.join(folder, name))


def redump(listfile):
    from asn1crypto import core, parser

    class AnySetOf(core.SetOf):
        _child_spec = core.Any

    def sorted_set(encoded):
        s = AnySetOf.load(encoded)
        for child in s:
            # The children are DER already: their own octets, not parsed again.
            child.dump = lambda force=False, c=child: core.Asn1Value.dump(c, False)
        return s.dump(force=True)

    def der(data):
        (cls, method, tag, header, contents, _), _ = parser._parse(data, len(data))
        if method == 0:
            return header + contents
        children = []
        pos = 0
        while pos < len(contents):
            start = pos
            _, pos = parser._parse(contents, len(contents), pos)
            children.append(der(contents[start:pos]))
        if cls == 0 and tag == 17:
            return sorted_set(parser.emit(cls, method, tag, b"".join(children)))
        return parser.emit(cls, method, tag, b"".join(children))

    for path in open(listfile).read().split():
        data = open(path, "rb").read()
        with open(path + ".peer", "wb") as f:
            f.write(der(data))


def forcedump(path):
    from asn1crypto import cms
    data = open(path, "rb").read()
    with open(path + ".peer", "wb") as f:
        f.write(cms.ContentInfo.load(data).dump(force=True))


NAMES = {
    "EOC": 0, "BOOLEAN": 1, "INTEGER": 2, "BIT STRING": 3, "OCTET STRING": 4, "NULL": 5, "OBJECT": 6,
    "OBJECT DESCRIPTOR": 7, "EXTERNAL": 8, "REAL": 9, "ENUMERATED": 10, "EMBEDDED PDV": 11, "UTF8STRING": 12,
    "SEQUENCE": 16, "SET": 17, "NUMERICSTRING": 18, "PRINTABLESTRING": 19, "T61STRING": 20,
    "VIDEOTEXSTRING": 21, "IA5STRING": 22, "UTCTIME": 23, "GENERALIZEDTIME": 24, "GRAPHICSTRING": 25,
    "VISIBLESTRING": 26, "GENERALSTRING": 27, "UNIVERSALSTRING": 28, "BMPSTRING": 30,
}
LINE = re.compile(r"^\s*\d+:d=\s*(\d+)\s+hl=\s*\d+\s+l=\s*(\d+|inf)\s+(cons|prim):\s+(.*?)\s*(?::.*)?$")


def nodes(path):
    out = subprocess.run(["openssl", "asn1parse", "-inform", "DER", "-in", path, "-i"], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        depth, _, method, name = m.groups()
        name = re.sub(r"\s*\[HEX DUMP\]", "", name).strip()
        k = re.match(r"(cont|appl|priv) \[\s*(\d+)\s*\]", name)
        if k:
            cls, tag = {"cont": "c", "appl": "a", "priv": "p"}[k.group(1)], int(k.group(2))
        elif name.startswith("<ASN1"):
            cls, tag = "u", int(re.search(r"\d+", name).group())
        else:
            cls, tag = "u", NAMES[name]
        if cls == "u" and tag == 0:
            continue  # end-of-contents octets are no node
        print(depth, method, cls, tag)


def dumpasn1(path):
    out = subprocess.run(["dumpasn1", "-e", "-z", "-a", path], capture_output=True, text=True).stdout
    print(sum(1 for line in out.splitlines() if re.match(r"^\s*\d+\s+(\d+|NDEF):", line)))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "make":
        make(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 20,
             int(sys.argv[4]) if len(sys.argv) > 4 else 0)
    elif mode == "redump":
        redump(sys.argv[2])
    elif mode == "forcedump":
        forcedump(sys.argv[2])
    elif mode == "nodes":
        nodes(sys.argv[2])
    elif mode == "dumpasn1":
        dumpasn1(sys.argv[2])
    else:
        sys.exit("unknown mode " + mode)
