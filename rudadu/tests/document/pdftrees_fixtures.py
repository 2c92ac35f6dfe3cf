#!/usr/bin/python3
"""Fixtures of the tree, outline, destination, optional-content and document-part
tests: sound files the peers judge and hostile ones that must end.

    pdftrees_fixtures.py OUTDIR            the test fixtures (and oc-cells.txt)
    pdftrees_fixtures.py --pdfmark OUTDIR  marks.ps, the PostScript that Ghostscript
                                           turns into a PDF with outlines, named
                                           destinations and page labels
    pdftrees_fixtures.py --seeds OUTDIR    seeds of the trees fuzz target: every
                                           fixture (and the Ghostscript file, when gs
                                           is at hand) behind each of a few leading
                                           bytes that choose the target's edits
"""
import os
import shutil
import subprocess
import sys
import tempfile


class Doc:
    """A classic PDF built object by object; object 1 is the catalog, 2 the page root."""

    def __init__(self, pages=1, catalog="", size=(200, 200), contents=None):
        self.objects = [None, None]
        self.pages = []
        for i in range(pages):
            extra = ""
            if contents is not None:
                extra = contents(i)
            self.pages.append(self.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] %s >>"
                                       % (size[0], size[1], extra)))
        self.catalog = catalog
        self.objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (
            " ".join("%d 0 R" % p for p in self.pages), pages)

    def add(self, body=None):
        self.objects.append(body)
        return len(self.objects)

    def set(self, number, body):
        self.objects[number - 1] = body

    def page(self, i):
        return "%d 0 R" % self.pages[i]

    def bytes(self):
        self.objects[0] = "<< /Type /Catalog /Pages 2 0 R %s >>" % self.catalog
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            if isinstance(body, str):
                body = body.encode("latin-1")
            out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, xref)
        return bytes(out)


