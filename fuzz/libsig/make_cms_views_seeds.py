#!/usr/bin/env python3
"""Writes the seed corpus of sig_cms_views_fuzz into corpus/sig_cms_views_fuzz/.
Each seed is DER or BER that the views read: RSA and EC public keys, a self-signed
certificate, detached CMS signatures by an RSA and an EC signer (one streamed with
indefinite lengths), algorithm identifiers with and without parameters, attributes, content
infos, ECDSA signature values, and dotted OID text. Needs openssl; run from this folder; the
seeds are committed beside it."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_cms_views_fuzz")


def run(*args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "algid_sha256_null": bytes.fromhex("300d06096086480165030402010500"),
        "algid_sha256_bare": bytes.fromhex("300b0609608648016503040201"),
        "algid_integer": bytes.fromhex("3003020105"),
        "attribute_content_type": bytes.fromhex("301806092a864886f70d010903310b06092a864886f70d010701"),
        "contentinfo_detached": bytes.fromhex("300b06092a864886f70d010701"),
        "contentinfo_data": bytes.fromhex("301206092a864886f70d010701a0050403616263"),
        "ecdsa_value": bytes.fromhex("30080201010203008000"),
        "ecdsa_short": bytes.fromhex("3003020107"),
        "oid_text": b"1.2.840.113549.1.1.11",
    }
    with tempfile.TemporaryDirectory() as work:
        run("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", "rsa.key",
            cwd=work)
        run("openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "ec.key",
            cwd=work)
        for key in ("rsa", "ec"):
            run("openssl", "pkey", "-in", key + ".key", "-pubout", "-outform", "DER", "-out", key + ".spki",
                cwd=work)
            run("openssl", "req", "-x509", "-new", "-key", key + ".key", "-subj", "/CN=seed", "-days", "30",
                "-out", key + ".pem", cwd=work)
        with open(os.path.join(work, "data"), "wb") as f:
            f.write(b"signed bytes")
        run("openssl", "x509", "-in", "ec.pem", "-outform", "DER", "-out", "ec.cer", cwd=work)
        run("openssl", "cms", "-sign", "-binary", "-in", "data", "-signer", "rsa.pem", "-inkey", "rsa.key",
            "-outform", "DER", "-out", "rsa.p7s", cwd=work)
        run("openssl", "cms", "-sign", "-binary", "-in", "data", "-signer", "ec.pem", "-inkey", "ec.key",
            "-md", "sha384", "-nocerts", "-outform", "DER", "-out", "ec.p7s", cwd=work)
        run("openssl", "cms", "-sign", "-binary", "-stream", "-in", "data", "-signer", "ec.pem", "-inkey",
            "ec.key", "-outform", "DER", "-out", "ec_stream.p7s", cwd=work)
        for name, file in (("spki_rsa", "rsa.spki"), ("spki_ec", "ec.spki"), ("certificate_ec", "ec.cer"),
                           ("cms_rsa", "rsa.p7s"), ("cms_ec_nocerts", "ec.p7s"),
                           ("cms_ec_streamed", "ec_stream.p7s")):
            with open(os.path.join(work, file), "rb") as f:
                seeds[name] = f.read()
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
