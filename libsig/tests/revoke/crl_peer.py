#!/usr/bin/python3
"""CRLs and certificates of the CRL tests, made by "openssl ca" and python3-cryptography.

  crl_peer.py make DIR          the fixture set below (keys, certificates, CRLs as DER)
  crl_peer.py serve FIXTURES DIR LOGFILE
                                issues the served certificates with a CRL distribution point
                                on a free 127.0.0.1 port, prints the port on a line of its
                                own and serves the files of DIR/www by GET until stdin
                                closes; every request path is appended to LOGFILE first.
  crl_peer.py big DIR COUNT     a CRL of the root with COUNT entries (serials 1..COUNT,
                                16 octets each), big.der, and the serials asked in
                                big-serials.txt (hex, one a line)

Fixtures (DIR):
  root.pem/.key "CRL Test Root"; other.pem/.key "CRL Other Root" (same display name rules)
  leaf.key      the key of every leaf
  good.pem 1001, revoked.pem 1002 (revoked, keyCompromise), highbit.pem 8a01,
  zero.pem 1234, expired.pem 1005 (ended 2020), all issued by the root
  v2.der        openssl ca -gencrl -crldays 30 (crlNumber, authorityKeyIdentifier)
  hours.der     openssl ca -gencrl -crlhours 48
  v1.der        openssl ca -gencrl without crlnumber and extensions (version 1)
  delta.der     openssl ca -gencrl -crlexts: critical delta CRL indicator
  delta_nc.der  the same, not critical
  other.der     the other root's CRL listing 1002
  unknown.der   lists 1002 and 8a01; an unknown critical extension
  idp.der       lists 1002; a critical issuing distribution point
  stale.der     lists 1002; nextUpdate yesterday
  rekeyed.der   under the root's name but signed by the other root's key (a re-keyed CA or a
                planted file): lists nothing
  dated.der     lists 1002 revoked 2030-01-01 00:00:00Z; thisUpdate 2025-01-01, nextUpdate 2040-01-01
  leading.der   lists 00 12 34 (not minimal) and 00 8a 01 (the DER form of 8a01)
  nonext.der    version 2 without nextUpdate, lists 1002
  ocsp_good.der, ocsp_revoked.der, ocsp_unknown.der
                "openssl ocsp -index" answers of the root for good, revoked and zero, with a
                nextUpdate ten years on (the set is kept between test runs)
  ocsp_forged.der
                the answer for good signed by fakeroot.pem/.key, a key of its own under the
                root's very name, without certificates: only the signature tells
  ocsp_revoked_good.der, ocsp_forged_revoked.der
                good.pem revoked (2025-01-01) by the root, and by the forger
  ocsp_other.der
                the answer for good signed by the other root
  ocsp_failed.der
                an OCSPResponse with the status malformedRequest
  times.txt     name thisUpdate nextUpdate (seconds since 1970, 0 for none) per CRL
"""
import datetime
import os
import shutil
import signal
import subprocess
import sys
import threading
from http.server import ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.x509.oid import NameOID

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
from vorlex_test_http import PeerHandler  # noqa: E402

UTC = datetime.timezone.utc


def run(*args, cwd=None):
    return subprocess.run(args, check=True, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


CA_CONFIG = """
[ca]
default_ca = CA_default
[CA_default]
database = {db}/index.txt
{crlnumber}
certificate = {name}.pem
private_key = {name}.key
default_md = sha256
default_crl_days = 30
{crlext}
[crl_ext]
authorityKeyIdentifier = keyid
[delta]
2.5.29.27 = critical,DER:02:01:01
[delta_nc]
2.5.29.27 = DER:02:01:01
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:{cdp}
"""


def config(folder, name, cdp, v1=False):
    db = os.path.join(folder, "db-" + name + ("-v1" if v1 else ""))
    os.makedirs(db, exist_ok=True)
    open(os.path.join(db, "index.txt"), "a").close()
    if not v1 and not os.path.exists(os.path.join(db, "crlnumber")):
        with open(os.path.join(db, "crlnumber"), "w") as f:
            f.write("01\n")
    path = os.path.join(folder, name + ("-v1" if v1 else "") + ".cnf")
    with open(path, "w") as f:
        f.write(CA_CONFIG.format(db=db, name=name, cdp=cdp,
                                 crlnumber="" if v1 else "crlnumber = " + db + "/crlnumber",
                                 crlext="" if v1 else "crl_extensions = crl_ext"))
    return path


def make_root(folder, name, cn):
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
        name + ".pem", "-subj", "/O=Vorlex Tests/CN=" + cn, "-days", "7300", "-extensions", "ca_ext",
        "-config", config(folder, name, "http://127.0.0.1/unused.crl"), cwd=folder)


