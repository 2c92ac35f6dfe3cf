#!/usr/bin/env python3
"""Writes seeds of the split/merge fuzzing for logical structure merging into
corpus/splmrg_fuzz/ (eight-byte header: first page, last page as a signed byte, the option
bits little endian, the rotation in quarter turns; then a PDF opened twice as input, so
that the second input's structure joins the first's under one root).

Tagged pages with MCIDs, MCRs and a tagged link (OBJR), a kids array that lists a page's
content out of order, a parent tree with Kids and Limits, missing and malformed entries,
root entries that lead into the pages,
elements that are their own parents and kids, P/K cycles, and a chain of ancestors
deeper than the copier's walk. Run from this folder; the seeds are committed beside it."""
import os
import struct
import zlib

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_fuzz")

CONTENT = (b"/P <</MCID 0>> BDC 0 0 1 rg 10 10 50 50 re f EMC "
           b"/Span <</MCID 1>> BDC 1 0 0 rg 60 60 50 50 re f EMC")


def header(first, last, options, rotate=0):
    return struct.pack("<BbIh", first, last, options, rotate)


def document(root, elements, nums=b"[0 [10 0 R 11 0 R]]", parent_tree=None, page_extra=b"", extra=()):
    """Catalog 1, pages 2, pages 3 and 4 (keys 0 and 1), content 5, root 6, parent tree 7,
    link 8, role map 9, elements from 10 on, extras after them."""
    tree = parent_tree if parent_tree is not None else b"<< /Nums " + nums + b" >>"
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang (en) >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /StructParents 0 "
        b"/Annots [8 0 R] " + page_extra + b">>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /StructParents 1 >>",
        stream(b"/Filter /FlateDecode", zlib.compress(CONTENT)),
        root,
        tree,
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /StructParent 2 /A << /S /URI /URI (x) >> >>",
        b"<< /Note /P /Aside /Div >>",
    ] + list(elements) + list(extra))


plain_root = b"<< /Type /StructTreeRoot /K [12 0 R] /ParentTree 7 0 R /ParentTreeNextKey 3 /RoleMap 9 0 R >>"
plain = [
    b"<< /Type /StructElem /S /P /P 12 0 R /Pg 3 0 R /K [0 << /Type /MCR /Pg 4 0 R /MCID 0 >>] >>",
    b"<< /Type /StructElem /S /Note /P 12 0 R /Pg 3 0 R /K 1 >>",
    b"<< /Type /StructElem /S /Document /P 6 0 R /K [10 0 R 11 0 R 13 0 R] >>",
    b"<< /Type /StructElem /S /Link /P 12 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 8 0 R >> 14 0 R] >>",
    b"<< /Type /MCR /Pg 4 0 R /MCID 1 >>",
]
plain_nums = b"[0 [10 0 R 11 0 R] 1 [10 0 R 13 0 R] 2 13 0 R]"

seeds = {
    "tagged": document(plain_root, plain, plain_nums),
    # The parent tree split into two leaves under Kids.
    "kids-tree": document(plain_root, plain, parent_tree=b"<< /Kids [15 0 R 16 0 R] >>",
                          extra=[b"<< /Nums [0 [10 0 R 11 0 R]] /Limits [0 0] >>",
                                 b"<< /Nums [1 [10 0 R 13 0 R] 2 13 0 R] /Limits [1 2] >>"]),
    # Key 1 missing, key 2 an integer, odd kids.
    "missing": document(plain_root, plain[:2] + [
        b"<< /Type /StructElem /S /Document /P 6 0 R /K [10 0 R 11 0 R 13 0 R null 7 (x) << /Type /Bad >>] >>",
        b"<< /Type /StructElem /S /Link /P 12 0 R /K << /Type /OBJR >> >>",
    ], b"[0 [10 0 R 11 0 R null 5] 2 7]"),
    # A P/K cycle between two page elements, one listed under the root.
    "cycle": document(b"<< /Type /StructTreeRoot /K [10 0 R 12 0 R] /ParentTree 7 0 R >>", [
        b"<< /Type /StructElem /S /P /P 11 0 R /Pg 3 0 R /K [11 0 R 0] >>",
        b"<< /Type /StructElem /S /Span /P 10 0 R /Pg 3 0 R /K [10 0 R 1] >>",
        b"<< /Type /StructElem /S /Sect /P 6 0 R /Pg 4 0 R /K [0] >>",
    ], b"[0 [10 0 R 11 0 R] 1 [12 0 R]]"),
    # An element that is its own parent and kid.
    "self": document(b"<< /Type /StructTreeRoot /K 10 0 R /ParentTree 7 0 R >>", [
        b"<< /Type /StructElem /S /P /P 10 0 R /Pg 3 0 R /K [10 0 R 0 1] >>",
    ], b"[0 [10 0 R 10 0 R] 1 [10 0 R]]"),
    # A direct element in the parent tree and a parent that is not a dictionary.
    "direct": document(b"<< /Type /StructTreeRoot /K [10 0 R] /ParentTree 7 0 R >>", [
        b"<< /Type /StructElem /S /P /P 5 /Pg 3 0 R /K [0 1] >>",
    ], b"[0 [<< /Type /StructElem /S /P /K 0 >> 10 0 R] 1 10 0 R]"),
    # Root entries that lead into the pages: an unknown key over the elements, a role
    # mapped to a page, Namespaces holding a page, Lang a page.
    "root-entries": document(
        b"<< /Type /StructTreeRoot /K [12 0 R] /X [12 0 R] /ParentTree 7 0 R /RoleMap << /Odd 3 0 R /Note /P >> "
        b"/Namespaces [<< /NS (u) /Page 4 0 R >>] >>", plain, plain_nums),
}

# Ancestors 300 deep (beyond the copier's walk), the last element on page 1.
deep = [b"<< /Type /StructElem /S /Div /P %s /K [%d 0 R] >>" % (b"6 0 R" if i == 0 else b"%d 0 R" % (9 + i), 11 + i)
        for i in range(300)]
deep.append(b"<< /Type /StructElem /S /P /P %d 0 R /Pg 3 0 R /K [0 1] >>" % (9 + 300))
seeds["deep"] = document(b"<< /Type /StructTreeRoot /K [10 0 R] /ParentTree 7 0 R >>", deep,
                         b"[0 [%d 0 R %d 0 R]]" % (310, 310))

headers = {
    "struct": header(1, 0, 0x0013),
    "struct-range": header(2, 2, 0x0017),
    "struct-all": header(1, -1, 0x0A3F),
}

os.makedirs(OUT, exist_ok=True)
for name, body in seeds.items():
    for hname, head in headers.items():
        with open(os.path.join(OUT, "structure-%s+%s" % (name, hname)), "wb") as f:
            f.write(head + body)
