#!/usr/bin/python3
"""Inputs of splmrg_forms_bench: <folder> <inputs>. Every input has 10 pages, 200 text
fields of the same names (field000 ... field199, 20 widgets with appearances a page,
values that name the input) and a tagged structure of 2,000 paragraph elements below a
Document element, each marking one line of text (MCID) with the parent tree rebuilt per
page, so that every input after the first claims every field name again."""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

PAGES, FIELDS, ELEMENTS = 10, 200, 2000

folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
for n in range(count):
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    document = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    root.K = document
    kids = Array()
    nums = Array()
    per_page = ELEMENTS // PAGES
    for p in range(PAGES):
        ops = []
        parents = Array()
        for k in range(per_page):
            y = 780 - 3.8 * k
            ops.append(b"/P <</MCID %d>> BDC BT /F1 3 Tf 20 %.1f Td (Input %d line %d) Tj ET EMC" % (k, y, n, k))
        page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                       Resources=Dictionary(Font=Dictionary(F1=font)),
                                       Contents=pdf.make_stream(b"\n".join(ops)), StructParents=p))
        pdf.pages.append(page)
        pobj = pdf.pages[-1].obj
        for k in range(per_page):
            elem = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=document, Pg=pobj, K=k))
            kids.append(elem)
            parents.append(elem)
        nums.append(p)
        nums.append(pdf.make_indirect(parents))
    document.K = kids
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=nums))
    root.ParentTreeNextKey = PAGES
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en-GB")

    fields = Array()
    per_page_fields = FIELDS // PAGES
    for f in range(FIELDS):
        p = f // per_page_fields
        y = 700 - 30 * (f % per_page_fields)
        value = "input %d field %d" % (n, f)
        ap = pdf.make_stream(b"/Tx BMC BT /F1 9 Tf 2 4 Td (" + value.encode() + b") Tj ET EMC", Type=Name.XObject,
                             Subtype=Name.Form, BBox=Array([0, 0, 200, 16]),
                             Resources=Dictionary(Font=Dictionary(F1=font)))
        field = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("field%03d" % f), V=String(value),
                                             DA=String("/F1 9 Tf 0 g"), Type=Name.Annot, Subtype=Name.Widget,
                                             Rect=Array([380, y, 580, y + 16]), F=4, AP=Dictionary(N=ap),
                                             P=pdf.pages[p].obj))
        fields.append(field)
        page = pdf.pages[p].obj
        if "/Annots" not in page:
            page.Annots = Array()
        page.Annots.append(field)
    pdf.Root.AcroForm = Dictionary(Fields=fields, DR=Dictionary(Font=Dictionary(F1=font)), DA=String("/F1 0 Tf 0 g"))
    pdf.save(os.path.join(folder, "in-%03d.pdf" % n))
