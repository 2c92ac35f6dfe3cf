#!/usr/bin/python3
# Tagged inputs of the structure-merging tests, made with pikepdf into the folder given:
#   tagged_a.pdf  3 pages, Lang en-US, Marked, RoleMap Note->P and Aside->Div; a Document
#                 element over one paragraph per page (MCIDs), a paragraph whose text
#                 spans pages 2 and 3 (MCRs), a link annotation tagged through an OBJR,
#                 and a paragraph listed twice in a page's parent-tree array
#   tagged_b.pdf  2 pages, Lang de-DE, Marked, RoleMap Note->Span and Extra->Div (its
#                 first paragraph is an Extra)
#   inresources.pdf  tagged_a.pdf with a StructParents key in page 1's resources too
#   many.pdf      150 pages, one paragraph each (150 structure parents)
#   deep.pdf      a paragraph under 400 nested Div elements
#   rootentries.pdf  root entries (an unknown key, Namespaces, a role, Lang) that lead
#                 into the pages, and a PronunciationLexicon that does not
#   stmown.pdf    an MCR into a form drawn by the page, the page its StmOwn
#   order.pdf     one element whose K lists an MCR on page 2 before one on page 1, and
#                 a K that is a single MCR dictionary
#   missing.pdf   a page whose StructParents key is not in the parent tree, another
#                 whose entry is an integer
#   marked.pdf    untagged, MarkInfo Marked true
#   cycle.pdf     two elements with P pointing at each other and K listing each other,
#                 one of them listed as a kid of the root; both with Pg; and a third
#                 element under the root
#   selfkid.pdf   an element that is its own kid and its own parent (listed under the
#                 root), and an element under the root
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream

out = sys.argv[1]


def font(pdf):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))


def add_page(pdf, texts, f):
    """A page showing each text in its own marked-content sequence, MCID i for text i."""
    ops = []
    for i, t in enumerate(texts):
        y = 700 - 30 * i
        ops.append("/P <</MCID %d>> BDC BT /F1 14 Tf 72 %d Td (%s) Tj ET EMC" % (i, y, t))
    content = Stream(pdf, ("\n".join(ops) + "\n").encode())
    page = pdf.make_indirect(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                        Resources=Dictionary(Font=Dictionary(F1=f)), Contents=content))
    pdf.pages.append(pikepdf.Page(page))
    return pdf.pages[-1].obj


def elem(pdf, s, parent, page=None, k=None):
    d = Dictionary(Type=Name.StructElem, S=Name("/" + s), P=parent)
    if page is not None:
        d.Pg = page
    if k is not None:
        d.K = k
    return pdf.make_indirect(d)


def root(pdf, lang, rolemap, marked=True):
    r = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot, K=Array([])))
    if rolemap:
        r.RoleMap = Dictionary({"/" + k: Name("/" + v) for k, v in rolemap.items()})
    pdf.Root.StructTreeRoot = r
    if lang:
        pdf.Root.Lang = pikepdf.String(lang)
    if marked:
        pdf.Root.MarkInfo = Dictionary(Marked=True)
    return r


