#!/usr/bin/env python3
"""Writes the seed corpus of pdfedit_fuzz into corpus/pdfedit_fuzz/: four bytes of choices
(which glyphs to remove, which elements to move and how) followed by a whole PDF file whose
pages hold nested save levels and matrices, clip paths, clipping text in every render mode,
text with TJ adjustments, images, image masks, shadings, forms and transparency groups
(plain, with alpha, knockout, nested, two painting each other, one painting itself), and
optional-content blocks, one hidden. Run from this folder; the seeds are committed."""
import os

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import page, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfedit_fuzz")


def form(content, entries=b"/BBox [0 0 100 100]"):
    return stream(b"/Type /XObject /Subtype /Form " + entries, content)


FONT = b"/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"

SEEDS = {
    "states": (b"\x05\x00\x00\x00", page(
        b"q 2 0 0 2 0 0 cm 1 0 0 rg 5 5 20 20 re f q 0.5 0 0 0.5 30 30 cm 0 0 40 40 re f Q 40 40 10 10 re f Q "
        b"q 20 20 100 100 re W n 0 0 200 200 re f Q 30 30 m 170 30 l 100 170 l h W* f 2 w 10 10 180 180 re S "
        b"2 0 0 2 0 0 cm Q 0 0 1 1 re f", b"", [])),
    "text": (b"\x31\x07\x00\x00", page(
        b"BT /F1 24 Tf 10 150 Td (Hello) Tj [(W) 120 (orld) -300 (!)] TJ 1 Tr (a) Tj 2 Tr (b) Tj 3 Tr (c) Tj "
        b"4 Tr (d) Tj 5 Tr (e) Tj 6 Tr (f) Tj 7 Tr (g) Tj ET 0 0 1 rg 0 0 200 200 re f "
        b"BT /F1 12 Tf 2 Tc 5 Tw 80 Tz 3 Ts 0 Tr 10 20 Td (spaced words) Tj ET", FONT, [])),
    "images": (b"\x0d\x01\x00\x00", page(
        b"q 50 0 0 50 10 10 cm /Im Do Q q 1 0 0 rg 40 0 0 20 100 100 cm /Mk Do Q /Sh sh "
        b"BI /W 2 /H 2 /CS /G /BPC 8 ID \x00\x40\x80\xff EI",
        b"/XObject << /Im 5 0 R /Mk 6 0 R >> /Shading << /Sh 7 0 R >>", [
            stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                   b"\x00\x40\x80\xff"),
            stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", b"\x55"),
            b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
            b"/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /BBox [0 0 100 100] >>",
        ])),
    "groups": (b"\x3d\x25\x00\x00", page(
        b"/Fm1 Do q /GS1 gs /Fm2 Do Q /Fm3 Do /Fm4 Do q /GS1 gs /Fm5 Do Q 1 0 0 1 100 0 cm /Fm1 Do",
        b"/XObject << /Fm1 5 0 R /Fm2 6 0 R /Fm3 7 0 R /Fm4 8 0 R /Fm5 9 0 R >> /ExtGState << /GS1 << /ca 0.5 >> >>",
        [
            form(b"1 0 0 rg 0 0 10 10 re f q 2 0 0 2 0 0 cm 0 0 5 5 re W n 0 0 9 9 re f Q /In Do",
                 b"/BBox [0 0 40 30] /Matrix [1 0 0 1 10 20] /Resources << /XObject << /In 10 0 R >> >>"),
            form(b"0 1 0 rg 0 0 10 10 re f", b"/BBox [0 0 100 100] /Group << /S /Transparency >>"),
            form(b"0 0 1 rg 0 0 10 10 re f", b"/BBox [0 0 50 50] /Group << /S /Transparency /I true /K true >>"),
            form(b""),
            form(b"0 1 1 rg 0 0 10 10 re f", b"/BBox [0 0 20 20]"),
            form(b"0.5 g 1 1 3 3 re f", b"/BBox [0 0 5 5] /Matrix [2 0 0 2 1 1]"),
        ])),
    "recursive": (b"\x11\x41\x00\x00", page(
        b"/A Do /C Do 0 0 1 1 re f", b"/XObject << /A 5 0 R /C 7 0 R >>", [
            form(b"0 0 5 5 re f /B Do /B Do", b"/BBox [0 0 100 100] /Resources << /XObject << /B 6 0 R >> >>"),
            form(b"1 1 5 5 re f /A Do", b"/BBox [0 0 100 100] /Resources << /XObject << /A 5 0 R >> >>"),
            form(b"2 2 5 5 re f /C Do", b"/BBox [0 0 100 100] /Resources << /XObject << /C 7 0 R >> >>"),
        ])),
    "optional": (b"\x09\x00\x00\x00", page(
        b"/OC /oc1 BDC 0 0 10 10 re f EMC /OC /oc2 BDC BT /F1 9 Tf (x) Tj ET EMC 20 20 5 5 re f",
        b"/Properties << /oc1 5 0 R /oc2 6 0 R >> " + FONT,
        [b"<< /Type /OCG /Name (Hidden) >>", b"<< /Type /OCG /Name (Shown) >>"],
        b"/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >>")),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (choices, data) in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(choices + data)


if __name__ == "__main__":
    main()
