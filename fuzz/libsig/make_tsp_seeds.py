#!/usr/bin/env python3
"""Writes the seed corpus of sig_tsp_response_fuzz into corpus/sig_tsp_response_fuzz/:
answers of "openssl ts -reply" to the harness's fixed request (SHA-256 of "fuzz\\n", nonce
01..08) signed by a valid and by an expired TSA certificate, an answer for another digest,
one without nonce, one with a flipped signature byte, the bare token, and small hand-made
answers (rejection with a status string, grantedWithMods, granted without token). Uses the
time-stamp tests' peer script for the keys; needs openssl; run from this folder."""
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sig_tsp_response_fuzz")
PEER = os.path.join(HERE, "..", "..", "libsig", "tests", "tsp", "tsp_peer.py")

sys.path.insert(0, os.path.dirname(PEER))
import tsp_peer  # noqa: E402


def query(digest, nonce):
    imprint = tsp_peer.tlv(0x30, tsp_peer.tlv(0x30, tsp_peer.tlv(0x06, bytes.fromhex("608648016503040201")) +
                                              tsp_peer.tlv(0x05, b"")) + tsp_peer.tlv(0x04, digest))
    body = tsp_peer.tlv(0x02, b"\x01") + imprint
    if nonce:
        body += tsp_peer.tlv(0x02, nonce)
    return tsp_peer.tlv(0x30, body + tsp_peer.tlv(0x01, b"\xff"))


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        tsp_peer.make(folder)
        authority = tsp_peer.Authority(folder)
        digest = hashlib.sha256(b"fuzz\n").digest()
        nonce = bytes(range(1, 9))
        seeds = {
            "granted": authority.reply(query(digest, nonce)),
            "expired_signer": authority.reply(query(digest, nonce), "old"),
            "other_digest": authority.reply(query(b"\x11" * 32, nonce)),
            "no_nonce": authority.reply(query(digest, None)),
        }
        seeds["flipped_signature"] = tsp_peer.flip_signature(seeds["granted"])
        with open(os.path.join(folder, "r.tsr"), "wb") as f:
            f.write(seeds["granted"])
        seeds["token_only"] = subprocess.run(
            ["openssl", "ts", "-reply", "-in", "r.tsr", "-token_out"], cwd=folder, check=True,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    t = tsp_peer.tlv
    seeds["rejected"] = tsp_peer.rejection()
    seeds["granted_with_mods"] = t(0x30, t(0x30, t(0x02, b"\x01")))
    seeds["granted_without_token"] = t(0x30, t(0x30, t(0x02, b"\x00")))
    seeds["status_strings"] = t(0x30, t(0x30, t(0x02, b"\x02") + t(0x30, t(0x02, b"\x09") + t(0x0C, b"second"))))
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
