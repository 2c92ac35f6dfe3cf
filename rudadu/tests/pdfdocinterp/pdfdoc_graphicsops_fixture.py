#!/usr/bin/env python3
"""Writes the PDF the graphics-operator peer test compares with mutool trace: pages of
paths built with every construction operator, painted with every painting operator,
clipped, in nested q/Q with cm, with device and named colour spaces, line and dash
settings, and ExtGState alphas and line parameters."""
import sys

PAGES = [
    # Construction and painting operators, one path each.
    b"""0 0 1 rg 1 0 0 RG 2 w
10 10 m 50 10 l 50 50 l h S
60 10 m 100 10 l 100 50 l s
10 60 m 20 90 40 90 50 60 c f
60 60 m 80 90 100 60 v F
110 60 m 120 90 140 60 y f*
10 100 40 30 re B
60 100 40 30 re B*
110 100 m 150 100 l 150 130 l b
160 100 m 200 100 l 200 130 l b*
10 150 30 30 re n
""",
    # Nested save levels with transformations, clipping, colours of every family.
    b"""q 2 0 0 2 10 20 cm 0.5 g 0 0 10 10 re f
q 1 0 0 1 20 0 cm 0 1 0 0 k 0 0 10 10 re f
0.25 G 0 0 m 10 10 l S Q
0 0 1 0 K 1 0 0 rg 0 20 10 10 re B Q
q 0 0 100 100 re W n 1 0 0 rg 50 50 100 100 re f Q
q 10 10 80 80 re W* f Q
/DeviceRGB cs 0.2 0.4 0.6 sc /DeviceCMYK CS 0.1 0.2 0.3 0.4 SC 150 150 20 20 re B
/CS0 cs 0.5 0.25 0.75 scn 150 10 20 20 re f
0 -1 1 0 0 200 cm 0 0 1 RG 10 10 m 30 40 l S
""",
    # Line settings and ExtGState parameters.
    b"""5 w 1 J 2 j 3 M [4 2] 1 d 0 0 1 RG 10 10 m 100 10 l 100 50 l S
/GS1 gs 1 0 0 rg 0 1 0 RG 20 60 50 50 re B
q /GS2 gs 0 0 0 RG 10 150 m 190 150 l S Q
0.5 g 120 60 40 40 re f
""",
]

RESOURCES = (b"<< /ExtGState << /GS1 << /ca 0.5 /CA 0.25 /LW 4 >> "
             b"/GS2 << /LC 2 /LJ 1 /ML 5 /D [[6 3] 0] /LW 7 >> >> "
             b"/ColorSpace << /CS0 /DeviceRGB >> >>")


def build(pages):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for content in pages:
        page_no = len(objs) + 1
        kids.append(page_no)
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents %d 0 R /Resources %s >>"
                    % (page_no + 1, RESOURCES))
        objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    objs[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    out = b"%PDF-1.7\n"
    offsets = []
    for i, obj in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return out


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(build(PAGES))
