"""Annotation fixtures for the annotation tests, made with pikepdf.

subtypes.pdf: one page per subtype (all 26 and an unknown one), with common entries in
varied forms, appearance states, borders and an entry the base does not know (OC).
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

SUBTYPES = ["Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine",
            "Highlight", "Underline", "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup",
            "FileAttachment", "Sound", "Movie", "Widget", "Screen", "PrinterMark", "TrapNet",
            "Watermark", "3D", "Redact", "RichMedia"]


def form(pdf, ops):
    s = pikepdf.Stream(pdf, ops.encode())
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array([0, 0, 20, 20])
    return pdf.make_indirect(s)


def subtypes(path):
    pdf = pikepdf.new()
    ocg = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String("Layer")))
    colours = [Array([1, 0, 0]), Array([0.5]), Array([0, 0, 0, 1]), Array([])]
    for i, subtype in enumerate(SUBTYPES):
        pdf.add_blank_page(page_size=(612, 792))
        page = pdf.pages[-1]
        x = 20 + 10 * i
        annot = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype),
                           Rect=Array([x, 100, x + 40, 140]),
                           Contents=String("Note %d" % i), C=colours[i % 4], OC=ocg)
        if i % 3 != 0:
            annot.F = 4 + (i % 2) * 16
        # Notes always carry NoZoom and NoRotate (their class forces them on).
        if subtype == "Text":
            annot.F = 28
        if i % 2 == 0:
            annot.NM = String("name-%d" % i)
        if i % 5 == 1:
            annot.AP = Dictionary(N=Dictionary(On=form(pdf, "0 g 0 0 20 20 re f"),
                                               Off=form(pdf, "1 g 0 0 20 20 re f")))
            annot.AS = Name.On
        else:
            annot.AP = Dictionary(N=form(pdf, "0 0 1 rg 0 0 20 20 re f"))
        if i % 4 == 1:
            annot.BS = Dictionary(W=2, S=Name.D, D=Array([4, 2]))
        elif i % 4 == 2:
            annot.Border = Array([0, 0, 3])
        page.obj.Annots = pdf.make_indirect(Array([pdf.make_indirect(annot)]))
    pdf.save(path)


if __name__ == "__main__":
    subtypes(sys.argv[1] + "/subtypes.pdf")
