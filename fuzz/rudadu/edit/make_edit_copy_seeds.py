#!/usr/bin/env python3
"""Writes the seed corpus of pdfedit_copy_fuzz into corpus/pdfedit_copy_fuzz/: whole PDF
files whose elements are copied into a new document: text in two fonts and with clipping
render modes, images with soft masks, image masks, shadings under clip paths, forms with
alpha and soft masks, isolated and knockout groups, nested and self-painting forms, deep
state chains, and patterns. Run from this folder; the seeds are committed."""
import os

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import page, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfedit_copy_fuzz")


FONTS = (b"/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
         b"/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >>")
FUNC = b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"

SEEDS = {
    "mixed": page(b"q 1 0 0 rg BT /F1 18 Tf 20 170 Td (Hello) Tj ET Q BT /F2 16 Tf 20 148 Td (World) Tj ET "
                  b"BT /F1 12 Tf 110 175 Td (Again) Tj ET q 50 0 0 50 130 110 cm /Im0 Do Q "
                  b"q 20 20 70 50 re W n /Sh0 sh Q q /GS1 gs /Fm0 Do Q "
                  b"q BT 7 Tr /F1 36 Tf 100 28 Td (CLIP) Tj ET 0.8 0.4 0 rg 95 20 100 40 re f Q "
                  b"q 20 80 m 90 80 l 55 135 l h 35 88 m 75 88 l 55 120 l h W* n 0 0.5 0.9 rg 10 75 90 70 re f Q",
                  FONTS + b" /XObject << /Im0 5 0 R /Fm0 6 0 R >> /Shading << /Sh0 << /ShadingType 2 "
                  b"/ColorSpace /DeviceRGB /Coords [20 0 90 0] /Function 8 0 R >> >> "
                  b"/ExtGState << /GS1 << /ca 0.6 /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >> >>", [
                      stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                             b"/BitsPerComponent 8", bytes(range(12))),
                      stream(b"/Type /XObject /Subtype /Form /BBox [0 0 60 40] /Matrix [1 0 0 1 110 60]",
                             b"0 0 0.8 rg 0 0 60 40 re f"),
                      stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency "
                             b"/CS /DeviceGray >>", b"0.3 g 0 0 200 200 re f"),
                      FUNC,
                  ]),
    "textmodes": page(b"BT /F1 12 Tf 10 10 Td 0 Tr (a) Tj 1 Tr (b) Tj 2 Tr (c) Tj 3 Tr (d) Tj 4 Tr (e) Tj "
                      b"5 Tr (f) Tj 6 Tr (g) Tj 7 Tr (h) Tj ET 0 0 200 200 re f "
                      b"BT 7 Tr /F2 20 Tf 2 Tc 3 Tw 90 Tz 1 Ts [(x) -300 (y z)] TJ /F1 8 Tf (w) Tj ET 10 10 50 50 re f",
                      FONTS, []),
    "images": page(b"q 50 0 0 50 0 0 cm /Im0 Do /Im1 Do 1 0 0 rg /Mk Do "
                   b"BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + bytes(12) + b" EI BI /W 8 /H 1 /IM true ID \xaa EI Q",
                   b"/XObject << /Im0 5 0 R /Im1 6 0 R /Mk 7 0 R >>", [
                       stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              b"/BitsPerComponent 8 /SMask 7 0 R", b"\x00\x40\x80\xff"),
                       stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                              b"/BitsPerComponent 8 /Mask [0 10 0 10 0 10]", bytes(6)),
                       stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", b"\x55"),
                   ]),
    "groups": page(b"/GS0 gs /Fm0 Do /Fm1 Do q 2 0 0 2 0 0 cm /Fm2 Do Q /Self Do /A Do",
                   b"/ExtGState << /GS0 << /ca 0.5 /CA 0.7 /BM /Multiply >> >> "
                   b"/XObject << /Fm0 5 0 R /Fm1 6 0 R /Fm2 7 0 R /Self 8 0 R /A 9 0 R >>", [
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 50]", b"0 0 50 50 re f"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency /I true /K true "
                              b"/CS /DeviceRGB >>", b"1 0 0 rg 0 0 20 20 re f /Fm0 Do"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 10 10] "
                              b"/Resources << /XObject << /In 6 0 R >> >>", b"/In Do 0 1 0 rg 5 5 5 5 re f"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /Self 8 0 R >> >>",
                              b"/Self Do"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /B 10 0 R >> >>",
                              b"/B Do 0 0 3 3 re f"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /A 9 0 R >> >>",
                              b"/A Do 1 1 3 3 re f"),
                   ]),
    "chains": page(b"q 1 0 0 1 5 5 cm " * 40 + b"0 0 10 10 re W n " * 5 + b"0 0 1 1 re f " + b"Q " * 40 +
                   b"2 0 0 2 0 0 cm 0 0 0 0 0 0 cm 0 0 5 5 re f",
                   b"", []),
    "patterns": page(b"/Pattern cs /P0 scn 0 0 100 100 re f /P1 scn 0 0 50 50 re f "
                     b"/Pattern CS /P1 SCN 0 0 m 100 100 l S BT /F1 24 Tf /P0 scn 10 150 Td (pat) Tj ET",
                     FONTS + b" /Pattern << /P0 5 0 R /P1 6 0 R >>", [
                         stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                b"/Resources << >>", b"1 0 0 rg 0 0 5 5 re f"),
                         b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                         b"/Function 7 0 R >> /Matrix [1 0 0 1 5 5] >>",
                         FUNC,
                     ]),
    "broken": page(b"q q 1 0 cm /X Do BI /W 9999 /H 9999 ID xx EI ] >> /Nope Tf (a) Tj Q Q Q /Fm0 Do",
                   b"/XObject << /Fm0 5 0 R >>", [
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 0 0] /Matrix [0 0 0 0 0 0] "
                              b"/Group << /S /Transparency >>", b"/Q Q 0 0 m f"),
                   ]),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
