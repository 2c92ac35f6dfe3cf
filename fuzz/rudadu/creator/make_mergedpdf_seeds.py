#!/usr/bin/env python3
"""Writes the seed corpus of mergedpdf_fuzz into corpus/mergedpdf_fuzz/.
Each seed is a source PDF followed by FDF or XFDF streams, each after "\\n%%SPLIT%%\\n":
sources of 0, 1 and 3 pages (inherited resources and media box, an annotation pointing
back at its page, an outline, a looping page tree, a broken cross-reference table, an
encrypted file made by qpdf when it is installed) with FDF files, XFDF files, empty and
foreign streams. Run from this folder; the seeds are committed beside it, with
catalog-reached-from-below, an input found by fuzzing (page-tree resources that name
the catalog again)."""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPLIT = b"\n%%SPLIT%%\n"


def pdf(objects, root=1):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return out


def stream(data):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data)


def pages(count, extras=True):
    objs = ["<< /Type /Catalog /Pages 2 0 R%s >>" % (" /Outlines 4 0 R" if extras and count else ""),
            None,
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>" if extras and count else "<< >>",
            "<< /Title (One) /Parent 4 0 R /Dest [7 0 R /Fit] >>" if extras and count else "<< >>",
            "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P 7 0 R >>" if count else "<< >>"]
    kids = []
    for n in range(count):
        page = len(objs) + 1
        objs.append(None)
        content = len(objs) + 1
        objs.append(stream("BT /F1 12 Tf 72 700 Td (Page %d) Tj ET" % (n + 1)))
        annots = " /Annots [6 0 R]" if n == 0 and extras else ""
        objs[page - 1] = "<< /Type /Page /Parent 2 0 R /Contents %d 0 R%s >>" % (content, annots)
        kids.append("%d 0 R" % page)
    objs[1] = ("<< /Type /Pages /Kids [%s] /Count %d /Resources << /Font << /F1 3 0 R >> >> "
               "/MediaBox [0 0 612 792] >>" % (" ".join(kids), count))
    return pdf(objs)


FDF = (b"%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [2 0 R] >> >>\nendobj\n"
       b"2 0 obj\n<< /Type /Annot /Subtype /Text /Rect [1 1 9 9] /Page 0 >>\nendobj\n"
       b"trailer\n<< /Root 1 0 R >>\n%%EOF\n")
XFDF = (b'<?xml version="1.0" encoding="UTF-8"?><xfdf xmlns="http://ns.adobe.com/xfdf/"><annots>'
        b'<text page="0" rect="1,1,9,9"/></annots></xfdf>')
LOOP = pdf(["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R >>"])


def main():
    out = os.path.join(HERE, "corpus", "mergedpdf_fuzz")
    os.makedirs(out, exist_ok=True)
    one = pages(1)
    seeds = {
        "empty-list-0": pages(0),
        "empty-list-1": one,
        "empty-list-3": pages(3),
        "fdf": one + SPLIT + FDF,
        "xfdf": pages(3) + SPLIT + XFDF,
        "fdf-xfdf": one + SPLIT + FDF + SPLIT + XFDF,
        "second-foreign": one + SPLIT + FDF + SPLIT + b"neither",
        "empty-fdf": one + SPLIT,
        "no-pdf": b"not a pdf" + SPLIT + FDF,
        "looping-tree": LOOP,
        "broken-xref": one.replace(b"xref", b"xrfe"),
        "plain-no-extras": pages(3, False),
    }
    qpdf = shutil.which("qpdf")
    if qpdf:
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "in.pdf")
            dst = os.path.join(tmp, "out.pdf")
            with open(src, "wb") as f:
                f.write(pages(3))
            subprocess.run([qpdf, "--encrypt", "", "owner", "256", "--", src, dst], check=True)
            with open(dst, "rb") as f:
                seeds["encrypted-empty-user"] = f.read() + SPLIT + XFDF
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


main()
