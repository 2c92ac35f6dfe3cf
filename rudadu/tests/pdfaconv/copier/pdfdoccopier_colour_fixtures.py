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
oi_scnr.pdf    rgb.pdf with an intent over sRGB marked as an input (scnr) profile
oi_cmyk.pdf    a GTS_PDFA1 intent over a CMYK profile; a CMYK and an RGB image
icc_self.pdf   an sRGB intent and a red square in an ICCBased space whose profile's Alternate
               is that very space
devicen9.pdf   a CMYK intent and squares in a DeviceN of nine colorants over DeviceCMYK (a
               calculator tint: C, M, Y, K the sums of colorants 0-2, 3-5, 6-7 and 8),
               filled and stroked, before and inside q/Q, and an Indexed space over it
devicen9_images.pdf  images in that DeviceN (8 bits with a Decode array, 16 bits), an Indexed
               image over it, and the 8-bit image again in a form and in a tiling pattern
devicen9_shadings.pdf an axial shading (sh and as a pattern fill), a function-based shading
               a free-form mesh (type 4, no function) and a Coons patch (4-bit colorants)
               in that DeviceN
devicen9_edges.pdf 1-bit and 4-bit images in that DeviceN (rows padded), a radial shading over
               an array of nine functions, a lattice mesh (type 5) and a free-form mesh
               without data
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


def devicen9_space(pdf):
    names = Array([Name("/Spot%d" % i) for i in range(9)])
    tint = pdf.make_stream(b"{ 8 index 8 index add 7 index add 6 index 6 index add 5 index add "
                           b"4 index 4 index add 3 index 13 4 roll pop pop pop pop pop pop pop pop pop }")
    tint.FunctionType = 4
    tint.Domain = Array([0, 1] * 9)
    tint.Range = Array([0, 1] * 4)
    return pdf.make_indirect(Array([Name.DeviceN, names, Name.DeviceCMYK, tint]))


