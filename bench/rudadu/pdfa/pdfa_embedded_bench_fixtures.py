#!/usr/bin/env python3
"""The fixtures of pdfa_embedded_bench, made with the validator's embedded-file fixture
code (rudadu/tests/pdfa/pdfvalidator_embedded_fixtures.py: ghostscript's PDF/A-2 output
and pikepdf's attachments API).

bench OUT.pdf N
    N > 0: a PDF/A-2b container holding N embedded PDF/A-2b files (ghostscript's output
    of a text page, each in a stream of its own), every one reached by the EmbeddedFiles
    tree.
    N = 0: the container holding one attachment that decodes from 2 MB to 2 GB: a PDF
    header and zeros.
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "rudadu", "tests", "pdfa"))

import pikepdf  # noqa: E402

import pdfvalidator_embedded_fixtures as fx  # noqa: E402


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    tmp = tempfile.mkdtemp()
    try:
        base = fx.ghostscript(tmp, 2)
        if count == 0:
            fx.bomb(tmp, base, "bomb.pdf", b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", 1 << 31)
            shutil.move(os.path.join(tmp, "bomb.pdf"), out)
            return
        data = fx.read(base)
        with pikepdf.Pdf.open(base) as pdf:
            for i in range(count):
                fx.attach(pdf, "file%05d.pdf" % i, data)
            fx.save(pdf, out)
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
