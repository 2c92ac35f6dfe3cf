#!/usr/bin/env python3
"""Writes the content-extractor fixture (argv[1]): one page per subject, 200 x 200 points.
1 paths, dashes and clips; 2 images with masks and soft masks, image masks, inline images;
3 shadings of every type painted by sh; 4 forms painted in several states and transparency
groups isolated and knockout; 5 soft masks with transfer functions and backdrops;
6 tiling and shading patterns."""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name

pdf = pikepdf.new()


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


def image(data, **entries):
    s = pdf.make_stream(data)
    s.Type = Name.XObject
    s.Subtype = Name.Image
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return s


def page(content, resources):
    pdf.add_blank_page(page_size=(200, 200))
    p = pdf.pages[-1]
    p.obj.Resources = resources
    p.obj.Contents = pdf.make_stream(content)


def mesh(kind, data, **entries):
    s = pdf.make_stream(zlib.compress(data))
    s.Filter = Name.FlateDecode
    s.ShadingType = kind
    s.ColorSpace = Name.DeviceRGB
    s.BitsPerCoordinate = 8
    s.BitsPerComponent = 8
    s.Decode = [0, 200, 0, 200, 0, 1, 0, 1, 0, 1]
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return s


RGB = Dictionary(FunctionType=2, Domain=[0, 1], C0=[1, 0, 0], C1=[0, 0, 1], N=1)

# 1 paths, dashes, clips
page(b"q 3 w 1 J 1 j [6 3] 2 d 1 0 0 RG 20 20 m 180 20 l 180 100 l S Q "
     b"q 0 0 1 rg 10 120 60 60 re f Q "
     b"q 1 0 0 1 100 120 cm 0 1 0 rg 0 0 1 RG 4 w 0 0 m 60 0 l 30 50 l h B Q "
     b"q 0 0 0 1 k 30 30 100 60 re W n 0.5 g 0 0 200 200 re f Q "
     b"q 1 0 0 1 40 40 cm 0 0 m 50 80 l 100 0 l h W* n 0.5 0.2 0.1 0 k 0 0 200 200 re f* Q "
     b"q /GS0 gs 0 1 1 rg 0.5 0.5 0 RG 140 140 40 40 re b Q",
     Dictionary(ExtGState=Dictionary(GS0=Dictionary(ca=0.5, CA=0.25))))

# 2 images
gray = image(b"\x00\x40\x80\xc0\xff\x20\x60\xa0\xe0", Width=3, Height=3, ColorSpace=Name.DeviceGray,
             BitsPerComponent=8)
smask = image(b"\xff\x80\x00\x80", Width=2, Height=2, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
rgbsm = image(bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]), Width=2, Height=2,
              ColorSpace=Name.DeviceRGB, BitsPerComponent=8, SMask=smask)
stencil = image(b"\xa0\x50", Width=4, Height=2, ImageMask=True, BitsPerComponent=1)
masked = image(bytes([0, 0, 255, 255, 0, 0, 0, 255, 0, 255, 255, 0, 0, 0, 255, 128, 128, 128, 0, 255, 0, 255, 0, 255]),
               Width=4, Height=2, ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Mask=stencil)
keyed = image(bytes([10, 200, 10, 200]), Width=2, Height=2, ColorSpace=Name.DeviceGray, BitsPerComponent=8,
              Mask=[10, 10])
page(b"q 60 0 0 60 10 10 cm /Im0 Do Q q 60 0 0 60 80 10 cm /Im1 Do Q q 60 0 0 60 10 80 cm /Im2 Do Q "
     b"q 60 0 0 60 80 80 cm /Im3 Do Q q 1 0 0 rg 40 0 0 40 150 10 cm /Mk0 Do Q "
     b"q 40 0 0 40 150 60 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + bytes([0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0]) +
     b" EI Q q 0 0 1 rg 40 0 0 40 150 110 cm BI /W 8 /H 1 /IM true ID \xaa EI Q",
     Dictionary(XObject=Dictionary(Im0=gray, Im1=rgbsm, Im2=masked, Im3=keyed, Mk0=stencil)))

# 3 shadings
ps2 = pdf.make_stream(b"{ 1 index 1 index add 2 div }")
ps2.FunctionType = 4
ps2.Domain = [0, 1, 0, 1]
ps2.Range = [0, 1, 0, 1, 0, 1]
tri = bytes([0, 10, 10, 255, 0, 0, 0, 60, 10, 0, 255, 0, 0, 35, 60, 0, 0, 255])
lattice = bytes([10, 10, 255, 0, 0, 60, 10, 0, 255, 0, 10, 60, 0, 0, 255, 60, 60, 255, 255, 0])
coons = bytes([0]) + bytes([10, 10, 10, 30, 10, 50, 10, 70, 30, 70, 50, 70, 70, 70, 70, 50, 70, 30, 70, 10,
                            50, 10, 30, 10]) + bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
tensor = bytes([0]) + bytes([10, 10, 10, 30, 10, 50, 10, 70, 30, 70, 50, 70, 70, 70, 70, 50, 70, 30, 70, 10,
                             50, 10, 30, 10, 30, 30, 30, 50, 50, 50, 50, 30]) + bytes([255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                                                          255, 255, 0])
