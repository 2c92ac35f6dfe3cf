#!/usr/bin/env python3
"""Writes the fixture of the resource-extractor tests: six pages under a two-level page
tree whose inner node lends its Resources to the pages without their own. The resources
hold every category: colour spaces of several families (a Pattern space over DeviceRGB,
a plain Pattern space, an ICC profile), shadings of types 1 to 4 and one without a colour
space, images (RGB, grey with a soft mask, a stencil mask), a form and a PostScript
XObject, a Type 1, a TrueType and a Type 3 font, ExtGState dictionaries with transfer,
black-generation and halftone keys, a pattern, marked-content properties, ProcSet and a
private category. Some objects are shared between pages and names, so the caches are seen
to hand out one wrapper per object.
Usage: pdfdoc_resourceextractor_fixtures.py OUT.pdf"""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def main():
    pdf = pikepdf.new()

    def ind(obj):
        return pdf.make_indirect(obj)

    def stream(data, **entries):
        return pdf.make_stream(data, **entries)

    exp = ind(Dictionary(FunctionType=2, Domain=[0, 1], C0=[1, 0, 0], C1=[0, 0, 1], N=1))
    tint = Dictionary(FunctionType=2, Domain=[0, 1], C0=[0, 0, 0, 0], C1=[0, 1, 0, 0], N=1)
    try:
        from PIL import ImageCms
        profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    except Exception:  # no PIL: a DeviceRGB stands in, the peer reads the file as it is
        profile = None

    calrgb = ind(Array([Name.CalRGB, Dictionary(WhitePoint=[0.9505, 1, 1.089], Gamma=[2.2, 2.2, 2.2])]))
    spaces = Dictionary(
        CS0=calrgb,
        CS1=Array([Name.Indexed, Name.DeviceRGB, 1, String(b"\x00\xff\x00\xff\x00\x00")]),
        CS2=Array([Name.Separation, Name.Spot, Name.DeviceCMYK, tint]),
        CS3=Array([Name.Pattern, Name.DeviceRGB]),
        CS4=Name.Pattern,
        CS5=Array([Name.Lab, Dictionary(WhitePoint=[0.9505, 1, 1.089], Range=[-100, 100, -100, 100])]),
        CS6=Name.DeviceGray,
    )
    if profile:
        spaces.CS7 = Array([Name.ICCBased, stream(profile, N=3, Alternate=Name.DeviceRGB)])

    axial = ind(Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=[0, 0, 100, 0], Function=exp,
                           Extend=[True, False]))
    radial = ind(Dictionary(ShadingType=3, ColorSpace=calrgb, Coords=[50, 50, 0, 50, 50, 40], Function=exp))
    function_based = ind(Dictionary(ShadingType=1, ColorSpace=Name.DeviceRGB, Domain=[0, 1, 0, 1],
                                    Function=Dictionary(FunctionType=2, Domain=[0, 1, 0, 1], C0=[0, 0, 0],
                                                        C1=[1, 1, 1], N=1)))
    mesh = stream(bytes([0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0,
                         0, 255, 255, 0, 0, 0, 0, 0, 255, 0,
                         0, 0, 0, 255, 255, 0, 0, 0, 0, 255]),
                  ShadingType=4, ColorSpace=Name.DeviceRGB, BitsPerCoordinate=16, BitsPerComponent=8,
                  BitsPerFlag=8, Decode=[0, 100, 0, 100, 0, 1, 0, 1, 0, 1])
    # No colour space: the caches make no wrapper, the walk goes past it.
    broken = ind(Dictionary(ShadingType=2, Coords=[0, 0, 1, 0], Function=exp))

    rgb = stream(bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]), Type=Name.XObject, Subtype=Name.Image,
                 Width=2, Height=2, ColorSpace=Name.DeviceRGB, BitsPerComponent=8)
    alpha = stream(bytes([0, 128, 192, 255]), Type=Name.XObject, Subtype=Name.Image, Width=2, Height=2,
                   ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    grey = stream(zlib.compress(bytes(range(0, 256, 16))), Type=Name.XObject, Subtype=Name.Image, Width=4,
                  Height=4, ColorSpace=Name.DeviceGray, BitsPerComponent=8, Filter=Name.FlateDecode, SMask=alpha)
    stencil = stream(bytes([0xA5, 0x5A]), Type=Name.XObject, Subtype=Name.Image, Width=8, Height=2,
                     ImageMask=True, Decode=[1, 0])
    form = stream(b"0 0 m 5 5 l S", Type=Name.XObject, Subtype=Name.Form, BBox=[0, 0, 10, 10])
    postscript = stream(b"% nothing", Type=Name.XObject, Subtype=Name.PS)

    helvetica = ind(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    arial = ind(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name.Arial, FirstChar=32, LastChar=33,
                           Widths=[278, 278], Encoding=Name.WinAnsiEncoding,
                           FontDescriptor=Dictionary(Type=Name.FontDescriptor, FontName=Name.Arial, Flags=32,
                                                     FontBBox=[-665, -325, 2000, 1040], ItalicAngle=0,
                                                     Ascent=905, Descent=-212, CapHeight=716, StemV=80)))
    glyph = stream(b"500 0 0 0 500 500 d1 0 0 500 500 re f")
    type3 = ind(Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=[0, 0, 500, 500],
                           FontMatrix=[0.001, 0, 0, 0.001, 0, 0], FirstChar=65, LastChar=65, Widths=[500],
                           Encoding=Dictionary(Type=Name.Encoding, Differences=[65, Name.square]),
                           CharProcs=Dictionary(square=glyph)))

    states = Dictionary(
        GS0=Dictionary(Type=Name.ExtGState, TR=Name.Identity, LW=2),
        GS1=Dictionary(Type=Name.ExtGState, BG=exp, UCR2=Name.Default, HT=Name.Default,
                       Font=Array([helvetica, 12]), CA=0.5),
    )
    pattern = ind(Dictionary(PatternType=2, Shading=axial))

    shared = ind(Dictionary(
        ProcSet=Array([Name.PDF, Name.Text, Name.ImageC]),
        ColorSpace=spaces,
        Shading=Dictionary(Sh0=axial, Sh1=radial, Sh2=function_based, Sh3=mesh),
        XObject=Dictionary(Im0=rgb, Fm0=form, Im1=grey, Mk0=stencil, Ps0=postscript),
        Font=Dictionary(F0=helvetica, F1=arial, T3=type3),
        ExtGState=states,
        Pattern=Dictionary(P0=pattern),
        Properties=Dictionary(MC0=Dictionary(Name=String("layer"))),
        PrivateCategory=Dictionary(A=1, B=2),
    ))

    root_pages = pdf.Root.Pages
    inner = ind(Dictionary(Type=Name.Pages, Parent=root_pages, Kids=Array(), Count=0,
                           MediaBox=Array([0, 0, 500, 700]), Rotate=90, Resources=shared))

    def page(parent, **entries):
        content = pdf.make_stream(b"0 0 m 10 10 l S")
        p = ind(Dictionary(Type=Name.Page, Parent=parent, Contents=content, **entries))
        parent.Kids.append(p)
        return p

    # 1: everything inherited.
    page(inner)
    # 2: resources of its own: the same objects under other names, and the broken shading
    # between two good ones.
    page(inner, CropBox=Array([10, 10, 490, 690]), Rotate=180, Resources=Dictionary(
        XObject=Dictionary(Again=rgb, Mask=stencil),
        Shading=Dictionary(A=axial, Broken=broken, Z=radial),
        ColorSpace=Dictionary(Cal=calrgb, Pat=Array([Name.Pattern, calrgb]))))
    # 3: inherited, with boxes of its own.
    page(inner, TrimBox=Array([20, 20, 480, 680]), ArtBox=Array([30, 30, 470, 670]))
    inner.Count = len(inner.Kids)
    root_pages.Kids = Array([inner])
    # 4: only ProcSet.
    page(root_pages, MediaBox=Array([0, 0, 612, 792]), Resources=Dictionary(ProcSet=Array([Name.PDF])))
    # 5: no resources at all.
    page(root_pages, MediaBox=Array([0, 0, 200, 300]), Rotate=270)
    # 6: fonts and ExtGState only.
    page(root_pages, MediaBox=Array([0, 0, 612, 792]), Resources=Dictionary(
        Font=Dictionary(T3=type3, F0=helvetica), ExtGState=Dictionary(G=Dictionary(TR2=Name.Default, LW=1))))
    root_pages.Count = 6

    pdf.docinfo = ind(Dictionary(Title=String("Resources"), Producer=String("pikepdf")))
    pdf.save(sys.argv[1], static_id=True, compress_streams=False)


if __name__ == "__main__":
    main()
