#!/usr/bin/env python3
"""Writes images.pdf for the format-neutral image tests: one page whose XObject resources
are images with every filter chain, colour-key, stencil and soft masks (with Matte), decode
arrays and intents, and JBIG2 images sharing globals.

Usage: pdfdoc_image_fixtures.py FOLDER [JBIG2-FOLDER]

index lists one line per image: name object-number, and NAME.data holds the bytes that
the image's data still compressed by its last filter must equal (written only where the
script knows them). With JBIG2-FOLDER (holding 21.jb2 and 21.glob), three JBIG2 images
are added: J1 and J2 share the globals stream, J3 and J4 have none.
"""
import base64
import io
import os
import struct
import sys
import zlib

import pikepdf
from PIL import Image

folder = sys.argv[1]
jbig2 = sys.argv[2] if len(sys.argv) > 2 else ""
os.makedirs(folder, exist_ok=True)

pdf = pikepdf.new()
page = pdf.add_blank_page(page_size=(200, 200))
xobjects = pikepdf.Dictionary()
index = []

W, H = 5, 3


def rgb_samples(w=W, h=H, seed=1):
    return bytes((seed * 37 + i * 11) % 256 for i in range(w * h * 3))


def gray_samples(w=W, h=H, seed=2):
    return bytes((seed * 53 + i * 29) % 256 for i in range(w * h))


def lzw_encode(data):
    """LZW codes with the table that the decoder builds, 9 bits wide (short data only)."""
    codes = [256]
    table = {bytes([i]): i for i in range(256)}
    nxt = 258
    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        codes.append(table[w])
        table[wc] = nxt
        nxt += 1
        w = bytes([b])
    if w:
        codes.append(table[w])
    codes.append(257)
    assert nxt < 511
    acc = 0
    nbits = 0
    out = bytearray()
    for c in codes:
        acc = (acc << 9) | c
        nbits += 9
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 255)
    if nbits:
        out.append((acc << (8 - nbits)) & 255)
    return bytes(out)


def png_up(data, row):
    out = bytearray()
    prev = bytes(row)
    for start in range(0, len(data), row):
        cur = data[start:start + row]
        out.append(2)
        out += bytes((cur[i] - prev[i]) % 256 for i in range(row))
        prev = cur
    return bytes(out)


def jpeg(mode="RGB", size=(16, 8)):
    im = Image.new(mode, size)
    im.putdata([((x * 16) % 256, (y * 32) % 256, 128) if mode == "RGB" else (x * 16 + y * 8) % 256
                for y in range(size[1]) for x in range(size[0])])
    b = io.BytesIO()
    im.save(b, "JPEG", quality=90)
    return b.getvalue()


def jpx():
    im = Image.new("RGB", (8, 6))
    im.putdata([((x * 30) % 256, (y * 40) % 256, 77) for y in range(6) for x in range(8)])
    b = io.BytesIO()
    im.save(b, "JPEG2000", irreversible=False)
    return b.getvalue()


def g4(w=16, h=8):
    im = Image.new("1", (w, h))
    im.putdata([(x + y) % 3 == 0 for y in range(h) for x in range(w)])
    b = io.BytesIO()
    im.save(b, "TIFF", compression="group4")
    t = Image.open(io.BytesIO(b.getvalue()))
    offsets = t.tag_v2[273]
    counts = t.tag_v2[279]
    raw = b.getvalue()
    return b"".join(raw[o:o + c] for o, c in zip(offsets, counts))


def add(name, raw, known=None, **entries):
    d = {"Type": pikepdf.Name.XObject, "Subtype": pikepdf.Name.Image}
    d.update(entries)
    s = pikepdf.Stream(pdf, raw)
    for k, v in d.items():
        s["/" + k] = v
    s = pdf.make_indirect(s)
    xobjects[pikepdf.Name("/" + name)] = s
    index.append((name, s.objgen[0]))
    if known is not None:
        with open(os.path.join(folder, name + ".data"), "wb") as f:
            f.write(known)
    return s


N = pikepdf.Name
A = pikepdf.Array

# Filter chains.
rgb = rgb_samples()
add("Plain", rgb, known=rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB)
flate = zlib.compress(rgb)
add("Flate", flate, known=flate, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB,
    Filter=N.FlateDecode)
pred = zlib.compress(png_up(rgb, W * 3))
add("FlatePred", pred, known=pred, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB,
    Filter=N.FlateDecode,
    DecodeParms=pikepdf.Dictionary(Predictor=12, Colors=3, Columns=W, BitsPerComponent=8))
# An array holding only FlateDecode, with a parameters dictionary (not an array).
add("FlateArray", flate, known=flate, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB,
    Filter=A([N.FlateDecode]), DecodeParms=pikepdf.Dictionary(Predictor=12, Colors=3, Columns=W))
gray = gray_samples()
lzw = lzw_encode(gray)
add("LZW", lzw, known=lzw, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceGray, Filter=N.LZWDecode)
add("LZWEarly0", lzw, known=lzw, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceGray,
    Filter=N.LZWDecode, DecodeParms=pikepdf.Dictionary(EarlyChange=0))
a85flate = base64.a85encode(flate, adobe=True)[2:]
add("A85Flate", a85flate, known=flate, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB,
    Filter=A([N.ASCII85Decode, N.FlateDecode]))
