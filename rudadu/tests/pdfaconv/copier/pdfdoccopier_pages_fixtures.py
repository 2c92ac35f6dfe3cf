#!/usr/bin/python3
"""Writes the documents the converter's page, catalog, name-tree and outline tests convert:

pages.pdf          three pages under a tree that holds the MediaBox and Rotate: page 1 with two
                   content streams, a used and an unused font, a transparency group and AA;
                   page 2 with AA, an empty Annots and a thumbnail (ICCBased N 3, no Subtype);
                   page 3 whose Annots refers to a dictionary, with StructParents
nobox.pdf          two pages and no MediaBox anywhere
oc_used.pdf        optional content: D's Order lists an unused group and an Order array that
                   holds itself; AS lists the group the page's content uses
oc_unused.pdf      the same without AS
oc_empty.pdf       an OCProperties whose OCGs is empty
catalog.pdf        an empty Threads array, a key that is no UTF-8, a name as OpenAction, a
                   PDF/A and a PDF/X output intent, a JavaScript and a Dests name tree with
                   wrong Limits, Info with Trapped, and fields: a widget whose parent does not
                   list it, and two widgets of a root missing from Fields
collection.pdf     catalog.pdf with a Collection
outline_big.pdf    an outline of 10000 siblings with wrong Count, Last and Prev
outline_bad.pdf    a Next loop, an item under two parents, a closed item with an open child,
                   a GoTo action as Dest and an SE to a structure element
tree_count.pdf     pages One, Two, Three under a root whose Count says 5
tree_shared.pdf    Kids One, Two, One: the first page, tagged, with a link to Two and a
                   square annotation, listed twice (Count 3)
tree_cycle.pdf     root Kids a node and Three, the node's Kids the root, One and Two (Counts 4
                   and 2)
tree_lost.pdf      a root with Count 2 whose Kids hold no page dictionary

    /usr/bin/python3 pdfdoccopier_pages_fixtures.py <folder>
"""
import os
import sys
import zlib

from pikepdf import Array, Dictionary, Name, ObjectStreamMode, Pdf, Stream, String

ICC = "/usr/share/color/icc/sRGB.icc"


def helvetica(pdf):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))


def text_page(pdf, text, **entries):
    page = pdf.make_indirect(Dictionary(Type=Name.Page, **entries))
    content = b"BT /F1 18 Tf 72 700 Td (%s) Tj ET 0 0 1 rg 72 600 200 50 re f\n" % text.encode()
    page.Contents = pdf.make_stream(content)
    page.Resources = Dictionary(Font=Dictionary(F1=helvetica(pdf)))
    return page


def set_pages(pdf, pages, **tree):
    root = pdf.Root.Pages
    for key, value in tree.items():
        root[Name("/" + key)] = value
    root.Kids = Array(pages)
    root.Count = len(pages)
    for page in pages:
        page.Parent = root


def pages_pdf(folder):
    pdf = Pdf.new()
    p1 = text_page(pdf, "Page one")
    p1.Contents = Array([pdf.make_stream(b"BT /F1 18 Tf 72 700 Td (Page one) Tj ET"),
                         pdf.make_stream(b"0 0 1 rg 72 600 200 50 re f\n")])
    p1.Resources.Font.F2 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1,
                                                        BaseFont=Name("/Times-Roman")))
    p1.Group = Dictionary(S=Name.Transparency, CS=Name.DeviceRGB)
    p1.AA = Dictionary(O=Dictionary(S=Name.JavaScript, JS=String("1")))
    p2 = text_page(pdf, "Page two")
    p2.AA = Dictionary(C=Dictionary(S=Name.JavaScript, JS=String("2")))
    p2.Annots = Array([])
    icc = pdf.make_stream(open(ICC, "rb").read(), N=3)
    p2.Thumb = pdf.make_stream(zlib.compress(b"\x80" * 12), Width=2, Height=2, BitsPerComponent=8,
                               ColorSpace=Array([Name.ICCBased, icc]), Filter=Name.FlateDecode,
                               Private=String("dropped"))
    p3 = text_page(pdf, "Page three")
    p3.Annots = pdf.make_indirect(Dictionary(Not=Name.AnArray))
    p3.StructParents = 0
    set_pages(pdf, [p1, p2, p3], MediaBox=Array([0, 0, 400, 800]), Rotate=90)
    pdf.save(os.path.join(folder, "pages.pdf"), object_stream_mode=ObjectStreamMode.disable)

    pdf = Pdf.new()
    set_pages(pdf, [text_page(pdf, "One"), text_page(pdf, "Two")])
    pdf.save(os.path.join(folder, "nobox.pdf"), object_stream_mode=ObjectStreamMode.disable)


