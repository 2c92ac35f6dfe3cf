#!/usr/bin/python3
"""Writes the inputs of the document copier tests into a folder: pdfcopy_fixtures.py DIR [NAME...]
(only the files named, when names are given; every file else).

pages.pdf     five pages; MediaBox, CropBox, Rotate 270 and an indirect resource dictionary
              inherited from the page-tree root, page 2 with its own Rotate 90, page 3 with
              a link annotation to page 5, named destinations in /Names /Dests.
outline.pdf   three pages and 9,900 outline items: 300 top-level items of 32 children,
              every third top-level item closed; destinations to the pages.
loop.pdf      three outline items whose third's Next leads back to the first.
deep.pdf      an outline nested 300 levels deep (one child per level), all open.
beads.pdf     two threads over three pages: a ring of three beads, and a ring whose N chain
              runs A, B, C, B (never back to A).
struct.pdf    a tagged document: structure tree root with a Document element, paragraphs
              with marked content on two pages, a parent tree and role map.
small-open.pdf, small-closed.pdf, small-nocount.pdf
              three top-level items, the second with two children and Count 2, -2 or none.
empty.pdf     no page.
pdfa.pdf      one page with XMP metadata claiming PDF/A-2b (pdfaid part and conformance).
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def font(pdf):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))


def pages(count, inherited=True, texts=None):
    pdf = pikepdf.new()
    resources = pdf.make_indirect(Dictionary(Font=Dictionary(F1=font(pdf))))
    root = pdf.Root.Pages
    if inherited:
        root.Resources = resources
        root.MediaBox = Array([0, 0, 400, 500])
    for n in range(1, count + 1):
        text = (texts[n - 1] if texts else 'Page %d' % n).encode()
        content = b'BT /F1 24 Tf 40 400 Td (' + text + b') Tj ET 0 0 1 rg 30 30 %d 40 re f' % (20 * n)
        page = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=root, Contents=pdf.make_stream(content)))
        if not inherited:
            page.Resources = resources
            page.MediaBox = Array([0, 0, 400, 500])
        root.Kids.append(page)
        root.Count = n
    return pdf


def link(items):
    for a, b in zip(items, items[1:]):
        a.Next = b
        b.Prev = a


def write_pages(out):
    pdf = pages(5)
    root = pdf.Root.Pages
    root.CropBox = Array([10, 10, 390, 490])
    root.Rotate = 270
    kids = root.Kids
    kids[1].Rotate = 90
    annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([30, 30, 130, 70]),
                                         Border=Array([0, 0, 1]), Dest=Array([kids[4], Name.Fit])))
    kids[2].Annots = Array([annot])
    names = Array()
    for n in range(5):
        names.append(String('dest%d' % (n + 1)))
        names.append(Array([kids[n], Name.XYZ, 0, 500, 0]))
    pdf.Root.Names = Dictionary(Dests=pdf.make_indirect(Dictionary(Names=names)))
    pdf.save(os.path.join(out, 'pages.pdf'))


def write_outline(out):
    pdf = pages(3)
    kids = pdf.Root.Pages.Kids
    root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    tops = []
    visible = 0
    # A chain of siblings longer than the copier's deferral depth (256), thousands of
    # items in all; more would only keep the peers busy longer.
    for t in range(300):
        top = pdf.make_indirect(Dictionary(Title=String('Item %d' % t), Parent=root,
                                           Dest=Array([kids[t % 3], Name.Fit])))
        children = [pdf.make_indirect(Dictionary(Title=String('Item %d.%d' % (t, c)), Parent=top,
                                                 Dest=Array([kids[c % 3], Name.Fit]))) for c in range(32)]
        link(children)
        top.First = children[0]
        top.Last = children[-1]
        closed = t % 3 == 2
        top.Count = -32 if closed else 32
        visible += 1 if closed else 33
        tops.append(top)
    link(tops)
    root.First = tops[0]
    root.Last = tops[-1]
    root.Count = visible
    pdf.Root.Outlines = root
    pdf.save(os.path.join(out, 'outline.pdf'))


def write_loop(out):
    pdf = pages(3)
    kids = pdf.Root.Pages.Kids
    root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    items = [pdf.make_indirect(Dictionary(Title=String('Loop %d' % n), Parent=root,
                                          Dest=Array([kids[n], Name.Fit]))) for n in range(3)]
    link(items)
    items[2].Next = items[0]
    root.First = items[0]
    root.Last = items[2]
    root.Count = 3
    pdf.Root.Outlines = root
    pdf.save(os.path.join(out, 'loop.pdf'))


def write_deep(out):
    pdf = pages(1)
    page = pdf.Root.Pages.Kids[0]
    root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    parent = root
    chain = []
    for level in range(300):
        item = pdf.make_indirect(Dictionary(Title=String('Level %d' % (level + 1)), Parent=parent,
                                            Dest=Array([page, Name.Fit])))
        parent.First = item
        parent.Last = item
        chain.append(parent)
        parent = item
    for n, node in enumerate(chain):
        node.Count = 300 - n
    pdf.Root.Outlines = root
    pdf.save(os.path.join(out, 'deep.pdf'))


def write_small(out):
    for name, count in (('open', 2), ('closed', -2), ('nocount', None)):
        pdf = pages(3)
        kids = pdf.Root.Pages.Kids
        root = pdf.make_indirect(Dictionary(Type=Name.Outlines))
        tops = [pdf.make_indirect(Dictionary(Title=String('Top %d' % n), Parent=root,
                                             Dest=Array([kids[n], Name.Fit]))) for n in range(3)]
        link(tops)
        children = [pdf.make_indirect(Dictionary(Title=String('Child %d' % n), Parent=tops[1],
                                                 Dest=Array([kids[n], Name.Fit]))) for n in range(2)]
        link(children)
        tops[1].First = children[0]
        tops[1].Last = children[1]
        if count is not None:
            tops[1].Count = count
        root.First = tops[0]
        root.Last = tops[2]
        root.Count = 5 if count == 2 else 3
        pdf.Root.Outlines = root
        pdf.save(os.path.join(out, 'small-%s.pdf' % name))
    pikepdf.new().save(os.path.join(out, 'empty.pdf'))


def bead(pdf, page, rect):
    return pdf.make_indirect(Dictionary(Type=Name.Bead, P=page, R=Array(rect)))


def write_beads(out):
    pdf = pages(3)
    kids = pdf.Root.Pages.Kids
    ring = [bead(pdf, kids[n], [20, 20 + n, 200, 200]) for n in range(3)]
    thread = pdf.make_indirect(Dictionary(Type=Name.Thread, I=Dictionary(Title=String('Ring'))))
    for n, b in enumerate(ring):
        b.T = thread
        b.N = ring[(n + 1) % 3]
        b.V = ring[(n - 1) % 3]
    thread.F = ring[0]
    inner = [bead(pdf, kids[n], [30, 30, 300, 300 + n]) for n in range(3)]
    broken = pdf.make_indirect(Dictionary(Type=Name.Thread, I=Dictionary(Title=String('Inner loop'))))
    for b in inner:
        b.T = broken
    inner[0].N = inner[1]
    inner[1].N = inner[2]
    inner[2].N = inner[1]
    inner[0].V = inner[2]
    inner[1].V = inner[0]
    inner[2].V = inner[1]
    broken.F = inner[0]
    for n in range(3):
        kids[n].B = Array([ring[n], inner[n]])
    pdf.Root.Threads = Array([thread, broken])
    pdf.save(os.path.join(out, 'beads.pdf'))


def write_struct(out):
    pdf = pikepdf.new()
    root = pdf.Root.Pages
    resources = Dictionary(Font=Dictionary(F1=font(pdf)))
    tree = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    document = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=tree))
    elements = Array()
    nums = Array()
    for n in range(2):
        content = (b'/P <</MCID 0>> BDC BT /F1 18 Tf 40 400 Td (Paragraph %d a) Tj ET EMC '
                   b'/P <</MCID 1>> BDC BT /F1 18 Tf 40 300 Td (Paragraph %d b) Tj ET EMC' % (n, n))
        page = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=root, MediaBox=Array([0, 0, 400, 500]),
                                            Resources=resources, Contents=pdf.make_stream(content),
                                            StructParents=n))
        root.Kids.append(page)
        root.Count = n + 1
        paras = []
        for m in range(2):
            para = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.MyPara, P=document, Pg=page, K=m,
                                                T=String('Para %d.%d' % (n, m))))
            paras.append(para)
            elements.append(para)
        nums.append(n)
        nums.append(Array(paras))
    document.K = elements
    tree.K = document
    tree.ParentTree = pdf.make_indirect(Dictionary(Nums=nums))
    tree.ParentTreeNextKey = 2
    tree.RoleMap = Dictionary(MyPara=Name.P)
    pdf.Root.StructTreeRoot = tree
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.save(os.path.join(out, 'struct.pdf'))


XMP = b'''<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"
    xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/">
   <pdfaid:part>2</pdfaid:part>
   <pdfaid:conformance>B</pdfaid:conformance>
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Copied title</rdf:li></rdf:Alt></dc:title>
   <pdf:Producer>Old producer</pdf:Producer>
   <xmp:CreateDate>2020-01-02T03:04:05Z</xmp:CreateDate>
   <xmp:ModifyDate>2021-01-02T03:04:05Z</xmp:ModifyDate>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>'''


def write_pdfa(out):
    pdf = pages(1)
    pdf.Root.Metadata = pdf.make_stream(XMP, Type=Name.Metadata, Subtype=Name.XML)
    pdf.trailer.Info = pdf.make_indirect(Dictionary(Title=String('Copied title'), Producer=String('Old producer'),
                                                    Author=String('Someone'),
                                                    CreationDate=String('D:20200102030405Z'),
                                                    ModDate=String('D:20210102030405Z')))
    pdf.save(os.path.join(out, 'pdfa.pdf'))


WRITERS = {
    'pages.pdf': write_pages,
    'outline.pdf': write_outline,
    'loop.pdf': write_loop,
    'deep.pdf': write_deep,
    'beads.pdf': write_beads,
    'small-open.pdf': write_small,
    'small-closed.pdf': write_small,
    'small-nocount.pdf': write_small,
    'empty.pdf': write_small,
    'struct.pdf': write_struct,
    'pdfa.pdf': write_pdfa,
}


def main():
    out = sys.argv[1]
    writers = []
    for name in sys.argv[2:] or WRITERS:
        if WRITERS[name] not in writers:
            writers.append(WRITERS[name])
    for write in writers:
        write(out)


if __name__ == '__main__':
    main()
