#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_generate_fuzz into corpus/pdfdoc_generate_fuzz/: choice
bytes for the MemDoc graph builder (the first two steer cycles, pages, depth, operator
count and sharing), from a fixed generator, so that the seeds cover small and larger
graphs with and without cycles. Run from this folder; the seeds are committed."""
import os
import random

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_generate_fuzz")


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(60)
    for i in range(24):
        head = bytes([i % 256, (i * 37) % 256])
        body = bytes(rng.randrange(256) for _ in range(64 + 48 * (i % 8)))
        with open(os.path.join(OUT, "seed-%02d" % i), "wb") as f:
            f.write(head + body)


if __name__ == "__main__":
    main()
