#!/usr/bin/python3
"""Writes the documents the converter's XObject and image dictionary rules, the soft
masks turned into stencil masks and the hatch pattern are tested on, and prints facts
about converted outputs.

  pdfdoccopier_xobjects_fixtures.py fixtures DIR   writes the inputs into DIR
  pdfdoccopier_xobjects_fixtures.py facts FILE     prints key=value facts about the
                                                   XObjects of page 1 (pikepdf)

Every page draws each of its XObjects by name, so that the content copy takes them.
"""
import sys
import zlib

from pikepdf import Array, Dictionary, Name, Pdf, PdfImage, Stream, String


def new_pdf(size=(200, 200)):
    pdf = Pdf.new()
    pdf.add_blank_page(page_size=size)
    return pdf, pdf.pages[0].obj


def stream(pdf, data, **entries):
    s = Stream(pdf, data)
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def draw_all(pdf, page, xobjects, placement="10 0 0 10 0 0 cm"):
    """Resources and a content that draws each XObject once under the placement."""
    page.Resources = Dictionary(XObject=Dictionary({"/" + k: v for k, v in xobjects.items()}))
    ops = "".join("q %s /%s Do Q\n" % (placement, name) for name in xobjects)
    page.Contents = pdf.make_stream(ops.encode())


def plain(folder):
    pdf, page = new_pdf()
    page.Contents = pdf.make_stream(b"0 0 10 10 re f\n")
    pdf.save(folder + "/plain.pdf")


def image(pdf, data, w, h, bits=8, space=Name.DeviceGray, **entries):
    return stream(pdf, data, Type=Name.XObject, Subtype=Name.Image, Width=w, Height=h,
                  BitsPerComponent=bits, ColorSpace=space, **entries)


def rgb(pdf, **entries):
    return image(pdf, bytes(range(48)), 4, 4, space=Name.DeviceRGB, **entries)


def dictionaries(folder):
    """One XObject per case of the dictionary rules; the name tells the case."""
    pdf, page = new_pdf()
    box = Array([0, 0, 1, 1])
    mask_bits = bytes([0x0F] * 4)
    x = {}
    # Forms: a wrong Type goes, every forbidden key goes, a transparency group goes for
    # PDF/A-1 only. A form without Subtype gets Subtype and loses a wrong Type; an
    # XObject that is neither keeps it.
    x["FormPat"] = stream(pdf, b"0 g 0 0 1 1 re f\n", Type=Name.Pattern, Subtype=Name.Form, BBox=box,
                          OPI=Dictionary(), Ref=Dictionary(F=String("x.pdf"), Page=0), Subtype2=Name.PS,
                          PS=stream(pdf, b"%!"), Intent=Name.Relative, Name=String("Form"), Interpolate=True,
                          Resources=Dictionary(), Group=Dictionary(S=Name.Transparency, CS=Name.DeviceRGB))
    x["FormFoo"] = stream(pdf, b"0 g 0 0 1 1 re f\n", Type=Name.Foo, BBox=box, Name=Name.Fm)
    x["Generic"] = stream(pdf, b"", Type=Name.Foo, Name=Name.G, OPI=Dictionary())
    # Image masks: no mask, no colour, one bit.
    x["ImgMask8"] = image(pdf, mask_bits, 4, 4, bits=8, ImageMask=True, Mask=Array([0, 1]),
                          SMaskInData=1, SMask=image(pdf, bytes(16), 4, 4), Interpolate=False)
    # Images: the kept and the dropped entries.
    x["ImgKeys"] = rgb(pdf, Intent=Name.Perceptual, Name=Name.Im, Interpolate=True, Alternates=Array([]),
                       OPI=Dictionary(), Resources=Dictionary())
    x["ImgNoType"] = stream(pdf, bytes(16), Type=Name.Picture, Subtype=Name.Image, Width=4, Height=4,
                            BitsPerComponent=8, ColorSpace=Name.DeviceGray)
    for intent in ("RelativeColorimetric", "AbsoluteColorimetric", "Perceptual", "Saturation", "Relative"):
        x["Int" + intent] = rgb(pdf, Intent=Name("/" + intent))
    x["IntNumber"] = rgb(pdf, Intent=5)
    x["NameString"] = rgb(pdf, Name=String("Im"))
    # Colour-key masks against 8-bit RGB.
    x["CkOk"] = rgb(pdf, Mask=Array([0, 255, 0, 255, 0, 255]))
    x["Ck256"] = rgb(pdf, Mask=Array([0, 256, 0, 255, 0, 255]))
    x["CkReversed"] = rgb(pdf, Mask=Array([10, 5, 0, 0, 0, 0]))
    x["CkFour"] = rgb(pdf, Mask=Array([0, 1, 0, 1]))
    x["CkNegative"] = rgb(pdf, Mask=Array([-1, 3, 0, 0, 0, 0]))
    x["CkFourBits"] = image(pdf, bytes(24), 4, 4, bits=4, space=Name.DeviceRGB, Mask=Array([0, 15, 0, 15, 0, 15]))
    x["CkFourBits16"] = image(pdf, bytes(24), 4, 4, bits=4, space=Name.DeviceRGB, Mask=Array([0, 16, 0, 15, 0, 15]))
    # Stencil Mask streams: kept only with ImageMask true.
    x["MaskStream"] = rgb(pdf, Mask=stream(pdf, mask_bits, Type=Name.XObject, Subtype=Name.Image, Width=4,
                                           Height=4, ImageMask=True, Decode=Array([1, 0])))
    x["MaskNotMask"] = rgb(pdf, Mask=image(pdf, bytes(16), 4, 4))
    x["MaskName"] = rgb(pdf, Mask=Name.Foo)
    # Soft masks: gray, without masks of their own; a name is no soft mask.
    x["SmRgb"] = rgb(pdf, SMask=image(pdf, bytes(range(0, 256, 16)), 4, 4, space=Name.DeviceRGB,
                                      ImageMask=False, Mask=Array([0, 1]), SMaskInData=1, Interpolate=True,
                                      Matte=Array([0, 0, 0])))
    x["SmName"] = rgb(pdf, SMask=Name.Foo)
    # An image the validation found used as a soft mask elsewhere (flag 0x4000).
    x["Flagged"] = image(pdf, bytes(16), 4, 4, space=Name.DeviceRGB)
    draw_all(pdf, page, x)
    pdf.save(folder + "/dictionaries.pdf")