def oc_pdf(folder, name, with_as, empty=False):
    pdf = Pdf.new()
    page = text_page(pdf, "Layers", MediaBox=Array([0, 0, 300, 300]))
    unused = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String("unused")))
    used = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String("used")))
    page.Resources.Properties = Dictionary(P1=used)
    page.Contents = pdf.make_stream(b"/OC /P1 BDC 0 0 1 rg 10 10 100 100 re f EMC\n")
    set_pages(pdf, [page])
    selfref = pdf.make_indirect(Array([unused]))
    selfref.append(selfref)
    config = Dictionary(Order=Array([unused, selfref]))
    if with_as:
        config.AS = Array([Dictionary(Event=Name.View, OCGs=Array([used]), Category=Array([Name.View]))])
    pdf.Root.OCProperties = Dictionary(OCGs=Array([] if empty else [unused, used]), D=config)
    pdf.save(os.path.join(folder, name), object_stream_mode=ObjectStreamMode.disable)


def catalog_pdf(folder):
    pdf = Pdf.new()
    page = text_page(pdf, "Catalog", MediaBox=Array([0, 0, 300, 300]))
    set_pages(pdf, [page])
    root = pdf.Root
    root.Threads = Array([])
    root.Caf_E9 = 1
    root.OpenAction = Name.Nothing
    icc = pdf.make_stream(open(ICC, "rb").read(), N=3)
    root.OutputIntents = Array([
        Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("sRGB"),
                   DestOutputProfile=icc),
        Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFX, OutputConditionIdentifier=String("X"),
                   DestOutputProfile=icc),
    ])
    dest = Array([page, Name.Fit])
    leaf1 = pdf.make_indirect(Dictionary(Names=Array([String("a"), dest, String("c"), dest]),
                                         Limits=Array([String("x"), String("y")])))
    leaf2 = pdf.make_indirect(Dictionary(Names=Array([String("d"), dest]), Limits=Array([String("q")])))
    js = pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String("app.alert(1)")))
    root.Names = Dictionary(
        Dests=Dictionary(Kids=Array([leaf1, leaf2]), Limits=Array([String("a"), String("d")])),
        JavaScript=Dictionary(Names=Array([String("js"), js])))
    pdf.docinfo = pdf.make_indirect(Dictionary(Author=String("Someone"), Trapped=Name("/True"),
                                                Keywords=Name.NotAString))

    # A field chain a > b whose b does not list the widget c below it.
    a = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("a"), DA=String("/Helv 0 Tf 0 g")))
    b = pdf.make_indirect(Dictionary(T=String("b"), V=String("value"), Parent=a, Kids=Array([])))
    a.Kids = Array([b])
    c = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, T=String("c"), Parent=b, F=4,
                                     Rect=Array([10, 10, 60, 30]), P=page))
    # Two widgets of the root r, which Fields does not list.
    r = pdf.make_indirect(Dictionary(FT=Name.Btn, T=String("r"), Ff=32768))
    k1 = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Parent=r, F=4,
                                      Rect=Array([10, 40, 30, 60]), P=page))
    k2 = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Parent=r, F=4,
                                      Rect=Array([40, 40, 60, 60]), P=page))
    r.Kids = Array([k1, k2])
    page.Annots = Array([c, k1, k2])
    root.AcroForm = Dictionary(Fields=Array([a]))
    root.NeedsRendering = False
    root.Requirements = Array([Dictionary(Type=Name.Requirement, S=Name.EnableJavaScripts)])
    for name in ("catalog.pdf", "collection.pdf"):
        if name == "collection.pdf":
            root.Collection = Dictionary(Type=Name.Collection, View=Name.C, Navigator=Dictionary(),
                                         Colors=Dictionary(), Schema=Dictionary(Type=Name.CollectionSchema))
        path = os.path.join(folder, name)
        pdf.save(path, object_stream_mode=ObjectStreamMode.disable, compress_streams=False)
        with open(path, "rb") as f:
            data = f.read()
        # A catalog key that is no UTF-8 (same length, so the offsets stay).
        data = data.replace(b"/Caf_E9", b"/Caf#E9")
        with open(path, "wb") as f:
            f.write(data)


def item(pdf, title, **entries):
    return pdf.make_indirect(Dictionary(Title=String(title), **entries))


def chain(parent, items):
    parent.First = items[0]
    parent.Last = items[-1]
    for i, it in enumerate(items):
        it.Parent = parent
        if i > 0:
            it.Prev = items[i - 1]
        if i + 1 < len(items):
            it.Next = items[i + 1]


