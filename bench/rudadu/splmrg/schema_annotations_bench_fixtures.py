#!/usr/bin/env python3
"""The file of the schema's annotation, form and structure benchmark, written directly as
a classic PDF (no PDF library: it has some 400,000 objects).

PAGES pages (5,000 for the benchmark) in a page tree of 50 pages a node; each page has 20
annotations (four links with a URI action, a text note with its pop-up, a square, a
highlight, a free text, an ink, a stamp with an appearance stream, a line, a circle, a
polygon, a file attachment, a caret, a strike-out; three widgets), 4 fields (a
non-terminal field over two text fields merged with their widgets; a terminal field with
a separate widget kid), a
content stream marking 35 pieces of content, and 40 structure elements (a section over
30 paragraphs with marked-content identifiers, 4 links with an identifier and an object
reference to a link, 4 spans with a marked-content reference, a figure) below one
Document element; the parent tree has a kid per 100 pages.

Usage: schema_annotations_bench_fixtures.py OUT.pdf [PAGES]
"""
import sys

OTHERS = ["Text", "Square", "Highlight", "FreeText", "Ink", "Stamp", "Line", "Circle", "Polygon", "FileAttachment",
          "Caret", "StrikeOut"]


class Writer:
    def __init__(self, out):
        self.out = out
        self.offsets = {}
        self.pos = 0
        self.next = 1
        self.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")

    def write(self, data):
        self.out.write(data)
        self.pos += len(data)

    def reserve(self):
        n = self.next
        self.next += 1
        return n

    def obj(self, n, text):
        self.offsets[n] = self.pos
        self.write(b"%d 0 obj\n" % n + text.encode("latin-1") + b"\nendobj\n")

    def stream(self, n, data, extra=""):
        self.obj(n, "<< /Length %d %s>>\nstream\n%s\nendstream" % (len(data), extra, data))

    def finish(self, root):
        xref = self.pos
        size = self.next
        self.write(b"xref\n0 %d\n0000000000 65535 f \n" % size)
        for n in range(1, size):
            self.write(b"%010d 00000 n \n" % self.offsets[n])
        self.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref))