RAMP = bytes((x * 16 + y * 2) & 255 for y in range(8) for x in range(8))


def placement(dpi, size=8):
    """The cm that places a size x size image at the resolution: the image's points per
    side in two factors (so that no operand passes the PDF/A-1 limit)."""
    side = size * 72.0 / dpi
    if side <= 30000:
        return "%.6f 0 0 %.6f 0 0 cm" % (side, side)
    return "1000 0 0 1000 0 0 cm %.6f 0 0 %.6f 0 0 cm" % (side / 1000, side / 1000)


def softmasks(folder):
    """Images with soft masks of each kind, placed at the resolutions the conversion
    tells apart; the name tells the case (G150: gray mask at 150 dpi)."""
    pdf, page = new_pdf((612, 792))
    color = bytes(range(64))
    sm = {}
    bits = bytes([0b10110011, 0b01001100] * 4)
    sm["S1"] = image(pdf, bits, 8, 8, bits=1)
    sm["S1Decode"] = image(pdf, bits, 8, 8, bits=1, Decode=Array([1, 0]))
    sm["TwoLevel"] = image(pdf, bytes([0, 255] * 32), 8, 8)
    sm["Four"] = image(pdf, bytes((i * 0x13) & 255 for i in range(32)), 8, 8, bits=4)
    for dpi in ("90", "150", "300", "600", "001"):
        sm["G" + dpi] = image(pdf, RAMP, 8, 8)
    sm["Band"] = image(pdf, RAMP, 8, 8)
    sm["Short"] = image(pdf, RAMP[:20], 8, 8)
    shared = image(pdf, RAMP, 8, 8)
    where = {"G90": 90, "G150": 150, "G300": 300, "G600": 600, "G001": 0.01, "Four": 150,
             "Band": (150, 100), "ShA": 300, "ShB": 300, "Short": 90}
    x = {}
    for name, mask in sm.items():
        x[name] = image(pdf, color, 8, 8, SMask=mask)
    x["ShA"] = image(pdf, color, 8, 8, SMask=shared)
    x["ShB"] = image(pdf, bytes(64), 8, 8, SMask=shared)
    x["SmName"] = image(pdf, color, 8, 8, SMask=Name.Foo)
    x["InData0"] = image(pdf, color, 8, 8, SMaskInData=0)
    x["InData1"] = image(pdf, color, 8, 8, SMaskInData=1)
    page.Resources = Dictionary(XObject=Dictionary({"/" + k: v for k, v in x.items()}))
    ops = []
    for name in x:
        dpi = where.get(name, 600)
        if isinstance(dpi, tuple):
            ops.append("q %.6f 0 0 %.6f 0 0 cm /%s Do Q" % (8 * 72.0 / dpi[0], 8 * 72.0 / dpi[1], name))
        else:
            ops.append("q %s /%s Do Q" % (placement(dpi), name))
    page.Contents = pdf.make_stream(("\n".join(ops) + "\n").encode())
    # Not drawn: copied by the test with no graphics state in force.
    page.Resources.XObject["/NoState"] = image(pdf, color, 8, 8, SMask=image(pdf, RAMP, 8, 8))
    pdf.save(folder + "/softmasks.pdf")


