#!/usr/bin/python3
"""Writes the documents of the catalog, metadata and page-tree tests (pikepdf), each a
variant of a minimal PDF/A-2b document (one page, an sRGB output intent, XMP with pdfaid)
made as pdfvalidator_fixtures.py makes it:

base.pdf            the sound document
cat_js_aa.pdf       Names/JavaScript and catalog AA
cat_nometa.pdf      no Metadata
cat_perms.pdf       Perms with DocMDP, UR3 and Other
cat_needsrender.pdf NeedsRendering and Requirements
xmp_utf16.pdf       the packet in UTF-16 (big-endian, with its mark)
xmp_2u_b.pdf        pdfaid conformance B (validated as 2u)
xmp_part1.pdf       pdfaid part 1 (validated as 2b)
xmp_broken.pdf      a packet whose XML is cut short
tree_count.pdf      root Count 3 for 2 pages
tree_parent.pdf     the second page's Parent is the first page
tree_shared.pdf     the page listed twice in Kids
tree_cycle.pdf      an intermediate node whose Kids lead back to the root
tree_empty.pdf      a root with empty Kids
tree_inherit.pdf    MediaBox, Resources and Rotate inherited from an intermediate node
box_small.pdf       MediaBox 2 x 800
packets/<name>.xmp  the packet of each document, as pikepdf wrote it
gs_vector.ps        a page of vector graphics, gs_image.ps a page with an image, for
                    ghostscript's PDF/A output

    /usr/bin/python3 pdfvalidator_walk_fixtures.py <folder>
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfvalidator_fixtures as base  # noqa: E402


def save(pdf, path):
    # The packet stays as written: no version fixed in it.
    pdf.save(path, object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True, force_version="1.7",
             fix_metadata_version=False)


def page_dict(pdf, parent=None, **extra):
    d = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]), Resources=Dictionary(),
                   Contents=pdf.make_indirect(Stream(pdf, b"0 0 1 rg 10 10 100 100 re f\n")))
    for k, v in extra.items():
        d[Name("/" + k)] = v
    if parent is not None:
        d.Parent = parent
    return pdf.make_indirect(d)


def set_tree(pdf, build):
    """Replaces the page tree by the one build(pdf, root) fills, without pikepdf's page
    handling (which would mend it)."""
    root = pdf.make_indirect(Dictionary(Type=Name.Pages, Kids=Array(), Count=0))
    build(pdf, root)
    pdf.Root.Pages = root


def main(folder):
    os.makedirs(os.path.join(folder, "packets"), exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    base.make_pdfa(p("base.pdf"), "1.7", 2, "B")

    def variant(name, change):
        pdf = Pdf.open(p("base.pdf"))
        change(pdf)
        if "/Metadata" in pdf.Root:
            with open(os.path.join(folder, "packets", name[:-4] + ".xmp"), "wb") as f:
                f.write(pdf.Root.Metadata.read_bytes())
        save(pdf, p(name))

    variant("base_copy.pdf", lambda pdf: None)

    def js_aa(pdf):
        js = pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=pikepdf.String("1")))
        pdf.Root.Names = Dictionary(JavaScript=Dictionary(Names=Array([pikepdf.String("a"), js])))
        pdf.Root.AA = Dictionary(WC=js)
    variant("cat_js_aa.pdf", js_aa)
    variant("cat_nometa.pdf", lambda pdf: pdf.Root.__delattr__("Metadata"))

    def perms(pdf):
        sig = pdf.make_indirect(Dictionary(Type=Name.Sig, Reference=Array([Dictionary(
            Type=Name.SigRef, TransformMethod=Name.DocMDP, DigestMethod=Name.MD5)])))
        pdf.Root.Perms = Dictionary(DocMDP=sig, UR3=sig, Other=sig)
    variant("cat_perms.pdf", perms)

    def needs(pdf):
        pdf.Root.NeedsRendering = False
        pdf.Root.Requirements = Array()
    variant("cat_needsrender.pdf", needs)

    def packet(transform):
        def change(pdf):
            data = transform(pdf.Root.Metadata.read_bytes().decode("utf-8"))
            stream = pdf.make_indirect(Stream(pdf, data))
            stream.Type = Name.Metadata
            stream.Subtype = Name.XML
            pdf.Root.Metadata = stream
        return change
    variant("xmp_utf16.pdf", packet(lambda t: b"\xfe\xff" + t.replace("\ufeff", "").encode("utf-16-be")))
    variant("xmp_2u_b.pdf", packet(lambda t: t.encode("utf-8")))
    variant("xmp_part1.pdf", packet(lambda t: t.replace(">2<", ">1<").replace('pdfaid:part="2"', 'pdfaid:part="1"')
                                    .encode("utf-8")))

    variant("xmp_broken.pdf", packet(lambda t: t[:t.index("</rdf:RDF>")].encode("utf-8")))

    def tree(build):
        return lambda pdf: set_tree(pdf, build)

    def count(pdf, root):
        root.Kids = Array([page_dict(pdf, root), page_dict(pdf, root)])
        root.Count = 3
    variant("tree_count.pdf", tree(count))

    def parent(pdf, root):
        first = page_dict(pdf, root)
        root.Kids = Array([first, page_dict(pdf, first)])
        root.Count = 2
    variant("tree_parent.pdf", tree(parent))

    def shared(pdf, root):
        page = page_dict(pdf, root)
        root.Kids = Array([page, page])
        root.Count = 2
    variant("tree_shared.pdf", tree(shared))

    def cycle(pdf, root):
        node = pdf.make_indirect(Dictionary(Type=Name.Pages, Parent=root, Count=1))
        node.Kids = Array([root])
        root.Kids = Array([page_dict(pdf, root), node])
        root.Count = 2
    variant("tree_cycle.pdf", tree(cycle))

    def empty(pdf, root):
        root.Kids = Array()
        root.Count = 0
    variant("tree_empty.pdf", tree(empty))

    def inherit(pdf, root):
        node = pdf.make_indirect(Dictionary(Type=Name.Pages, Parent=root, Count=2, MediaBox=Array([0, 0, 300, 300]),
                                            Resources=Dictionary(), Rotate=-90))
        kids = []
        for _ in range(2):
            kid = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=node, Contents=pdf.make_indirect(
                Stream(pdf, b"0 0 1 rg 10 10 100 100 re f\n"))))
            kids.append(kid)
        node.Kids = Array(kids)
        root.Kids = Array([node])
        root.Count = 2
    variant("tree_inherit.pdf", tree(inherit))

    def small(pdf):
        pdf.pages[0].MediaBox = Array([0, 0, 2, 800])
    variant("box_small.pdf", small)

    base.write(p("gs_vector.ps"), b"%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
               b"1 0 0 setrgbcolor 20 20 moveto 280 180 lineto 4 setlinewidth stroke\n"
               b"0 0 1 setrgbcolor 50 50 100 80 rectfill\n"
               b"/Helvetica findfont 12 scalefont setfont 20 170 moveto (Vector page) show showpage\n")
    base.write(p("gs_image.ps"), b"%!PS\n<< /PageSize [200 200] >> setpagedevice\n"
               b"20 20 translate 160 160 scale 4 4 8 [4 0 0 4 0 0]\n"
               b"<ff0000 00ff00 0000ff ffff00 00ffff ff00ff 000000 ffffff ff0000 00ff00 0000ff ffff00 "
               b"00ffff ff00ff 000000 ffffff> false 3 colorimage showpage\n")


if __name__ == "__main__":
    main(sys.argv[1])
