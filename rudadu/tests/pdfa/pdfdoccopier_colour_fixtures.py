#!/usr/bin/python3
"""Writes the documents and profiles the colour conversion tests use:

rgb.pdf        an RGB and a gray image, an Indexed image over DeviceRGB, an axial shading in
               DeviceRGB and a stroke in a Separation over DeviceRGB (device paint in content
               is the colour operators' to convert)
gray.pdf       a gray image only
cmyk.pdf       a CMYK image
spot.pdf       Separations and DeviceN spaces: Spot1 (Separation over DeviceCMYK), a DeviceN
               over DeviceCMYK with Spot1, Spot2, Cyan and None (calculator tint), a second
               DeviceN naming Spot2 and Spot3, one of process names only, names that are no
               UTF-8 (Caf\\xe9 and its repaired form Caf\\xc3\\xa9 as a Separation), and a DeviceN
               over DeviceRGB whose type 2 tint without Range leaves 0..1 (Wild), and one whose
               calculator tint gives NaN and huge values (NaN)
unused.pdf     a DeviceCMYK colour-space resource and a CMYK image that no content uses, and
               an RGB image that is drawn
oi_v4.pdf      one GTS_PDFA1 intent whose profile is a version 4 copy of sRGB; RGB paint
oi_two.pdf     two GTS_PDFA1 intents: the first without DestOutputProfile, the second gray
oi_pdfx.pdf    a GTS_PDFX intent only
oi_lab.pdf     a GTS_PDFA1 intent over a Lab profile; a CMYK image
oi_lab_rgb.pdf the same intent over RGB images and a shading only
oi_cmyk.pdf    a GTS_PDFA1 intent over a CMYK profile; a CMYK and an RGB image
icc_self.pdf   an sRGB intent and a red square in an ICCBased space whose profile's Alternate
               is that very space
devicen9.pdf   a CMYK intent and squares in a DeviceN of nine colorants over DeviceCMYK (a
               calculator tint: C, M, Y, K the sums of colorants 0-2, 3-5, 6-7 and 8),
               filled and stroked, before and inside q/Q, and an Indexed space over it
v4.icc         sRGB with its header's version set to 4.2
notprofile.icc a text file

    /usr/bin/python3 pdfdoccopier_colour_fixtures.py <folder>
"""
import os
import sys
import zlib

from pikepdf import Array, Dictionary, Name, ObjectStreamMode, Pdf, String

SRGB = "/usr/share/color/icc/sRGB.icc"
GS_ICC = "/usr/share/ghostscript/10.00.0/iccprofiles"
GRAY = GS_ICC + "/default_gray.icc"
CMYK = GS_ICC + "/default_cmyk.icc"
LAB = "/usr/share/color/icc/ITULab.icc"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def image(pdf, w, h, cs, data, bpc=8):
    return pdf.make_stream(zlib.compress(data), Type=Name.XObject, Subtype=Name.Image, Width=w, Height=h,
                           ColorSpace=cs, BitsPerComponent=bpc, Filter=Name.FlateDecode)


def gradient(w, h, n):
    out = bytearray()
    for y in range(h):
        for x in range(w):
            for c in range(n):
                out.append((x * 255 // max(w - 1, 1) + c * 85 + y * 3) % 256)
    return bytes(out)


def page(pdf, content, resources):
    p = pdf.make_indirect(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 300]), Resources=resources))
    p.Contents = pdf.make_stream(content)
    pdf.pages.append(p)
    return p


def intent(pdf, profile_bytes, n, subtype=Name.GTS_PDFA1, ident="X"):
    entries = dict(Type=Name.OutputIntent, S=subtype, OutputConditionIdentifier=String(ident))
    if profile_bytes is not None:
        entries["DestOutputProfile"] = pdf.make_stream(profile_bytes, N=n)
    return Dictionary(**entries)


def save(pdf, folder, name):
    pdf.save(os.path.join(folder, name), object_stream_mode=ObjectStreamMode.disable)


def rgb_pdf(folder, name="rgb.pdf", intents=None):
    pdf = Pdf.new()
    shading = Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 300, 0]),
                         Function=Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 0, 0]),
                                             C1=Array([0, 0, 1]), N=1), Extend=Array([True, True]))
    lookup = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
    red = Array([Name.Separation, Name("/Red"), Name.DeviceRGB,
                 Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 1, 1]), C1=Array([1, 0, 0]), N=1)])
    resources = Dictionary(
        ColorSpace=Dictionary(CSred=red),
        XObject=Dictionary(
            Im1=image(pdf, 32, 32, Name.DeviceRGB, gradient(32, 32, 3)),
            Im2=image(pdf, 32, 32, Name.DeviceGray, gradient(32, 32, 1)),
            Im3=image(pdf, 4, 4, Array([Name.Indexed, Name.DeviceRGB, 3, String(lookup)]),
                      bytes([0, 1, 2, 3] * 4))),
        Shading=Dictionary(Sh1=pdf.make_indirect(shading)))
    content = (b"q 0 0 300 60 re W n /Sh1 sh Q\n"
               b"/CSred CS 1 SC 4 w 20 160 260 10 re S\n"
               b"q 120 0 0 60 20 80 cm /Im1 Do Q q 120 0 0 60 160 80 cm /Im2 Do Q\n"
               b"q 100 0 0 100 20 190 cm /Im1 Do Q q 80 0 0 80 130 190 cm /Im2 Do Q"
               b" q 60 0 0 60 230 200 cm /Im3 Do Q\n")
    page(pdf, content, resources)
    if intents:
        pdf.Root.OutputIntents = Array([intent(pdf, *i) for i in intents])
    save(pdf, folder, name)