def single(folder, name, dpi, mask):
    """One image with the soft mask at the resolution, or (dpi None) not drawn at all."""
    pdf, page = new_pdf((612, 792))
    im = image(pdf, bytes(range(64)), 8, 8, SMask=image(pdf, mask, 8, 8))
    page.Resources = Dictionary(XObject=Dictionary({"/Im": im}))
    ops = "q %s /Im Do Q\n" % placement(dpi) if dpi else "0 0 1 1 re f\n"
    page.Contents = pdf.make_stream(ops.encode())
    pdf.save(folder + "/" + name)


def jpx(folder):
    """A JPEG 2000 image whose data holds its opacity (SMaskInData 1), at 150 dpi; the
    alpha is the 8 x 8 ramp, lossless."""
    import io
    from PIL import Image
    im = Image.new("RGBA", (8, 8))
    for y in range(8):
        for x in range(8):
            im.putpixel((x, y), (x * 30, y * 30, 100, RAMP[y * 8 + x]))
    data = io.BytesIO()
    im.save(data, "JPEG2000", irreversible=False)
    pdf, page = new_pdf((612, 792))
    image = stream(pdf, data.getvalue(), Type=Name.XObject, Subtype=Name.Image, Width=8, Height=8,
                   Filter=Name.JPXDecode, SMaskInData=1)
    page.Resources = Dictionary(XObject=Dictionary({"/Im": image}))
    page.Contents = pdf.make_stream(("q %s /Im Do Q\n" % placement(150)).encode())
    pdf.save(folder + "/jpx.pdf")


COVERAGE = {"A150": (150, 10, 10), "B300": (300, 60, 10), "C90": (90, 100, 100), "D600": (600, 10, 120)}


def coverage(folder):
    """Black 64 x 64 images seen through a horizontal fade, at 150, 300, 90 and 600 dpi,
    at the points COVERAGE gives (x, y of the lower left corner)."""
    pdf, page = new_pdf((200, 200))
    fade = bytes(x * 4 for y in range(64) for x in range(64))
    x = {}
    ops = []
    for name, (dpi, left, bottom) in COVERAGE.items():
        x[name] = image(pdf, bytes(64 * 64), 64, 64, SMask=image(pdf, fade, 64, 64))
        side = 64 * 72.0 / dpi
        ops.append("q %.6f 0 0 %.6f %d %d cm /%s Do Q" % (side, side, left, bottom, name))
    page.Resources = Dictionary(XObject=Dictionary({"/" + k: v for k, v in x.items()}))
    page.Contents = pdf.make_stream(("\n".join(ops) + "\n").encode())
    pdf.save(folder + "/coverage.pdf")


def form(pdf, data, **entries):
    return stream(pdf, data, Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 1, 1]), **entries)


LAB = Array([Name.Lab, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]))])


