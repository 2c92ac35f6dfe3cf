#!/usr/bin/python3
"""Writes the seed corpora of sig_ber_decode_fuzz and sig_der_roundtrip_fuzz.

    /usr/bin/python3 make_asn1_seeds.py
sig_ber_decode: a certificate, an ECDSA certificate, a small CRL, CMS signatures in DER and
streamed BER, an OCSP request and response (made with openssl by the tests' fixture script,
libsig/tests/asn1/asn1_peer.py), and small hand-made BER cases: indefinite lengths,
constructed strings, high tag numbers, corrupt lengths, deep nesting, long identifiers.
sig_der_roundtrip: seeded random programs of the tree builder.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "..", "libsig", "tests", "asn1", "asn1_peer.py")


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
        f.write(data)


def main():
    scratch = tempfile.mkdtemp(prefix="asn1seeds-")
    try:
        out = subprocess.run([sys.executable, PEER, "make", scratch, "6", "0"], check=True,
                             capture_output=True, text=True).stdout
        for path in out.split():
            if os.path.basename(path) in ("ca.cer", "detached.p7s"):
                continue
            write("sig_ber_decode", os.path.basename(path), open(path, "rb").read())
    finally:
        shutil.rmtree(scratch)

    cases = {
        "sequence": "3003020105",
        "integers": "30150201ff0204fffffffe020500ffffffff0a0103",
        "oids": "300d06032a864806015006014f06028837",
        "indefinite": "3080020101a180050000000000",
        "octets-constructed": "2480040201020401030000",
        "bits-constructed": "2309030200 0f030304f0f0",
        "high-tags": "300a9f1f01009f81000100bf7f00",
        "length-range": "300c020101048480000000020102",
        "length-85": "04850000000001",
        "primitive-indefinite": "0280",
        "invalid-cms": "8080",
        "boolean-null": "30080101ff0101000500",
        "dates": "300f170d3234303130313132303030305a",
        "overlong-oid": "06082a90808080808648",
        "overlong-tag": "bf908080808080010000",
        "truncated": "300a020101",
        "eoc-walk": "3080040 1aa0000ff",
    }
    for name, hexa in cases.items():
        write("sig_ber_decode", name + ".der", bytes.fromhex(hexa.replace(" ", "")))
    write("sig_ber_decode", "deep.ber", bytes.fromhex("3080") * 300)
    write("sig_ber_decode", "deep-octets.ber", bytes.fromhex("2480") * 300)
    arcs = bytes([0x2a]) + bytes(i % 100 + 1 for i in range(999))
    write("sig_ber_decode", "oid-1000.der", bytes([0x06, 0x82, len(arcs) >> 8, len(arcs) & 0xFF]) + arcs)

    rng = random.Random(84)
    for i in range(24):
        write("sig_der_roundtrip", "random-%02d" % i, bytes(rng.randrange(256) for _ in range(rng.choice([16, 64, 256, 1024]))))
    # Structures first: opcodes 9 to 12 open a sequence, set, tagged structure, tagged set.
    write("sig_der_roundtrip", "nested", bytes([9, 3, 10, 2, 2, 0, 0, 0, 9, 0, 2, 0, 0, 0, 1, 0, 12, 0, 2, 5, 3, 1, 2, 3, 1]))


if __name__ == "__main__":
    main()