def issue(folder, out, serial, cdp, extra=()):
    cnf = config(folder, "root", cdp)
    csr = os.path.join(folder, out + ".csr")
    run("openssl", "req", "-new", "-key", "leaf.key", "-subj", "/O=Vorlex Tests/CN=Leaf " + out, "-out", csr,
        cwd=folder)
    run("openssl", "x509", "-req", "-in", csr, "-CA", "root.pem", "-CAkey", "root.key", "-set_serial",
        "0x" + serial, "-extfile", cnf, "-extensions", "leaf_ext", "-out", out + ".pem", *extra, cwd=folder)
    os.remove(csr)


def der(folder, pem, out):
    run("openssl", "crl", "-in", pem, "-outform", "DER", "-out", out, cwd=folder)
    os.remove(os.path.join(folder, pem))


def load_key(folder, name):
    with open(os.path.join(folder, name + ".key"), "rb") as f:
        return serialization.load_pem_private_key(f.read(), None)


def load_cert(folder, name):
    with open(os.path.join(folder, name + ".pem"), "rb") as f:
        return x509.load_pem_x509_certificate(f.read())


def builder(issuer, this_update, next_update):
    return (x509.CertificateRevocationListBuilder().issuer_name(issuer.subject)
            .last_update(this_update).next_update(next_update))


def entry(serial, when):
    return x509.RevokedCertificateBuilder().serial_number(serial).revocation_date(when).build()


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def resign(folder, crl_der, mutate):
    """The CRL with its tbsCertList changed by mutate and signed again by the root."""
    from asn1crypto import crl as acrl
    parsed = acrl.CertificateList.load(crl_der)
    tbs = parsed["tbs_cert_list"]
    mutate(tbs)
    body = tbs.dump()
    signature = load_key(folder, "root").sign(body, padding.PKCS1v15(), hashes.SHA256())
    out = acrl.CertificateList({"tbs_cert_list": tbs, "signature_algorithm": parsed["signature_algorithm"],
                                "signature": signature})
    return out.dump()


