#!/usr/bin/python3
# Seeds of sig_pkcs11_fake_fuzz: the bytes choose the scripted module's answers, so runs of
# one value (every choice the same) and a few seeded random inputs reach the main paths.
#   make_pkcs11_seeds.py DIR
import os
import random
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for value in (0, 1, 2, 3, 5, 7, 0x15, 0xff):
    with open(os.path.join(out, "run-%02x.bin" % value), "wb") as f:
        f.write(bytes([value]) * 160)
rng = random.Random(88)
for n in range(6):
    with open(os.path.join(out, "random-%d.bin" % n), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(120 + 40 * n)))
