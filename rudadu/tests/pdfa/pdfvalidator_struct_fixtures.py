#!/usr/bin/python3
# Tagged documents written by pikepdf for the structure checks. tagged.pdf is sound: two
# pages whose content marks a heading, a paragraph, a Span with ActualText, a figure (a
# form XObject with its own parent-tree entry and MCR children naming it) and an
# artifact; a Link annotation with its OBJR; a RoleMap (Chapter to Sect); a complete
# parent tree. The other files each break one rule of it (see the names below).
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

out = sys.argv[1]


def stream(pdf, data, **entries):
    s = pikepdf.Stream(pdf, data.encode("latin-1"))
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return s


def build(variant):
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    chapter = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name("/Chapter"), P=doc))
    doc.K = Array([chapter])
    root.K = doc
    root.RoleMap = Dictionary(Chapter=Name.Sect)
    kids = Array()
    nums = Array()
    for n in range(2):
        page = pdf.add_blank_page(page_size=(200, 200))
        form = stream(pdf, "/P <</MCID 0>> BDC BT /F1 8 Tf 0 0 Td (in the form) Tj ET EMC\n",
                      Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 100, 100]),
                      Resources=Dictionary(Font=Dictionary(F1=font)), StructParents=10 + n)
        form = pdf.make_indirect(form)
        content = ("/H1 <</MCID 0>> BDC BT /F1 12 Tf 20 150 Td (Title %d) Tj ET EMC\n"
                   "/P <</MCID 1>> BDC BT /F1 10 Tf 20 120 Td (Body text) Tj ET EMC\n"
                   "/Span <</MCID 2 /ActualText (Spelled out)>> BDC BT /F1 10 Tf 20 100 Td (S.O.) Tj ET EMC\n"
                   "/Figure <</MCID 3>> BDC q 1 0 0 1 20 20 cm /Fm0 Do Q EMC\n"
                   "/Artifact BMC 0 0 5 5 re f EMC\n") % (n + 1)
        page.obj.Contents = pdf.make_indirect(stream(pdf, content))
        page.obj.Resources = Dictionary(Font=Dictionary(F1=font), XObject=Dictionary(Fm0=form))
        page.obj.StructParents = n
        page.obj.Tabs = Name.S
        pg = page.obj
        h1 = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.H1, P=chapter, Pg=pg, K=0))
        p = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=chapter, Pg=pg, K=1))
        span = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Span, P=chapter, Pg=pg, K=2,
                                            ActualText=String("Spelled out")))
        fig = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Figure, P=chapter, Pg=pg,
                                           Alt=String("A figure")))
        inner = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=fig, Pg=pg,
                                             K=Dictionary(Type=Name.MCR, MCID=0, Stm=form)))
        fig.K = Array([3, inner])
        elements = [h1, p, span, fig]
        annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([20, 20, 60, 40]),
                                             F=4, Border=Array([0, 0, 0]), Contents=String("a link"),
                                             StructParent=20 + n,
                                             A=Dictionary(S=Name.URI, URI=String("http://127.0.0.1/"))))
        page.obj.Annots = Array([annot])
        link = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Link, P=chapter, Pg=pg,
                                            K=Dictionary(Type=Name.OBJR, Obj=annot)))
        for e in elements + [link]:
            kids.append(e)
        nums.extend([n, Array(elements)])
        nums.extend([10 + n, Array([inner])])
        nums.extend([20 + n, link])
    chapter.K = kids
    # Keys in order: 0, 1, 10, 11, 20, 21.
    pairs = [(int(nums[i]), nums[i + 1]) for i in range(0, len(nums), 2)]
    pairs.sort(key=lambda kv: kv[0])
    ordered = Array()
    for k, v in pairs:
        ordered.extend([k, v])
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=ordered))
    root.ParentTreeNextKey = 22
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en")

    first = pdf.pages[0].obj
    h1, p, span, fig, link = (chapter.K[i] for i in range(5))
    if variant == "wrong_parent":
        p.P = doc
    elif variant == "parent_tree_hole":
        root.ParentTree.Nums[1][1] = None
    elif variant == "missing_mcid":
        del p.K
    elif variant == "missing_objr":
        link.K = Array()
    elif variant == "custom_type":
        p.S = Name("/Custom")
    elif variant == "rolemap_cycle":
        root.RoleMap = Dictionary(Chapter=Name("/Part2"), Part2=Name("/Chapter"))
    elif variant == "no_parent_tree_key":
        first.StructParents = 7
    elif variant == "shared_child":
        # The heading of page 1 listed under the paragraph as well, its P naming the
        # paragraph: checked once, its P compared on the first (breadth-first) visit,
        # which comes from the chapter.
        p.K = Array([1, h1])
        h1.P = p
    elif variant == "cycle":
        p.K = Array([1, chapter])
    pdf.save(out + "/" + variant + ".pdf")


for v in ["tagged", "wrong_parent", "parent_tree_hole", "missing_mcid", "missing_objr", "custom_type",
          "rolemap_cycle", "no_parent_tree_key", "shared_child", "cycle"]:
    build(v)
