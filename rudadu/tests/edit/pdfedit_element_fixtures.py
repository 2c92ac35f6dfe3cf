#!/usr/bin/env python3
"""Writes the element-box fixture (argv[1]): one 300 x 300 page holding stroked and filled
paths (lines and curves, under nested q/cm/Q), an image, an image mask, a form with its own
matrix and box, and an axial shading with a BBox painted by sh. The boxes of the elements read
from it are compared with mutool trace (paths, images, form clip) and with the shading's BBox
as pikepdf reads it."""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name

pdf = pikepdf.new()
pdf.add_blank_page(page_size=(300, 300))
page = pdf.pages[0]

form = pdf.make_stream(b"0 0 1 rg 0 0 10 10 re f")
form.Type = Name.XObject
form.Subtype = Name.Form
form.BBox = Array([-1, -2, 30, 40])
form.Matrix = Array([2, 0, 0, 1.5, 5, 7])

img = pdf.make_stream(bytes([0, 128, 255, 64]))
img.Type = Name.XObject
img.Subtype = Name.Image
img.Width = 2
img.Height = 2
img.ColorSpace = Name.DeviceGray
img.BitsPerComponent = 8

mask = pdf.make_stream(bytes([0x80, 0x40]))
mask.Type = Name.XObject
mask.Subtype = Name.Image
mask.Width = 2
mask.Height = 2
mask.ImageMask = True

shading = pdf.make_indirect(Dictionary(
    ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 100, 0]), BBox=Array([10, 12, 90, 50.5]),
    Function=Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 0, 0]), C1=Array([0, 0, 1]), N=1)))

page.obj.Resources = Dictionary(XObject=Dictionary(F1=form, Im1=img, Mk1=mask), Shading=Dictionary(S1=shading))
page.obj.Contents = pdf.make_stream(b"\n".join([
    b"q 1 0 0 1 10 20 cm",
    b"q 2 0 0 2 0 0 cm 2.5 w 0 0 m 10 0 l S Q",
    b"0.5 0 0 rg 3 w 0 0 1 RG 5 5 m 40 60 10 80 70 90 c 60 20 l h B",
    b"q 0.8 0.6 -0.6 0.8 100 0 cm 0 1 0 rg 0 0 30 15 re f Q",
    b"Q",
    b"q 50 0 0 40 150 150 cm /Im1 Do Q",
    b"q 0 1 0 rg 30 0 0 -20 200 60 cm /Mk1 Do Q",
    b"q 1 0 0 1 20 180 cm /F1 Do Q",
    b"q 0.5 0 0 0.5 100 220 cm /S1 sh Q",
]))
pdf.save(sys.argv[1])
