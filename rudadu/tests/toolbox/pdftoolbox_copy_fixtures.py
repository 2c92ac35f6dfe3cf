#!/usr/bin/python3
"""Fixtures of the toolbox copy tests: pdftoolbox_copy_fixtures.py DIR.

annotated.pdf   four pages (rotations 0, 90, 180, 270) drawn by reportlab, each with a
                link, a square with an appearance, a note with a pop-up and a reply
                ("IRT"), a stamp and a file attachment; optional content on page 1; an
                outline tree of three levels; viewer settings.
plain.pdf       one page without annotations, outlines or viewer settings.
forms.pdf       an AcroForm with a field of every kind (text, comb text, push button,
                check box, radio buttons, list box, combo box) and a sub form with
                three text fields, on one page, appearances made by reportlab.
emb_*.pdf       embedded files in name trees: PDF/A-1b and PDF/A-2b files
                (emb_pdfa12.pdf), a PDF/A-3b file (emb_pdfa3.pdf), a text file
                (emb_text.pdf), an encrypted PDF (emb_encrypted.pdf), a tree whose root
                has "Kids" that lead back to the root (emb_loop.pdf), a PDF/A-2b input
                with a text file (emb_from_pdfa2.pdf), a PDF/A-1b input with a text file
                (emb_pdfa1_input.pdf).
"""
import io
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.lib.colors import blue, green, red
from reportlab.pdfgen import canvas


def pdfa(pdf, part, conformance="B"):
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = str(part)
        meta["pdfaid:conformance"] = conformance


def small_pdf(part=None, encrypted=False):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(100, 100))
    if part:
        pdfa(pdf, part)
    data = io.BytesIO()
    if encrypted:
        pdf.save(data, encryption=pikepdf.Encryption(user="secret", owner="owner"))
    else:
        pdf.save(data)
    return data.getvalue()


def file_spec(pdf, name, data, subtype=None):
    stream = pdf.make_stream(data, Type=Name.EmbeddedFile)
    if subtype:
        stream.Subtype = Name(subtype)
    return pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), UF=String(name),
                                        EF=Dictionary(F=stream), AFRelationship=Name.Data))


def with_files(files, part=None, kids=False):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    if part:
        pdfa(pdf, part)
    entries = []
    for name, data in files:
        entries += [String(name), file_spec(pdf, name, data)]
    if kids:
        # One kid per file, under a root that has only "Kids".
        kid_nodes = [pdf.make_indirect(Dictionary(Names=Array(entries[i:i + 2])))
                     for i in range(0, len(entries), 2)]
        root = pdf.make_indirect(Dictionary(Kids=Array(kid_nodes)))
    else:
        root = pdf.make_indirect(Dictionary(Names=Array(entries)))
    pdf.Root.Names = Dictionary(EmbeddedFiles=root)
    return pdf, root