def devicen9_images_pdf(folder):
    pdf = Pdf.new()
    space = devicen9_space(pdf)
    w, h = 24, 16
    data8 = bytearray()
    data16 = bytearray()
    for y in range(h):
        for x in range(w):
            for c in range(9):
                v = ((x * 11 + y * 7 + c * 29) % 256) if c % 3 == (x // 8) else 0
                data8.append(v)
                data16 += bytes([v, (v * 37) % 256])
    # Samples 0..255 over half of each colorant's range, the seventh turned round.
    decode = [0, 0.5] * 9
    decode[12:14] = [0.4, 0]
    im8 = image(pdf, w, h, space, bytes(data8))
    im8.Decode = Array(decode)
    im16 = image(pdf, w, h, space, bytes(data16), bpc=16)
    lookup = bytes([0] * 9 + [255, 0, 0, 0, 0, 0, 0, 0, 0] + [0, 0, 0, 200, 0, 0, 0, 0, 0] +
                   [0, 0, 0, 0, 0, 0, 120, 0, 60] + [0, 0, 0, 0, 0, 0, 0, 0, 255])
    indexed = Array([Name.Indexed, space, 4, String(lookup)])
    imi = image(pdf, 10, 10, indexed, bytes((x + y) % 5 for y in range(10) for x in range(10)))
    form = pdf.make_stream(b"q 80 0 0 60 0 0 cm /Im Do Q", Type=Name.XObject, Subtype=Name.Form,
                           BBox=Array([0, 0, 80, 60]), Resources=Dictionary(XObject=Dictionary(Im=im8)))
    tile = pdf.make_stream(b"q 40 0 0 30 0 0 cm /Im Do Q", Type=Name.Pattern, PatternType=1, PaintType=1,
                           TilingType=1, BBox=Array([0, 0, 40, 30]), XStep=40, YStep=30,
                           Resources=Dictionary(XObject=Dictionary(Im=im16)))
    content = (b"q 120 0 0 80 10 210 cm /Im8 Do Q\n"
               b"q 120 0 0 80 160 210 cm /Im16 Do Q\n"
               b"q 100 0 0 100 10 100 cm /ImI Do Q\n"
               b"q 1 0 0 1 160 110 cm /Fm Do Q\n"
               b"/Pattern cs /P1 scn 10 10 280 80 re f\n")
    page(pdf, content, Dictionary(XObject=Dictionary(Im8=im8, Im16=im16, ImI=imi, Fm=form),
                                  Pattern=Dictionary(P1=tile)))
    pdf.Root.OutputIntents = Array([intent(pdf, read(CMYK), 4)])
    save(pdf, folder, "devicen9_images.pdf")


def devicen9_shadings_pdf(folder):
    pdf = Pdf.new()
    space = devicen9_space(pdf)
    c0 = [0.9, 0, 0, 0, 0, 0, 0, 0, 0]
    c1 = [0, 0, 0, 0.2, 0.3, 0.2, 0, 0, 0.3]
    axial = pdf.make_indirect(Dictionary(ShadingType=2, ColorSpace=space, Coords=Array([10, 0, 290, 0]),
                                         Function=Dictionary(FunctionType=2, Domain=Array([0, 1]),
                                                             C0=Array(c0), C1=Array(c1), N=1),
                                         Extend=Array([True, True])))
    # Colorant 0 follows x, colorant 4 follows y, colorant 8 their product.
    fn = pdf.make_stream(b"{ 2 copy mul 3 1 roll 0 0 0 4 -1 roll 0 0 0 9 -1 roll }")
    fn.FunctionType = 4
    fn.Domain = Array([0, 1, 0, 1])
    fn.Range = Array([0, 1] * 9)
    # Reorder on the stack: x y -> x 0 0 0 y 0 0 0 xy.
    fn.write(b"{ 2 copy mul 3 1 roll exch 0 0 0 5 -1 roll 0 0 0 9 -1 roll }")
    functional = pdf.make_indirect(Dictionary(ShadingType=1, ColorSpace=space, Domain=Array([0, 1, 0, 1]),
                                              Matrix=Array([120, 0, 0, 80, 160, 110]), Function=fn))
    # Three vertices a triangle: flag, x, y (16 bits over 0..300), nine 8-bit colorants.
    mesh = bytearray()
    verts = [(10, 10, [200, 0, 0, 0, 0, 0, 0, 0, 0]), (140, 10, [0, 0, 0, 0, 180, 0, 0, 0, 0]),
             (10, 90, [0, 0, 0, 0, 0, 0, 100, 100, 0]), (140, 90, [0, 0, 0, 0, 0, 0, 0, 0, 255])]
    for flag, (x, y, cs) in zip([0, 0, 0, 1], verts):
        mesh.append(flag)
        for v in (x, y):
            q = round(v * 65535 / 300)
            mesh += bytes([q >> 8, q & 255])
        mesh += bytes(cs)
    free = pdf.make_stream(zlib.compress(bytes(mesh)), ShadingType=4, ColorSpace=space, BitsPerCoordinate=16,
                           BitsPerComponent=8, BitsPerFlag=8, Decode=Array([0, 300, 0, 300] + [0, 1] * 9),
                           Filter=Name.FlateDecode)
    # One Coons patch over 10..140 x 110..190: 16-bit coordinates, 4-bit colorants.
    x0, y0, x1, y1 = 10, 110, 140, 190
    w, h = x1 - x0, y1 - y0
    points = [(x0, y0), (x0, y0 + h / 3), (x0, y0 + 2 * h / 3), (x0, y1), (x0 + w / 3, y1), (x0 + 2 * w / 3, y1),
              (x1, y1), (x1, y1 - h / 3), (x1, y1 - 2 * h / 3), (x1, y0), (x1 - w / 3, y0), (x1 - 2 * w / 3, y0)]
    corners = [[15, 0, 0, 0, 0, 0, 0, 0, 0], [0, 0, 0, 10, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 15],
               [0, 0, 0, 0, 0, 0, 5, 5, 0]]
    bits = "{:08b}".format(0)
    for x, y in points:
        for v in (x, y):
            bits += "{:016b}".format(round(v * 65535 / 300))
    for c in corners:
        for v in c:
            bits += "{:04b}".format(v)
    bits += "0" * (-len(bits) % 8)
    coons = pdf.make_stream(bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)), ShadingType=6,
                            ColorSpace=space, BitsPerCoordinate=16, BitsPerComponent=4, BitsPerFlag=8,
                            Decode=Array([0, 300, 0, 300] + [0, 1] * 9))
    pattern = pdf.make_indirect(Dictionary(Type=Name.Pattern, PatternType=2, Shading=axial,
                                           Matrix=Array([1, 0, 0, 1, 0, 0])))
    content = (b"q 10 210 280 80 re W n /Ax sh Q\n"
               b"/Fn sh\n"
               b"/Mesh sh\n"
               b"/Coons sh\n"
               b"/Pattern cs /P1 scn 160 10 130 80 re f\n")
    page(pdf, content, Dictionary(Shading=Dictionary(Ax=axial, Fn=functional, Mesh=free, Coons=coons),
                                  Pattern=Dictionary(P1=pattern)))
    pdf.Root.OutputIntents = Array([intent(pdf, read(CMYK), 4)])
    save(pdf, folder, "devicen9_shadings.pdf")


