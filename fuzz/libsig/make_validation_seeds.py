#!/usr/bin/env python3
"""Writes the seed corpus of sig_validation_fuzz into corpus/sig_validation_fuzz/: CMS
signatures by "openssl cms -sign" over the chain of the signing tests' peer script (its
addresses on the closed port 127.0.0.1:9), without and with the chain, with CRLs and OCSP
answers in the crls field, in a revocation-values attribute, and with a signature
time-stamp token from "openssl ts -reply". Needs openssl, python3-cryptography and
asn1crypto; run from this folder."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_validation_fuzz")
SIGN = os.path.join(HERE, "..", "..", "libsig", "tests", "sign")
TSP = os.path.join(HERE, "..", "..", "libsig", "tests", "tsp")

sys.path.insert(0, SIGN)
sys.path.insert(0, TSP)
import prep_peer  # noqa: E402
import tsp_peer  # noqa: E402


def run(*args, cwd):
    return subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        fx = prep_peer.Fixtures(work, "http://127.0.0.1:9")
        for name, data in fx.crls.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        # OCSP answers for leaf and inter as the peer makes them.
        for label, issuer in (("leaf", "inter"), ("inter", "root")):
            run("openssl", "ocsp", "-issuer", issuer + ".pem", "-cert", label + ".pem", "-no_nonce", "-reqout",
                label + ".req", cwd=work)
            with open(os.path.join(work, label + ".req"), "rb") as f:
                answer, _ = fx.answer("good", f.read())
            with open(os.path.join(work, label + ".ocsp"), "wb") as f:
                f.write(answer)
        with open(os.path.join(work, "data"), "wb") as f:
            f.write(b"%PDF-1.7\nseed\n%%EOF\n")
        seeds = {}

        def sign(name, signer, *options):
            path = os.path.join(work, name + ".der")
            run("openssl", "cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER", "-in", "data",
                "-signer", signer + ".pem", "-inkey", signer + ".key", *options, "-out", path, cwd=work)
            seeds[name] = path
            return path

        plain = sign("leaf-chain", "leaf", "-certfile", "chain.pem")
        sign("leaf-alone", "leaf")
        sign("crlonly-chain", "crlonly", "-certfile", "chain.pem")
        sign("ocsponly-inter", "ocsponly", "-certfile", "inter.pem")
        sign("leaf-nocerts", "leaf", "-nocerts")
        for name, items in (("crls-field", ["crl", "inter.crl", "crl", "root.crl", "ocsp", "leaf.ocsp"]),
                            ("revocation-values", ["rvcrl", "inter.crl", "rvocsp", "inter.ocsp"])):
            path = os.path.join(work, name + ".der")
            prep_peer.embed(plain, path, [os.path.join(work, x) if i % 2 else x for i, x in enumerate(items)])
            seeds[name] = path

        # A signature time-stamp token from the time-stamp tests' authority.
        tsa = os.path.join(work, "tsa")
        tsp_peer.make(tsa)
        run("openssl", "ts", "-query", "-data", plain, "-sha256", "-cert", "-out", "q.tsq", cwd=tsa)
        run("openssl", "ts", "-reply", "-queryfile", "q.tsq", "-inkey", "tsa.key", "-signer", "tsa.pem", "-config",
            "ts.cnf", "-token_out", "-out", "t.tst", cwd=tsa)
        from asn1crypto import cms, core
        with open(plain, "rb") as f:
            info = cms.ContentInfo.load(f.read())
        with open(os.path.join(tsa, "t.tst"), "rb") as f:
            token = f.read()
        attribute = prep_peer.tlv(0x30, prep_peer.tlv(0x06, core.ObjectIdentifier("1.2.840.113549.1.9.16.2.14").contents)
                                  + prep_peer.tlv(0x31, token))
        info["content"]["signer_infos"][0]["unsigned_attrs"] = cms.CMSAttributes.load(prep_peer.tlv(0x31, attribute))
        path = os.path.join(work, "timestamped.der")
        with open(path, "wb") as f:
            f.write(info.dump(force=True))
        seeds["timestamped"] = path

        for name, path in sorted(seeds.items()):
            with open(path, "rb") as f, open(os.path.join(OUT, name), "wb") as g:
                g.write(f.read())
            print(name)


if __name__ == "__main__":
    main()
