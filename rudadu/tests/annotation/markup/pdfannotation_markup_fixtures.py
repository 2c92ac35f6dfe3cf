"""Markup fixtures for the markup annotation tests, made with pikepdf.

replies.pdf: a note with author, subject, creation date, rich text and an open pop-up;
a reply to it (no RT), a group member (RT Group, none of the shared entries of its own),
a reply whose IRT is a name string, a free-text note with rich text in a stream, a caret
with a closed pop-up, and on page 2 a reply to the note of page 1.

recolour.pdf: a square with gray colour 1 whose appearance sets "/GS1 gs" and "0.1 g"
before its own "1 g" fill, which a plain substring search would rewrite.
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def form(pdf, ops, box, resources=None):
    s = pikepdf.Stream(pdf, ops.encode())
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array(box)
    if resources is not None:
        s.Resources = resources
    return pdf.make_indirect(s)


def annot(pdf, subtype, rect, **entries):
    d = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), Rect=Array(rect), **entries)
    return pdf.make_indirect(d)


def replies(path):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    pdf.add_blank_page(page_size=(612, 792))
    p1, p2 = pdf.pages[0], pdf.pages[1]
    note = annot(pdf, "Text", [100, 600, 120, 620], Contents=String("Main note"), T=String("Alice"),
                 Subj=String("Review"), CreationDate=String("D:20240102030405Z"),
                 RC=String("<body><p>Main</p></body>"), CA=0.5, IT=Name.Comment)
    popup = annot(pdf, "Popup", [420, 520, 600, 640], Parent=note, Open=True)
    note.Popup = popup
    reply = annot(pdf, "Text", [130, 600, 150, 620], Contents=String("A reply"), T=String("Bob"), IRT=note)
    member = annot(pdf, "Square", [200, 500, 260, 560], Contents=String("Grouped"), IRT=note, RT=Name.Group,
                   C=Array([0, 0, 1]))
    named = annot(pdf, "Text", [300, 600, 320, 620], Contents=String("By name"), IRT=String("note-1"),
                  T=String("Carol"))
    rich = pikepdf.Stream(pdf, b"<body><p>From a stream</p></body>")
    free = annot(pdf, "FreeText", [100, 300, 300, 340], Contents=String("Free"), T=String("Dave"),
                 RC=pdf.make_indirect(rich), DA=String("0 g /Helv 12 Tf"))
    caret = annot(pdf, "Caret", [50, 50, 60, 60], Contents=String("Caret"), T=String("Eve"))
    caret_popup = annot(pdf, "Popup", [420, 20, 600, 140], Parent=caret)
    caret.Popup = caret_popup
    p1.obj.Annots = Array([note, popup, reply, member, named, free, caret, caret_popup])
    far = annot(pdf, "Text", [100, 100, 120, 120], Contents=String("From page 2"), T=String("Frank"), IRT=note)
    p2.obj.Annots = Array([far])
    pdf.save(path)


def recolour(path):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0]
    gs = Dictionary(Type=Name.ExtGState, CA=1, ca=1)
    resources = Dictionary(ExtGState=Dictionary(GS1=gs))
    ap = form(pdf, "/GS1 gs 0.1 g 1 g 0 0 100 100 re f\n", [0, 0, 100, 100], resources)
    square = annot(pdf, "Square", [50, 50, 150, 150], C=Array([1]), AP=Dictionary(N=ap), F=4)
    page.obj.Annots = Array([square])
    # The page's background is mid gray, so that both the white and the black fill show.
    page.obj.Contents = pdf.make_indirect(pikepdf.Stream(pdf, b"0.5 g 0 0 200 200 re f\n"))
    pdf.save(path)


if __name__ == "__main__":
    replies(sys.argv[1] + "/replies.pdf")
    recolour(sys.argv[1] + "/recolour.pdf")