def stream(dictionary, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return b"<< " + dictionary.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def write(outdir, name, doc):
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(doc.bytes() if isinstance(doc, Doc) else doc)


def labels(outdir):
    # Three leaves under the root, with gaps between their ranges: pages 10 to 19 lie
    # between the first two kids and take the range that starts at 9.
    d = Doc(pages=40)
    k1 = d.add("<< /Limits [0 9] /Nums [0 << /S /r >> 5 << /S /D /St 3 >> 9 << /P (pre-) /S /A >>] >>")
    k2 = d.add("<< /Limits [20 30] /Nums [20 << /S /R /St 10 >> 30 << /P (z) >>] >>")
    k3 = d.add("<< /Limits [35 35] /Nums [35 << /S /a >>] >>")
    d.catalog = "/PageLabels << /Kids [%d 0 R %d 0 R %d 0 R] >>" % (k1, k2, k3)
    write(outdir, "labels.pdf", d)
    # Two levels of kids; the first inner node's range ends before a gap.
    d = Doc(pages=30)
    a = d.add("<< /Limits [0 2] /Nums [0 << /S /D >> 2 << /S /r /St 7 >>] >>")
    b = d.add("<< /Limits [6 8] /Nums [6 << /P (B) >> 8 << /S /D /St 100 >>] >>")
    c = d.add("<< /Limits [15 25] /Nums [15 << /S /A /P (c-) >> 25 << /S /a >>] >>")
    m1 = d.add("<< /Limits [0 8] /Kids [%d 0 R %d 0 R] >>" % (a, b))
    m2 = d.add("<< /Limits [15 25] /Kids [%d 0 R] >>" % c)
    d.catalog = "/PageLabels << /Kids [%d 0 R %d 0 R] >>" % (m1, m2)
    write(outdir, "labels-nested.pdf", d)


def outlines(outdir):
    def item(title, parent, extra=""):
        return "<< /Title (%s) /Parent %d 0 R %s >>" % (title, parent, extra)

    # An item whose First is itself.
    d = Doc(pages=1)
    root = d.add()
    a = d.add()
    d.set(root, "<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count 1 >>" % (a, a))
    d.set(a, item("A", root, "/First %d 0 R /Last %d 0 R /Count 1 /Dest [%s /Fit]" % (a, a, d.page(0))))
    d.catalog = "/Outlines %d 0 R" % root
    write(outdir, "first-self.pdf", d)

    # A Next chain A, B, C, B.
    d = Doc(pages=3)
    root = d.add()
    a, b, c = d.add(), d.add(), d.add()
    d.set(root, "<< /First %d 0 R /Last %d 0 R /Count 3 >>" % (a, c))
    d.set(a, item("A", root, "/Next %d 0 R /Dest [%s /Fit]" % (b, d.page(0))))
    d.set(b, item("B", root, "/Prev %d 0 R /Next %d 0 R /Dest [%s /Fit]" % (a, c, d.page(1))))
    d.set(c, item("C", root, "/Prev %d 0 R /Next %d 0 R /Dest [%s /Fit]" % (b, b, d.page(2))))
    d.catalog = "/Outlines %d 0 R" % root
    write(outdir, "next-loop.pdf", d)

    # A grandchild whose First leads back to its grandparent, and whose Parent is itself.
    d = Doc(pages=1)
    root = d.add()
    a, b, c = d.add(), d.add(), d.add()
    d.set(root, "<< /First %d 0 R /Last %d 0 R /Count 3 >>" % (a, a))
    d.set(a, item("A", root, "/First %d 0 R /Last %d 0 R /Count 2" % (b, b)))
    d.set(b, item("B", a, "/First %d 0 R /Last %d 0 R /Count 1" % (c, c)))
    d.set(c, "<< /Title (C) /Parent %d 0 R /First %d 0 R /Last %d 0 R /Count 1 >>" % (c, a, a))
    d.catalog = "/Outlines %d 0 R" % root
    write(outdir, "first-ancestor.pdf", d)

    # A chain of 200 levels, each item the only child of the one before.
    d = Doc(pages=1)
    root = d.add()
    items = [d.add() for _ in range(200)]
    d.set(root, "<< /First %d 0 R /Last %d 0 R /Count 200 >>" % (items[0], items[0]))
    for i, n in enumerate(items):
        parent = root if i == 0 else items[i - 1]
        down = "/First %d 0 R /Last %d 0 R /Count %d" % (items[i + 1], items[i + 1], 199 - i) if i + 1 < len(items) else ""
        d.set(n, item("L%d" % i, parent, down))
    d.catalog = "/Outlines %d 0 R" % root
    write(outdir, "deep.pdf", d)

    # Thirty items whose First all lead to one shared chain of thirty items, each of
    # which leads to the same chain again: shared, not looping.
    d = Doc(pages=1)
    root = d.add()
    top = [d.add() for _ in range(30)]
    shared = [d.add() for _ in range(30)]
    d.set(root, "<< /First %d 0 R /Last %d 0 R /Count 30 >>" % (top[0], top[-1]))
    for i, n in enumerate(top):
        nxt = "/Next %d 0 R" % top[i + 1] if i + 1 < len(top) else ""
        d.set(n, item("T%d" % i, root, "%s /First %d 0 R /Last %d 0 R /Count -30" % (nxt, shared[0], shared[-1])))
    for i, n in enumerate(shared):
        nxt = "/Next %d 0 R" % shared[i + 1] if i + 1 < len(shared) else ""
        d.set(n, item("S%d" % i, top[0], "%s /First %d 0 R /Last %d 0 R /Count -30" % (nxt, shared[0], shared[-1])))
    d.catalog = "/Outlines %d 0 R" % root
    write(outdir, "shared.pdf", d)

    # First without Count on the root, Last naming the wrong item, a child that is no
    # dictionary ending the chain.
    d = Doc(pages=2)
    root = d.add()
    a, b = d.add(), d.add()
    d.set(root, "<< /First %d 0 R /Last %d 0 R >>" % (a, a))
    d.set(a, item("A", root, "/Next %d 0 R /Dest [%s /XYZ 1 2 3]" % (b, d.page(1))))
    d.set(b, item("B", root, "/Next 42 /Count -3"))
    d.catalog = "/Outlines %d 0 R" % root
    write(outdir, "odd-counts.pdf", d)


def names(outdir):
    # Name trees whose kids loop back to the root and to themselves; the keys before the
    # loops are found.
    d = Doc(pages=2)
    dests = d.add()
    leaf = d.add("<< /Limits [(a) (m)] /Names [(a) [%s /Fit] (m) [%s /FitH 5]] >>" % (d.page(0), d.page(1)))
    selfkid = d.add()
    d.set(selfkid, "<< /Limits [(n) (z)] /Kids [%d 0 R %d 0 R] >>" % (selfkid, dests))
    d.set(dests, "<< /Kids [%d 0 R %d 0 R %d 0 R] >>" % (leaf, selfkid, dests))
    files = d.add()
    fleaf = d.add("<< /Names [(one.txt) << /Type /Filespec /F (one.txt) >>] >>")
    d.set(files, "<< /Kids [%d 0 R %d 0 R] >>" % (files, fleaf))
    d.catalog = "/Names << /Dests %d 0 R /EmbeddedFiles %d 0 R >>" % (dests, files)
    write(outdir, "names-loop.pdf", d)

    # Named destinations in both places: /Dests (names) and the /Names tree (strings),
    # one of them a dictionary with /D, one only in the tree.
    d = Doc(pages=4)
    tree = d.add("<< /Names [(intree) [%s /FitR 10 20 30 40] (shared) [%s /Fit] (wrapped) << /D [%s /FitBH 7] >>] >>"
                 % (d.page(1), d.page(2), d.page(3)))
    d.catalog = ("/Dests << /indests [%s /XYZ 100 null 2] /shared [%s /FitV 3] /odd (intree) >> /Names << /Dests %d 0 R >>"
                 % (d.page(0), d.page(0), tree))
    write(outdir, "dests.pdf", d)


# Cells of the optional-content page: (outer membership or None, inner membership, or
# "X:" and the membership of a form XObject drawn there).
OC_CELLS = [
    (None, "On"), (None, "Off"), (None, "AllOnMix"), (None, "AnyOnMix"),
    (None, "AllOffBoth"), (None, "AnyOffMix"), (None, "AllOffMix"), (None, "DefaultOff"),
    ("Off", "On"), ("Off", "Bogus"), (None, "X:Off"), (None, "SingleDict"),
    ("On", "Bogus"), ("On", "NoOCGs"), (None, "Both"), (None, "Unlisted"),
]


def optional_content(outdir):
    def build(base):
        d = Doc(pages=1)
        on = d.add("<< /Type /OCG /Name (On) >>")
        off = d.add("<< /Type /OCG /Name (Off) >>")
        off2 = d.add("<< /Type /OCG /Name (Off two) >>")
        both = d.add("<< /Type /OCG /Name (Both) >>")
        unlisted = d.add("<< /Type /OCG /Name (Unlisted) >>")
        r = lambda n: "%d 0 R" % n
        props = {
            "On": r(on), "Off": r(off), "Both": r(both), "Unlisted": r(unlisted),
            "AllOnMix": "<< /Type /OCMD /OCGs [%s %s] /P /AllOn >>" % (r(on), r(off)),
            "AnyOnMix": "<< /Type /OCMD /OCGs [%s %s] /P /AnyOn >>" % (r(on), r(off)),
            "AllOffBoth": "<< /Type /OCMD /OCGs [%s %s] /P /AllOff >>" % (r(off), r(off2)),
            "AnyOffMix": "<< /Type /OCMD /OCGs [%s %s] /P /AnyOff >>" % (r(on), r(off)),
            "AllOffMix": "<< /Type /OCMD /OCGs [%s %s] /P /AllOff >>" % (r(on), r(off)),
            "DefaultOff": "<< /Type /OCMD /OCGs [%s] >>" % r(off),
            "Bogus": "<< /Type /OCMD /OCGs [%s] /P /Bogus >>" % r(on),
            "SingleDict": "<< /Type /OCMD /OCGs %s /P /AllOn >>" % r(on),
            "NoOCGs": "<< /Type /OCMD /P /AllOff >>",
        }
        form = d.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /OC %s" % r(off), "0 0 50 50 re f"))
        ops = []
        for i, (outer, inner) in enumerate(OC_CELLS):
            x, y = 50 * (i % 4), 150 - 50 * (i // 4)
            if outer:
                ops.append("/OC /%s BDC" % outer)
            if inner.startswith("X:"):
                ops.append("q 1 0 0 1 %d %d cm /Fm0 Do Q" % (x, y))
            else:
                ops.append("/OC /%s BDC %d %d 50 50 re f EMC" % (inner, x, y))
            if outer:
                ops.append("EMC")
        content = d.add(stream("", "\n".join(ops)))
        d.set(d.pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents %d 0 R "
                          "/Resources << /Properties << %s >> /XObject << /Fm0 %d 0 R >> >> >>"
              % (content, " ".join("/%s %s" % kv for kv in props.items()), form))
        order = "[%s (Label) [%s %s] %s]" % (r(on), r(off), r(off2), r(both))
        # Off, Off two and Both end hidden in both files; in the OFF-based one Both is
        # named by ON and OFF, and OFF wins.
        if base == "ON":
            config = "/OFF [%s %s %s]" % (r(off), r(off2), r(both))
        else:
            config = "/BaseState /OFF /ON [%s %s %s] /OFF [%s]" % (r(on), r(both), r(unlisted), r(both))
        d.catalog = ("/OCProperties << /OCGs [%s %s %s %s %s] /D << /Order %s %s /RBGroups [[%s %s] [%s]] >> >>"
                     % (r(on), r(off), r(off2), r(both), r(unlisted), order, config, r(on), r(off), r(both)))
        return d

    write(outdir, "oc-base-on.pdf", build("ON"))
    write(outdir, "oc-base-off.pdf", build("OFF"))
    with open(os.path.join(outdir, "oc-cells.txt"), "w") as f:
        for outer, inner in OC_CELLS:
            f.write("%s %s\n" % (outer or "-", inner))

    # An order array that holds itself, directly and inside a nested array.
    d = Doc(pages=1)
    g1 = d.add("<< /Type /OCG /Name (G1) >>")
    g2 = d.add("<< /Type /OCG /Name (G2) >>")
    order = d.add()
    d.set(order, "[%d 0 R (Label) %d 0 R [%d 0 R %d 0 R] %d 0 R]" % (g1, order, g2, order, g1))
    d.catalog = "/OCProperties << /OCGs [%d 0 R %d 0 R] /D << /Order %d 0 R >> >>" % (g1, g2, order)
    write(outdir, "order-self.pdf", d)

    # Thirty levels of order arrays, each holding the next one twice: shared, not
    # looping, and two to the thirtieth paths through them.
    d = Doc(pages=1)
    g = d.add("<< /Type /OCG /Name (G) >>")
    levels = [d.add() for _ in range(30)]
    for i, n in enumerate(levels):
        inner = "%d 0 R %d 0 R" % (levels[i + 1], levels[i + 1]) if i + 1 < len(levels) else "%d 0 R (End)" % g
        d.set(n, "[(L%d) %s]" % (i, inner))
    d.catalog = "/OCProperties << /OCGs [%d 0 R] /D << /Order %d 0 R >> >>" % (g, levels[0])
    write(outdir, "order-dag.pdf", d)


def document_parts(outdir):
    d = Doc(pages=4)
    root = d.add()
    node = d.add()
    a = d.add("<< /Type /DPart /Parent %d 0 R /Start %s /End %s /DPM << /Name (a) >> >>" % (node, d.page(0), d.page(1)))
    b = d.add("<< /Type /DPart /Parent %d 0 R /Start %s >>" % (node, d.page(2)))
    c = d.add()
    d.set(c, "<< /Type /DPart /Parent %d 0 R /Start %s /End %s /DParts [[%d 0 R %d 0 R 7]] >>"
          % (node, d.page(3), d.page(3), node, c))
    d.set(node, "<< /Type /DPart /DParts [[%d 0 R %d 0 R] [%d 0 R]] >>" % (a, b, c))
    d.set(root, "<< /Type /DPartRoot /DPartRootNode %d 0 R /NodeNameList [/Chapter /Section] >>" % node)
    d.catalog = "/DPartRoot %d 0 R" % root
    write(outdir, "dparts.pdf", d)


PDFMARK = r"""%!PS
[/PageMode /UseOutlines /DOCVIEW pdfmark
[/Dest /chap1 /Page 1 /View [/XYZ 0 700 1] /DEST pdfmark
[/Dest /chap2 /Page 2 /View [/FitH 500] /DEST pdfmark
[/Dest /sect2.1 /Page 3 /View [/Fit] /DEST pdfmark
[/Dest /last /Page 6 /View [/FitR 10 20 300 400] /DEST pdfmark
[/Title (Chapter 1) /Dest /chap1 /OUT pdfmark
[/Title (Chapter 2) /Count -2 /Dest /chap2 /OUT pdfmark
[/Title (Section 2.1) /Dest /sect2.1 /OUT pdfmark
[/Title (Section 2.2) /Count 2 /Page 4 /View [/XYZ 10 20 null] /OUT pdfmark
[/Title (Deep 1) /Page 5 /View [/Fit] /OUT pdfmark
[/Title (Deep 2) /Page 6 /View [/Fit] /OUT pdfmark
[/Title (Appendix \351) /Dest /last /OUT pdfmark
1 1 6 {
  dup 3 eq { [/Label (A-) /PAGELABEL pdfmark } if
  /Helvetica findfont 24 scalefont setfont 72 700 moveto (Page ) show 3 string cvs show showpage
} for
"""


def fixtures(outdir):
    labels(outdir)
    outlines(outdir)
    names(outdir)
    optional_content(outdir)
    document_parts(outdir)


# Leading bytes of the seeds: read only; edits and an update; edits, deletion, unloading
# and an update.
SEED_SELECTORS = (0x00, 0x03, 0x1F)


def seeds(outdir):
    with tempfile.TemporaryDirectory() as tmp:
        fixtures(tmp)
        if shutil.which("gs"):
            with open(os.path.join(tmp, "marks.ps"), "w") as f:
                f.write(PDFMARK)
            subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                            "-sOutputFile=" + os.path.join(tmp, "marks.pdf"), os.path.join(tmp, "marks.ps")],
                           check=True)
        for name in sorted(os.listdir(tmp)):
            if not name.endswith(".pdf"):
                continue
            with open(os.path.join(tmp, name), "rb") as f:
                data = f.read()
            for selector in SEED_SELECTORS:
                with open(os.path.join(outdir, "%s-%02x" % (name[:-4], selector)), "wb") as f:
                    f.write(bytes([selector]) + data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--pdfmark":
        with open(os.path.join(sys.argv[2], "marks.ps"), "w") as f:
            f.write(PDFMARK)
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
        return
    fixtures(sys.argv[1])


if __name__ == "__main__":
    main()
