"""The placement fixture of the annotation tests, made with pikepdf.

placement.pdf: eight pages, turned 0, 90, 180 and 270 degrees, each first without and
then with NoRotate; each holds one Stamp whose normal appearance is an asymmetric picture
(a red block at its lower left, a blue bar along its top, a green block at its right), on
a rectangle the size of its box. The page's resources name the same form as /Fm0, so that
the form can be drawn into the page's content as it is.
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name


def placement(path):
    pdf = pikepdf.new()
    for i in range(8):
        rotate, no_rotate = (i // 2) * 90, i % 2 == 1
        form = pikepdf.Stream(pdf, b"1 0 0 rg 0 0 30 20 re f 0 0 1 rg 0 50 80 10 re f "
                                   b"0 0.6 0 rg 60 10 20 30 re f")
        form.Type = Name.XObject
        form.Subtype = Name.Form
        form.BBox = Array([0, 0, 80, 60])
        form = pdf.make_indirect(form)
        pdf.add_blank_page(page_size=(400, 500))
        page = pdf.pages[-1]
        page.obj.Rotate = rotate
        page.obj.Resources = Dictionary(XObject=Dictionary(Fm0=form))
        annot = Dictionary(Type=Name.Annot, Subtype=Name.Stamp, Rect=Array([150, 220, 230, 280]),
                           F=4 + (16 if no_rotate else 0), AP=Dictionary(N=form))
        page.obj.Annots = Array([pdf.make_indirect(annot)])
    pdf.save(path)


if __name__ == "__main__":
    placement(sys.argv[1] + "/placement.pdf")
