#!/usr/bin/env python3
"""Writes the seed corpus of fdf_fuzz into corpus/fdf_fuzz/.
Each seed is an FDF or XFDF file, optionally followed by "\\n%%SPLIT%%\\n" and a source
PDF: FDF files with and without a cross-reference table, with pop-ups, appearances, page
numbers 0, 2, negative and huge, names shared with the source's annotations; XFDF files
with every kind of annotation element, pop-ups, a stamp, attachments in hex and in Flate
data, no namespace, broken XML; sources of one and three pages with inherited entries,
named annotations with pop-ups, beads and an outline. Run from this folder; the seeds are
committed beside it."""
import os
import zlib

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPLIT = b"\n%%SPLIT%%\n"


def fdf(objects, xref=True, root=1):
    out = b"%FDF-1.2\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    if xref:
        pos = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, pos)
    else:
        out += b"trailer\n<< /Root %d 0 R >>\n%%%%EOF\n" % root
    return out


def source(count):
    """Catalog 1, pages 2, font 3, outline 4-5, a named text note 6 with its pop-up 7, a
    thread 8 with bead 9, then per page the page and its content."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Threads [8 0 R] >>", None,
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            b"<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>", None,
            b"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (note-1) /Contents (own) /Popup 7 0 R >>",
            b"<< /Type /Annot /Subtype /Popup /Rect [40 10 140 60] /Parent 6 0 R >>",
            b"<< /Type /Thread /F 9 0 R >>", None]
    kids = []
    for n in range(count):
        page = len(objs) + 1
        objs.append(None)
        objs.append(stream(b"", b"BT /F1 12 Tf 72 100 Td (Page %d) Tj ET" % (n + 1)))
        extra = b" /Annots [6 0 R 7 0 R] /B [9 0 R] /Rotate 90" if n == 0 else b""
        objs[page - 1] = b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R%s >>" % (page + 1, extra)
        kids.append(b"%d 0 R" % page)
    first = int(kids[0].split()[0])
    objs[1] = (b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d /Resources << /Font << /F1 3 0 R >> >> "
               b"/MediaBox [0 0 300 200] /CropBox [0 0 300 200] >>" % count)
    objs[4] = b"<< /Title (One) /Parent 4 0 R /Dest [%d 0 R /Fit] >>" % first
    objs[8] = b"<< /T 8 0 R /N 9 0 R /V 9 0 R /P %d 0 R /R [0 0 100 100] >>" % first
    return pdf(objs)


AP = b"<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 23 >>\nstream\n1 0 0 rg 0 0 20 20 re f\nendstream"

FDFS = {
    "fdf-plain": fdf([b"<< /FDF << /F (src.pdf) /Annots [2 0 R] >> >>",
                      b"<< /Type /Annot /Subtype /Square /Rect [20 20 80 80] /C [1 0 0] /Page 0 /NM (sq) >>"]),
    "fdf-no-xref": fdf([b"<< /FDF << /Annots [2 0 R 3 0 R] >> >>",
                        b"<< /Type /Annot /Subtype /Text /Rect [1 1 9 9] /Page 1 /Popup 3 0 R /NM (note-1) >>",
                        b"<< /Type /Annot /Subtype /Popup /Rect [10 10 90 40] /Parent 2 0 R /Page 1 >>"], xref=False),
    "fdf-replace": fdf([b"<< /FDF << /Annots [2 0 R] >> >>",
                        b"<< /Type /Annot /Subtype /Circle /Rect [5 5 50 50] /Page 0 /NM (note-1) >>"]),
    "fdf-ap": fdf([b"<< /FDF << /Annots [2 0 R] /ID [<01> <02>] >> >>",
                   b"<< /Type /Annot /Subtype /Stamp /Rect [0 0 20 20] /Page 0 /AP << /N 3 0 R >> >>", AP]),
    "fdf-pages": fdf([b"<< /FDF << /Annots [2 0 R 3 0 R 4 0 R 5 0 R] >> >>",
                      b"<< /Type /Annot /Subtype /Ink /Rect [0 0 9 9] /Page 2 /InkList [[1 1 5 5]] >>",
                      b"<< /Type /Annot /Subtype /Line /Rect [0 0 9 9] /Page -1 /L [0 0 9 9] >>",
                      b"<< /Type /Annot /Subtype /Highlight /Rect [0 0 9 9] /Page 2147483647 >>",
                      b"<< /Type /Annot /Subtype /FreeText /Rect [0 0 90 30] /DA (/Helv 9 Tf) /Contents (x) >>"]),
    "fdf-loop": fdf([b"<< /FDF << /Annots 2 0 R >> >>", b"[2 0 R 3 0 R]",
                     b"<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Popup 3 0 R /Parent 3 0 R /IRT 3 0 R >>"]),
    "fdf-broken-xref": fdf([b"<< /FDF << /Annots [2 0 R] >> >>",
                            b"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /Page 0 >>"]).replace(b"xref", b"xrfe"),
    "fdf-no-root": b"%FDF-1.2\n1 0 obj\n<< /Annots [] >>\nendobj\ntrailer\n<< >>\n%%EOF\n",
}

XHEAD = b'<?xml version="1.0" encoding="UTF-8"?>\n<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">'
DATA = zlib.compress(b"attached bytes " * 20)
XFDFS = {
    "xfdf-kinds": XHEAD + b'<f href="src.pdf"/><annots>'
    b'<square page="0" rect="20,20,80,80" color="#FF0000" name="sq" flags="print" width="2" dashes="3,2" style="dash"/>'
    b'<circle page="0" rect="10,10,40,40" interior-color="#00FF00" fringe="1,1,1,1"/>'
    b'<text page="0" rect="1,1,20,20" name="note-1" icon="Comment" state="Accepted" statemodel="Review">'
    b'<contents>replaced</contents><popup page="0" rect="30,30,130,80" open="yes"/></text>'
    b'<line page="0" rect="0,0,100,100" start="0,0" end="100,100" head="OpenArrow" tail="Circle" leaderLength="5"/>'
    b'<polygon page="1" rect="0,0,50,50"><vertices>0,0;50,0;25,50</vertices></polygon>'
    b'<polyline page="1" rect="0,0,50,50"><vertices>0,0,50,0,25,50</vertices></polyline>'
    b'<ink page="2" rect="0,0,50,50"><inklist><gesture>1,1;5,5;9,1</gesture></inklist></ink>'
    b'<highlight page="0" rect="0,0,50,10" coords="0,10,50,10,0,0,50,0"/>'
    b'<underline page="0" rect="0,0,50,10" coords="0,10,50,10,0,0,50,0"/>'
    b'<freetext page="0" rect="0,0,120,40" justification="centered" rotation="90">'
    b'<contents-richtext><body xmlns="http://www.w3.org/1999/xhtml"><p>rich</p></body></contents-richtext>'
    b'<defaultappearance>/Helv 10 Tf 0 g</defaultappearance></freetext>'
    b'</annots></xfdf>',
    "xfdf-stamp": XHEAD + b'<annots><stamp page="0" rect="10,10,110,60" icon="SBApproved" rotation="0"/>'
    b'<stamp page="0" rect="10,10,110,60" icon="Custom"/></annots></xfdf>',
    "xfdf-attachments": XHEAD + b'<annots>'
    b'<fileattachment page="0" rect="0,0,20,20" file="a.txt" icon="Paperclip">'
    b'<data MODE="RAW" encoding="hex" length="6">616263646566</data></fileattachment>'
    b'<fileattachment page="0" rect="0,0,20,20" file="b.bin">'
    b'<data MODE="FILTERED" encoding="hex" filter="FlateDecode" length="%d">' % len(DATA)
    + DATA.hex().encode() + b'</data></fileattachment></annots></xfdf>',
    "xfdf-no-namespace": b'<?xml version="1.0"?><xfdf><annots><square page="0" rect="0,0,9,9"/></annots></xfdf>',
    "xfdf-broken": XHEAD + b'<annots><square page="0" rect="0,0,9',
    "xfdf-bad-attributes": XHEAD + b'<annots><square page="x" rect="a,b"/><circle page="-3" rect="0,0,9,9"/>'
    b'<text page="0" rect="1,1,2,2" date="D:2026" opacity="2.5" flags="bogus,print" color="#GG"/>'
    b'<link page="0" rect="0,0,9,9"/><caret page="0" rect="0,0,9,9"/></annots></xfdf>',
}


def main():
    out = os.path.join(HERE, "corpus", "fdf_fuzz")
    os.makedirs(out, exist_ok=True)
    one, three = source(1), source(3)
    seeds = {}
    for name, data in list(FDFS.items()) + list(XFDFS.items()):
        seeds[name] = data
        seeds[name + "+1"] = data + SPLIT + one
        seeds[name + "+3"] = data + SPLIT + three
    seeds["pdf-only"] = b"neither" + SPLIT + three
    seeds["pdf-broken"] = SPLIT + three.replace(b"xref", b"xrfe")
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


main()
