#!/usr/bin/python3
"""Writes the seed corpus of document_extract_fuzz: the document extractor tests' fixtures
(page labels of every style and hostile starts, nested, deep and looping outlines, and a
document of fonts, images, forms, patterns, annotations and embedded files), saved without
compressed object streams so that mutations reach the dictionaries, each behind the two
header bytes (maximum outline level / 8, flags 1 open only and 2 skip seen objects).

    /usr/bin/python3 fuzz/rudadu/extract/make_document_extract_seeds.py
"""
import os
import subprocess
import sys
import tempfile

import pikepdf

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "document_extract_fuzz")
FIXTURES = os.path.join(HERE, "..", "..", "rudadu", "tests", "extract", "pdfextractor_fixtures.py")
HEADERS = {"labels": b"\x01\x00", "roman": b"\x01\x02", "hostile": b"\x01\x00", "plain": b"\x00\x00",
           "outline": b"\x00\x01", "deep": b"\x80\x00", "loop": b"\x04\x02", "resources": b"\x02\x02"}

os.makedirs(OUT, exist_ok=True)
with tempfile.TemporaryDirectory() as folder:
    subprocess.run([sys.executable, FIXTURES, folder], check=True)
    for name, header in sorted(HEADERS.items()):
        pdf = pikepdf.open(os.path.join(folder, name + ".pdf"))
        path = os.path.join(folder, name + "-open.pdf")
        pdf.save(path, object_stream_mode=pikepdf.ObjectStreamMode.disable, compress_streams=False)
        with open(path, "rb") as f, open(os.path.join(OUT, name), "wb") as out:
            out.write(header + f.read())
