#!/usr/bin/env python3
"""Sources of the merge tests, written into the folder given as the only argument.

source.pdf: two pages under a page tree whose root gives MediaBox and Resources and
whose inner node gives page 2 Rotate 90. Page 1 holds, in this order, a text note named
"keep" (object 10), its pop-up (11), a square named "swap" with an appearance (12) and
its pop-up (13). Page 2 has no annotations. The catalog has a one-item outline and an
article thread whose bead sits on page 1.
check.py: prints one JSON line per page of a PDF read with pikepdf (page number,
Rotate, MediaBox, and per annotation its subtype, NM, Contents, whether P is that page,
whether a Page entry is left, the index of its pop-up in the array, whether it has AP).
"""
import os
import sys


def pdf(objects):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def stream(data, entries=""):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(data), data)


def source():
    return pdf([
        "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /Threads [15 0 R] >>",                       # 1
        "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 /MediaBox [0 0 300 200] "
        "/Resources << /Font << /F1 7 0 R >> >> >>",                                                  # 2
        "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 /Rotate 90 >>",                          # 3
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [10 0 R 11 0 R 12 0 R 13 0 R] "
        "/B [16 0 R] >>",                                                                             # 4
        stream("BT /F1 12 Tf 20 100 Td (Page one) Tj ET"),                                            # 5
        "<< /Type /Page /Parent 3 0 R /Contents 17 0 R >>",                                           # 6
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",         # 7
        "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",                                    # 8
        "<< /Title (One) /Parent 8 0 R /Dest [4 0 R /Fit] >>",                                        # 9
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (keep) /Contents (own note) "
        "/P 4 0 R /Popup 11 0 R >>",                                                                  # 10
        "<< /Type /Annot /Subtype /Popup /Rect [40 10 140 60] /Parent 10 0 R /P 4 0 R >>",            # 11
        "<< /Type /Annot /Subtype /Square /Rect [150 20 200 70] /NM (swap) /Contents (own square) "
        "/C [0 0 1] /P 4 0 R /Popup 13 0 R /AP << /N 14 0 R >> >>",                                   # 12
        "<< /Type /Annot /Subtype /Popup /Rect [200 20 290 60] /Parent 12 0 R /P 4 0 R >>",           # 13
        stream("0 0 1 RG 1 1 48 48 re S", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"),         # 14
        "<< /Type /Thread /F 16 0 R >>",                                                              # 15
        "<< /T 15 0 R /N 16 0 R /V 16 0 R /P 4 0 R /R [0 0 100 100] >>",                              # 16
        stream("BT /F1 12 Tf 20 100 Td (Page two) Tj ET"),                                            # 17
    ])


CHECK = r'''
import json, sys
import pikepdf
pdf = pikepdf.open(sys.argv[1])
for n, page in enumerate(pdf.pages, 1):
    obj = page.obj
    annots = obj.get("/Annots", pikepdf.Array())
    gens = [a.objgen for a in annots]
    rows = []
    for a in annots:
        popup = a.get("/Popup")
        rows.append({
            "subtype": str(a.get("/Subtype", "")),
            "nm": str(a.get("/NM", "")),
            "contents": str(a.get("/Contents", "")),
            "p": a.get("/P") is not None and a.P.objgen == obj.objgen,
            "page": "/Page" in a,
            "popup": gens.index(popup.objgen) if popup is not None and popup.objgen in gens else -1,
            "ap": "/AP" in a,
            "num": a.objgen[0],
        })
    print(json.dumps({"page": n, "rotate": int(obj.get("/Rotate", 0)),
                      "mediabox": [float(x) for x in page.mediabox], "annots": rows}))
'''


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "source.pdf"), "wb") as f:
        f.write(source())
    with open(os.path.join(folder, "check.py"), "w") as f:
        f.write(CHECK)


main()
