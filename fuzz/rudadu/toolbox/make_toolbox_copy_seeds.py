#!/usr/bin/env python3
"""Writes the seed corpus of toolbox_copy_fuzz into corpus/toolbox_copy_fuzz/.
Each seed is an eight-byte header (three bytes of copy option bits, the placement scale
in 64ths, the quarter turns, the offsets as signed bytes, the PDF/A part of the second
output with the deferred-annotation bit) followed by a PDF: rotated pages with links,
markup, stamps, notes with pop-ups and replies, widgets of every field kind with a sub
form, optional content, outline items, viewer settings, tagged content with MCIDs, and
embedded files in name trees with "Kids" (one leading back to its root). Run from this
folder; the seeds are committed beside it."""
import os
import struct

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "toolbox_copy_fuzz")


def header(options, scale=32, turns=1, dx=10, dy=-10, part=0):
    return struct.pack("<I", options)[:3] + struct.pack("<BBbbB", scale, turns, dx, dy, part)


SQUARE = b"0 0 1 rg 10 10 50 50 re f"
AP = b"<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 19 >>\nstream\n1 0 0 rg 0 0 9 9 re f\nendstream"

seeds = {}

# 1 catalog, 2 pages, 3-4 pages, 5 content, 6 link, 7 square, 8 note, 9 popup, 10 reply,
# 11 stamp, 12 appearance, 13 outlines, 14 item, 15 OCG.
annotated = pdf([
    b"<< /Type /Catalog /Pages 2 0 R /Outlines 13 0 R /PageMode /UseOutlines /PageLayout /SinglePage "
    b"/ViewerPreferences << /HideToolbar true >> /OCProperties << /OCGs [15 0 R] /D << /Order [15 0 R] >> >> >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /CropBox [10 20 290 380] /Rotate 90 "
    b"/Contents 5 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 270 /Contents [5 0 R 5 0 R] "
    b"/Annots [7 0 R] /Group << /S /Transparency >> >>",
    stream(b"", SQUARE),
    b"<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Dest [3 0 R /Fit] /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Square /Rect [20 20 80 80] /AP << /N 12 0 R >> /F 4 /P 3 0 R "
    b"/QuadPoints [1 2 3 4 5 6 7 8] /DA (/Helv 12 Tf 0 g) >>",
    b"<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Popup 9 0 R /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Popup /Rect [100 100 200 200] /Parent 8 0 R >>",
    b"<< /Type /Annot /Subtype /Text /Rect [130 100 150 120] /IRT 8 0 R >>",
    b"<< /Type /Annot /Subtype /Stamp /Rect [150 150 200 180] /Rotate 90 /AP << /N 12 0 R >> >>",
    AP,
    b"<< /Type /Outlines /First 14 0 R /Last 14 0 R /Count 1 >>",
    b"<< /Title (One) /Parent 13 0 R /Dest [4 0 R /Fit] /First 14 0 R >>",
    b"<< /Type /OCG /Name (L) >>",
])
seeds["annotated"] = (header(0x0003), annotated)
seeds["annotated-flatten"] = (header(0x2042 | 0x0800, 16, 2, 0, 0, 2), annotated)
seeds["annotated-deferred"] = (header(0x4007 | 0x0410, 0, 3, -128, 127, 4 | 3), annotated)

# 1 catalog, 2 pages, 3 page, 4 content, 5 text, 6 check, 7 radio parent, 8-9 radio
# widgets, 10 list, 11 combo, 12 push button, 13 sub form, 14 sub kid, 15 DR font.
forms = pdf([
    b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 10 0 R 11 0 R 12 0 R 13 0 R] "
    b"/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 15 0 R >> >> >> >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
    b"/Annots [5 0 R 6 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 14 0 R] >>",
    stream(b"", SQUARE),
    b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (x) /Rect [10 10 100 30] /DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Yes /AS /Yes /Rect [10 40 30 60] /P 3 0 R "
    b"/AP << /N << /Yes 16 0 R /Off 16 0 R >> >> /MK << /R 270 >> >>",
    b"<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [8 0 R 9 0 R] >>",
    b"<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [10 70 30 90] /AS /a /P 3 0 R "
    b"/AP << /N << /a 16 0 R /Off 16 0 R >> >> >>",
    b"<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [40 70 60 90] /AS /Off /P 3 0 R "
    b"/AP << /N << /b 16 0 R /Off 16 0 R >> >> >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Ch /T (l) /Opt [(a) (b)] /V (b) /Rect [10 100 100 150] /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (o) /Opt [(a) (b)] /V (a) /Rect [10 160 100 180] >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (p) /Rect [120 10 200 30] /DA (/Helv 9 Tf 0 g) >>",
    b"<< /T (g) /Kids [14 0 R] >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 16777216 /MaxLen 4 /T (k) /Parent 13 0 R "
    b"/Rect [120 40 200 60] /V (ab) >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 12 >>\nstream\n0 0 20 20 re f\nendstream",
])
seeds["forms"] = (header(0x10004), forms)
seeds["forms-sig"] = (header(0x4004 | 0x0080, 64, 0, 0, 0, 2), forms)


def embedded(tree, extra):
    """Catalog 1 with the name tree root 4, pages 2, page 3, the tree nodes and files."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    ] + tree + extra)


SMALL = pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"])
files = [
    b"<< /Type /Filespec /F (a.txt) /EF << /F 8 0 R >> /AFRelationship /Data >>",
    b"<< /Type /Filespec /F (b.pdf) /EF << /F 9 0 R >> >>",
    stream(b"/Type /EmbeddedFile", b"text"),
    stream(b"/Type /EmbeddedFile", SMALL),
]
# Root 4 with kids 5 and 6; kid 7 leads back to the root.
seeds["embedded-loop"] = (header(0, 32, 0, 0, 0, 2),
                          embedded([b"<< /Kids [5 0 R 6 0 R 7 0 R] >>", b"<< /Names [(a) 10 0 R] >>",
                                    b"<< /Names [(b) 11 0 R] >>", b"<< /Kids [4 0 R 7 0 R] >>"],
                                   files[2:] + files[:2]))
seeds["embedded-flat"] = (header(0, 32, 0, 0, 0, 1),
                          embedded([b"<< /Names [(a) 5 0 R (b) 6 0 R /c 6 0 R (d)] >>"], files[:2] +
                                   [b"null", stream(b"/Type /EmbeddedFile", b"text"),
                                    stream(b"/Type /EmbeddedFile", SMALL)]))

# Tagged content: the page's marked content with MCIDs under a structure tree.
seeds["tagged"] = (header(0x0010 | 0x0003, 128, 1, 5, 5, 0),
                   pdf([b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> >>",
                        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /StructParents 0 >>",
                        stream(b"", b"/P << /MCID 0 >> BDC " + SQUARE + b" EMC /P << /MCID 1 >> BDC 0 g 60 60 9 9 "
                                    b"re f EMC"),
                        b"<< /Type /StructTreeRoot /K [6 0 R] /ParentTree << /Nums [0 [6 0 R 6 0 R]] >> "
                        b"/ParentTreeNextKey 1 >>",
                        b"<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K [0 1 << /Type /MCR /MCID 1 /Pg 3 0 R >>] >>"]))

os.makedirs(OUT, exist_ok=True)
for name, (head, body) in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(head + body)
