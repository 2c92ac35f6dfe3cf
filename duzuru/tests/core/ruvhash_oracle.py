#!/usr/bin/env python3
"""Reference digests for the digest tests.

Usage: ruvhash_oracle.py FILE...
For every FILE prints one line per algorithm: "<index> <algorithm> <hex digest>", with
the CRC-32 as its four bytes least significant first, as the digest object writes it.
"""
import hashlib
import sys
import zlib

ALGORITHMS = ["md5", "sha1", "sha224", "sha256", "sha384", "sha512",
              "ripemd160", "sha3_256", "sha3_384", "sha3_512"]

for index, path in enumerate(sys.argv[1:]):
    with open(path, "rb") as f:
        data = f.read()
    for name in ALGORITHMS:
        print(index, name, hashlib.new(name, data).hexdigest())
    print(index, "crc32", (zlib.crc32(data) & 0xFFFFFFFF).to_bytes(4, "little").hex())
