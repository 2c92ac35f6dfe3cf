#!/usr/bin/python3
# Peer for the ECDSA value tests: python3-cryptography's DER of r and s, and r and s read back
# from our DER. Input lines "width r_hex s_hex our_der_hex"; output lines
# "their_der_hex r_hex s_hex" (r and s of our DER, each padded to the width).
import sys

try:
    from cryptography.hazmat.primitives.asymmetric.utils import (decode_dss_signature,
                                                                 encode_dss_signature)
except ImportError:
    print("SKIP python3-cryptography is missing")
    sys.exit(0)

for line in open(sys.argv[1]):
    width, r_hex, s_hex, ours = line.split()
    width = int(width)
    theirs = encode_dss_signature(int(r_hex, 16), int(s_hex, 16)).hex()
    r, s = decode_dss_signature(bytes.fromhex(ours))
    print(theirs, r.to_bytes(width, "big").hex(), s.to_bytes(width, "big").hex())
