#!/usr/bin/env python3
"""Fixtures and peers of the typed walk tests.

  make DIR            writes the generated files into DIR: tree.pdf (a page tree three levels
                      deep, outlines, a destinations name tree with kids, page labels, an
                      article thread, optional content, the maker's piece data), its
                      compressed twin tree-objstm.pdf, the qpdf-encrypted tree-r2/r3/r4/r6.pdf
                      (user password "user") and, when ghostscript is there, gs.pdf (outlines
                      and named destinations by pdfmark)
  peers [-pPW] FILE.. prints for each file what the peers read:
                        file PATH
                        pages N...        page objects in order (qpdf --show-pages)
                        nodes N...        intermediate page-tree nodes (qpdf --json)
                        toc COUNT         outline items (PyMuPDF get_toc)
                        item XREF HEX     one item: its object and its title (UTF-8, hex)
                        dest PAGE HEX     one named destination (pdfinfo -dests)
                        end
                      a peer that is missing prints "skip TOOL" in place of its lines
"""
import json
import os
import re
import shutil
import subprocess
import sys


# ---------------------------------------------------------------------------------------
# A classic file written object by object, so that the structure is exactly the one given.

class Writer:
    def __init__(self):
        self.objects = {}

    def add(self, n, body):
        self.objects[n] = body.encode("latin-1") if isinstance(body, str) else body

    def stream(self, n, dictionary, data):
        self.add(n, ("<< %s /Length %d >>\nstream\n" % (dictionary, len(data))).encode("latin-1") + data +
                 b"\nendstream")

    def write(self, path, root):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        size = max(self.objects) + 1
        offsets = {}
        for n in sorted(self.objects):
            offsets[n] = len(out)
            out += b"%d 0 obj\n" % n + self.objects[n] + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for n in range(1, size):
            if n in offsets:
                out += b"%010d 00000 n \n" % offsets[n]
            else:
                out += b"0000000000 65535 f \n"
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref)
        with open(path, "wb") as f:
            f.write(out)


def text(s):
    """A text string: ASCII as a literal, anything else UTF-16BE with its mark."""
    if all(ord(c) < 128 for c in s):
        return "(" + s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"
    return "<FEFF" + s.encode("utf-16-be").hex().upper() + ">"