jpg = jpeg()
add("DCT", jpg, known=jpg, Width=16, Height=8, BitsPerComponent=8, ColorSpace=N.DeviceRGB, Filter=N.DCTDecode)
add("A85DCT", base64.a85encode(jpg, adobe=True)[2:], known=jpg, Width=16, Height=8, BitsPerComponent=8,
    ColorSpace=N.DeviceRGB, Filter=A([N.ASCII85Decode, N.DCTDecode]))
add("DCTNoTransform", jpeg("L"), Width=16, Height=8, BitsPerComponent=8, ColorSpace=N.DeviceGray,
    Filter=N.DCTDecode, DecodeParms=pikepdf.Dictionary(ColorTransform=0))
# DCTDecode then ASCII85Decode: the last filter is no compression. A JPEG of one gray
# level 'z' decodes to "zzz...", which ASCII85 reads as zeros, four per 'z'.
im = Image.new("L", (16, 8), ord("z"))
b = io.BytesIO()
im.save(b, "JPEG", quality=100)
add("DCTA85", b.getvalue(), known=bytes(512), Width=16, Height=32, BitsPerComponent=8, ColorSpace=N.DeviceGray,
    Filter=A([N.DCTDecode, N.ASCII85Decode]))
add("DCTBroken", b"not a jpeg", Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceGray,
    Filter=A([N.DCTDecode, N.ASCII85Decode]))
# Run-length: literal runs of the whole data.
rl = bytearray()
for start in range(0, len(gray), 128):
    chunk = gray[start:start + 128]
    rl.append(len(chunk) - 1)
    rl += chunk
rl.append(128)
add("RunLength", bytes(rl), known=gray, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceGray,
    Filter=N.RunLengthDecode)
fax = g4()
add("CCITT", fax, known=fax, Width=16, Height=8, BitsPerComponent=1, ColorSpace=N.DeviceGray,
    Filter=N.CCITTFaxDecode, DecodeParms=pikepdf.Dictionary(K=-1, Columns=16, BlackIs1=True))
add("CCITTDefault", fax, Width=16, Height=8, BitsPerComponent=1, ColorSpace=N.DeviceGray, Filter=N.CCITTFaxDecode)
j2k = jpx()
add("JPX", j2k, known=j2k, Width=8, Height=6, BitsPerComponent=8, ColorSpace=N.DeviceRGB, Filter=N.JPXDecode,
    DecodeParms=pikepdf.Dictionary(Predictor=2))

if jbig2:
    page_data = open(os.path.join(jbig2, "21.jb2"), "rb").read()
    globals_data = open(os.path.join(jbig2, "21.glob"), "rb").read()
    g = pdf.make_indirect(pikepdf.Stream(pdf, zlib.compress(globals_data)))
    g.Filter = N.FlateDecode
    with open(os.path.join(folder, "globals.data"), "wb") as f:
        f.write(globals_data)
    for name in ("J1", "J2"):
        add(name, page_data, known=page_data, Width=2560, Height=3296, BitsPerComponent=1,
            ColorSpace=N.DeviceGray, Filter=N.JBIG2Decode, DecodeParms=pikepdf.Dictionary(JBIG2Globals=g))
    add("J3", b"\x00" * 16, Width=8, Height=8, BitsPerComponent=1, ColorSpace=N.DeviceGray, Filter=N.JBIG2Decode)
    add("J4", b"\x00" * 16, Width=8, Height=8, BitsPerComponent=1, ImageMask=True, Filter=N.JBIG2Decode)

# Masks.
stencil = add("Stencil", bytes([0xA0, 0x50, 0xF0]), Width=4, Height=3, ImageMask=True, Decode=A([1, 0]))
add("StencilPlain", bytes([0xA0, 0x50, 0xF0]), Width=4, Height=3, ImageMask=True)
add("StencilMasked", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB, Mask=stencil)
add("KeyMask", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB, Mask=A([0, 10, 0, 10, 0, 10]))
add("KeyShort", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB, Mask=A([0, 10, 0, 10]))
add("MaskBad", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB, Mask=5)
soft = add("Soft", gray, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceGray,
           Matte=A([1, 0.5, 0]))
add("SoftMasked", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB, SMask=soft)
add("BothMasks", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB, SMask=soft,
    Mask=stencil)
# A soft mask that names itself: the chain must end.
loop = add("SoftLoop", gray, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceGray)
loop.SMask = loop

# Decode arrays and intents.
add("Decode", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB,
    Decode=A([1, 0, 1, 0, 1, 0]), Intent=N.Perceptual)
add("IntentBad", rgb, Width=W, Height=H, BitsPerComponent=8, ColorSpace=N.DeviceRGB, Intent=N.Colorimetric)
add("NoSpace", gray, Width=W, Height=H, BitsPerComponent=8, Decode=A([0, 1]), Mask=A([0, 1]))

page.Resources = pikepdf.Dictionary(XObject=xobjects)
page.Contents = pdf.make_stream(b"".join(b"q 10 0 0 10 0 %d cm /%s Do Q\n" % (i * 4, n.encode())
                                         for i, (n, _) in enumerate(index)))
path = os.path.join(folder, "images.pdf")
pdf.save(path, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)
# Saving renumbers the objects: the numbers are read back from the written file.
written = pikepdf.open(path)
names = written.pages[0].Resources.XObject
with open(os.path.join(folder, "index"), "w") as f:
    for name, _ in index:
        f.write("%s %d\n" % (name, names[pikepdf.Name("/" + name)].objgen[0]))
