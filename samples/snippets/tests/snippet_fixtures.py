#!/usr/bin/python3
"""Inputs of the snippet tests, made at test time (P-256 keys, which take no time to make).

  snippet_fixtures.py pki DIR [--crl URL] [--nss-key]
      ca.pem (the root "Snippet Test CA") and ca.crl (its empty CRL, DER); signer.p12
      (password "secret": the key and certificate of "Snippet Signer" with the CA for the
      chain), signer.der, signer.key; with --crl the signer's certificate names URL as its
      CRL distribution point. tsa.pem and tsa.key, a time-stamp authority under the CA, with
      ts.cnf for "openssl ts -reply". An NSS database in DIR/nss that trusts the CA (for
      pdfsig), with --nss-key also holding the signer's key (then RSA-2048) under the
      nickname "signer".
  snippet_fixtures.py serve DIR
      an HTTP server on 127.0.0.1 at a free port: GET gives the files of DIR, POST /tsa
      answers a time-stamp query with "openssl ts -reply" of DIR's authority. Prints the
      port on a line of its own and serves until standard input closes.
  snippet_fixtures.py images DIR
      photo.png (RGB, 160 x 120), scan.jpg (gray, 200 x 100) and picture.pdf (one page with
      a 600 x 600 image drawn 1 inch wide, 600 DPI, and a line of text).
"""
import datetime
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading

TS_CONFIG = """[tsa]
default_tsa = tsa_config
[tsa_config]
serial = %(dir)s/tsaserial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
"""


def pki(folder, crl_url, nss_key):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec, rsa
    from cryptography.hazmat.primitives.serialization import pkcs12
    from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

    now = datetime.datetime.now(datetime.timezone.utc)

    def name(cn):
        return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Vorlex Snippets"),
                          x509.NameAttribute(NameOID.COMMON_NAME, cn)])

    def issue(cn, key, serial, extensions, issuer=None, issuer_key=None):
        builder = (x509.CertificateBuilder().subject_name(name(cn)).public_key(key.public_key())
                   .issuer_name(issuer.subject if issuer else name(cn)).serial_number(serial)
                   .not_valid_before(now - datetime.timedelta(days=1))
                   .not_valid_after(now + datetime.timedelta(days=3650)))
        for extension, critical in extensions:
            builder = builder.add_extension(extension, critical=critical)
        return builder.sign(issuer_key or key, hashes.SHA256())

    def usage(signing, ca):
        return x509.KeyUsage(signing, signing, False, False, False, ca, ca, False, False), True

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = issue("Snippet Test CA", ca_key, 1, [(x509.BasicConstraints(ca=True, path_length=None), True),
                                              usage(False, True),
                                              (x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()), False)])
    aki = (x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), False)
    # pdfsig signs with RSA keys only (its ECDSA signatures do not verify).
    key = rsa.generate_private_key(65537, 2048) if nss_key else ec.generate_private_key(ec.SECP256R1())
    extensions = [usage(True, False), aki]
    if crl_url:
        point = x509.DistributionPoint([x509.UniformResourceIdentifier(crl_url)], None, None, None)
        extensions.append((x509.CRLDistributionPoints([point]), False))
    cert = issue("Snippet Signer", key, 2, extensions, ca, ca_key)
    tsa_key = ec.generate_private_key(ec.SECP256R1())
    tsa = issue("Snippet TSA", tsa_key, 3, [usage(True, False), aki,
                                            (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.TIME_STAMPING]), True)],
                ca, ca_key)
    crl = (x509.CertificateRevocationListBuilder().issuer_name(ca.subject).last_update(now)
           .next_update(now + datetime.timedelta(days=30)).sign(ca_key, hashes.SHA256()))

    pem, der = serialization.Encoding.PEM, serialization.Encoding.DER
    private = (serialization.PrivateFormat.PKCS8, serialization.NoEncryption())
    files = {
        "ca.pem": ca.public_bytes(pem), "ca.crl": crl.public_bytes(der),
        "signer.der": cert.public_bytes(der), "signer.key": key.private_bytes(pem, *private),
        "signer.p12": pkcs12.serialize_key_and_certificates(b"signer", key, cert, [ca],
                                                            serialization.BestAvailableEncryption(b"secret")),
        "tsa.pem": tsa.public_bytes(pem), "tsa.key": tsa_key.private_bytes(pem, *private),
        "ts.cnf": (TS_CONFIG % {"dir": folder}).encode(), "tsaserial": b"01\n",
    }
    for file, data in files.items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(data)
    nss = "sql:" + os.path.join(folder, "nss")
    os.makedirs(os.path.join(folder, "nss"), exist_ok=True)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["certutil", "-N", "-d", nss, "--empty-password"], **quiet)
    subprocess.run(["certutil", "-A", "-d", nss, "-n", "ca", "-t", "CT,C,C", "-i", os.path.join(folder, "ca.pem")],
                   **quiet)
    if nss_key:
        subprocess.run(["pk12util", "-d", nss, "-i", os.path.join(folder, "signer.p12"), "-W", "secret", "-K", ""],
                       **quiet)


def serve(folder):
    lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock, tempfile.NamedTemporaryFile(dir=folder, suffix=".tsq") as f:
                f.write(query)
                f.flush()
                answer = subprocess.run(["openssl", "ts", "-reply", "-queryfile", f.name, "-inkey", "tsa.key",
                                         "-signer", "tsa.pem", "-config", "ts.cnf"], cwd=folder,
                                        capture_output=True).stdout
            self.send_response(200 if answer and self.path == "/tsa" else 500)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


def images(folder):
    from PIL import Image
    from reportlab.lib.utils import ImageReader
    from reportlab.pdfgen import canvas

    photo = Image.new("RGB", (160, 120))
    photo.putdata([(x * 255 // 159, y * 255 // 119, (x * y) % 256) for y in range(120) for x in range(160)])
    photo.save(os.path.join(folder, "photo.png"))
    scan = Image.new("L", (200, 100))
    scan.putdata([255 if (x // 10 + y // 10) % 2 else 40 for y in range(100) for x in range(200)])
    scan.save(os.path.join(folder, "scan.jpg"), quality=90)
    c = canvas.Canvas(os.path.join(folder, "picture.pdf"), pagesize=(300, 300))
    c.drawImage(ImageReader(photo.resize((600, 600))), 20, 100, width=72, height=72)
    c.setFont("Helvetica", 12)
    c.drawString(20, 60, "A picture at 600 DPI.")
    c.showPage()
    c.save()


if __name__ == "__main__":
    command, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    if command == "pki":
        args = sys.argv[3:]
        pki(folder, args[args.index("--crl") + 1] if "--crl" in args else None, "--nss-key" in args)
    elif command == "serve":
        serve(folder)
    elif command == "images":
        images(folder)
    else:
        sys.exit("unknown command " + command)