def make_tree(path):
    w = Writer()
    n_pages = 23
    # Object numbers: 1 catalog, 2 page-tree root, 3.. intermediate nodes, pages from 20,
    # contents from 60, outline from 100, names from 130, thread from 150, OC from 160.
    page = [20 + i for i in range(n_pages)]
    content = [60 + i for i in range(n_pages)]
    # Level 1: groups of four pages; level 2: groups of three level-1 nodes.
    level1 = []
    for g in range(0, n_pages, 4):
        level1.append((3 + len(level1), page[g:g + 4]))
    level2 = []
    for g in range(0, len(level1), 3):
        level2.append((12 + len(level2), level1[g:g + 3]))
    parent = {}
    for node, kids in level1:
        for k in kids:
            parent[k] = node
    for node, kids in level2:
        for k, _ in kids:
            parent[k] = node
        parent[node] = 2
    w.add(2, "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 200 300] /Resources << >> >>" %
          (" ".join("%d 0 R" % n for n, _ in level2), n_pages))
    for node, kids in level2:
        count = sum(len(k) for _, k in kids)
        w.add(node, "<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" %
              (" ".join("%d 0 R" % n for n, _ in kids), count))
    for node, kids in level1:
        w.add(node, "<< /Type /Pages /Parent %d 0 R /Kids [%s] /Count %d /Rotate 90 >>" %
              (parent[node], " ".join("%d 0 R" % n for n in kids), len(kids)))
    for i in range(n_pages):
        extra = ""
        if i < 3:
            extra += " /B [%d 0 R]" % (151 + i)
        if i == 0:
            extra += " /Annots [59 0 R]"
        w.add(page[i], "<< /Type /Page /Parent %d 0 R /Contents %d 0 R%s >>" % (parent[page[i]], content[i], extra))
        w.stream(content[i], "", b"BT /F1 12 Tf 20 20 Td (page %d) Tj ET" % (i + 1))
    w.add(59, "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /P 20 0 R /Dest (chapter.2) >>")

    # Outlines: three top items; the second has two children, the first child of which has
    # one; destinations in every form.
    items = {
        101: ("Introduction", 100, None, 102, None, "/Dest [20 0 R /XYZ 0 300 0]"),
        102: ("\u00dcbersicht", 100, 101, 105, (103, 104), "/Dest (chapter.2)"),
        103: ("Details", 102, None, 104, (106, 106), "/Dest /chapter.3"),
        104: ("Web", 102, 103, None, None, "/A << /S /URI /URI (http://example.org/) >>"),
        105: ("Anhang (Tabellen)", 100, 102, None, None, "/A << /S /GoTo /D (appendix) >>"),
        106: ("\u65e5\u672c", 103, None, None, None, "/Dest [30 0 R /Fit]"),
    }
    w.add(100, "<< /Type /Outlines /First 101 0 R /Last 105 0 R /Count 3 >>")
    for n, (title, par, prev, nxt, kids, dest) in items.items():
        entries = "/Title %s /Parent %d 0 R %s" % (text(title), par, dest)
        if prev:
            entries += " /Prev %d 0 R" % prev
        if nxt:
            entries += " /Next %d 0 R" % nxt
        if kids:
            entries += " /First %d 0 R /Last %d 0 R /Count %d" % (kids[0], kids[1], -2 if kids[0] != kids[1] else 1)
        w.add(n, "<< %s >>" % entries)

    # Destinations: a root with two leaves, values as arrays and as dictionaries.
    w.add(130, "<< /Kids [131 0 R 132 0 R] >>")
    w.add(131, "<< /Limits [(appendix) (chapter.2)] /Names [(appendix) [42 0 R /Fit] (chapter.1) [20 0 R /Fit] "
               "(chapter.2) 133 0 R] >>")
    w.add(132, "<< /Limits [(chapter.3) (index)] /Names [(chapter.3) << /D [25 0 R /FitH 100] >> "
               "(index) [21 0 R /XYZ null null null]] >>")
    w.add(133, "[23 0 R /XYZ 0 0 0]")

    # A thread of three beads on the first three pages, a ring through N and V.
    w.add(150, "<< /Type /Thread /F 151 0 R /I << /Title (story) >> >>")
    for i in range(3):
        w.add(151 + i, "<< /Type /Bead /T 150 0 R /N %d 0 R /V %d 0 R /P %d 0 R /R [0 0 100 100] >>" %
              (151 + (i + 1) % 3, 151 + (i + 2) % 3, page[i]))

    # Optional content.
    w.add(160, "<< /Type /OCG /Name (one) >>")
    w.add(161, "<< /Type /OCG /Name (two) >>")
    w.add(162, "<< /OCGs [160 0 R 161 0 R] /D << /Order [160 0 R [(group) 161 0 R]] /ON [160 0 R] /OFF [161 0 R] "
               "/RBGroups [[160 0 R 161 0 R]] >> /Configs [<< /Name (other) /ON [161 0 R] >>] >>")

    w.add(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 100 0 R /PageMode /UseOutlines /Names << /Dests 130 0 R >> "
             "/PageLabels << /Nums [0 << /S /r >> 3 << /S /D /St 1 >>] >> /Threads [150 0 R] /OCProperties 162 0 R "
             "/OpenAction [20 0 R /Fit] /ViewerPreferences << /DisplayDocTitle true >> /MarkInfo << /Marked false >> "
             "/PieceInfo << /Vorlex#20AG << /LastModified (D:20240101000000Z) /Private << /Stamps << /S1 << "
             "/M (D:20240101000000Z) >> >> >> >> >> >>")
    w.write(path, 1)


def make_gs(path, tmp):
    """Outlines and named destinations written by ghostscript from pdfmark operators."""
    ps = os.path.join(tmp, "marks.ps")
    lines = ["%!PS"]
    for i in range(1, 6):
        lines.append("[ /Dest /sec%d /View [/XYZ 0 700 0] /DEST pdfmark" % i)
        lines.append("/Helvetica findfont 20 scalefont setfont 72 700 moveto (Section %d) show" % i)
        lines.append("showpage")
    lines.append("[ /Count 2 /Title (Part one) /Dest /sec1 /OUT pdfmark")
    lines.append("[ /Title (Section one) /Dest /sec1 /OUT pdfmark")
    lines.append("[ /Title (Section two) /Dest /sec2 /OUT pdfmark")
    lines.append("[ /Count -1 /Title (Part two) /Page 3 /View [/Fit] /OUT pdfmark")
    lines.append("[ /Title (Section four) /Dest /sec4 /OUT pdfmark")
    lines.append("[ /Title (Closing) /Page 5 /OUT pdfmark")
    with open(ps, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + path, ps],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cmd_make(folder):
    os.makedirs(folder, exist_ok=True)
    tree = os.path.join(folder, "tree.pdf")
    make_tree(tree)
    made = [tree]
    if shutil.which("qpdf"):
        out = os.path.join(folder, "tree-objstm.pdf")
        subprocess.run(["qpdf", "--object-streams=generate", tree, out], check=True)
        made.append(out)
        for name, args in (("r2", ["40"]), ("r3", ["128", "--use-aes=n"]), ("r4", ["128", "--use-aes=y"]),
                           ("r6", ["256"])):
            out = os.path.join(folder, "tree-%s.pdf" % name)
            subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner"] + args + ["--", tree, out],
                           check=True)
            made.append(out)
    if shutil.which("gs"):
        out = os.path.join(folder, "gs.pdf")
        try:
            make_gs(out, folder)
            made.append(out)
        except subprocess.CalledProcessError:
            pass
    for p in made:
        print(p)