page(b"q 0 0 200 200 re W n /Sh1 sh Q q 1 0 0 1 100 0 cm /Sh2 sh Q q 1 0 0 1 0 100 cm /Sh3 sh Q "
     b"q 0.5 0 0 0.5 100 100 cm /Sh4 sh Q q 0.5 0 0 0.5 140 100 cm /Sh5 sh Q q 0.5 0 0 0.5 100 150 cm /Sh6 sh Q "
     b"q 0.5 0 0 0.5 150 150 cm /Sh7 sh Q",
     Dictionary(Shading=Dictionary(
         Sh1=Dictionary(ShadingType=1, ColorSpace=Name.DeviceRGB, Domain=[0, 1, 0, 1], Matrix=[80, 0, 0, 80, 10, 10],
                        Function=ps2),
         Sh2=Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=[10, 0, 90, 0], Function=RGB,
                        Extend=[True, True]),
         Sh3=Dictionary(ShadingType=3, ColorSpace=Name.DeviceRGB, Coords=[50, 50, 5, 50, 50, 45], Function=RGB,
                        Extend=[False, True]),
         Sh4=mesh(4, tri, BitsPerFlag=8),
         Sh5=mesh(5, lattice, VerticesPerRow=2),
         Sh6=mesh(6, coons, BitsPerFlag=8),
         Sh7=mesh(7, tensor, BitsPerFlag=8))))

# 4 forms in several states, groups isolated and knockout
plain = form(b"10 10 40 40 re f 0 0 m 60 60 l S", [0, 0, 60, 60])
inner = form(b"0 0 20 20 re f", [0, 0, 20, 20], matrix=[1, 0, 0, 1, 5, 5])
nested = form(b"q 1 0 0 rg /In Do Q 0 1 0 rg 30 30 10 10 re f", [0, 0, 60, 60],
              resources=Dictionary(XObject=Dictionary(In=inner)), matrix=[0.5, 0, 0, 0.5, 0, 0])
iso = form(b"1 0 0 rg 0 0 40 40 re f 0 0 1 rg 20 20 40 40 re f", [0, 0, 60, 60],
           group=Dictionary(S=Name.Transparency, I=True, CS=Name.DeviceRGB))
ko = form(b"/GS1 gs 1 0 0 rg 0 0 40 40 re f 0 0 1 rg 20 20 40 40 re f", [0, 0, 60, 60],
          group=Dictionary(S=Name.Transparency, K=True),
          resources=Dictionary(ExtGState=Dictionary(GS1=Dictionary(ca=0.6))))
page(b"q 1 0 0 rg 1 0 0 RG 1 0 0 1 10 10 cm /Fm0 Do Q q 0 0 1 rg 0 0 1 RG 3 w 1 0 0 1 80 10 cm /Fm0 Do Q "
     b"q 1 0 0 1 140 10 cm /Fm0 Do Q q 1 0 0 1 10 80 cm /Fm1 Do Q "
     b"q /GS0 gs 1 0 0 1 80 80 cm /Fm2 Do Q q 1 0 0 1 140 80 cm /Fm3 Do Q q 2 0 0 2 10 130 cm /Fm0 Do Q",
     Dictionary(XObject=Dictionary(Fm0=plain, Fm1=nested, Fm2=iso, Fm3=ko),
                ExtGState=Dictionary(GS0=Dictionary(ca=0.5, BM=Name.Multiply))))

# 5 soft masks with TR and BC
lum = form(b"0.9 g 0 0 100 100 re f 0.2 g 20 20 60 60 re f", [0, 0, 100, 100],
           group=Dictionary(S=Name.Transparency, CS=Name.DeviceGray))
alpha = form(b"/GA gs 0 0 100 100 re f", [0, 0, 100, 100], group=Dictionary(S=Name.Transparency),
             resources=Dictionary(ExtGState=Dictionary(GA=Dictionary(ca=0.4))))
tr = pdf.make_indirect(Dictionary(FunctionType=2, Domain=[0, 1], C0=[1], C1=[0], N=1))
page(b"q /M1 gs 0 0 1 rg 0 0 100 100 re f Q q /M2 gs 1 0 0 rg 100 0 100 100 re f Q "
     b"q /M3 gs 0 1 0 rg 0 100 100 100 re f Q q /M4 gs 0 0 0 rg 100 100 100 100 re f Q",
     Dictionary(ExtGState=Dictionary(
         M1=Dictionary(SMask=Dictionary(Type=Name.Mask, S=Name.Luminosity, G=lum)),
         M2=Dictionary(SMask=Dictionary(Type=Name.Mask, S=Name.Luminosity, G=lum, BC=[0.5], TR=tr)),
         M3=Dictionary(SMask=Dictionary(Type=Name.Mask, S=Name.Alpha, G=alpha)),
         M4=Dictionary(SMask=Dictionary(Type=Name.Mask, S=Name.Luminosity, G=lum, TR=tr), TR=Name.Identity))))

# 6 tiling and shading patterns
cell = pdf.make_stream(b"1 0 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f")
cell.PatternType = 1
cell.PaintType = 1
cell.TilingType = 1
cell.BBox = [0, 0, 10, 10]
cell.XStep = 10
cell.YStep = 10
cell.Resources = Dictionary()
ucell = pdf.make_stream(b"0 0 6 6 re f")
ucell.PatternType = 1
ucell.PaintType = 2
ucell.TilingType = 2
ucell.BBox = [0, 0, 10, 10]
ucell.XStep = 12
ucell.YStep = 12
ucell.Resources = Dictionary()
shp = Dictionary(PatternType=2, Matrix=[1, 0, 0, 1, 0, 100],
                 Shading=Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=[0, 0, 100, 0], Function=RGB))
page(b"/Pattern cs /P0 scn 10 10 80 80 re f /CSP cs 0 0.6 0 /P1 scn 110 10 80 80 re f "
     b"/Pattern cs /P2 scn 10 110 80 80 re f /Pattern CS /P2 SCN 8 w 110 110 m 190 190 l S",
     Dictionary(Pattern=Dictionary(P0=cell, P1=ucell, P2=shp),
                ColorSpace=Dictionary(CSP=Array([Name.Pattern, Name.DeviceRGB]))))

pdf.save(sys.argv[1])