def mends(folder):
    """Image XObjects, groups and XObjects that do not conform as they are and are mended
    or left out by the conversion; the name tells the case."""
    pdf, page = new_pdf()
    x = {}
    # Inline-image abbreviations: under their full keys, unless the full key is there.
    x["AbAll"] = stream(pdf, bytes(range(48)), Type=Name.XObject, Subtype=Name.Image, W=4, H=4, BPC=8,
                        CS=Name("/RGB"), D=Array([1, 0, 1, 0, 1, 0]), I=True)
    x["AbBoth"] = rgb(pdf, W=8, H=2, BPC=4, CS=Name("/G"))
    x["AbMask"] = stream(pdf, bytes([0x0F] * 4), Type=Name.XObject, Subtype=Name.Image, W=4, H=4, IM=True,
                         D=Array([1, 0]))
    x["AbIndexed"] = image(pdf, bytes([0x50, 0xA0]), 4, 2, bits=1,
                           space=Array([Name("/I"), Name("/RGB"), 1, String(b"000zzz")]))
    x["AbGray"] = image(pdf, bytes(16), 4, 4, space=Name("/G"))
    # Depths PDF/A does not allow: 12-bit RGB with a colour-key mask, 3-bit Indexed with
    # Decode, 5-bit gray, 16 bits (PDF/A-2 allows them), 32 bits (no reader's).
    x["D12"] = image(pdf, bytes.fromhex("000fff1230" "8007ffabc0"), 1, 2, bits=12, space=Name.DeviceRGB,
                     Mask=Array([291, 2048, 0, 4095, 0, 100]))
    x["D3Idx"] = image(pdf, bytes([0x05, 0x30]), 4, 1, bits=3, Decode=Array([7, 0]), Mask=Array([1, 2]),
                       space=Array([Name.Indexed, Name.DeviceRGB, 7, String(bytes(range(65, 89)))]))
    x["D5Gray"] = image(pdf, bytes([0xF8, 0x20]), 3, 1, bits=5)
    x["D16"] = image(pdf, bytes.fromhex("0000ffff1234" "80007fffabcd"), 1, 2, bits=16, space=Name.DeviceRGB)
    x["D32"] = image(pdf, bytes(4), 1, 1, bits=32)
    # Missing BitsPerComponent or ColorSpace: DCT data has 8 bits (also where the
    # dictionary says 12), soft masks are gray, anything else cannot be read.
    x["NoBpc"] = stream(pdf, bytes(48), Type=Name.XObject, Subtype=Name.Image, Width=4, Height=4,
                        ColorSpace=Name.DeviceRGB)
    x["NoCs"] = stream(pdf, bytes(48), Type=Name.XObject, Subtype=Name.Image, Width=4, Height=4,
                       BitsPerComponent=8)
    import io
    from PIL import Image
    jpeg = io.BytesIO()
    Image.new("L", (8, 8), 128).save(jpeg, "JPEG")
    x["NoBpcDct"] = stream(pdf, jpeg.getvalue(), Type=Name.XObject, Subtype=Name.Image, Width=8, Height=8,
                           ColorSpace=Name.DeviceGray, Filter=Name.DCTDecode)
    x["D12Dct"] = stream(pdf, jpeg.getvalue(), Type=Name.XObject, Subtype=Name.Image, Width=8, Height=8,
                         ColorSpace=Name.DeviceGray, BitsPerComponent=12, Filter=Name.DCTDecode)
    x["SmNoCs"] = rgb(pdf, SMask=stream(pdf, bytes(16), Type=Name.XObject, Subtype=Name.Image, Width=4,
                                        Height=4, BitsPerComponent=8))
    # A soft mask with Matte drawn by an image of its size and by two of another size.
    matte = image(pdf, bytes([0, 85, 170, 255]), 2, 2, Matte=Array([0, 0, 0]))
    x["MatteSame"] = image(pdf, bytes(12), 2, 2, space=Name.DeviceRGB, SMask=matte)
    x["MatteOther"] = rgb(pdf, SMask=matte)
    x["MatteOther2"] = image(pdf, bytes(27), 3, 3, space=Name.DeviceRGB, SMask=matte)
    # Transparency groups: Lab and Indexed are no blending spaces, RGB is.
    x["GrpLab"] = form(pdf, b"0 0 1 1 re f\n", Group=Dictionary(S=Name.Transparency, CS=LAB))
    x["GrpIdx"] = form(pdf, b"0 0 1 1 re f\n", Group=Dictionary(
        S=Name.Transparency, CS=Array([Name.Indexed, Name.DeviceRGB, 0, String(bytes(3))])))
    x["GrpRgb"] = form(pdf, b"0 0 1 1 re f\n", Group=Dictionary(S=Name.Transparency, CS=Name.DeviceRGB))
    page.Group = Dictionary(S=Name.Transparency, CS=LAB)
    # XObjects of no kind are not drawn; a PostScript XObject becomes an empty form.
    x["Foo"] = stream(pdf, b"0 0 1 1 re f\n", Type=Name.XObject, Subtype=Name.Foo, BBox=Array([0, 0, 1, 1]))
    x["NoKind"] = stream(pdf, b"", Type=Name.XObject)
    x["Ps"] = stream(pdf, b"%!\n", Type=Name.XObject, Subtype=Name.PS)
    draw_all(pdf, page, x)
    pdf.save(folder + "/mends.pdf")


