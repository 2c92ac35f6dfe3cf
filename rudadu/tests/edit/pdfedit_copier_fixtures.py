#!/usr/bin/env python3
"""Writes the element-copier fixture (argv[1]): pages of 200 x 200 points.
Page 1 holds what a copy must carry: text in two fonts (Helvetica twice, Times once), an
RGB image, an axial shading under a rectangular clip, a form painted with constant alpha
and a luminosity soft mask, clipping text (render mode 7) over a filled rectangle and an
even-odd clip path over another. The clipping text uses the same font as the first text.
Page 2 paints one transparency group (isolated, with its own matrix, alpha and blend
mode) holding a path, text and an image: the group the copy without content rebuilds.
Page 3 paints a plain form (no group) with alpha and a soft mask, and again scaled."""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name

pdf = pikepdf.new()

helvetica = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                         Encoding=Name.WinAnsiEncoding))
times = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/Times-Roman"),
                                     Encoding=Name.WinAnsiEncoding))


def image():
    data = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0,
                  0, 255, 255, 255, 0, 255, 40, 40, 40, 200, 200, 200,
                  255, 128, 0, 128, 0, 255, 0, 128, 64, 90, 30, 160,
                  10, 200, 90, 250, 250, 250, 0, 0, 0, 128, 128, 128])
    s = pdf.make_stream(data)
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width = 4
    s.Height = 4
    s.ColorSpace = Name.DeviceRGB
    s.BitsPerComponent = 8
    return s


def form(content, bbox, group=None, resources=None, matrix=None):
    s = pdf.make_stream(content)
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = bbox
    if group is not None:
        s.Group = group
    if resources is not None:
        s.Resources = resources
    if matrix is not None:
        s.Matrix = matrix
    return s


def page(content, resources):
    pdf.add_blank_page(page_size=(200, 200))
    p = pdf.pages[-1]
    p.obj.Resources = resources
    p.obj.Contents = pdf.make_stream(content)


shading = Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=[20, 0, 90, 0], Extend=[True, True],
                     Function=Dictionary(FunctionType=2, Domain=[0, 1], C0=[1, 0.2, 0], C1=[0, 0.3, 1], N=1))
mask_group = form(b"0.3 g 0 0 200 200 re f 1 g 110 60 35 40 re f", [0, 0, 200, 200],
                  group=Dictionary(S=Name.Transparency, CS=Name.DeviceGray))
alpha_form = form(b"0 0 0.8 rg 0 0 60 40 re f 1 1 0 rg 10 10 20 20 re f", [0, 0, 60, 40],
                  matrix=[1, 0, 0, 1, 110, 60], group=Dictionary(S=Name.Transparency, CS=Name.DeviceRGB))
page(b"q 1 0 0 rg BT /F1 18 Tf 20 170 Td (Hello) Tj ET Q\n"
     b"BT 0 0 1 rg /F2 16 Tf 20 148 Td (World) Tj ET\n"
     b"BT 0.2 0.6 0.2 rg /F1 12 Tf 110 175 Td (Again) Tj ET\n"
     b"q 50 0 0 50 130 110 cm /Im0 Do Q\n"
     b"q 20 20 70 50 re W n /Sh0 sh Q\n"
     b"q /GS1 gs /Fm0 Do Q\n"
     b"q BT 7 Tr /F1 36 Tf 100 28 Td (CLIP) Tj ET 0.8 0.4 0 rg 95 20 100 40 re f Q\n"
     b"q 20 80 m 90 80 l 55 135 l h 35 88 m 75 88 l 55 120 l h W* n 0 0.5 0.9 rg 10 75 90 70 re f Q\n",
     Dictionary(Font=Dictionary(F1=helvetica, F2=times),
                XObject=Dictionary(Im0=image(), Fm0=alpha_form),
                Shading=Dictionary(Sh0=shading),
                ExtGState=Dictionary(GS1=Dictionary(Type=Name.ExtGState, ca=0.6, CA=0.6,
                                                    SMask=Dictionary(Type=Name.Mask, S=Name.Luminosity,
                                                                     G=mask_group)))))

group = form(b"0.9 0.1 0.1 rg 0 0 40 30 re f BT 0 0 0 rg /F1 10 Tf 5 35 Td (Group) Tj ET "
             b"q 20 0 0 20 45 5 cm /Im0 Do Q",
             [0, 0, 70, 50], matrix=[1.5, 0, 0, 1.5, 30, 40],
             group=Dictionary(S=Name.Transparency, CS=Name.DeviceRGB, I=True),
             resources=Dictionary(Font=Dictionary(F1=helvetica), XObject=Dictionary(Im0=image())))
page(b"0.8 0.8 1 rg 0 0 200 200 re f q /GS2 gs /Gr0 Do Q\n",
     Dictionary(XObject=Dictionary(Gr0=group),
                ExtGState=Dictionary(GS2=Dictionary(Type=Name.ExtGState, ca=0.7, CA=0.7, BM=Name.Multiply))))

plain_form = form(b"0.1 0.5 0.1 rg 0 0 80 50 re f BT 1 1 1 rg /F2 14 Tf 8 18 Td (Plain) Tj ET",
                  [0, 0, 80, 50], matrix=[1, 0, 0, 1, 60, 70],
                  resources=Dictionary(Font=Dictionary(F2=times)))
plain_mask = form(b"0.5 g 0 0 200 200 re f 1 g 60 70 40 50 re f", [0, 0, 200, 200],
                  group=Dictionary(S=Name.Transparency, CS=Name.DeviceGray))
page(b"q /GS3 gs /Fm1 Do Q q 0.5 0 0 0.5 0 0 cm /Fm1 Do Q\n",
     Dictionary(XObject=Dictionary(Fm1=plain_form),
                ExtGState=Dictionary(GS3=Dictionary(Type=Name.ExtGState, ca=0.5, CA=0.5,
                                                    SMask=Dictionary(Type=Name.Mask, S=Name.Luminosity,
                                                                     G=plain_mask)))))

pdf.save(sys.argv[1])
