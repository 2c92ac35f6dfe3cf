#!/usr/bin/env python3
"""Writes the seed corpus of annot_appearance_fuzz into corpus/annot_appearance_fuzz/.

Each seed is a selector byte (bit 0: states; bit 1: force; bit 2: stored; bit 3: written
back; bit 4: new annotations of every drawing kind added; bits 5 to 7: a rectangle scale),
six little-endian doubles (the matrix of Transform: quarter turns, scales, a skew, a NaN,
huge values), a line of quadrilateral text (good, malformed, a count not a multiple of 8)
and object texts separated by zero bytes: notes of every icon and colour kind, squares and
circles with RD, IC, dashes and cloudy borders (a 1e30 rectangle and an empty box among
them), lines with endings, leader lines and captions, polygons and polylines with odd and
single vertices, ink of one, two and many points and empty strokes, and the four text
markups with complete and incomplete quadrilaterals, free text plain and rich (malformed
and oversized among them); some with appearance streams and states. Run from this folder; the seeds are committed beside it."""
import os
import struct

# FORM: an appearance stream under a state, shared by the seeds that name it.
import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import FORM_TEXT as FORM
from seedpdf import MATRICES

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ANNOTS = {
    "notes": [
        "<< /Type /Annot /Subtype /Text /Rect [100 100 150 150] /Name /Comment /Open true "
        "/State (Accepted) /StateModel (Review) /F 4 >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 28 30] /C [0.5] /CA 0.5 >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 28 30] /C [0.1 0.2 0.3 0.4] /Name (Key) >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 0 0] /C [1 2] /Name /Help >>",
        "<< /Type /Annot /Subtype /Text /Rect [1e30 -1e30 0 0] /C [1 0 0 0 0] >>",
    ],
    "squares": [
        "<< /Type /Annot /Subtype /Square /Rect [10 10 110 60] /C [1 0 0] /IC [0 0 1] /RD [1 2 3 4] "
        "/BS << /W 3 /S /D /D [3 1] >> >>",
        "<< /Type /Annot /Subtype /Circle /Rect [10 10 110 60] /C [0 0 1] /BE << /S /C /I 2 >> /BS << /W 2 >> >>",
        "<< /Type /Annot /Subtype /Circle /Rect [0 0 1e30 1e30] /C [0] /BE << /S /C /I 1 >> >>",
        "<< /Type /Annot /Subtype /Circle /Rect [5 5 9 9] /RD [2 2 2 2] /C [0] /BE << /S /C /I 1 >> "
        "/BS << /W 0 >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /RD [-5 20 1e300 0] /IC [0.2] /CA 0.3 >>",
    ],
    "lines": [
        "<< /Type /Annot /Subtype /Line /Rect [0 0 0 0] /L [10 10 200 150] /LE [/OpenArrow /ClosedArrow] "
        "/IC [1 0 0] /C [0 0 1] /LL 20 /LLE 5 /LLO 2 /Cap true /CP /Top /BS << /W 2 >> >>",
        "<< /Type /Annot /Subtype /Line /Rect [0 0 50 50] /L [200 150 10 10] /LE [/Circle /Slash] /LL -15 "
        "/BS << /W 0 >> >>",
        "<< /Type /Annot /Subtype /Line /Rect [0 0 50 50] /L [10 10 10 10] /LE [/Diamond /Butt] >>",
        "<< /Type /Annot /Subtype /Polygon /Rect [0 0 100 100] /Vertices [10 10 90 10 50 90 7] /C [0 1 0] "
        "/IC [0.5 0.5 0.5] /BS << /W 2 /S /D /D [2] >> >>",
        "<< /Type /Annot /Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 10 90 10 50 90] "
        "/LE [/ROpenArrow /RClosedArrow] /C [0 0 0 1] >>",
        "<< /Type /Annot /Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 10] /C [0] >>",
    ],
    "ink": [
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[10 10 50 60 90 10] [] [5 5]] "
        "/C [1 0 0] /BS << /W 3 >> >>",
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[%s]] /C [0 0 1] /CA 0.5 >>"
        % " ".join("%d %d" % (i, (i * 37) % 100) for i in range(200)),
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[1 2 3]] /C [0.5] /BS << /W 0 >> >>",
    ],
    "markups": [
        "<< /Type /Annot /Subtype /Highlight /Rect [10 10 110 30] /QuadPoints [10 30 110 30 10 10 110 10] "
        "/C [1 1 0] >>",
        "<< /Type /Annot /Subtype /Underline /Rect [10 10 110 30] /QuadPoints [10 30 110 30 10 10 110 10 1 2 3] "
        "/C [0 0 1] /CA 0.5 >>",
        "<< /Type /Annot /Subtype /Squiggly /Rect [10 10 110 30] /QuadPoints [110 10 10 10 110 30 10 30] "
        "/C [0 0 0 1] >>",
        "<< /Type /Annot /Subtype /StrikeOut /Rect [10 10 110 30] /QuadPoints [] /C [1 0] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 0 0] /QuadPoints [1e308 1e308 -1e308 0 0 0 0 0] >>",
    ],
    # Free text: plain text by DA, Q, RD and rotation; rich text with styles, a break and an
    # unknown element; malformed XML; a DA that does not parse; RD wider than the box.
    "textboxes": [
        "<< /Type /Annot /Subtype /FreeText /Rect [10 10 210 90] /Contents (Plain words\nand a line) "
        "/DA (0 0 1 rg /TiBo 0 Tf) /Q 1 /RD [2 3 4 5] /Rotate 90 /C [1 1 0.8] /BS << /W 2 /S /D /D [2 1] >> "
        "/CA 0.5 >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [10 10 210 90] /Contents (Rich) /RC (<?xml version=\"1.0\"?>"
        "<body xmlns=\"http://www.w3.org/1999/xhtml\" style=\"font-size:9pt\"><p style=\"text-align:justify\">"
        "a <b>bold</b> <i>it</i> <span style=\"color:rgb(255,0,0); text-decoration:underline double; "
        "vertical-align:-2pt; font:bold 14pt Courier\">span</span><br/>x-y <font>z</font></p></body>) "
        "/DS (font: 10pt Times; color:#00ff00; line-height:12pt) /Rotate 270 >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 50 20] /RC (<body><p>broken</body>) /DS (font-size:) >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 50 20] /Contents (x) /DA (/Helv Tf 12 g g) /Q -3 "
        "/RD [1e300 -1e300 30 30] /Rotate -450 >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 3 3] /RC (<body><p>tiny</p></body>) /BS << /W 40 >> >>",
    ],
}

QUADS = ["10,30,110,30,10,10,110,10", "1,2,3,4,5,x,7,8", "1,2,3", ""]


def seed(selector, matrix, quads, objects):
    with_ap = [o.replace(" >>", " /AP << /N << /On %d 0 R >> >> /AS /On >>" % (4 + len(objects)), 1)
               if i == 0 else o for i, o in enumerate(objects)]
    body = b"\x00".join(o.encode("latin-1") for o in with_ap + [FORM])
    return bytes([selector]) + struct.pack("<6d", *matrix) + quads.encode("latin-1") + b"\n" + body


def main():
    folder = os.path.join(HERE, "corpus", "annot_appearance_fuzz")
    os.makedirs(folder, exist_ok=True)
    selectors = (0x00, 0x07, 0x0F, 0x13, 0x3D, 0xFF)
    for k, (name, objects) in enumerate(sorted(ANNOTS.items())):
        for i, selector in enumerate(selectors):
            mname = sorted(MATRICES)[(i + k) % len(MATRICES)]
            data = seed(selector, MATRICES[mname], QUADS[(i + k) % len(QUADS)], objects)
            with open(os.path.join(folder, "%s-%02x-%s.bin" % (name, selector, mname)), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