def tagged(name, lang, rolemap, words, first):
    """One paragraph per page under a Document element; the last two pages share one
    more paragraph through MCRs, page 1 carries a tagged link."""
    pdf = pikepdf.new()
    f = font(pdf)
    n = len(words)
    pages = [add_page(pdf, [words[i], words[i] + " more"], f) for i in range(n)]
    r = root(pdf, lang, rolemap)
    doc = elem(pdf, "Document", r, k=Array([]))
    r.K = Array([doc])
    parents = []
    for i, p in enumerate(pages):
        para = elem(pdf, first if i == 0 else "P", doc, p, Array([0]))
        doc.K.append(para)
        parents.append([para])
    # The second text of the last two pages is one paragraph, through MCRs.
    span = elem(pdf, "P", doc, pages[-2],
                Array([Dictionary(Type=Name.MCR, Pg=pages[-2], MCID=1),
                       Dictionary(Type=Name.MCR, Pg=pages[-1], MCID=1)]))
    doc.K.append(span)
    parents[-2].append(span)
    parents[-1].append(span)
    for i in range(n - 2):
        # Page i's second text belongs to its own paragraph too: listed twice.
        doc.K[i].K = Array([0, 1])
        parents[i].append(doc.K[i])
    # A tagged link on page 1.
    link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([72, 650, 200, 670]),
                                        Border=Array([0, 0, 0]), StructParent=100,
                                        A=Dictionary(S=Name.URI, URI=pikepdf.String("https://example.org/"))))
    pages[0].Annots = Array([link])
    lnk = elem(pdf, "Link", doc, pages[0],
               Array([Dictionary(Type=Name.OBJR, Obj=link, Pg=pages[0])]))
    doc.K.append(lnk)
    nums = Array([])
    for i, p in enumerate(pages):
        p.StructParents = i
        nums.append(i)
        nums.append(Array(parents[i]))
    nums.append(100)
    nums.append(lnk)
    r.ParentTree = pdf.make_indirect(Dictionary(Nums=nums))
    r.ParentTreeNextKey = 101
    pdf.save(out + "/" + name)


tagged("tagged_a.pdf", "en-US", {"Note": "P", "Aside": "Div"}, ["Alpha", "Bravo", "Charlie"], "Note")
tagged("tagged_b.pdf", "de-DE", {"Note": "Span", "Extra": "Div"}, ["Delta", "Echo"], "Extra")

# inresources.pdf: tagged_a.pdf with a StructParents key in page 1's resources too, where
# a page dictionary closed too late leaves it.
pdf = pikepdf.open(out + "/tagged_a.pdf")
pdf.pages[0].obj.Resources.StructParents = 0
pdf.save(out + "/inresources.pdf")

# order.pdf: K of "Quote" lists page 2's MCR first.
pdf = pikepdf.new()
f = font(pdf)
p1 = add_page(pdf, ["First page text"], f)
p2 = add_page(pdf, ["Second page text", "Single"], f)
r = root(pdf, "en", None)
q = elem(pdf, "Quote", r, p1, Array([Dictionary(Type=Name.MCR, Pg=p2, MCID=0),
                                      Dictionary(Type=Name.MCR, Pg=p1, MCID=0)]))
single = elem(pdf, "Span", r, p2, Dictionary(Type=Name.MCR, Pg=p2, MCID=1))
r.K = Array([q, single])
p1.StructParents = 0
p2.StructParents = 1
r.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([q]), 1, Array([q, single])])))
pdf.save(out + "/order.pdf")

# missing.pdf: page 1 key 5 absent, page 2's entry an integer, page 3 fine.
pdf = pikepdf.new()
f = font(pdf)
ps = [add_page(pdf, [t], f) for t in ("Gone", "Wrong", "Kept")]
r = root(pdf, None, None)
e = elem(pdf, "P", r, ps[2], Array([0]))
r.K = Array([e])
ps[0].StructParents = 5
ps[1].StructParents = 1
ps[2].StructParents = 2
r.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([1, 42, 2, Array([e])])))
pdf.save(out + "/missing.pdf")

# marked.pdf: untagged but claims to be marked.
pdf = pikepdf.new()
add_page(pdf, ["Plain"], font(pdf))
pdf.Root.MarkInfo = Dictionary(Marked=True)
pdf.save(out + "/marked.pdf")

# cycle.pdf: A under the root, B's parent A, A's parent B; each lists the other as kid.
pdf = pikepdf.new()
f = font(pdf)
p1 = add_page(pdf, ["Cycle one", "Cycle two", "Rooted"], f)
r = root(pdf, None, None)
a = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, Pg=p1))
b = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Span, Pg=p1))
a.P = b
b.P = a
a.K = Array([b, 0])
b.K = Array([a, 1])
c = elem(pdf, "P", r, p1, Array([2]))
r.K = Array([a, c])
p1.StructParents = 0
r.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([a, b, c])])))
pdf.save(out + "/cycle.pdf")

