#!/usr/bin/python3
"""Writes the seed corpus of pdfa_embedded_fuzz into corpus/pdfa_embedded/.

Each seed is the data of an embedded file, optionally after extra entries of its file
spec dictionary and a "\\n%%\\n" line. The PDF files come from the validator's embedded-file
fixtures (rudadu/tests/pdfa/pdfvalidator_embedded_fixtures.py: pikepdf and ghostscript):
ghostscript's PDF/A-2 output, a page claiming nothing, one claiming PDF/A-1b, a PDF/A-2
container holding a nonconforming PDF, a chain of three nested PDFs, and a rule document
with related files. Written here: an XML file, a bare PDF header, an XFDF file naming a PDF
file, and file spec
entries (RF, a Thumb, a second-class AFRelationship) before a PDF. Run from this folder
with /usr/bin/python3 (python3-pikepdf, ghostscript); the seeds are committed beside it."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfa_embedded")
FIXTURES = os.path.join(HERE, "..", "..", "rudadu", "tests", "pdfa", "pdfvalidator_embedded_fixtures.py")


def main():
    os.makedirs(OUT, exist_ok=True)
    tmp = tempfile.mkdtemp()
    try:
        subprocess.run([sys.executable, FIXTURES, tmp], check=True)
        for name in ("gs_a2.pdf", "plain.pdf", "claims_a1b.pdf", "c2_nonconforming.pdf", "chain3.pdf", "rule_rf.pdf"):
            shutil.copy(os.path.join(tmp, name), os.path.join(OUT, name[:-4]))
        with open(os.path.join(tmp, "plain.pdf"), "rb") as f:
            plain = f.read()
    finally:
        shutil.rmtree(tmp)
    seeds = {
        "xml": b"<?xml version=\"1.0\"?><invoice><total>1</total></invoice>\n",
        "header_only": b"%PDF-1.7\n",
        # An XFDF file with a PDF header in a comment, naming a PDF file: it is never opened.
        "xfdf_named": b"<?xml version=\"1.0\"?>\n<!-- %PDF-1.7 -->\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">"
                      b"<f href=\"/nonexistent/named.pdf\"/><fields/></xfdf>\n",
        "entries_rf": b"/RF << /F [(part) 6 0 R] /Mac [(m) 4 0 R] >> /Thumb 4 0 R /AFRelationship /ABCD_x\n%%\n" + plain,
        "entries_type": b"/Type 5 /F 7 /QXK.EF.DATA-ID (x)\n%%\n" + plain,
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
