#!/usr/bin/python3
# Certificates for the certificate, name and store tests, made with openssl (and
# python3-cryptography where openssl cannot choose the string types), with what the peers
# say about them.
#   sigcert_fixtures.py DIR   writes DIR/<name>.der for every certificate and DIR/peer.txt:
#     "<name> <field> <value>" lines from openssl x509 (subject, issuer, serial, dates,
#     fingerprint, CRL and AIA URIs), "<name> rfc4514 <text>" from cryptography's attribute
#     texts in the stored RDN order (its Name text of the reversed RDNs), "chain <name>
#     <subjects...>" from openssl verify -show_chain.
import datetime
import os
import subprocess
import sys
import zlib

try:
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.name import _ASN1Type
    from cryptography.x509.oid import NameOID
except ImportError:
    print("SKIP python3-cryptography is missing")
    sys.exit(0)

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def run(*args, stdin=None):
    r = subprocess.run(args, cwd=out, input=stdin, capture_output=True, text=True)
    if r.returncode:
        raise SystemExit("failed: %s\n%s%s" % (" ".join(args), r.stdout, r.stderr))
    return r.stdout


def key(name):
    run("openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", name + ".key")


def root(name, subj, days="3650"):
    key(name)
    run("openssl", "req", "-x509", "-new", "-key", name + ".key", "-subj", subj, "-days", days, "-utf8",
        "-multivalue-rdn", "-out", name + ".pem", "-set_serial", "1")


def issue(name, subj, ca, ext=None, serial=None, extra=()):
    key(name)
    run("openssl", "req", "-new", "-key", name + ".key", "-subj", subj, "-utf8", "-multivalue-rdn",
        "-out", name + ".csr")
    args = ["openssl", "x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
            "-days", "365", "-out", name + ".pem"]
    args += ["-set_serial", serial] if serial else ["-set_serial", str(zlib.crc32(name.encode()) % 100000 + 2)]
    if ext:
        with open(os.path.join(out, name + ".ext"), "w") as f:
            f.write(ext)
        args += ["-extfile", name + ".ext"]
    run(*args, *extra)


CA = "basicConstraints=critical,CA:TRUE\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
names = []

# Fields and URLs.
root("root", "/C=CH/O=Root/CN=Example CA")
names.append("root")
leaves = {
    "v1": ("/C=CH/O=Org/CN=Version One", None, "0x81"),
    "crl_ldap_http": ("/CN=Crl Both", "crlDistributionPoints=URI:ldap://ldap.example/cn=crl,URI:http://crl.example/a.crl\n", None),
    "crl_ldap": ("/CN=Crl Ldap", "crlDistributionPoints=URI:ldap://ldap.example/cn=crl\n", None),
    "crl_caps": ("/CN=Crl Caps", "crlDistributionPoints=URI:HTTP://CRL.EXAMPLE/B.CRL,URI:ldap://ldap.example/x\n", None),
    "aia": ("/CN=Aia", "authorityInfoAccess=caIssuers;URI:http://ca.example/ca.cer,OCSP;URI:http://ocsp.example/\n", None),
    "critical": ("/CN=Critical", "keyUsage=critical,digitalSignature,nonRepudiation\nextendedKeyUsage=critical,emailProtection\nsubjectKeyIdentifier=hash\n", None),
    "ou_o": ("/O=Org/OU=Dept", None, None),
    "email": ("/emailAddress=anna@example.org", None, None),
    "noname": ("/C=CH/L=Bern", None, None),
    "escapes": ("/CN=Smith\\, John/O=a b/OU=#hash\\+plus;x", None, None),
}
for name, (subj, ext, serial) in leaves.items():
    issue(name, subj, "root", ext, serial)
    names.append(name)

# Chains: an intermediate with its root's display name, two intermediates sharing one,
# the authority key identifier by keyid, by issuer and serial only, and missing.
issue("inter", "/C=CH/O=Issuing/CN=Example CA", "root", CA)
issue("leaf", "/CN=Leaf", "inter", "authorityKeyIdentifier=keyid\n")
issue("sharedA", "/O=A/CN=Shared CA", "root", CA)
issue("sharedB", "/O=B/CN=Shared CA", "root", CA)
issue("leaf_keyid", "/CN=Leaf Keyid", "sharedB", "authorityKeyIdentifier=keyid\n")
issue("leaf_issuer", "/CN=Leaf Issuer", "sharedB", "authorityKeyIdentifier=issuer:always\n")
issue("leaf_noaki", "/CN=Leaf Noaki", "sharedB", "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=none\nauthorityKeyIdentifier=none\n")
# Same Name as sharedB: another key (with and without a key identifier), other serials.
issue("sharedB2", "/O=B/CN=Shared CA", "root", CA)
issue("sharedB3", "/O=B/CN=Shared CA", "root", "basicConstraints=CA:TRUE\nsubjectKeyIdentifier=none\nauthorityKeyIdentifier=none\n")
issue("serial", "/CN=Serial", "root", None, "0x0A1B")
issue("multi", "/CN=Multi+UID=a7/O=Org", "root", CA)
names += ["inter", "leaf", "sharedA", "sharedB", "sharedB2", "sharedB3", "serial", "leaf_keyid", "leaf_issuer", "leaf_noaki", "multi"]

