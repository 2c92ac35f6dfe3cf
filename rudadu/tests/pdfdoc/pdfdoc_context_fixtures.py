#!/usr/bin/env python3
"""Writes the fixture of the form, pattern and soft-mask tests with pikepdf: one page whose
resources hold
  /XObject: Plain (a form that is no group, with Matrix and its own Resources),
            Bare (a form without Resources that fills without setting a colour),
            Iso (a group with I true), Both (a group with I and K true and CS DeviceRGB),
            Empty (a group with empty content);
  /Pattern: Col (coloured tiling, TilingType 2, Matrix), Unc (uncoloured tiling,
            TilingType 3), Sh (shading pattern over an axial shading, Matrix);
  /ExtGState: Lum (SMask: Luminosity, BC [0 0 0], no TR), Alp (SMask: Alpha, BC of four,
            TR a type 2 function), Id (SMask with TR /Identity), Bad (SMask with S /Foo and
            a G that is no group);
and paints each of them once.
Usage: pdfdoc_context_fixtures.py OUT.pdf"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name


def form(pdf, data, **entries):
    return pdf.make_indirect(pikepdf.Stream(pdf, data, Type=Name.XObject, Subtype=Name.Form, **entries))


def main():
    pdf = pikepdf.new()
    page = pdf.add_blank_page(page_size=(300, 300))

    plain = form(pdf, b"0 0 1 rg 0 0 10 10 re f", BBox=Array([0, 0, 10, 10]),
                 Matrix=Array([2, 0, 0, 2, 5, 6]), Resources=Dictionary())
    bare = form(pdf, b"0 0 10 10 re f", BBox=Array([10, 10, 0, 0]))
    iso = form(pdf, b"1 0 0 rg 0 0 10 10 re f", BBox=Array([0, 0, 10, 10]),
               Group=Dictionary(S=Name.Transparency, I=True))
    both = form(pdf, b"0 1 0 rg 0 0 10 10 re f", BBox=Array([0, 0, 10, 10]),
                Group=Dictionary(S=Name.Transparency, I=True, K=True, CS=Name.DeviceRGB))
    empty = form(pdf, b" ", BBox=Array([0, 0, 10, 10]), Group=Dictionary(S=Name.Transparency))

    col = pdf.make_indirect(pikepdf.Stream(
        pdf, b"1 0 0 rg 0 0 5 5 re f", Type=Name.Pattern, PatternType=1, PaintType=1, TilingType=2,
        BBox=Array([0, 0, 10, 10]), XStep=10, YStep=12.5, Matrix=Array([1, 0, 0, 1, 3, 4]),
        Resources=Dictionary()))
    unc = pdf.make_indirect(pikepdf.Stream(
        pdf, b"0 0 5 5 re f", Type=Name.Pattern, PatternType=1, PaintType=2, TilingType=3,
        BBox=Array([0, 0, 8, 8]), XStep=8, YStep=8, Resources=Dictionary()))
    fn = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 0, 0]),
                                      C1=Array([0, 0, 1]), N=1))
    shading = pdf.make_indirect(Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB,
                                           Coords=Array([0, 0, 300, 0]), Function=fn))
    sh = pdf.make_indirect(Dictionary(Type=Name.Pattern, PatternType=2, Shading=shading,
                                      Matrix=Array([1, 0, 0, 1, 0, 10])))

    lum_group = form(pdf, b"1 g 0 0 150 300 re f", BBox=Array([0, 0, 300, 300]),
                     Group=Dictionary(S=Name.Transparency, CS=Name.DeviceGray))
    tr = pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1]),
                                      C1=Array([0]), N=1))
    lum = pdf.make_indirect(Dictionary(Type=Name.Mask, S=Name.Luminosity, G=lum_group, BC=Array([0, 0, 0])))
    alp = pdf.make_indirect(Dictionary(Type=Name.Mask, S=Name.Alpha, G=iso, BC=Array([0.25, 0.5, 0.75, 1]),
                                       TR=tr))
    ident = pdf.make_indirect(Dictionary(Type=Name.Mask, S=Name.Alpha, G=iso, TR=Name.Identity))
    bad = pdf.make_indirect(Dictionary(Type=Name.Mask, S=Name.Foo, G=plain))

    page.Resources = Dictionary(
        XObject=Dictionary(Plain=plain, Bare=bare, Iso=iso, Both=both, Empty=empty),
        Pattern=Dictionary(Col=col, Unc=unc, Sh=sh),
        ExtGState=Dictionary(Lum=Dictionary(SMask=lum), Alp=Dictionary(SMask=alp),
                             Id=Dictionary(SMask=ident), Bad=Dictionary(SMask=bad)))
    page.Contents = pdf.make_stream(
        b"q /Plain Do Q q 1 0 0 rg /Bare Do Q q /Iso Do Q q /Both Do Q q /Empty Do Q "
        b"q /Pattern cs /Col scn 0 0 50 50 re f Q q /Pattern cs 0 1 0 /Unc scn 50 0 50 50 re f Q "
        b"q /Pattern cs /Sh scn 100 0 50 50 re f Q "
        b"q /Lum gs 0 0 1 rg 0 100 300 50 re f Q q /Alp gs 0 100 300 10 re f Q q /Id gs Q q /Bad gs Q")
    pdf.save(sys.argv[1], object_stream_mode=pikepdf.ObjectStreamMode.disable)


if __name__ == "__main__":
    main()
