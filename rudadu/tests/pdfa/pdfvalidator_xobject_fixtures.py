#!/usr/bin/python3
"""Writes the documents the image, XObject, form and group checks of the PDF/A validator are
tested on: one page each over an sRGB output intent painting one XObject that keeps or
breaks one rule. The test's table gives the compliance and the codes each must yield;
qpdf --check accepts every file.

    /usr/bin/python3 pdfvalidator_xobject_fixtures.py <folder>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pikepdf import Array, Dictionary, Name, Stream  # noqa: E402

from pdfcontentvalidator_fixtures import Doc  # noqa: E402


def image(pdf, data, **entries):
    s = Stream(pdf, data)
    s.Type = Name.XObject
    s.Subtype = Name.Image
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def form(pdf, data, **entries):
    s = Stream(pdf, data)
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array([0, 0, 10, 10])
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def painted(folder, name, build, content=b"q 10 0 0 10 0 0 cm /X0 Do Q\n"):
    d = Doc("rgb")
    d.resource("XObject", "X0", build(d.pdf))
    d.content(content)
    d.save(folder, name)


def rgb(pdf, data=bytes(4 * 4 * 3), **entries):
    entries.setdefault("Width", 4)
    entries.setdefault("Height", 4)
    entries.setdefault("BitsPerComponent", 8)
    entries.setdefault("ColorSpace", Name.DeviceRGB)
    return image(pdf, data, **entries)


def gray_mask(pdf, **entries):
    entries.setdefault("ColorSpace", Name.DeviceGray)
    return image(pdf, bytes(16), Width=4, Height=4, BitsPerComponent=8, **entries)


def nested(pdf, depth):
    inner = form(pdf, b"0 0 1 1 re f\n")
    for _ in range(depth - 1):
        inner = form(pdf, b"/F Do\n", Resources=Dictionary(XObject=Dictionary(F=inner)))
    return inner


def main(folder):
    os.makedirs(folder, exist_ok=True)
    painted(folder, "img_exact.pdf", lambda pdf: rgb(pdf))
    painted(folder, "img_short.pdf", lambda pdf: rgb(pdf, bytes(38)))
    painted(folder, "img_long.pdf", lambda pdf: rgb(pdf, bytes(60)))
    painted(folder, "img_twice.pdf", lambda pdf: rgb(pdf, bytes(38), Interpolate=True),
            b"/X0 Do /X0 Do /X0 Do\n")
    painted(folder, "img_bpc16.pdf", lambda pdf: rgb(pdf, bytes(96), BitsPerComponent=16))
    painted(folder, "img_bpc12.pdf", lambda pdf: rgb(pdf, bytes(72), BitsPerComponent=12))
    painted(folder, "img_nobpc.pdf", lambda pdf: image(pdf, bytes(48), Width=4, Height=4,
                                                       ColorSpace=Name.DeviceRGB))
    painted(folder, "img_nocs.pdf", lambda pdf: image(pdf, bytes(48), Width=4, Height=4, BitsPerComponent=8))
    painted(folder, "stencil_ok.pdf", lambda pdf: image(pdf, bytes(4), Width=4, Height=4, ImageMask=True))
    painted(folder, "stencil_colour.pdf", lambda pdf: image(pdf, bytes(8), Width=4, Height=4, ImageMask=True,
                                                            BitsPerComponent=2, ColorSpace=Name.DeviceGray))
    painted(folder, "mask_ok.pdf", lambda pdf: rgb(pdf, Mask=image(pdf, bytes(4), Width=4, Height=4,
                                                                   ImageMask=True)))
    painted(folder, "mask_not_stencil.pdf", lambda pdf: rgb(pdf, Mask=image(pdf, bytes(4), Width=4, Height=4,
                                                                            BitsPerComponent=1)))
    painted(folder, "smask_ok.pdf", lambda pdf: rgb(pdf, SMask=gray_mask(pdf)))
    painted(folder, "smask_rgb.pdf", lambda pdf: rgb(pdf, SMask=gray_mask(pdf, ColorSpace=Name.DeviceRGB)))
    painted(folder, "smask_matte.pdf", lambda pdf: rgb(pdf, SMask=image(
        pdf, bytes(4), Width=2, Height=2, BitsPerComponent=8, ColorSpace=Name.DeviceGray, Matte=Array([0, 0, 0]))))
    painted(folder, "img_alternates_opi.pdf", lambda pdf: rgb(pdf, Alternates=Array([]),
                                                              OPI=Dictionary(Version=2.0)))
    painted(folder, "img_abbrev.pdf", lambda pdf: rgb(pdf, W=4))
    painted(folder, "form_ok.pdf", lambda pdf: form(pdf, b"0 0 1 1 re f\n"))
    painted(folder, "form_ps.pdf", lambda pdf: form(pdf, b"0 0 1 1 re f\n", PS=pdf.make_indirect(
        Stream(pdf, b"%!\n"))))
    painted(folder, "form_subtype2.pdf", lambda pdf: form(pdf, b"0 0 1 1 re f\n", Subtype2=Name.PS))
    painted(folder, "form_opi_ref.pdf", lambda pdf: form(pdf, b"0 0 1 1 re f\n", OPI=Dictionary(),
                                                         Ref=Dictionary(F=Dictionary(), Page=0)))
    painted(folder, "form_nested50.pdf", lambda pdf: nested(pdf, 50))
    painted(folder, "form_nested51.pdf", lambda pdf: nested(pdf, 51))
    painted(folder, "group_transparency.pdf", lambda pdf: form(
        pdf, b"0 0 1 1 re f\n", Group=Dictionary(S=Name.Transparency, CS=Name.DeviceRGB)))
    painted(folder, "group_lab.pdf", lambda pdf: form(
        pdf, b"0 0 1 1 re f\n", Group=Dictionary(S=Name.Transparency, CS=Array(
            [Name.Lab, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]))]))))
    painted(folder, "xobject_bbox.pdf", lambda pdf: pdf.make_indirect(Stream(pdf, b"0 0 1 1 re f\n",
                                                                             BBox=Array([0, 0, 1, 1]))))
    painted(folder, "xobject_unknown.pdf", lambda pdf: pdf.make_indirect(Stream(pdf, b"", Type=Name.XObject)))
    painted(folder, "xobject_ps.pdf", lambda pdf: pdf.make_indirect(Stream(pdf, b"%!\n", Type=Name.XObject,
                                                                           Subtype=Name.PS)))

    # One form painted 30 times, each painting a form 30 times that paints an image.
    d = Doc("rgb")
    img = rgb(d.pdf, bytes(38))
    inner = form(d.pdf, b"/I Do\n", Resources=Dictionary(XObject=Dictionary(I=img)))
    outer = form(d.pdf, b"/G Do\n" * 30, Resources=Dictionary(XObject=Dictionary(G=inner)))
    d.resource("XObject", "F", outer)
    d.content(b"/F Do\n" * 30)
    d.save(folder, "form_fanout.pdf")

    # Ghostscript's PDF/A input: a page painting a form with an image and a transparent
    # graphics state, and the definition of its sRGB output intent.
    d = Doc("rgb")
    img = rgb(d.pdf, bytes(range(48)))
    f = form(d.pdf, b"q 5 0 0 5 0 0 cm /I Do Q 0 0 1 rg 1 1 3 3 re f\n",
             Resources=Dictionary(XObject=Dictionary(I=img)))
    d.resource("XObject", "F", f)
    d.resource("XObject", "I", img)
    d.content(b"q 20 0 0 20 10 10 cm /F Do Q q 50 0 0 50 100 100 cm /I Do Q\n")
    d.save(folder, "gs_source.pdf")
    with open(os.path.join(folder, "pdfa_def_rgb.ps"), "w") as out:
        out.write("%!\n/ICCProfile (/usr/share/color/icc/sRGB.icc) def\n"
                  "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                  "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
                  "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                  "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                  "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}"
                  " /OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                  "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n")


if __name__ == "__main__":
    main(sys.argv[1])