# A CA whose subject is PrintableString and a leaf naming it in UTF8String, no key identifiers.
now = datetime.datetime(2025, 1, 1, tzinfo=datetime.timezone.utc)
ca_key = ec.generate_private_key(ec.SECP256R1())
leaf_key = ec.generate_private_key(ec.SECP256R1())


def name(kind):
    return x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "CH"),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Strings", _type=kind),
                      x509.NameAttribute(NameOID.COMMON_NAME, "Printable CA", _type=kind)])


def build(subject, issuer, public, signer, serial, is_ca):
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(public)
         .serial_number(serial).not_valid_before(now).not_valid_after(now + datetime.timedelta(days=3650)))
    b = b.add_extension(x509.BasicConstraints(ca=is_ca, path_length=None), critical=True)
    return b.sign(signer, hashes.SHA256())


ca = build(name(_ASN1Type.PrintableString), name(_ASN1Type.PrintableString), ca_key.public_key(), ca_key, 7, True)
leaf = build(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Utf8 Leaf")]), name(_ASN1Type.UTF8String),
             leaf_key.public_key(), ca_key, 8, False)
for n, c in (("printable_ca", ca), ("utf8_leaf", leaf)):
    with open(os.path.join(out, n + ".pem"), "wb") as f:
        f.write(c.public_bytes(serialization.Encoding.PEM))
names += ["printable_ca", "utf8_leaf"]

lines = []
for n in names:
    run("openssl", "x509", "-in", n + ".pem", "-outform", "DER", "-out", n + ".der")
    text = run("openssl", "x509", "-in", n + ".pem", "-noout", "-nameopt", "RFC2253", "-subject", "-issuer",
               "-serial", "-dates", "-fingerprint", "-sha1", "-ext", "crlDistributionPoints,authorityInfoAccess")
    for line in text.splitlines():
        line = line.strip()
        for field in ("subject", "issuer", "serial", "notBefore", "notAfter", "SHA1 Fingerprint"):
            if line.lower().startswith(field.lower() + "="):
                lines.append("%s %s %s" % (n, field.split()[0].lower(), line[len(field) + 1:]))
        if line.startswith("URI:"):
            lines.append("%s uri %s" % (n, line[4:]))
        for method in ("CA Issuers - URI:", "OCSP - URI:"):
            if line.startswith(method):
                lines.append("%s %s %s" % (n, method.split()[0].lower(), line[len(method):]))
    cert = x509.load_der_x509_certificate(open(os.path.join(out, n + ".der"), "rb").read())
    for field, value in (("rfc4514", cert.subject), ("rfc4514issuer", cert.issuer)):
        # The members of a multi-valued RDN in their DER (stored) order.
        def atv(attribute):
            return x509.Name([x509.RelativeDistinguishedName([attribute])]).public_bytes()[4:]
        text = ",".join("+".join(a.rfc4514_string() for a in sorted(rdn, key=atv)) for rdn in value.rdns)
        lines.append("%s %s %s" % (n, field, text))

# What openssl builds as the chain of each leaf, all intermediates offered as untrusted.
run("sh", "-c", "cat inter.pem sharedA.pem sharedB.pem > untrusted.pem && cat root.pem printable_ca.pem > trusted.pem")
for n in ("leaf", "leaf_keyid", "leaf_issuer", "leaf_noaki", "utf8_leaf", "v1", "inter"):
    text = run("openssl", "verify", "-show_chain", "-no_check_time", "-untrusted", "untrusted.pem", "-CAfile",
               "trusted.pem", "-nameopt", "RFC2253", n + ".pem")
    chain = [line.split(": ", 1)[1].replace(" (untrusted)", "") for line in text.splitlines()
             if line.startswith("depth=")]
    lines.append("chain %s %s" % (n, " | ".join(chain)))

with open(os.path.join(out, "peer.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
print("OK")
