#!/usr/bin/python3
# Inputs of the report tests, written with pikepdf into the folder given, with the object
# numbers the tests expect in numbers.txt (one "key number" a line):
#   images.pdf  one page painting: a 100 x 50 DeviceRGB image with Length 3000 at 72 dpi;
#               a 300 x 300 gray image at 300 x 150 dpi; images filtered by
#               [/FlateDecode /DCTDecode], by /DCTDecode, by a chain longer than 39
#               characters and by an array with a number in it; a 9 x 2 stencil mask painted
#               by itself; an image with a stencil mask and one with a soft mask (the masks
#               get no row); an image without BitsPerComponent (ImageSize 0); a CMYK
#               16-bit image of 2000000000 x 2000000000 samples (its size needs more than
#               64 bits).
#   fonts.pdf   one page showing text in: ABCDEF+Arial, a simple TrueType font embedding
#               Liberation Sans; a Type 0 font over a CIDFontType2 descendant embedding the
#               same program; a Type 3 font; a non-embedded Helvetica; a Type 1 font without
#               BaseFont.
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream

out = sys.argv[1]
numbers = []

LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"


def save(pdf, name):
    # Lengths stay as written: no stream is compressed on the way.
    pdf.save(out + "/" + name, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def image(pdf, w, h, data, **entries):
    s = Stream(pdf, data)
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width = w
    s.Height = h
    for k, v in entries.items():
        if v is not None:
            s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def gray(pdf, w, h, **extra):
    data = zlib.compress(bytes(((x * 5 + y * 3) % 256) for y in range(h) for x in range(w)))
    return image(pdf, w, h, data, ColorSpace=Name.DeviceGray, BitsPerComponent=8, Filter=Name.FlateDecode, **extra)


def images():
    pdf = pikepdf.new()
    xobjects = Dictionary()
    content = []

    def paint(name, obj, matrix, key):
        xobjects[Name("/" + name)] = obj
        content.append("q %s cm /%s Do Q" % (matrix, name))

    # 100 x 50 samples over 100 x 50 points: 72 dpi both ways.
    paint("Rgb", image(pdf, 100, 50, bytes(range(256)) * 11 + bytes(184), ColorSpace=Name.DeviceRGB,
                       BitsPerComponent=8, Filter=Name.FlateDecode),
          "100 0 0 50 10 700", "rgb")
    # 300 samples over 72 points wide (300 dpi) and 144 points high (150 dpi).
    paint("Gray", gray(pdf, 300, 300), "72 0 0 144 10 500", "gray")
    jpeg = bytes([0xFF, 0xD8, 0xFF, 0xD9])
    paint("FlateDct", image(pdf, 8, 8, zlib.compress(jpeg), ColorSpace=Name.DeviceGray, BitsPerComponent=8,
                            Filter=Array([Name.FlateDecode, Name.DCTDecode])),
          "8 0 0 8 200 700", "flatedct")
    paint("Dct", image(pdf, 8, 8, jpeg, ColorSpace=Name.DeviceGray, BitsPerComponent=8, Filter=Name.DCTDecode),
          "8 0 0 8 220 700", "dct")
    chain = Array([Name.ASCIIHexDecode, Name.ASCII85Decode, Name.LZWDecode, Name.FlateDecode,
                   Name.RunLengthDecode])
    paint("Chain", image(pdf, 4, 4, b"00>", ColorSpace=Name.DeviceGray, BitsPerComponent=8, Filter=chain),
          "4 0 0 4 240 700", "chain")
    paint("Hole", image(pdf, 4, 4, b"x", ColorSpace=Name.DeviceGray, BitsPerComponent=8,
                        Filter=Array([Name.FlateDecode, 5, Name.DCTDecode])),
          "4 0 0 4 250 700", "hole")
    paint("Stencil", image(pdf, 9, 2, bytes([0xAA, 0x80, 0x55, 0x00]), ImageMask=True, BitsPerComponent=1),
          "9 0 0 2 260 700", "stencil")
    mask = image(pdf, 16, 16, bytes(32), ImageMask=True, BitsPerComponent=1)
    paint("Masked", gray(pdf, 16, 16, Mask=mask), "16 0 0 16 280 700", "masked")
    smask = gray(pdf, 16, 16)
    paint("Soft", gray(pdf, 16, 16, SMask=smask), "16 0 0 16 300 700", "soft")
    paint("NoBits", image(pdf, 4, 4, bytes(16), ColorSpace=Name.DeviceGray), "4 0 0 4 320 700", "nobits")
    paint("Huge", image(pdf, 2000000000, 2000000000, b"\x00", ColorSpace=Name.DeviceCMYK, BitsPerComponent=16),
          "4 0 0 4 330 700", "huge")

    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                   Resources=Dictionary(XObject=xobjects),
                                   Contents=Stream(pdf, "\n".join(content).encode())))
    pdf.pages.append(page)
    save(pdf, "images.pdf")
    saved = pikepdf.open(out + "/images.pdf")
    for name, obj in saved.pages[0].Resources.XObject.items():
        numbers.append("%s %d" % (name[1:], obj.objgen[0]))
        for key in ("/Mask", "/SMask"):
            if key in obj:
                numbers.append("%s.%s %d" % (name[1:], key[1:], obj[key].objgen[0]))