def annotated(folder):
    data = io.BytesIO()
    c = canvas.Canvas(data, pagesize=(300, 400))
    for i in range(4):
        c.setFillColor(blue)
        c.rect(20, 30, 120, 60, stroke=0, fill=1)
        c.setFillColor(red)
        c.rect(160, 300, 100, 50, stroke=0, fill=1)
        c.setFillColor(green)
        c.circle(220, 120, 30 + 5 * i, stroke=0, fill=1)
        c.setFillColorRGB(0, 0, 0)
        c.setFont("Helvetica", 18)
        c.drawString(30, 200, "Page %d" % (i + 1))
        c.showPage()
    c.save()
    pdf = pikepdf.open(io.BytesIO(data.getvalue()))
    for i, page in enumerate(pdf.pages):
        obj = page.obj
        obj.Rotate = 90 * i
        link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=[20, 30, 140, 90],
                                            Border=[0, 0, 0], A=Dictionary(S=Name.URI, URI=String("https://x.test/"))))
        ap = pdf.make_stream(b"0 0.6 0 RG 4 w 2 2 56 36 re S", Type=Name.XObject, Subtype=Name.Form,
                             BBox=[0, 0, 60, 40])
        square = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=[40, 250, 100, 290],
                                              C=[0, 0.6, 0], F=4, AP=Dictionary(N=ap), NM=String("sq%d" % i)))
        note_ap = pdf.make_stream(b"1 1 0 rg 0 0 20 20 re f", Type=Name.XObject, Subtype=Name.Form,
                                  BBox=[0, 0, 20, 20])
        note = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=[250, 250, 270, 270],
                                            F=28, AP=Dictionary(N=note_ap), Contents=String("note")))
        popup = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Popup, Rect=[150, 150, 290, 240],
                                             Parent=note))
        note.Popup = popup
        reply = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=[250, 220, 270, 240],
                                             F=28, IRT=note, Contents=String("reply")))
        stamp_ap = pdf.make_stream(b"1 0 0 RG 3 w 2 2 76 26 re S", Type=Name.XObject, Subtype=Name.Form,
                                   BBox=[0, 0, 80, 30])
        stamp = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Stamp, Rect=[150, 40, 230, 70],
                                             F=4, Name=Name.Approved, AP=Dictionary(N=stamp_ap)))
        attach_ap = pdf.make_stream(b"0 0 1 rg 0 0 12 16 re f", Type=Name.XObject, Subtype=Name.Form,
                                    BBox=[0, 0, 12, 16])
        attach = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment,
                                              Rect=[10, 360, 22, 376], F=4, AP=Dictionary(N=attach_ap),
                                              FS=file_spec(pdf, "a%d.txt" % i, b"attached %d" % i)))
        for a in (link, square, note, popup, reply, stamp, attach):
            a.P = obj
        obj.Annots = Array([link, square, note, popup, reply, stamp, attach])
    # Optional content on page 1.
    ocg = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String("Layer")))
    pdf.Root.OCProperties = Dictionary(OCGs=[ocg], D=Dictionary(Order=[ocg], ON=[ocg]))
    first = pdf.pages[0]
    first.obj.Resources.Properties = Dictionary(L0=ocg)
    first.contents_add(pdf.make_stream(b"/OC /L0 BDC 0.5 g 100 150 40 20 re f EMC"), prepend=False)
    # Outlines: two top items, the first with two children, one of them with a child.
    def item(title, page, parent):
        return pdf.make_indirect(Dictionary(Title=String(title), Parent=parent,
                                            Dest=[pdf.pages[page].obj, Name.Fit]))
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    a = item("A", 0, outlines)
    b = item("B", 1, outlines)
    a1 = item("A1", 2, a)
    a2 = item("A2", 3, a)
    a21 = item("A21", 3, a2)
    outlines.First, outlines.Last, outlines.Count = a, b, 2
    a.Next, b.Prev = b, a
    a.First, a.Last, a.Count = a1, a2, 3
    a1.Next, a2.Prev = a2, a1
    a2.First, a2.Last, a2.Count = a21, a21, -1
    pdf.Root.Outlines = outlines
    pdf.Root.PageMode = Name.UseOutlines
    pdf.Root.PageLayout = Name.TwoColumnLeft
    pdf.Root.ViewerPreferences = Dictionary(HideToolbar=True, Direction=Name.R2L)
    pdf.save(folder + "/annotated.pdf")

    plain = pikepdf.new()
    plain.add_blank_page(page_size=(200, 100))
    plain.save(folder + "/plain.pdf")


