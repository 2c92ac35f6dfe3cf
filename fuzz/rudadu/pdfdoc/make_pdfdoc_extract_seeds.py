#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_extract_fuzz into corpus/pdfdoc_extract_fuzz/: whole
PDF files whose pages paint paths with dashes and clips, text, images with masks and soft
masks, inline images, shadings of every type, tiling and shading patterns, forms and
transparency groups (isolated, knockout, nested, one that paints itself), and soft masks
with transfer functions and backdrops. Run from this folder; the seeds are committed."""
import os

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import page, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_extract_fuzz")


FONT = b"/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
FUNC = b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
GRAY = b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"

SEEDS = {
    "paths": page(b"q 2 w 1 J 1 j 3 M [4 2] 1 d 1 0 0 RG 0 0 1 rg 10 10 m 50 10 l 50 50 l h B* Q "
                  b"q 20 20 100 100 re W* n 0.5 g 0 0 200 200 re f Q 0 0 m 10 10 20 0 30 10 c v y S "
                  b"1 0 0 1 0 0 cm q 0.5 0 0 0.5 10 10 cm 0 0 10 10 re s Q", b"", []),
    "text": page(b"BT /F1 12 Tf 10 10 Td (Hello) Tj [(A) -250 (B) 0 (C)] TJ 14 TL T* (x) ' 1 2 (y) \" "
                 b"2 Tr 3 Tc 4 Tw 80 Tz 2 Ts (z) Tj 7 Tr (w) Tj ET (out) Tj BT (open) Tj", FONT, []),
    "images": page(b"q 50 0 0 50 0 0 cm /Im0 Do /Im1 Do /Im2 Do 1 0 0 rg /Mk Do "
                   b"BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + bytes(12) + b" EI BI /W 8 /H 1 /IM true ID \xaa EI Q",
                   b"/XObject << /Im0 5 0 R /Im1 6 0 R /Im2 7 0 R /Mk 8 0 R >>", [
                       stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              b"/BitsPerComponent 8 /SMask 8 0 R", b"\x00\x40\x80\xff"),
                       stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                              b"/BitsPerComponent 8 /Mask [0 10 0 10 0 10]", bytes(6)),
                       stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                              b"/BitsPerComponent 8 /Mask 8 0 R", b"\x10\x20"),
                       stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", b"\x55"),
                   ]),
    "shadings": page(b"q /S1 sh /S2 sh /S3 sh /S4 sh /S5 sh /S6 sh /S7 sh /S9 sh Q",
                     b"/Shading << /S1 5 0 R /S2 6 0 R /S3 7 0 R /S4 8 0 R /S5 9 0 R /S6 10 0 R /S7 11 0 R "
                     b"/S9 << /ShadingType 99 >> >>", [
                         b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 12 0 R /Domain [0 1 0 1] >>",
                         b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 13 0 R /Extend [true false] >>",
                         b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 0 50 50 40] /Function 13 0 R >>",
                         stream(b"/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                b"/BitsPerFlag 8 /Decode [0 100 0 100 0 1]", b"\x00\x00\x00\x00\x00\xff\x00\xff\x00\x00\xff\x80"),
                         stream(b"/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                b"/VerticesPerRow 2 /Decode [0 100 0 100 0 1]", bytes([0, 0, 0, 255, 0, 255, 0, 255, 0, 255, 255, 128])),
                         stream(b"/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                b"/BitsPerFlag 8 /Decode [0 100 0 100 0 1]", bytes([0]) + bytes(range(24)) + bytes(4)),
                         stream(b"/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                b"/BitsPerFlag 8 /Decode [0 100 0 100 0 1]", bytes([0]) + bytes(range(32)) + bytes(4)),
                         GRAY, FUNC,
                     ]),
    "patterns": page(b"/Pattern cs /P0 scn 0 0 100 100 re f /P1 scn 0 0 50 50 re f "
                     b"/CSP cs 1 0 0 /P2 scn 10 10 30 30 re f /Pattern CS /P1 SCN 0 0 m 100 100 l S",
                     b"/Pattern << /P0 5 0 R /P1 6 0 R /P2 7 0 R >> /ColorSpace << /CSP [/Pattern /DeviceRGB] >>", [
                         stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                b"/Resources << >>", b"1 0 0 rg 0 0 5 5 re f"),
                         b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                         b"/Function 8 0 R >> /Matrix [1 0 0 1 5 5] >>",
                         stream(b"/PatternType 1 /PaintType 2 /TilingType 2 /BBox [0 0 10 10] /XStep 12 /YStep 12 "
                                b"/Resources << >>", b"0 0 5 5 re f"),
                         FUNC,
                     ]),
    "groups": page(b"/GS0 gs /Fm0 Do /Fm1 Do q 2 0 0 2 0 0 cm /Fm2 Do Q /Self Do",
                   b"/ExtGState << /GS0 << /ca 0.5 /CA 0.7 /BM /Multiply >> >> "
                   b"/XObject << /Fm0 5 0 R /Fm1 6 0 R /Fm2 7 0 R /Self 8 0 R >>", [
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 50]", b"0 0 50 50 re f"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency /I true /K true "
                              b"/CS /DeviceRGB >>", b"1 0 0 rg 0 0 20 20 re f /Fm0 Do"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 10 10] "
                              b"/Resources << /XObject << /In 6 0 R >> >>", b"/In Do 0 1 0 rg 5 5 5 5 re f"),
                       stream(b"/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /Self 8 0 R >> >>",
                              b"/Self Do"),
                   ]),
    "softmasks": page(b"/GS1 gs 0 0 1 rg 0 0 100 100 re f /GS2 gs 1 0 0 RG 0 0 m 50 50 l S /GS3 gs 0 0 10 10 re f",
                      b"/ExtGState << /GS1 << /SMask << /Type /Mask /S /Luminosity /G 5 0 R /BC [0.5] /TR 6 0 R >> >> "
                      b"/GS2 << /SMask << /Type /Mask /S /Alpha /G 5 0 R >> /TR 6 0 R >> "
                      b"/GS3 << /SMask /None /TR2 [6 0 R 6 0 R 6 0 R /Identity] >> >>", [
                          stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency "
                                 b"/CS /DeviceGray >>", b"0.8 g 0 0 100 100 re f"),
                          b"<< /FunctionType 2 /Domain [0 1] /N 2 >>",
                      ]),
    "broken": page(b"q q 1 0 cm /X Do BI /W 9999 /H 9999 ID xx EI ] >> /Nope Tf (a) Tj Q Q Q", b"", []),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
