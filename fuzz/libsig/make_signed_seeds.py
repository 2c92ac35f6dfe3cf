#!/usr/bin/env python3
"""Writes the seed corpus of sig_cms_fuzz into corpus/sig_cms_fuzz/: detached CMS signatures
made by openssl cms -sign (one signer with a chain, two signers, subject key identifiers, no
signed attributes, CAdES, streamed with indefinite lengths), one with a time-stamp-like
unsigned attribute, and small hand-made SignedData layouts (CRLs without certificates, no
SignerInfo, a primitive [0] certificates field). Needs openssl and python3-asn1crypto; run
from this folder; the seeds are committed beside it."""
import os
import subprocess
import tempfile

from asn1crypto import cms, core

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_cms_fuzz")


def run(*args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tlv(tag, hex_content):
    """One DER value of a short tag, its content in hexadecimal."""
    content = bytes.fromhex(hex_content)
    n = len(content)
    length = bytes([n]) if n < 128 else bytes([0x81, n]) if n < 256 else bytes([0x82, n >> 8, n & 255])
    return (bytes([tag]) + length + content).hex()


def main():
    os.makedirs(OUT, exist_ok=True)
    signed_data = "06092a864886f70d010702"
    seeds = {
        # ContentInfo { signedData, [0] { 1, {}, { data }, [1] { 5 }, { } } }
        "crls_no_certificates": tlv(0x30, signed_data + tlv(0xA0, tlv(0x30, "020101" "3100" + tlv(0x30, "06012a") +
                                                                 tlv(0xA1, "020105") + "3100"))),
        "no_signer_info": tlv(0x30, signed_data + tlv(0xA0, tlv(0x30, "020101" "3100" "3000" "3100"))),
        "primitive_certificates": tlv(0x30, signed_data + tlv(0xA0, tlv(0x30, "020101" "3100" "3000" "800101"
                                                                   "3100"))),
        "long_oid": tlv(0x30, tlv(0x06, "2a" + "87ffffff7f" * 2 + "8101")),
    }
    with tempfile.TemporaryDirectory() as work:
        for name in ("a", "b"):
            run("openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", name + ".key", "-out",
                name + ".pem", "-subj", "/CN=Seed " + name, "-days", "30", cwd=work)
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", "e.key", "-out", "e.pem", "-subj", "/CN=Seed e", "-days", "30", cwd=work)
        with open(os.path.join(work, "data"), "wb") as f:
            f.write(b"seed data\n")
        variants = {
            "cms_one": ["-signer", "a.pem", "-inkey", "a.key", "-certfile", "b.pem"],
            "cms_two": ["-signer", "a.pem", "-inkey", "a.key", "-signer", "e.pem", "-inkey", "e.key"],
            "cms_keyid": ["-signer", "e.pem", "-inkey", "e.key", "-keyid"],
            "cms_noattr": ["-signer", "a.pem", "-inkey", "a.key", "-noattr"],
            "cms_cades": ["-signer", "b.pem", "-inkey", "b.key", "-cades", "-md", "sha384"],
            "cms_streamed": ["-signer", "e.pem", "-inkey", "e.key", "-stream"],
        }
        for name, args in variants.items():
            run("openssl", "cms", "-sign", "-binary", "-in", "data", "-outform", "DER", "-out", name, *args,
                cwd=work)
            with open(os.path.join(work, name), "rb") as f:
                seeds[name] = f.read()
        # The first signature with the second as its signature time-stamp token.
        info = cms.ContentInfo.load(seeds["cms_one"])
        token = cms.ContentInfo.load(seeds["cms_keyid"])
        signer = info["content"]["signer_infos"][0]
        signer["unsigned_attrs"] = cms.CMSAttributes([
            cms.CMSAttribute({"type": "signature_time_stamp_token", "values": [token]})])
        seeds["cms_timestamped"] = info.dump(force=True)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes.fromhex(data) if isinstance(data, str) else data)


if __name__ == "__main__":
    main()