def depth_ramp(folder):
    """One RGB ramp of 16 x 16 samples over most of the page, for renders: 12 bits, and
    the same values widened to 16 bits and narrowed to 8 (rounded), as references."""
    for bpc in (12, 16, 8):
        pdf, page = new_pdf()
        bits = ""
        for y in range(16):
            row = ""
            for x in range(16):
                for v in (x * 273, y * 273, (x + y) * 136):
                    row += format(int(v * (2 ** bpc - 1) / 4095 + 0.5), "0%db" % bpc)
            bits += row + "0" * (-len(row) % 8)
        data = int(bits, 2).to_bytes(len(bits) // 8, "big")
        draw_all(pdf, page, {"Ramp": image(pdf, data, 16, 16, bits=bpc, space=Name.DeviceRGB)},
                 "180 0 0 180 10 10 cm")
        pdf.save(folder + "/ramp%d.pdf" % bpc)


def show(value, pdf, depth=0):
    if isinstance(value, Name):
        return str(value)
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int,)):
        return str(value)
    if isinstance(value, Array):
        return "[" + " ".join(show(v, pdf, depth + 1) for v in value) + "]"
    if isinstance(value, String):
        return "(" + str(value) + ")"
    if isinstance(value, Stream):
        return "stream"
    if isinstance(value, Dictionary):
        return "<<" + " ".join(sorted(k[1:] for k in value.keys())) + ">>"
    try:
        return repr(float(value))
    except Exception:
        return type(value).__name__


def samples(obj):
    """The decoded samples in hex; CCITT data through pikepdf's image view."""
    try:
        return obj.read_bytes().hex()
    except Exception:
        pass
    try:
        return PdfImage(obj).as_pil_image().tobytes().hex()
    except Exception as e:
        return "error %s" % e


def facts(path):
    """Name.keys= the sorted keys of each XObject of page 1 and its Mask or SMask
    stream; Name.Key= each value; Name.Mask.data= the decoded mask bytes in hex; and
    Name.Mask.obj= its object number."""
    pdf = Pdf.open(path)
    xobjects = pdf.pages[0].obj.Resources.get("/XObject", Dictionary())
    for name, xobject in xobjects.items():
        name = name[1:]
        items = [(name, xobject)]
        for sub in ("/Mask", "/SMask"):
            if isinstance(xobject.get(sub), Stream):
                items.append((name + "." + sub[1:], xobject.get(sub)))
        for label, obj in items:
            keys = sorted(k[1:] for k in obj.keys() if k != "/Length")
            print("%s.keys=%s" % (label, ",".join(keys)))
            for k in keys:
                print("%s.%s=%s" % (label, k, show(obj.get("/" + k), pdf)))
            print("%s.obj=%d" % (label, obj.objgen[0]))
            if label != name:
                print("%s.data=%s" % (label, samples(obj)))
            elif obj.get("/Subtype") == Name.Image:
                try:
                    print("%s.samples=%s" % (label, obj.read_bytes().hex()))
                except Exception as e:
                    print("%s.samples=error %s" % (label, type(e).__name__))
    group = pdf.pages[0].obj.get("/Group")
    print("page.Group=%s" % (show(group, pdf) if group is not None else "<none>"))


def main():
    if sys.argv[1] == "fixtures":
        folder = sys.argv[2]
        plain(folder)
        dictionaries(folder)
        softmasks(folder)
        single(folder, "tiny.pdf", 0.01, RAMP)
        single(folder, "unplaced.pdf", None, RAMP)
        single(folder, "at150.pdf", 150, RAMP)
        jpx(folder)
        coverage(folder)
        mends(folder)
        depth_ramp(folder)
        return 0
    if sys.argv[1] == "facts":
        facts(sys.argv[2])
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