def gray_pdf(folder):
    pdf = Pdf.new()
    resources = Dictionary(XObject=Dictionary(Im=image(pdf, 32, 32, Name.DeviceGray, gradient(32, 32, 1))))
    page(pdf, b"q 200 0 0 100 20 20 cm /Im Do Q q 100 0 0 100 20 150 cm /Im Do Q\n", resources)
    save(pdf, folder, "gray.pdf")


def cmyk_pdf(folder, name="cmyk.pdf", intents=None, rgb=False):
    pdf = Pdf.new()
    content = b"q 200 0 0 100 20 20 cm /Im Do Q q 100 0 0 100 20 150 cm /Im Do Q\n"
    xobjects = Dictionary(Im=image(pdf, 16, 16, Name.DeviceCMYK, gradient(16, 16, 4)))
    if rgb:
        xobjects.ImRGB = image(pdf, 16, 16, Name.DeviceRGB, gradient(16, 16, 3))
        content += b"q 100 0 0 100 150 150 cm /ImRGB Do Q\n"
    resources = Dictionary(XObject=xobjects)
    page(pdf, content, resources)
    if intents:
        pdf.Root.OutputIntents = Array([intent(pdf, *i) for i in intents])
    save(pdf, folder, name)


def unused_pdf(folder):
    pdf = Pdf.new()
    resources = Dictionary(ColorSpace=Dictionary(CSk=Name.DeviceCMYK),
                           XObject=Dictionary(Im=image(pdf, 16, 16, Name.DeviceRGB, gradient(16, 16, 3)),
                                              Unused=image(pdf, 8, 8, Name.DeviceCMYK, gradient(8, 8, 4))))
    page(pdf, b"q 100 0 0 100 20 20 cm /Im Do Q\n", resources)
    save(pdf, folder, "unused.pdf")


def spot_pdf(folder):
    pdf = Pdf.new()

    def tint_cmyk(c):
        return pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0, 0, 0, 0]),
                                            C1=Array(c), N=1))

    spot1 = Array([Name.Separation, Name("/Spot1"), Name.DeviceCMYK, tint_cmyk([0, 0.5, 1, 0])])
    calc = pdf.make_stream(b"{ pop pop 0.6 mul exch 0.8 mul exch 0.2 0.1 }",
                           FunctionType=4, Domain=Array([0, 1, 0, 1, 0, 1, 0, 1]),
                           Range=Array([0, 1, 0, 1, 0, 1, 0, 1]))
    dn1 = Array([Name.DeviceN, Array([Name("/Spot1"), Name("/Spot2"), Name.Cyan, Name("/None")]), Name.DeviceCMYK,
                 calc])
    calc2 = pdf.make_stream(b"{ exch 0.3 mul exch 0.6 mul 0 0 }", FunctionType=4, Domain=Array([0, 1, 0, 1]),
                            Range=Array([0, 1, 0, 1, 0, 1, 0, 1]))
    dn2 = Array([Name.DeviceN, Array([Name("/Spot2"), Name("/Spot3")]), Name.DeviceCMYK, calc2])
    process = Array([Name.DeviceN, Array([Name.Cyan, Name.Magenta]), Name.DeviceCMYK,
                     pdf.make_stream(b"{ 0 0 }", FunctionType=4, Domain=Array([0, 1, 0, 1]),
                                     Range=Array([0, 1, 0, 1, 0, 1, 0, 1]))])
    wild = Array([Name.DeviceN, Array([Name("/Wild")]), Name.DeviceRGB,
                  Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([-0.5, 0.2, 2]),
                             C1=Array([1.5, -1, 0.5]), N=1)])
    latin = Array([Name.DeviceN, Array([Name("/Caf#E9")]), Name.DeviceCMYK,
                   Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0, 0, 0, 0]),
                              C1=Array([0, 0, 0, 1]), N=1)])
    nan = Array([Name.DeviceN, Array([Name("/NaN")]), Name.DeviceCMYK,
                 pdf.make_stream(b"{ dup neg sqrt exch 1e30 mul 1e30 mul 0 0 }", FunctionType=4, Domain=Array([0, 1]),
                                 Range=Array([-1000, 1000, -1000, 1000, 0, 1, 0, 1]))])
    utf8 = Array([Name.Separation, Name("/Caf\u00e9"), Name.DeviceCMYK, tint_cmyk([0, 1, 0, 0])])
    spaces = Dictionary(S1=spot1, N1=dn1, N2=dn2, P=process, W=wild, L=latin, U=utf8, X=nan)
    content = (b"/S1 cs 0.5 sc 10 10 50 50 re f /N1 cs 0.2 0.4 0.6 0 sc 70 10 50 50 re f"
               b" /N2 cs 0.5 0.5 sc 130 10 50 50 re f /P cs 1 0 sc 190 10 50 50 re f"
               b" /W cs 0.5 sc 10 70 50 50 re f /L cs 1 sc 70 70 50 50 re f /U cs 1 sc 130 70 50 50 re f"
               b" /X cs 0.5 sc 190 70 50 50 re f\n")
    page(pdf, content, Dictionary(ColorSpace=spaces))
    save(pdf, folder, "spot.pdf")


