#!/usr/bin/env python3
"""Writes the seed corpus of splmrg_merge_fuzz into corpus/splmrg_merge_fuzz/.
Each seed is a twelve-byte header (first page, last page and outline level as signed
bytes, fit type, extra option bits, page of the made destinations, PDF/A flag, four
coordinate bytes), two documents each behind a little-endian 16-bit length, and a UTF-16
title: links with explicit, named and GoTo destinations of every fit kind (also in "Next"
arrays and on rotated, cropped pages), "Dests" dictionaries and name trees with "Kids"
(also looping, shared and deep), names both documents claim, outlines with nested
items, URI items, "Next" and "First" loops and 830 levels, and destinations to pages by
index. Run from this folder; the seeds are committed beside it."""
import os
import struct

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_merge_fuzz")


def header(first=1, last=0, level=0, fit=0, options=0, page=1, pdfa=0, coords=(10, 20, 30, 40)):
    return struct.pack("<BbbBHBB4b", first, last, level, fit, options, page, pdfa, *coords)


def seed(head, first, second=b"", title="Item"):
    assert len(first) < 65536 and len(second) < 65536
    return (head + struct.pack("<H", len(first)) + first + struct.pack("<H", len(second)) + second +
            title.encode("utf-16-le"))


def doc(pages, catalog_extra=b"", extra=(), page_extra=None):
    """Object 1 catalog, 2 pages, 3.. the pages (each with a content stream after the
    pages), then the extra objects, numbered from 3 + 2 * pages."""
    n = len(pages)
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(n))
    objects = [b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b" >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d /MediaBox [0 0 300 400] >>" % n]
    for i, attrs in enumerate(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R " % (3 + n + i) + attrs + b" >>")
    for i in range(n):
        data = b"0 0 1 rg %d 10 50 50 re f" % (10 + 20 * i)
        objects.append(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    objects.extend(extra)
    return pdf(objects)


seeds = {}

# Links of every kind on page 1; named destinations in a name tree with Kids and in a
# "Dests" dictionary; pages rotated and cropped.
first_extra = 3 + 2 * 4
links = doc(
    [b"/Annots [%d 0 R %d 0 R %d 0 R %d 0 R %d 0 R]" % tuple(range(first_extra, first_extra + 5)),
     b"/Rotate 90", b"/CropBox [20 30 250 380]", b"/Rotate 270 /CropBox [0 0 200 200]"],
    catalog_extra=b"/Names << /Dests %d 0 R >> /Dests << /old [6 0 R /XYZ null 300 0] >> "
                  b"/Outlines %d 0 R /OpenAction [4 0 R /FitH 100] /PageMode /UseOutlines" % (
                      first_extra + 5, first_extra + 8),
    extra=[
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /XYZ 10 20 2] >>",
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [6 0 R /FitR 200 300 10 20] "
        b"/Next [<< /S /GoTo /D [4 0 R /Fit] >> << /S /URI /URI (http://x) >>] >> >>",
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest (one) >>",
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D /old /Next << /S /GoTo /D (two) >> >> >>",
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [99 /Fit] >>",
        # name tree root, kid, kid
        b"<< /Kids [%d 0 R %d 0 R] >>" % (first_extra + 6, first_extra + 7),
        b"<< /Names [(one) [3 0 R /FitBH 50] (three) [5 0 R /FitV 40]] /Limits [(one) (three)] >>",
        b"<< /Names [(two) [4 0 R /FitBV 60] (zz) [2 /XYZ 1 2 3]] /Limits [(two) (zz)] >>",
        # outlines
        b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count 3 >>" % (first_extra + 9, first_extra + 11),
        b"<< /Title (Intro) /Parent %d 0 R /Next %d 0 R /Dest [3 0 R /Fit] /First %d 0 R /Last %d 0 R /Count 1 >>"
        % (first_extra + 8, first_extra + 10, first_extra + 12, first_extra + 12),
        b"<< /Title (Web) /Parent %d 0 R /Prev %d 0 R /Next %d 0 R /A << /S /URI /URI (http://y) >> >>"
        % (first_extra + 8, first_extra + 9, first_extra + 11),
        b"<< /Title (Named) /Parent %d 0 R /Prev %d 0 R /Dest (two) >>" % (first_extra + 8, first_extra + 10),
        b"<< /Title (Child) /Parent %d 0 R /A << /S /GoTo /D [6 0 R /XYZ 1 2 0] >> >>" % (first_extra + 9),
    ])
seeds["links"] = seed(header(1, 0, 0, 0), links)
seeds["links_range"] = seed(header(2, 3, 1, 2, options=0x10), links, links)
seeds["links_fitr"] = seed(header(1, 2, 0, 4, page=3, pdfa=1, coords=(-5, 100, 60, -20)), links, title="R")
seeds["links_pdfa"] = seed(header(4, 4, 2, 7, pdfa=3), links)

# A name tree whose Kids loop, share a kid and nest deeper than the walk goes.
n = 3 + 2 * 2
loop = doc([b"/Annots [%d 0 R]" % n, b""],
           catalog_extra=b"/Names << /Dests %d 0 R >>" % (n + 1),
           extra=[b"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (here) >>",
                  b"<< /Kids [%d 0 R %d 0 R %d 0 R] >>" % (n + 2, n + 1, n + 3),
                  b"<< /Kids [%d 0 R %d 0 R] >>" % (n + 1, n + 3),
                  b"<< /Names [(here) [4 0 R /Fit]] >>"])
seeds["kids_loop"] = seed(header(1, 0), loop, loop)
chain = [b"<< /Kids [%d 0 R] >>" % (n + 2 + i) for i in range(80)] + [b"<< /Names [(deep) [3 0 R /Fit]] >>"]
deep_tree = doc([b"", b""], catalog_extra=b"/Names << /Dests %d 0 R >>" % (n + 1),
                extra=[b"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (deep) >>"] + chain)
seeds["kids_deep"] = seed(header(1, 0), deep_tree)

# Outlines whose Next chain loops, whose First leads back to an ancestor, and 830 levels.
n = 3 + 2 * 2
cycle = doc([b"", b""], catalog_extra=b"/Outlines %d 0 R" % n,
            extra=[b"<< /Type /Outlines /First %d 0 R /Last %d 0 R >>" % (n + 1, n + 2),
                   b"<< /Title (A) /Parent %d 0 R /Next %d 0 R /Dest [3 0 R /Fit] /First %d 0 R >>" % (n, n + 2, n + 3),
                   b"<< /Title (B) /Parent %d 0 R /Next %d 0 R /Dest [4 0 R /Fit] >>" % (n, n + 1),
                   b"<< /Title (C) /Parent %d 0 R /First %d 0 R /Next %d 0 R /Dest [0 /Fit] >>" % (n + 1, n + 1, n + 3)])
seeds["outline_loops"] = seed(header(1, 0, 1, 1), cycle, cycle)
levels = [b"<< /Type /Outlines /First %d 0 R /Last %d 0 R >>" % (n + 1, n + 1)]
for i in range(830):
    # Short items (the part must stay below 64 KiB); a target near the top and the bottom.
    nxt = b"/First %d 0 R" % (n + 2 + i) if i < 829 else b""
    target = b"/Dest[%d 0 R/Fit]" % (3 + i % 2) if i < 3 or i > 790 else b""
    levels.append(b"<</Title(L%d)%s%s>>" % (i, nxt, target))
deep = doc([b"", b""], catalog_extra=b"/Outlines %d 0 R" % n, extra=levels)
seeds["outline_deep"] = seed(header(1, 1, 3, 0), deep, links)

# Two documents claiming the same names, the first copied twice.
n = 3 + 2 * 1
named = doc([b"/Annots [%d 0 R]" % n],
            catalog_extra=b"/Names << /Dests << /Names [(one) [3 0 R /XYZ 5 5 1] (one.R1) [3 0 R /Fit]] >> >>",
            extra=[b"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D (one) >> >>"])
seeds["claims"] = seed(header(1, 0, 0, 5), named, links)

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    assert len(data) < (1 << 18), name
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