def outline_pdfs(folder):
    pdf = Pdf.new()
    page = text_page(pdf, "Outline", MediaBox=Array([0, 0, 300, 300]))
    set_pages(pdf, [page])
    root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    items = [item(pdf, "Item %d" % n, Dest=Array([page, Name.Fit])) for n in range(10000)]
    chain(root, items)
    # Wrong links and counts: the output writes them anew.
    root.Count = 7
    root.Last = items[5]
    items[42].Prev = items[7]
    pdf.Root.Outlines = root
    pdf.save(os.path.join(folder, "outline_big.pdf"), object_stream_mode=ObjectStreamMode.generate)

    pdf = Pdf.new()
    page = text_page(pdf, "Outline", MediaBox=Array([0, 0, 300, 300]))
    set_pages(pdf, [page])
    root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    # Top level: Loop (its children's last Next leads back to its first), Closed, Two.
    loop = item(pdf, "Loop")
    l1, l2, l3 = item(pdf, "L1"), item(pdf, "L2"), item(pdf, "L3")
    chain(loop, [l1, l2, l3])
    l3.Next = l1
    closed = item(pdf, "Closed", Count=-3)
    c1, c2, c3 = item(pdf, "C1"), item(pdf, "C2", Count=2), item(pdf, "C3")
    chain(closed, [c1, c2, c3])
    c21, c22 = item(pdf, "C21"), item(pdf, "C22")
    chain(c2, [c21, c22])
    c1.Count = 99
    # Shared is listed under Closed's child C3 first, then again under Two.
    shared = item(pdf, "Shared")
    chain(c3, [shared])
    two = item(pdf, "Two")
    t1 = item(pdf, "T1")
    chain(two, [t1, shared])
    # A GoTo action as Dest, and an SE to a structure element the output does not have.
    elem = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P))
    goto = item(pdf, "GoTo", Dest=Dictionary(S=Name.GoTo, D=Array([page, Name.Fit])), SE=elem)
    chain(root, [loop, closed, two, goto])
    pdf.Root.Outlines = root
    pdf.save(os.path.join(folder, "outline_bad.pdf"), object_stream_mode=ObjectStreamMode.disable)


def tree_pdfs(folder):
    def tree(name, build):
        pdf = Pdf.new()
        one, two, three = (text_page(pdf, t, MediaBox=Array([0, 0, 612, 792])) for t in ("One", "Two", "Three"))
        root = pdf.Root.Pages
        build(pdf, root, one, two, three)
        pdf.save(os.path.join(folder, name), object_stream_mode=ObjectStreamMode.disable)

    def count(pdf, root, one, two, three):
        set_pages(pdf, [one, two, three])
        root.Count = 5
    tree("tree_count.pdf", count)

    def shared(pdf, root, one, two, three):
        set_pages(pdf, [one, two])
        link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([72, 700, 200, 720]), F=4,
                                            Border=Array([0, 0, 0]), Dest=Array([two, Name.Fit]), P=one))
        square = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([72, 500, 200, 520]),
                                              F=4, C=Array([1, 0, 0]), P=one))
        one.Annots = Array([link, square])
        # Tagged: page One's text is the one paragraph of the structure tree.
        one.Contents = pdf.make_stream(b"/P <</MCID 0>> BDC BT /F1 18 Tf 72 700 Td (One) Tj ET EMC\n")
        one.StructParents = 0
        tree_root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
        paragraph = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=tree_root, Pg=one, K=0))
        tree_root.K = paragraph
        tree_root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([paragraph])])))
        tree_root.ParentTreeNextKey = 1
        pdf.Root.StructTreeRoot = tree_root
        pdf.Root.MarkInfo = Dictionary(Marked=True)
        root.Kids = Array([one, two, one])
        root.Count = 3
    tree("tree_shared.pdf", shared)

    def cycle(pdf, root, one, two, three):
        node = pdf.make_indirect(Dictionary(Type=Name.Pages, Parent=root, Count=2))
        node.Kids = Array([root, one, two])
        one.Parent = node
        two.Parent = node
        three.Parent = root
        root.Kids = Array([node, three])
        root.Count = 4
    tree("tree_cycle.pdf", cycle)

    def lost(pdf, root, one, two, three):
        root.Kids = Array([5, Name.NoPage])
        root.Count = 2
    tree("tree_lost.pdf", lost)


def main():
    folder = sys.argv[1]
    pages_pdf(folder)
    oc_pdf(folder, "oc_used.pdf", True)
    oc_pdf(folder, "oc_unused.pdf", False)
    oc_pdf(folder, "oc_empty.pdf", False, empty=True)
    catalog_pdf(folder)
    outline_pdfs(folder)
    tree_pdfs(folder)


if __name__ == "__main__":
    main()