def make(folder):
    os.makedirs(folder, exist_ok=True)
    make_root(folder, "root", "CRL Test Root")
    make_root(folder, "other", "CRL Other Root")
    make_root(folder, "fakeroot", "CRL Test Root")
    run("openssl", "genrsa", "-out", "leaf.key", "2048", cwd=folder)
    cdp = "http://127.0.0.1/root.crl"
    issue(folder, "good", "1001", cdp)
    issue(folder, "revoked", "1002", cdp)
    issue(folder, "highbit", "8a01", cdp)
    issue(folder, "zero", "1234", cdp)
    expired = (x509.CertificateBuilder().subject_name(x509.Name([
        x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Tests"),
        x509.NameAttribute(NameOID.COMMON_NAME, "Leaf expired")]))
        .issuer_name(load_cert(folder, "root").subject).public_key(load_key(folder, "leaf").public_key())
        .serial_number(0x1005).not_valid_before(datetime.datetime(2019, 1, 1))
        .not_valid_after(datetime.datetime(2020, 1, 1))
        .add_extension(x509.CRLDistributionPoints([x509.DistributionPoint(
            [x509.UniformResourceIdentifier(cdp)], None, None, None)]), False)
        .sign(load_key(folder, "root"), hashes.SHA256()))
    write(folder, "expired.pem", expired.public_bytes(serialization.Encoding.PEM))

    cnf = config(folder, "root", cdp)
    cnf1 = config(folder, "root", cdp, v1=True)
    run("openssl", "ca", "-config", cnf, "-revoke", "revoked.pem", "-crl_reason", "keyCompromise", cwd=folder)
    # Without a reason and without CRL extensions the CRL stays version 1.
    run("openssl", "ca", "-config", cnf1, "-revoke", "revoked.pem", cwd=folder)
    run("openssl", "ca", "-config", cnf, "-gencrl", "-crldays", "30", "-out", "v2.pem", cwd=folder)
    run("openssl", "ca", "-config", cnf, "-gencrl", "-crlhours", "48", "-out", "hours.pem", cwd=folder)
    run("openssl", "ca", "-config", cnf1, "-gencrl", "-crldays", "30", "-out", "v1.pem", cwd=folder)
    run("openssl", "ca", "-config", cnf, "-gencrl", "-crlexts", "delta", "-out", "delta.pem", cwd=folder)
    run("openssl", "ca", "-config", cnf, "-gencrl", "-crlexts", "delta_nc", "-out", "delta_nc.pem", cwd=folder)
    for name in ("v2", "hours", "v1", "delta", "delta_nc"):
        der(folder, name + ".pem", name + ".der")

    root, other = load_cert(folder, "root"), load_cert(folder, "other")
    root_key, other_key = load_key(folder, "root"), load_key(folder, "other")
    now = datetime.datetime.now(UTC).replace(microsecond=0)
    day = datetime.timedelta(days=1)
    revoked_at = now - day

    def sign(b, key):
        return b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)

    write(folder, "other.der", sign(builder(other, now, now + 30 * day).add_revoked_certificate(
        entry(0x1002, revoked_at)), other_key))
    write(folder, "unknown.der", sign(builder(root, now, now + 30 * day)
                                      .add_revoked_certificate(entry(0x1002, revoked_at))
                                      .add_revoked_certificate(entry(0x8a01, revoked_at))
                                      .add_extension(x509.UnrecognizedExtension(
                                          x509.ObjectIdentifier("1.3.6.1.4.1.55555.1"), b"\x05\x00"), True),
                                      root_key))
    idp = x509.IssuingDistributionPoint(full_name=[x509.UniformResourceIdentifier(cdp)], relative_name=None,
                                        only_contains_user_certs=True, only_contains_ca_certs=False,
                                        only_some_reasons=None, indirect_crl=False,
                                        only_contains_attribute_certs=False)
    write(folder, "idp.der", sign(builder(root, now, now + 30 * day).add_revoked_certificate(
        entry(0x1002, revoked_at)).add_extension(idp, True), root_key))
    write(folder, "stale.der", sign(builder(root, now - 3 * day, now - day).add_revoked_certificate(
        entry(0x1002, now - 4 * day)), root_key))
    write(folder, "rekeyed.der", sign(builder(root, now, now + 30 * day), other_key))
    dated = builder(root, datetime.datetime(2025, 1, 1, tzinfo=UTC), datetime.datetime(2040, 1, 1, tzinfo=UTC))
    write(folder, "dated.der", sign(dated.add_revoked_certificate(
        entry(0x1002, datetime.datetime(2030, 1, 1, tzinfo=UTC))), root_key))

    from asn1crypto import core
    base = sign(builder(root, now, now + 30 * day).add_revoked_certificate(entry(0x1234, revoked_at))
                .add_revoked_certificate(entry(0x8a01, revoked_at)), root_key)

    def leading(tbs):
        first = tbs["revoked_certificates"][0]
        first["user_certificate"] = core.Integer.load(b"\x02\x03\x00\x12\x34", strict=False)

    write(folder, "leading.der", resign(folder, base, leading))
    nonext = sign(builder(root, now, now + 30 * day).add_revoked_certificate(entry(0x1002, revoked_at)), root_key)

    def drop_next(tbs):
        tbs["next_update"] = None

    write(folder, "nonext.der", resign(folder, nonext, drop_next))

    index = os.path.join(folder, "ocsp-index.txt")
    with open(index, "w") as f:
        f.write(open(os.path.join(folder, "db-root", "index.txt")).read())
        f.write("V\t360101000000Z\t\t1001\tunknown\t/O=Vorlex Tests/CN=Leaf good\n")
    for name, cert, signer in (("good", "good", "root"), ("revoked", "revoked", "root"), ("unknown", "zero", "root"),
                               ("forged", "good", "fakeroot"), ("other", "good", "other")):
        run("openssl", "ocsp", "-index", index, "-CA", "root.pem", "-rsigner", signer + ".pem", "-rkey",
            signer + ".key", "-issuer", "root.pem", "-cert", cert + ".pem", "-no_nonce", "-ndays", "3650", "-respout",
            "ocsp_" + name + ".der", *(["-resp_no_certs"] if name == "forged" else []), cwd=folder)
    # The same certificate good by one answer and revoked by another: by the root and by the
    # forger.
    later = os.path.join(folder, "ocsp-index-revoked.txt")
    with open(later, "w") as f:
        f.write("R\t360101000000Z\t250101000000Z\t1001\tunknown\t/O=Vorlex Tests/CN=Leaf good\n")
    for name, signer in (("revoked_good", "root"), ("forged_revoked", "fakeroot")):
        run("openssl", "ocsp", "-index", later, "-CA", "root.pem", "-rsigner", signer + ".pem", "-rkey",
            signer + ".key", "-issuer", "root.pem", "-cert", "good.pem", "-no_nonce", "-ndays", "3650", "-respout",
            "ocsp_" + name + ".der", *(["-resp_no_certs"] if name == "forged_revoked" else []), cwd=folder)
    write(folder, "ocsp_failed.der", b"\x30\x03\x0a\x01\x01")

    from asn1crypto import crl as acrl
    with open(os.path.join(folder, "times.txt"), "w") as f:
        for name in sorted(n for n in os.listdir(folder) if n.endswith(".der") and not n.startswith("ocsp_")):
            with open(os.path.join(folder, name), "rb") as g:
                tbs = acrl.CertificateList.load(g.read())["tbs_cert_list"]
            nxt = tbs["next_update"].native
            f.write("%s %d %d\n" % (name[:-4], tbs["this_update"].native.timestamp(),
                                     nxt.timestamp() if nxt else 0))