# selfkid.pdf: an element that is its own parent and kid.
pdf = pikepdf.new()
f = font(pdf)
p1 = add_page(pdf, ["Self", "Rooted"], f)
r = root(pdf, None, None)
s = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, Pg=p1))
s.P = s
s.K = Array([s, 0])
c = elem(pdf, "P", r, p1, Array([1]))
r.K = Array([s, c])
p1.StructParents = 0
r.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([s, c])])))
pdf.save(out + "/selfkid.pdf")

# many.pdf: 150 pages, a paragraph each under a Sect.
pdf = pikepdf.new()
f = font(pdf)
r = root(pdf, "en", None)
sect = elem(pdf, "Sect", r, k=Array([]))
r.K = Array([sect])
nums = Array([])
for i in range(150):
    p = add_page(pdf, ["Page %d" % (i + 1)], f)
    e = elem(pdf, "P", sect, p, Array([0]))
    sect.K.append(e)
    p.StructParents = i
    nums.append(i)
    nums.append(Array([e]))
r.ParentTree = pdf.make_indirect(Dictionary(Nums=nums))
pdf.save(out + "/many.pdf")

# deep.pdf: a chain of 400 nested Div elements down to the paragraph on the page.
pdf = pikepdf.new()
f = font(pdf)
p = add_page(pdf, ["Deep down"], f)
r = root(pdf, None, None)
parent = r
chain = []
for i in range(400):
    e = elem(pdf, "Div", parent, k=Array([]))
    if chain:
        chain[-1].K.append(e)
    else:
        r.K = Array([e])
    chain.append(e)
    parent = e
leaf = elem(pdf, "P", parent, p, Array([0]))
chain[-1].K.append(leaf)
p.StructParents = 0
r.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([leaf])])))
pdf.save(out + "/deep.pdf")

# rootentries.pdf: root entries that lead to the pages (an unknown key over the elements,
# Namespaces holding a page, a role mapped to a page, Lang a page), and a known entry
# that does not.
pdf = pikepdf.new()
f = font(pdf)
p1 = add_page(pdf, ["Root one"], f)
p2 = add_page(pdf, ["Root two"], f)
r = root(pdf, None, {"Note": "P"})
e1 = elem(pdf, "P", r, p1, Array([0]))
e2 = elem(pdf, "Note", r, p2, Array([0]))
r.K = Array([e1, e2])
r.Private = Array([e1, e2])
r.Namespaces = Array([Dictionary(NS=pikepdf.String("urn:x"), Page=p2)])
r.PronunciationLexicon = Array([])
r.RoleMap.Odd = p1
pdf.Root.Lang = p2
p1.StructParents = 0
p2.StructParents = 1
r.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([e1]), 1, Array([e2])])))
pdf.save(out + "/rootentries.pdf")

# stmown.pdf: the page draws a form whose content is marked; the element's MCR names the
# form as Stm and the page as StmOwn.
pdf = pikepdf.new()
f = font(pdf)
form = Stream(pdf, b"/P <</MCID 0>> BDC BT /F1 14 Tf 10 10 Td (In the form) Tj ET EMC\n")
form.Type = Name.XObject
form.Subtype = Name.Form
form.BBox = Array([0, 0, 300, 100])
form.Resources = Dictionary(Font=Dictionary(F1=f))
form = pdf.make_indirect(form)
page = pdf.make_indirect(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                    Resources=Dictionary(XObject=Dictionary(Fm0=form)),
                                    Contents=Stream(pdf, b"q 1 0 0 1 72 600 cm /Fm0 Do Q\n")))
pdf.pages.append(pikepdf.Page(page))
p1 = pdf.pages[0].obj
r = root(pdf, None, None)
e = elem(pdf, "P", r, p1, Array([Dictionary(Type=Name.MCR, Stm=form, StmOwn=p1, MCID=0)]))
r.K = Array([e])
p1.StructParents = 0
r.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([e])])))
pdf.save(out + "/stmown.pdf")