def pack(values, bits, per_row):
    out = bytearray()
    for r in range(0, len(values), per_row):
        row = "".join(("{:0%db}" % bits).format(v) for v in values[r:r + per_row])
        row += "0" * (-len(row) % 8)
        out += bytes(int(row[i:i + 8], 2) for i in range(0, len(row), 8))
    return bytes(out)


def devicen9_edges_pdf(folder):
    pdf = Pdf.new()
    space = devicen9_space(pdf)
    w, h = 5, 4
    v4 = [(x * 3 + y * 5 + c * 7) % 16 if c in (0, 4, 8) else 0 for y in range(h) for x in range(w) for c in range(9)]
    v1 = [(x + y + c) % 2 if c in (1, 5) else 0 for y in range(h) for x in range(w) for c in range(9)]
    im4 = image(pdf, w, h, space, pack(v4, 4, w * 9), bpc=4)
    im1 = image(pdf, w, h, space, pack(v1, 1, w * 9), bpc=1)
    funcs = Array([Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0]), C1=Array([c / 10.0]), N=1)
                   for c in range(9)])
    radial = pdf.make_indirect(Dictionary(ShadingType=3, ColorSpace=space, Coords=Array([75, 150, 0, 75, 150, 60]),
                                          Function=funcs, Extend=Array([False, True])))
    lattice_bytes = bytearray()
    for (x, y, c) in [(160, 110, 0), (290, 110, 3), (160, 190, 6), (290, 190, 8)]:
        lattice_bytes += bytes([round(x * 255 / 300), round(y * 255 / 300)])
        lattice_bytes += bytes(255 if i == c else 0 for i in range(9))
    lattice = pdf.make_stream(bytes(lattice_bytes), ShadingType=5, ColorSpace=space, BitsPerCoordinate=8,
                              BitsPerComponent=8, VerticesPerRow=2, Decode=Array([0, 300, 0, 300] + [0, 1] * 9))
    empty = pdf.make_stream(b"", ShadingType=4, ColorSpace=space, BitsPerCoordinate=16, BitsPerComponent=8,
                            BitsPerFlag=8, Decode=Array([0, 300, 0, 300] + [0, 1] * 9))
    content = (b"q 100 0 0 80 10 10 cm /Im4 Do Q\n"
               b"q 100 0 0 80 160 10 cm /Im1 Do Q\n"
               b"q 0 100 150 100 re W n /Rad sh Q\n"
               b"/Lat sh /Empty sh\n")
    page(pdf, content, Dictionary(XObject=Dictionary(Im4=im4, Im1=im1),
                                  Shading=Dictionary(Rad=radial, Lat=lattice, Empty=empty)))
    pdf.Root.OutputIntents = Array([intent(pdf, read(CMYK), 4)])
    save(pdf, folder, "devicen9_edges.pdf")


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
    rgb_pdf(folder, "oi_scnr.pdf", [(srgb[:12] + b"scnr" + srgb[16:], 3)])
    cmyk_pdf(folder, "oi_cmyk.pdf", [(read(CMYK), 4)], rgb=True)
    icc_self_pdf(folder)
    devicen9_pdf(folder)
    devicen9_images_pdf(folder)
    devicen9_shadings_pdf(folder)
    devicen9_edges_pdf(folder)


if __name__ == "__main__":
    main()
