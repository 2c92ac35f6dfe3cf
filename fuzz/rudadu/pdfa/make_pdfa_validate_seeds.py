#!/usr/bin/python3
"""Writes the seed corpus of pdfa_validate_fuzz into corpus/pdfa_validate/.

Each seed is a whole PDF file. The PDF/A documents and their per-rule variants come from
the validator's test fixtures (rudadu/tests/pdfa/pdfvalidator_fixtures.py, pikepdf and
qpdf): minimal PDF/A-1b, -2b, -3b and -2u files, header variants (CR LF, a space, a second
line that is no comment, 2.0, junk before it), no binary comment, no ID, object 8388608, a
broken startxref, an extension level and a linearized file. Written here: a page with a
text content stream and a font, an unreferenced broken Flate stream, a page tree that
loops, a catalog without pages, an encrypted-looking trailer, catalog entries of another
type, a type 5 halftone checked per colorant and output intents that are wrong in
themselves (an input-class profile, a header claiming more bytes, an unknown class, no
profile). Run from this folder
with /usr/bin/python3 (python3-pikepdf); the seeds are committed beside it."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfa_validate")
FIXTURES = os.path.join(HERE, "..", "..", "rudadu", "tests", "pdfa", "pdfvalidator_fixtures.py")
ID = b"/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]"


def make_pdf(objects, version=b"1.7", trailer=ID):
    out = b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(objects) + 1) + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return out


def stream(d, data):
    return b"<< " + d + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["/usr/bin/python3", FIXTURES, tmp], check=True)
        for name in sorted(os.listdir(tmp)):
            if name.endswith(".pdf"):
                shutil.copy(os.path.join(tmp, name), os.path.join(OUT, "fixture-" + name))
    cat = b"<< /Type /Catalog /Pages 2 0 R >>"
    pages = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    seeds = {
        "text-page.pdf": make_pdf([cat, pages,
                                   b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                   b"/Resources << /Font << /F1 5 0 R >> >> >>",
                                   stream(b"", b"BT /F1 12 Tf 10 10 Td (Hello) Tj ET"),
                                   b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]),
        "unreferenced-flate.pdf": make_pdf([cat, pages, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>",
                                            stream(b"/Filter /FlateDecode", b"not deflated")]),
        "page-loop.pdf": make_pdf([cat, b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                                   b"<< /Type /Page /Parent 2 0 R >>"]),
        "no-pages.pdf": make_pdf([b"<< /Type /Catalog >>"], b"1.4", b""),
        "encrypt-trailer.pdf": make_pdf([cat, pages, b"<< /Type /Page /Parent 2 0 R >>",
                                         b"<< /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>"],
                                        b"1.7", ID + b" /Encrypt 4 0 R"),
        "version-20.pdf": make_pdf([cat, pages, b"<< /Type /Page /Parent 2 0 R >>"], b"2.0"),
        # Catalog entries of another type than their key's.
        "catalog-types.pdf": make_pdf([b"<< /Type /Catalog /Pages 2 0 R /Metadata << /Type /Metadata >> /Lang /en "
                                       b"/MarkInfo true /OutputIntents << >> /StructTreeRoot 7 >>", pages,
                                       b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"]),
        # A type 5 halftone: a spot colorant without and a primary with a transfer function,
        # a nested type 5 and a threshold stream.
        "halftone-type5.pdf": make_pdf([cat, pages,
                                        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R "
                                        b"/Resources << /ExtGState << /G0 << /HT 5 0 R >> >> >> >>",
                                        stream(b"", b"/G0 gs 0 0 1 1 re f"),
                                        b"<< /Type /Halftone /HalftoneType 5 /Default << /HalftoneType 1 /Frequency 60 "
                                        b"/Angle 0 /SpotFunction /Round >> /Spot1 << /HalftoneType 1 /Frequency 60 "
                                        b"/Angle 0 /SpotFunction /Round >> /Cyan << /HalftoneType 1 /Frequency 9 "
                                        b"/Angle 0 /SpotFunction /Round /TransferFunction /Identity >> "
                                        b"/Black << /HalftoneType 5 >> /Magenta 6 0 R >>",
                                        stream(b"/HalftoneType 6 /Width 1 /Height 1", b"\x80")]),
    }
    # Output intents over a profile of the input class, one whose header claims more
    # bytes than its stream, one of an unknown class, and one without a profile.
    icc_path = "/usr/share/color/icc/sRGB.icc"
    if os.path.exists(icc_path):
        with open(icc_path, "rb") as f:
            icc = f.read()
        variants = {"intent-scnr.pdf": icc[:12] + b"scnr" + icc[16:],
                    "intent-header-long.pdf": (len(icc) + 64).to_bytes(4, "big") + icc[4:],
                    "intent-class-xxxx.pdf": icc[:12] + b"xxxx" + icc[16:]}
        for name, data in variants.items():
            seeds[name] = make_pdf([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent "
                                    b"/S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 5 0 R >>] >>",
                                    pages, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R >>",
                                    stream(b"", b"1 0 0 rg 0 0 1 1 re f"), stream(b"/N 3", data)])
    seeds["intent-noprofile.pdf"] = make_pdf([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent "
                                              b"/S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>] >>", pages,
                                              b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"])
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