def main():
    path = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    with open(path, "wb") as f:
        w = Writer(f)
        catalog, pages_root, form, struct_root, document, parent_tree = (w.reserve() for _ in range(6))
        ap = w.reserve()
        w.stream(ap, "0 0 1 rg 0 0 10 10 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] ")
        fields = []
        doc_kids = []
        nums_kids = []
        nums = []
        page_nodes = []
        node_pages = []
        node = None
        # Page objects need their tree node's number first: reserved per group of 50.
        for p in range(pages):
            if p % 50 == 0:
                node = w.reserve()
            page = w.reserve()
            node_pages.append(page)
            content = w.reserve()
            annots = []
            key = 2 * p  # the page's StructParents; the links use the next key
            mcid = 0
            marks = []
            parents = []
            sect = w.reserve()
            sect_kids = []
            # Links: annotation, element with MCID and object reference.
            link_key = 2 * p + 1
            links = []
            for i in range(4):
                a = w.reserve()
                e = w.reserve()
                w.obj(a, "<< /Type /Annot /Subtype /Link /Rect [%d 10 %d 20] /P %d 0 R /StructParent %d "
                         "/A << /S /URI /URI (https://example.org/%d/%d) >> /Border [0 0 0] >>"
                      % (10 * i, 10 * i + 8, page, 1000000 + 4 * p + i, p, i))
                w.obj(e, "<< /Type /StructElem /S /Link /P %d 0 R /Pg %d 0 R /K [%d << /Type /OBJR /Obj %d 0 R >>] >>"
                      % (sect, page, mcid, a))
                annots.append(a)
                links.append((a, e))
                sect_kids.append(e)
                parents.append(e)
                marks.append(b"/Link <</MCID %d>> BDC 0 0 1 1 re f EMC" % mcid)
                mcid += 1
            for i in range(30):
                e = w.reserve()
                w.obj(e, "<< /Type /StructElem /S /P /P %d 0 R /Pg %d 0 R /K %d /Lang (en) >>" % (sect, page, mcid))
                sect_kids.append(e)
                parents.append(e)
                marks.append(b"/P <</MCID %d>> BDC EMC" % mcid)
                mcid += 1
            for i in range(4):
                e = w.reserve()
                w.obj(e, "<< /Type /StructElem /S /Span /P %d 0 R /K << /Type /MCR /Pg %d 0 R /MCID %d >> >>"
                      % (sect, page, mcid))
                sect_kids.append(e)
                parents.append(e)
                marks.append(b"/Span <</MCID %d>> BDC EMC" % mcid)
                mcid += 1
            e = w.reserve()
            w.obj(e, "<< /Type /StructElem /S /Figure /P %d 0 R /Pg %d 0 R /K [%d] /Alt (figure %d) >>"
                  % (sect, page, mcid, p))
            sect_kids.append(e)
            parents.append(e)
            marks.append(b"/Figure <</MCID %d>> BDC EMC" % mcid)
            w.obj(sect, "<< /Type /StructElem /S /Sect /P %d 0 R /K [%s] >>"
                  % (document, " ".join("%d 0 R" % k for k in sect_kids)))
            doc_kids.append(sect)
            nums.append("%d [%s]" % (key, " ".join("%d 0 R" % k for k in parents)))
            for i, (_, e) in enumerate(links):
                nums.append("%d %d 0 R" % (1000000 + 4 * p + i, e))
            # Other annotations: a text note with its pop-up and thirteen more.
            for i, subtype in enumerate(OTHERS):
                a = w.reserve()
                extra = ""
                if subtype == "Text":
                    pop = w.reserve()
                    w.obj(pop, "<< /Type /Annot /Subtype /Popup /Rect [100 100 200 150] /Parent %d 0 R /P %d 0 R >>"
                          % (a, page))
                    extra = "/Popup %d 0 R " % pop
                    annots.append(pop)
                elif subtype == "Stamp":
                    extra = "/AP << /N %d 0 R >> /Name /Approved " % ap
                elif subtype == "Ink":
                    extra = "/InkList [[1 1 2 2 3 3]] "
                elif subtype in ("Line",):
                    extra = "/L [0 0 10 10] "
                elif subtype == "Polygon":
                    extra = "/Vertices [0 0 10 0 5 5] /BE << /S /C /I 1 >> "
                elif subtype in ("Highlight", "StrikeOut", "Underline", "Squiggly"):
                    extra = "/QuadPoints [0 10 10 10 0 0 10 0] "
                w.obj(a, "<< /Type /Annot /Subtype /%s /Rect [%d 50 %d 60] /P %d 0 R /Contents (note %d) "
                         "/M (D:20240101000000Z) /NM (a-%d-%d) /C [1 0 0] %s>>"
                      % (subtype, 10 * i, 10 * i + 8, page, i, p, i, extra))
                annots.append(a)
            # Fields: a non-terminal over two text fields (merged), and a terminal field
            # with a widget kid.
            parent = w.reserve()
            kids = []
            for i in range(2):
                k = w.reserve()
                w.obj(k, "<< /Type /Annot /Subtype /Widget /Rect [10 %d 110 %d] /P %d 0 R /Parent %d 0 R /T (t%d) "
                         "/FT /Tx /V (value %d) /DA (/Helv 10 Tf 0 g) /MK << /BG [1] >> /F 4 >>"
                      % (100 + 30 * i, 120 + 30 * i, page, parent, i, p))
                kids.append(k)
            w.obj(parent, "<< /T (p%d) /Kids [%s] >>" % (p, " ".join("%d 0 R" % k for k in kids)))
            terminal = w.reserve()
            widget = w.reserve()
            w.obj(terminal, "<< /T (n%d) /FT /Tx /V (x) /Kids [%d 0 R] >>" % (p, widget))
            w.obj(widget, "<< /Type /Annot /Subtype /Widget /Rect [10 300 110 320] /P %d 0 R /Parent %d 0 R >>"
                  % (page, terminal))
            annots.extend(kids)
            annots.append(widget)
            fields.extend([parent, terminal])
            w.stream(content, b"\n".join(marks).decode("latin-1"))
            w.obj(page, "<< /Type /Page /Parent %d 0 R /Contents %d 0 R /StructParents %d /Annots [%s] "
                        "/Resources << /Font << >> >> >>"
                  % (node, content, key, " ".join("%d 0 R" % a for a in annots)))
            if len(node_pages) == 50 or p == pages - 1:
                w.obj(node, "<< /Type /Pages /Parent %d 0 R /Kids [%s] /Count %d >>"
                      % (pages_root, " ".join("%d 0 R" % x for x in node_pages), len(node_pages)))
                page_nodes.append(node)
                node_pages.clear()
            if (p + 1) % 100 == 0 or p == pages - 1:
                kid = w.reserve()
                pairs = sorted(nums, key=lambda s: int(s.split(" ", 1)[0]))
                keys = [int(s.split(" ", 1)[0]) for s in pairs]
                w.obj(kid, "<< /Nums [%s] /Limits [%d %d] >>" % (" ".join(pairs), keys[0], keys[-1]))
                nums_kids.append(kid)
                nums.clear()
        w.obj(pages_root, "<< /Type /Pages /Kids [%s] /Count %d >>"
              % (" ".join("%d 0 R" % n for n in page_nodes), pages))
        w.obj(parent_tree, "<< /Kids [%s] >>" % " ".join("%d 0 R" % k for k in nums_kids))
        w.obj(document, "<< /Type /StructElem /S /Document /P %d 0 R /K [%s] >>"
              % (struct_root, " ".join("%d 0 R" % k for k in doc_kids)))
        w.obj(struct_root, "<< /Type /StructTreeRoot /K %d 0 R /ParentTree %d 0 R /ParentTreeNextKey %d "
                           "/RoleMap << /Heading /H1 >> >>" % (document, parent_tree, 2 * pages))
        w.obj(form, "<< /Fields [%s] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                    "/BaseFont /Helvetica >> >> >> >>" % " ".join("%d 0 R" % x for x in fields))
        w.obj(catalog, "<< /Type /Catalog /Pages %d 0 R /AcroForm %d 0 R /StructTreeRoot %d 0 R "
                       "/MarkInfo << /Marked true >> >>" % (pages_root, form, struct_root))
        w.finish(catalog)


if __name__ == "__main__":
    main()