# ---------------------------------------------------------------------------------------
# Peers.

def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")


def qpdf_pages(path, password):
    out = run(["qpdf", "--password=" + password, "--show-pages", path])
    return [int(m.group(1)) for m in re.finditer(r"^page \d+: (\d+) \d+ R", out, re.M)]


def qpdf_nodes(path, password):
    """Intermediate page-tree nodes: the dictionaries with a Kids array below the root."""
    out = run(["qpdf", "--password=" + password, "--json=2", "--json-key=qpdf", "--json-stream-data=none", path])
    data = json.loads(out)["qpdf"][1]

    def value(ref):
        if isinstance(ref, str) and ref.endswith(" R"):
            entry = data.get("obj:" + ref)
            if entry is None:
                return None
            return entry.get("value", entry.get("stream", {}).get("dict"))
        return ref

    def number(ref):
        return int(ref.split()[0]) if isinstance(ref, str) and ref.endswith(" R") else 0

    root = value(data["trailer"]["value"]["/Root"])
    nodes, seen = [], set()
    stack = [root.get("/Pages")]
    while stack:
        ref = stack.pop()
        n = number(ref)
        if n in seen:
            continue
        seen.add(n)
        node = value(ref)
        if isinstance(node, dict) and isinstance(value(node.get("/Kids")), list):
            if n:
                nodes.append(n)
            stack.extend(value(node["/Kids"]))
    return sorted(nodes)


def fitz_toc(path, password):
    # This PyMuPDF build fails at times to open a file after many others in one process
    # ("SwigPyObject ... thisown"); such a file is read again by a process of its own.
    try:
        return fitz_toc_here(path, password)
    except AttributeError:
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "toc", path, password],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        return [tuple(item) for item in json.loads(out)]


def fitz_toc_here(path, password):
    import fitz  # PyMuPDF
    doc = fitz.open(path)
    if doc.needs_pass:
        doc.authenticate(password)
    items = []
    for entry in doc.get_toc(simple=False):
        items.append((entry[3].get("xref", 0), entry[1]))
    doc.close()
    return items


def pdfinfo_dests(path, password):
    out = run(["pdfinfo", "-upw", password, "-dests", path])
    dests = []
    for line in out.splitlines():
        m = re.match(r'^\s*(\d+) \[.*\] "(.*)"$', line)
        if m:
            dests.append((int(m.group(1)), m.group(2)))
    return dests


def cmd_peers(args):
    password = ""
    files = []
    for a in args:
        if a.startswith("-p"):
            password = a[2:]
        else:
            files.append(a)
    try:
        import fitz  # noqa: F401
        have_fitz = True
    except ImportError:
        have_fitz = False
    have_qpdf = shutil.which("qpdf") is not None
    have_pdfinfo = shutil.which("pdfinfo") is not None
    for path in files:
        print("file " + path)
        if have_qpdf:
            print("pages " + " ".join(str(n) for n in qpdf_pages(path, password)))
            print("nodes " + " ".join(str(n) for n in qpdf_nodes(path, password)))
        else:
            print("skip qpdf")
        if have_fitz:
            toc = fitz_toc(path, password)
            print("toc %d" % len(toc))
            for xref, title in toc:
                print("item %d %s" % (xref, title.encode("utf-8").hex() or "-"))
        else:
            print("skip fitz")
        if have_pdfinfo:
            for page, name in pdfinfo_dests(path, password):
                print("dest %d %s" % (page, name.encode("utf-8").hex() or "-"))
        else:
            print("skip pdfinfo")
        print("end")
        sys.stdout.flush()


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        cmd_make(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "toc":
        print(json.dumps(fitz_toc_here(sys.argv[2], sys.argv[3])))
    elif len(sys.argv) >= 2 and sys.argv[1] == "peers":
        cmd_peers(sys.argv[2:])
    else:
        sys.exit(__doc__)
