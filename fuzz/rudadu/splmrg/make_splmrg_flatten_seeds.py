#!/usr/bin/env python3
"""Writes the annotation-flattening seeds of splmrg_fuzz into corpus/splmrg_fuzz/.
The inputs of the flattening tests (every annotation kind with and without appearances,
shared and rotated pages, NoRotate, an "Annots" entry that is no annotation, a structure
parent, NeedAppearances) behind headers that copy every page with each flatten bit, all
of them, and all of them with structure and the copy bits. Needs pikepdf; run from this
folder; the seeds are committed beside it."""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "rudadu", "tests", "splmrg", "pdfsplmrg_flatten_fixtures.py")

with tempfile.TemporaryDirectory() as tmp:
    subprocess.check_call([sys.executable, FIXTURES, tmp])
    for name, bits_list in (("kinds", (0x0040, 0x0080, 0x0100, 0x2000, 0x8000, 0xA1C0, 0xA1D7)),
                            ("shared", (0x0040, 0x0240)), ("needapp", (0x0080, 0xA1C0))):
        with open(os.path.join(tmp, name + ".pdf"), "rb") as f:
            data = f.read()
        for bits in bits_list:
            with open(os.path.join(OUT, "flatten+%s-%04x" % (name, bits)), "wb") as f:
                f.write(struct.pack("<BbIh", 1, -1, bits, 0) + data)