def icc_self_pdf(folder):
    pdf = Pdf.new()
    space = pdf.make_indirect(Array([Name.ICCBased]))
    space.append(pdf.make_stream(read(SRGB), N=3, Alternate=space))
    page(pdf, b"/CS0 cs 1 0 0 sc 50 50 200 200 re f\n", Dictionary(ColorSpace=Dictionary(CS0=space)))
    pdf.Root.OutputIntents = Array([intent(pdf, read(SRGB), 3)])
    save(pdf, folder, "icc_self.pdf")


def devicen9_pdf(folder):
    pdf = Pdf.new()
    names = Array([Name("/Spot%d" % i) for i in range(9)])
    # C, M, Y, K = s0 + s1 + s2, s3 + s4 + s5, s6 + s7, s8 (clipped to the range).
    tint = pdf.make_stream(b"{ 8 index 8 index add 7 index add 6 index 6 index add 5 index add "
                           b"4 index 4 index add 3 index 13 4 roll pop pop pop pop pop pop pop pop pop }")
    tint.FunctionType = 4
    tint.Domain = Array([0, 1] * 9)
    tint.Range = Array([0, 1] * 4)
    space = pdf.make_indirect(Array([Name.DeviceN, names, Name.DeviceCMYK, tint]))
    content = (b"/N0 cs 1 0 0 0 0 0 0 0 0 scn 10 10 80 80 re f\n"
               b"q 0 0 0 0.5 0 0 0 0 0 scn 110 10 80 80 re f Q\n"
               b"0 0 0 0 0 0 0.3 0.3 0 scn 210 10 80 80 re f\n"
               b"/N0 CS 0 0 0 0 0 0 0 0 1 SCN 8 w 20 120 m 280 120 l S\n"
               b"q 0 0 1 RG 30 140 m 270 140 l S Q 30 160 m 270 160 l S\n"
               b"/I0 cs 1 sc 10 200 80 80 re f\n")
    indexed = Array([Name.Indexed, space, 1, String(bytes([0] * 9 + [0, 0, 0, 0, 0, 0, 0, 0, 255]))])
    page(pdf, content, Dictionary(ColorSpace=Dictionary(N0=space, I0=indexed)))
    pdf.Root.OutputIntents = Array([intent(pdf, read(CMYK), 4)])
    save(pdf, folder, "devicen9.pdf")


def main():
    folder = sys.argv[1]
    srgb = read(SRGB)
    v4 = bytearray(srgb)
    v4[8:12] = bytes([4, 0x20, 0, 0])
    with open(os.path.join(folder, "v4.icc"), "wb") as f:
        f.write(bytes(v4))
    with open(os.path.join(folder, "notprofile.icc"), "wb") as f:
        f.write(b"this is no ICC profile, but it is long enough to be read as a header " * 4)

    rgb_pdf(folder)
    gray_pdf(folder)
    cmyk_pdf(folder)
    spot_pdf(folder)
    unused_pdf(folder)
    rgb_pdf(folder, "oi_v4.pdf", [(bytes(v4), 3)])
    rgb_pdf(folder, "oi_two.pdf", [(None, 3), (read(GRAY), 1)])
    rgb_pdf(folder, "oi_pdfx.pdf", [(srgb, 3, Name.GTS_PDFX)])
    cmyk_pdf(folder, "oi_lab.pdf", [(read(LAB), 3)])
    rgb_pdf(folder, "oi_lab_rgb.pdf", [(read(LAB), 3)])
    cmyk_pdf(folder, "oi_cmyk.pdf", [(read(CMYK), 4)], rgb=True)
    icc_self_pdf(folder)
    devicen9_pdf(folder)


if __name__ == "__main__":
    main()