def forms(folder):
    data = io.BytesIO()
    c = canvas.Canvas(data, pagesize=(400, 500))
    form = c.acroForm
    form.textfield(name="name", value="Anna", x=20, y=440, width=160, height=24, fontSize=12,
                   fontName="Helvetica")
    form.textfield(name="code", value="ABC", x=200, y=440, width=120, height=24, maxlen=6, fontSize=12,
                   fontName="Helvetica")
    form.checkbox(name="agree", x=20, y=390, size=20, checked=True)
    form.radio(name="pick", value="one", selected=True, x=20, y=340, size=20)
    form.radio(name="pick", value="two", selected=False, x=60, y=340, size=20)
    form.listbox(name="list", value="b", options=["a", "b", "c"], x=20, y=240, width=100, height=60,
                 fontName="Helvetica")
    form.choice(name="combo", value="y", options=["x", "y"], x=200, y=270, width=100, height=24,
                fontName="Helvetica")
    for i in range(3):
        form.textfield(name="sub%d" % i, value="v%d" % i, x=20 + 120 * i, y=150, width=100, height=24,
                       fontSize=10, fontName="Helvetica")
    c.showPage()
    c.save()
    pdf = pikepdf.open(io.BytesIO(data.getvalue()))
    acro = pdf.Root.AcroForm
    fields = list(acro.Fields)
    for f in fields:
        if f.get("/T") == "code":
            f.Ff = int(f.get("/Ff", 0)) | (1 << 24)
            f.MaxLen = 6
    # A push button with its own appearance.
    page = pdf.pages[0].obj
    ap = pdf.make_stream(b"0.8 g 0 0 80 24 re f 0 g BT /Helv 10 Tf 10 8 Td (Press) Tj ET", Type=Name.XObject,
                         Subtype=Name.Form, BBox=[0, 0, 80, 24],
                         Resources=Dictionary(Font=Dictionary(Helv=acro.DR.Font.get("/Helv",
                                              pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1,
                                                                           BaseFont=Name.Helvetica))))))
    button = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, Ff=1 << 16,
                                          T=String("press"), Rect=[200, 390, 280, 414], F=4, P=page,
                                          AP=Dictionary(N=ap), DA=String("/Helv 10 Tf 0 g")))
    page.Annots.append(button)
    fields.append(button)
    # The three sub fields become the kids of the sub form "group".
    group = pdf.make_indirect(Dictionary(T=String("group"), Kids=Array([])))
    kept = []
    for f in fields:
        name = str(f.get("/T", ""))
        if name.startswith("sub"):
            f.Parent = group
            group.Kids.append(f)
        else:
            kept.append(f)
    kept.append(group)
    acro.Fields = Array(kept)
    acro.NeedAppearances = False
    pdf.save(folder + "/forms.pdf")


def embedded(folder):
    pdf, _ = with_files([("a1.pdf", small_pdf(1)), ("a2.pdf", small_pdf(2))], kids=True)
    pdf.save(folder + "/emb_pdfa12.pdf")
    pdf, _ = with_files([("a3.pdf", small_pdf(3))])
    pdf.save(folder + "/emb_pdfa3.pdf")
    pdf, _ = with_files([("note.txt", b"just text\n")])
    pdf.save(folder + "/emb_text.pdf")
    pdf, _ = with_files([("locked.pdf", small_pdf(encrypted=True))])
    pdf.save(folder + "/emb_encrypted.pdf")
    pdf, _ = with_files([("note.txt", b"just text\n")], part=2)
    pdf.save(folder + "/emb_from_pdfa2.pdf")
    pdf, _ = with_files([("note.txt", b"just text\n")], part=1)
    pdf.save(folder + "/emb_pdfa1_input.pdf")
    # Two kids with one file each, then a third kid whose "Kids" is the root again.
    pdf, root = with_files([("one.txt", b"one\n"), ("two.txt", b"two\n")], kids=True)
    root.Kids.append(pdf.make_indirect(Dictionary(Kids=Array([root]))))
    pdf.save(folder + "/emb_loop.pdf")
    # The first kid fails (a non-PDF into PDF/A-2) before the second is reached.
    pdf, root = with_files([("first.txt", b"first\n"), ("second.pdf", small_pdf(2))], kids=True)
    pdf.save(folder + "/emb_kids_fail.pdf")


def main(folder):
    annotated(folder)
    forms(folder)
    embedded(folder)


if __name__ == "__main__":
    main(sys.argv[1])