def big(folder, count):
    root, key = load_cert(folder, "root"), load_key(folder, "root")
    now = datetime.datetime.now(UTC).replace(microsecond=0)
    from asn1crypto import crl as acrl
    # Built with asn1crypto: the builder of cryptography takes minutes for this many entries.
    template = x509.load_der_x509_crl(
        builder(root, now, now + datetime.timedelta(days=30)).sign(key, hashes.SHA256())
        .public_bytes(serialization.Encoding.DER))
    parsed = acrl.CertificateList.load(template.public_bytes(serialization.Encoding.DER))
    tbs = parsed["tbs_cert_list"]
    when = acrl.Time({"utc_time": now - datetime.timedelta(days=1)})
    entries = []
    for i in range(1, count + 1):
        entries.append({"user_certificate": (0x4000 << 112) + i, "revocation_date": when})
    tbs["revoked_certificates"] = entries
    body = tbs.dump(force=True)
    signature = key.sign(body, padding.PKCS1v15(), hashes.SHA256())
    out = acrl.CertificateList({"tbs_cert_list": tbs, "signature_algorithm": parsed["signature_algorithm"],
                                "signature": signature})
    write(folder, "big.der", out.dump(force=True))
    with open(os.path.join(folder, "big-serials.txt"), "w") as f:
        step = max(1, (2 * count) // 10000)
        for k in range(10000):
            f.write("%x\n" % ((0x4000 << 112) + 1 + (k * step) % (2 * count)))


def serve(fixtures, folder, logfile):
    signal.alarm(600)
    www = os.path.join(folder, "www")
    os.makedirs(www, exist_ok=True)
    log_lock = threading.Lock()

    class Handler(PeerHandler):
        def do_GET(self):
            with log_lock, open(logfile, "a") as f:
                f.write(self.path + "\n")
            name = os.path.basename(self.path)
            path = os.path.join(www, name)
            if not name or not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/pkix-crl")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    class Server(ThreadingHTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    for name in ("root.pem", "root.key", "leaf.key"):
        shutil.copy(os.path.join(fixtures, name), folder)
    base = "http://127.0.0.1:%d/" % port
    issue(folder, "served_revoked", "1002", base + "root.crl")
    issue(folder, "served_good", "1001", base + "root.crl")
    issue(folder, "served_missing", "1003", base + "missing.crl")
    issue(folder, "served_long", "1004", base + "x" * 1100 + ".crl")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "big":
        big(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("unknown command " + sys.argv[1])
