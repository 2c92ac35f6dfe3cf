"""Fixtures of the typed walk over forms, signatures and the logical structure, made at
test time.

reportlab.pdf, fitz.pdf, tree.pdf: the form fixtures of the forms tests (reportlab's
acroForm, PyMuPDF widgets, a hand-made field tree with merged and separate widgets).
signed.pdf: hand-made signatures (pikepdf): a signature field merged with its widget whose
value has ByteRange and Contents placeholders, a signing time, build properties and a
DocMDP reference; a signature field with a separate widget whose value has a usage-rights
reference; an unsigned signature field; a text field; XFA as packets; the catalog's Perms
(DocMDP, UR3) and a DSS with certificates, CRLs and OCSP responses.
tagged.pdf: a tagged document of two pages (pikepdf): a Document element over headings,
paragraphs, a figure, a list and a link whose kids are marked-content identifiers, a
marked-content reference into a form XObject (Stm, StmOwn), marked-content references to
page content and an object reference to a link annotation; the parent tree (arrays per
page, an element for the annotation), the ID tree, a role map and a class map.
big-tagged.pdf PAGES: the same shape repeated over many pages (the walk of a larger tree).

Usage: pdfcontext_forms_fixtures.py FOLDER [PAGES]
"""
import importlib.util
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

HERE = os.path.dirname(os.path.abspath(__file__))