def fonts():
    pdf = pikepdf.new()
    program = open(LIBERATION, "rb").read()

    def descriptor(name, fontfile):
        return pdf.make_indirect(Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=32,
                                            FontBBox=Array([-200, -300, 1200, 1000]), ItalicAngle=0, Ascent=900,
                                            Descent=-200, CapHeight=700, StemV=80, FontFile2=fontfile))

    file1 = pdf.make_indirect(Stream(pdf, program, Length1=len(program)))
    arial = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/ABCDEF+Arial"),
                                         FirstChar=32, LastChar=126, Widths=Array([556] * 95),
                                         Encoding=Name.WinAnsiEncoding,
                                         FontDescriptor=descriptor("ABCDEF+Arial", file1)))

    file2 = pdf.make_indirect(Stream(pdf, program, Length1=len(program)))
    cid = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/LiberationSans"),
                                       CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"),
                                                                Ordering=pikepdf.String("Identity"), Supplement=0),
                                       DW=556, CIDToGIDMap=Name.Identity,
                                       FontDescriptor=descriptor("LiberationSans", file2)))
    type0 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/LiberationSans"),
                                         Encoding=Name("/Identity-H"), DescendantFonts=Array([cid])))

    square = pdf.make_indirect(Stream(pdf, b"1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"))
    type3 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 1000, 1000]),
                                         FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]),
                                         CharProcs=Dictionary(square=square),
                                         Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name.square])),
                                         FirstChar=65, LastChar=65, Widths=Array([1000]), Resources=Dictionary()))
    helvetica = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                             Encoding=Name.WinAnsiEncoding))
    nameless = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, Encoding=Name.WinAnsiEncoding))

    content = (b"BT /F1 12 Tf 20 700 Td (Hello) Tj ET\n"
               b"BT /F2 12 Tf 20 680 Td <002B0048004F004F0052> Tj ET\n"
               b"BT /F3 12 Tf 20 660 Td (AAA) Tj ET\n"
               b"BT /F4 12 Tf 20 640 Td (Hello) Tj ET\n"
               b"BT /F5 12 Tf 20 620 Td (Hello) Tj ET\n")
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                   Resources=Dictionary(Font=Dictionary(F1=arial, F2=type0, F3=type3, F4=helvetica,
                                                                        F5=nameless)),
                                   Contents=Stream(pdf, content)))
    pdf.pages.append(page)
    save(pdf, "fonts.pdf")
    saved = pikepdf.open(out + "/fonts.pdf")
    for name, font in saved.pages[0].Resources.Font.items():
        d = font.DescendantFonts[0] if "/DescendantFonts" in font else font
        if "/FontDescriptor" in d:
            numbers.append("%s.file %d" % (name[1:], d.FontDescriptor.FontFile2.objgen[0]))


images()
fonts()
with open(out + "/numbers.txt", "w") as f:
    f.write("\n".join(numbers) + "\n")