def forms_fixtures():
    path = os.path.join(HERE, "..", "forms", "pdfforms_peers_fixtures.py")
    spec = importlib.util.spec_from_file_location("pdfforms_peers_fixtures", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def stream(pdf, data, **entries):
    return pdf.make_stream(data, **entries)


def signed(path):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    page.Annots = Array()
    fields = Array()

    def annot(d):
        d.Type = Name.Annot
        d.Subtype = Name.Widget
        d.P = page
        o = pdf.make_indirect(d)
        page.Annots.append(o)
        return o

    ap = Dictionary(N=stream(pdf, b"0 0 1 rg 0 0 100 20 re f", Type=Name.XObject, Subtype=Name.Form,
                             BBox=[0, 0, 100, 20]))
    # A certification signature: placeholders as a signer writes them before signing.
    docmdp = pdf.make_indirect(Dictionary(
        Type=Name.Sig, Filter=Name("/Adobe.PPKLite"), SubFilter=Name("/adbe.pkcs7.detached"),
        ByteRange=Array([0, 100, 200, 300]), Contents=String(b"\x00" * 64), M=String("D:20240101120000Z"),
        Name=String("Signer"), Reason=String("certify"),
        Reference=Array([Dictionary(Type=Name.SigRef, TransformMethod=Name.DocMDP,
                                    TransformParams=Dictionary(Type=Name.TransformParams, P=2, V=Name("/1.2")),
                                    Data=pdf.Root)]),
        Prop_Build=Dictionary(Filter=Dictionary(Name=Name("/Adobe.PPKLite")),
                              App=Dictionary(Name=Name("/Vorlex"), REx=String("1.0")))))
    sig1 = annot(Dictionary(FT=Name.Sig, T=String("certify"), V=docmdp, F=4, Rect=[10, 700, 110, 720], AP=ap))
    fields.append(sig1)
    # A usage-rights signature on a field whose widget is a separate kid.
    ur = pdf.make_indirect(Dictionary(
        Type=Name.Sig, Filter=Name("/Adobe.PPKLite"), SubFilter=Name("/adbe.pkcs7.detached"),
        ByteRange=Array([0, 10, 20, 30]), Contents=String(b"\x00" * 32), M=String("D:20240102120000Z"),
        Reference=Array([Dictionary(Type=Name.SigRef, TransformMethod=Name.FieldMDP,
                                    TransformParams=Dictionary(Action=Name.All)),
                         Dictionary(Type=Name.SigRef, TransformMethod=Name.UR,
                                    TransformParams=Dictionary(Document=Array([Name.FullSave])))])))
    sig2 = pdf.make_indirect(Dictionary(FT=Name.Sig, T=String("rights"), V=ur))
    w2 = annot(Dictionary(Rect=[10, 650, 110, 670], F=4, Parent=sig2))
    sig2.Kids = Array([w2])
    fields.append(sig2)
    # An unsigned signature field.
    fields.append(annot(Dictionary(FT=Name.Sig, T=String("empty"), Rect=[10, 600, 110, 620])))
    fields.append(annot(Dictionary(FT=Name.Tx, T=String("text"), V=String("hello"), Rect=[200, 700, 300, 720])))
    pdf.Root.AcroForm = pdf.make_indirect(Dictionary(
        Fields=fields, SigFlags=3,
        XFA=Array([String("template"), stream(pdf, b"<template/>"), String("datasets"), stream(pdf, b"<data/>")])))
    pdf.Root.Perms = Dictionary(DocMDP=docmdp, UR3=ur)
    pdf.Root.DSS = pdf.make_indirect(Dictionary(
        Type=Name.DSS,
        Certs=Array([stream(pdf, b"0\x82cert-one"), stream(pdf, b"0\x82cert-two")]),
        CRLs=Array([stream(pdf, b"0\x82crl")]),
        OCSPs=Array([stream(pdf, b"0\x82ocsp")]),
        VRI=Dictionary()))
    pdf.save(path)


STRUCTURE = [
    # (structure type, how its content is referenced)
    ("H1", "mcid"),
    ("P", "mcid"),
    ("Heading", "mcr"),      # role-mapped to H2
    ("Figure", "form"),      # a marked-content reference into a form XObject
    ("L", "list"),           # list items with MCIDs in an array
    ("Link", "objr"),        # an MCID and an object reference to a link annotation
]


def tagged(path, pages=2):
    pdf = pikepdf.new()
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    document = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    root.K = document
    doc_kids = Array()
    document.K = doc_kids
    nums = Array()
    ids = Array()
    next_key = 0
    for n in range(pages):
        pdf.add_blank_page(page_size=(612, 792))
        page = pdf.pages[n].obj
        content = []
        mcid = 0
        parents = Array()

        def elem(s, parent, **entries):
            d = pdf.make_indirect(Dictionary(S=Name("/" + s), P=parent, **entries))
            return d

        form = stream(pdf, b"/Artifact BMC EMC /P <</MCID 0>> BDC 0 0 5 5 re f EMC", Type=Name.XObject,
                      Subtype=Name.Form, BBox=[0, 0, 10, 10], StructParents=next_key + 1)
        page.Resources = Dictionary(XObject=Dictionary(Fm0=form))
        link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=[10, 10, 50, 30],
                                            StructParent=next_key + 2,
                                            A=Dictionary(S=Name.URI, URI=String("https://example.org/"))))
        page.Annots = Array([link])
        for s, how in STRUCTURE:
            e = elem(s, document)
            doc_kids.append(e)
            if how == "mcid":
                e.Pg = page
                e.K = mcid
                parents.append(e)
                content.append(b"/%s <</MCID %d>> BDC 0 0 10 10 re f EMC" % (s.encode(), mcid))
                mcid += 1
            elif how == "mcr":
                e.K = Dictionary(Type=Name.MCR, Pg=page, MCID=mcid)
                e.ID = String("id-%d" % n)
                ids.extend([String("id-%d" % n), e])
                parents.append(e)
                content.append(b"/H2 <</MCID %d>> BDC EMC" % mcid)
                mcid += 1
            elif how == "form":
                figure = e
                e.Pg = page
                e.K = Dictionary(Type=Name.MCR, Pg=page, MCID=0, Stm=form, StmOwn=link)
                e.Alt = String("a square")
                content.append(b"/Fm0 Do")
            elif how == "list":
                e.Pg = page
                items = Array()
                for _ in range(2):
                    li = elem("LI", e, Pg=page)
                    body = elem("LBody", li, Pg=page, K=Array([mcid]))
                    li.K = Array([body])
                    items.append(li)
                    parents.append(body)
                    content.append(b"/LBody <</MCID %d>> BDC EMC" % mcid)
                    mcid += 1
                e.K = items
            elif how == "objr":
                e.Pg = page
                e.K = Array([mcid, Dictionary(Type=Name.OBJR, Pg=page, Obj=link)])
                parents.append(e)
                content.append(b"/Link <</MCID %d>> BDC EMC" % mcid)
                mcid += 1
                nums.extend([next_key + 2, e])
        page.StructParents = next_key
        page.Contents = stream(pdf, b"\n".join(content))
        nums.extend([next_key, parents, next_key + 1, Array([figure])])
        next_key += 3
    # Nums must be sorted by key.
    pairs = sorted(((int(nums[i]), nums[i + 1]) for i in range(0, len(nums), 2)), key=lambda p: p[0])
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([x for p in pairs for x in p])))
    root.ParentTreeNextKey = next_key
    root.IDTree = Dictionary(Names=ids)
    root.RoleMap = Dictionary(Heading=Name.H2)
    root.ClassMap = Dictionary(Bold=Dictionary(O=Name.Layout, FontWeight=700))
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.save(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    made = lambda name: os.path.join(folder, name)
    if len(sys.argv) > 2:
        tagged(made("big-tagged.pdf"), int(sys.argv[2]))
        return
    forms = forms_fixtures()
    forms.reportlab_form(made("reportlab.pdf"))
    forms.fitz_form(made("fitz.pdf"))
    forms.tree(made("tree.pdf"))
    signed(made("signed.pdf"))
    tagged(made("tagged.pdf"))


if __name__ == "__main__":
    main()
