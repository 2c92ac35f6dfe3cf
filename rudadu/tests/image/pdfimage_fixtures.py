#!/usr/bin/env python3
"""Writes PDF files with image XObjects and inline images for the image-object tests.

Usage: pdfimage_fixtures.py FOLDER

images.pdf holds one image per page, painted at a known resolution; index lists per image:
    name object page width height bpc components kind ppi decoded-file raw-file rgb-file
kind is gray, rgb, cmyk, indexed, mask, lab; rgb-file is '-' where poppler is no peer.
Inline images go to inline/NAME.dict (the abbreviated dictionary) and inline/NAME.data,
with inline/NAME.decoded; the index line starts with 'inline'. A JPEG made by cjpeg is
stored under ASCII85 in object 'a85dct' and its bytes in dct.jpg.
"""
import base64
import os
import random
import subprocess
import sys
import zlib

folder = sys.argv[1]
os.makedirs(os.path.join(folder, "inline"), exist_ok=True)
rnd = random.Random(39)


def pack(values, bits, width, comps):
    """Rows of samples packed most significant bit first, each row padded to a byte."""
    out = bytearray()
    per_row = width * comps
    for start in range(0, len(values), per_row):
        row = values[start:start + per_row]
        if bits == 16:
            for v in row:
                out += bytes([v >> 8, v & 255])
            continue
        acc = 0
        nbits = 0
        for v in row:
            acc = (acc << bits) | v
            nbits += bits
            while nbits >= 8:
                nbits -= 8
                out.append((acc >> nbits) & 255)
        if nbits:
            out.append((acc << (8 - nbits)) & 255)
    return bytes(out)


def apply_decode(values, bits, comps, decode, defaults):
    """The decoded samples: Dmin + v (Dmax - Dmin) / maxval in the default range, rounded."""
    maxval = (1 << bits) - 1
    out = []
    for i, v in enumerate(values):
        c = i % comps
        lo, hi = decode[2 * c], decode[2 * c + 1]
        dlo, dhi = defaults[2 * c], defaults[2 * c + 1]
        y = lo + v * (hi - lo) / maxval
        s = (y - dlo) / (dhi - dlo) * maxval
        s = max(0.0, s)
        out.append(int(min(int(s + 0.5), maxval)))
    return out


images = []  # (name, dict text, data, decoded, kind, components, bpc, width, height, rgb)


def add(name, width, height, bpc, comps, cs, kind, decode=None, extra="", values=None, defaults=None,
        palette=None, hival=None, maxv=None):
    maxval = (1 << bpc) - 1
    top = maxval if maxv is None else maxv
    if values is None:
        values = [rnd.randint(0, top) for _ in range(width * height * comps)]
    raw = pack(values, bpc, width, comps)
    if defaults is None:
        defaults = [0, maxval] * comps if kind == "indexed" else [0, 1] * comps
    decoded_values = values if decode is None else apply_decode(values, bpc, comps, decode, defaults)
    decoded = pack(decoded_values, bpc, width, comps)
    if decode is not None and all(decode[2 * c] == defaults[2 * c + 1] and decode[2 * c + 1] == defaults[2 * c]
                                  for c in range(comps)):
        # A Decode array that inverts every component complements whole bytes, padding bits too.
        decoded = bytes(255 - b for b in raw)
    rgb = None
    # Poppler scales non-integer Decode results straight to 8 bits: no peer for those.
    exact = decode is None or all(float(x).is_integer() for x in decode)
    if 1 < bpc <= 8 and exact and kind in ("gray", "rgb", "indexed") and maxval:
        rgb = bytearray()
        for p in range(width * height):
            px = decoded_values[p * comps:(p + 1) * comps]
            if kind == "indexed":
                k = min(px[0], hival)
                rgb += palette[3 * k:3 * k + 3]
            elif kind == "gray":
                g = px[0] * 255 // maxval if bpc < 8 else px[0]
                rgb += bytes([g, g, g])
            else:
                rgb += bytes(px if bpc == 8 else [x * 255 // maxval for x in px])
    d = "/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d" % (width, height, bpc)
    if cs:
        d += " /ColorSpace " + cs
    if decode is not None:
        d += " /Decode [" + " ".join(str(x) for x in decode) + "]"
    d += " " + extra
    images.append(dict(name=name, dict=d, raw=raw, decoded=decoded, kind=kind, comps=comps, bpc=bpc,
                       width=width, height=height, rgb=rgb))


add("gray8", 7, 5, 8, 1, "/DeviceGray", "gray")
add("gray8-inverted", 6, 4, 8, 1, "/DeviceGray", "gray", decode=[1, 0])
add("gray4-half", 9, 3, 4, 1, "/DeviceGray", "gray", decode=[0, 0.5])
add("gray2", 11, 3, 2, 1, "/DeviceGray", "gray")
add("gray1-inverted", 13, 4, 1, 1, "/DeviceGray", "gray", decode=[1, 0])
add("rgb8", 5, 4, 8, 3, "/DeviceRGB", "rgb")
add("rgb8-middle-inverted", 5, 3, 8, 3, "/DeviceRGB", "rgb", decode=[0, 1, 1, 0, 0, 1])
add("rgb8-first-inverted", 4, 3, 8, 3, "/DeviceRGB", "rgb", decode=[1, 0, 0, 1, 0, 1])
add("rgb16-middle-inverted", 3, 3, 16, 3, "/DeviceRGB", "rgb16", decode=[0, 1, 1, 0, 0, 1])
add("rgb4", 7, 2, 4, 3, "/DeviceRGB", "rgb")
add("cmyk8", 3, 3, 8, 4, "/DeviceCMYK", "cmyk")
add("cmyk8-inverted", 3, 2, 8, 4, "/DeviceCMYK", "cmyk", decode=[1, 0, 1, 0, 1, 0, 1, 0])
add("lab8", 4, 2, 8, 3, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", "lab", defaults=[0, 100, -100, 100, -100, 100])
add("lab8-decoded", 4, 2, 8, 3, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", "lab", decode=[0, 100, -50, 50, -100, 100],
    defaults=[0, 100, -100, 100, -100, 100])
for bpc in (1, 2, 4, 8):
    hival = {1: 1, 2: 2, 4: 9, 8: 200}[bpc]
    palette = bytes(rnd.randint(0, 255) for _ in range(3 * (hival + 1)))
    cs = "[/Indexed /DeviceRGB %d <%s>]" % (hival, palette.hex())
    add("indexed%d" % bpc, 9, 3, bpc, 1, cs, "indexed", maxv=hival, palette=palette, hival=hival)
    if bpc > 1:
        add("indexed%d-reversed" % bpc, 10, 2, bpc, 1, cs, "indexed", decode=[hival, 0], maxv=hival,
            palette=palette, hival=hival)
gray_palette = bytes(v for g in (0, 80, 160, 255) for v in (g, g, g))
add("indexed2-gray", 8, 2, 2, 1, "[/Indexed /DeviceRGB 3 <%s>]" % gray_palette.hex(), "indexed",
    palette=gray_palette, hival=3)
# Images with soft masks of their own size: written as gray or RGB with alpha.
smasked = []


def add_smasked(name, width, height, bpc, comps, cs, kind, alpha_bits, palette=None, hival=None, gray=False):
    maxval = (1 << bpc) - 1
    top = hival if hival is not None else maxval
    values = [rnd.randint(0, top) for _ in range(width * height * comps)]
    alpha = [rnd.randint(0, (1 << alpha_bits) - 1) for _ in range(width * height)]
    add(name, width, height, bpc, comps, cs, kind, values=values, palette=palette, hival=hival)
    images[-1]["smask"] = (alpha_bits, pack(alpha, alpha_bits, width, 1))
    out = bytearray()
    for p in range(width * height):
        a = alpha[p] * 255 // ((1 << alpha_bits) - 1)
        px = values[p * comps:(p + 1) * comps]
        if kind == "indexed":
            rgb = palette[3 * px[0]:3 * px[0] + 3]
        elif bpc == 16:
            rgb = [v >> 8 for v in px]
        else:
            rgb = [v * 255 // maxval for v in px]
        out += bytes([rgb[0], a]) if gray else bytes(list(rgb) + [a])
    smasked.append((name, 2 if gray else 4, bytes(out)))


rgb_palette = bytes(rnd.randint(0, 255) for _ in range(3 * 6))
add_smasked("indexed-smask", 7, 3, 4, 1, "[/Indexed /DeviceRGB 5 <%s>]" % rgb_palette.hex(), "indexed", 8,
            palette=rgb_palette, hival=5)
add_smasked("indexed-gray-smask", 6, 2, 8, 1, "[/Indexed /DeviceRGB 3 <%s>]" % gray_palette.hex(), "indexed", 4,
            palette=gray_palette, hival=3, gray=True)
add_smasked("rgb16-smask", 5, 3, 16, 3, "/DeviceRGB", "rgb16", 4)
add_smasked("rgb2-smask", 9, 2, 2, 3, "/DeviceRGB", "rgb", 1)
add("stencil", 10, 4, 1, 1, None, "mask", decode=[1, 0], extra="/ImageMask true /ColorSpace /DeviceRGB")
add("colorkey", 6, 3, 8, 3, "/DeviceRGB", "rgb", extra="/Mask [0 40 10 50 20 60]")

# A soft mask with a Matte of 40 elements (more than a colour holds) and an image over it.
objects = []  # object texts, numbered from 1


def stream(dictionary, data):
    return "<< %s /Length %d >>\nstream\n" % (dictionary, len(data)), data


# Object layout: 1 catalog, 2 pages, then per image: page, content, image; then extras.
pages = []
index_lines = []
body = []  # (number, header, data or None)
next_number = [3]


def new_number():
    n = next_number[0]
    next_number[0] += 1
    return n


smask_number = None
for image in images:
    page = new_number()
    content = new_number()
    number = new_number()
    image["number"] = number
    extra = ""
    if "smask" in image:
        alpha_bits, alpha = image["smask"]
        own = new_number()
        extra = " /SMask %d 0 R" % own
        body.append((own, "<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d "
                          "/ColorSpace /DeviceGray /Length %d >>" % (image["width"], image["height"], alpha_bits,
                                                                     len(alpha)), alpha))
    if image["name"] == "colorkey":
        smask_number = new_number()
        extra = " /SMask %d 0 R" % smask_number
    ppi = 150
    w_pt = image["width"] * 72.0 / ppi
    h_pt = image["height"] * 72.0 / ppi
    ops = ("q %.4f 0 0 %.4f 10 10 cm /Im0 Do Q" % (w_pt, h_pt)).encode()
    body.append((page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents %d 0 R "
                       "/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (content, number), None))
    body.append((content, "<< /Length %d >>" % len(ops), ops))
    compressed = zlib.compress(image["raw"])
    body.append((number, "<< %s /Filter /FlateDecode%s /Length %d >>" % (image["dict"], extra, len(compressed)),
                 compressed))
    pages.append(page)
    image["ppi"] = ppi

# The soft mask of the colour-key image: 12 x 6 pixels (bigger than the image) with Matte.
smask_values = bytes(rnd.randint(0, 255) for _ in range(12 * 6))
matte = " ".join("0.%d" % (i % 10) for i in range(40))
body.append((smask_number, "<< /Type /XObject /Subtype /Image /Width 12 /Height 6 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray /Matte [%s] /Length %d >>" % (matte, len(smask_values)),
             smask_values))

# JPEG data under ASCII85, on a page of its own.
subprocess.run(["convert", "-size", "16x8", "gradient:red-blue", "ppm:" + os.path.join(folder, "dct.ppm")],
               check=True)
subprocess.run(["cjpeg", "-quality", "80", "-outfile", os.path.join(folder, "dct.jpg"),
                os.path.join(folder, "dct.ppm")], check=True)
jpeg = open(os.path.join(folder, "dct.jpg"), "rb").read()
a85 = base64.a85encode(jpeg, adobe=True)[2:]
page = new_number()
content = new_number()
a85_number = new_number()
ops = b"q 7.68 0 0 3.84 10 10 cm /Im0 Do Q"
body.append((page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents %d 0 R "
                   "/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (content, a85_number), None))
body.append((content, "<< /Length %d >>" % len(ops), ops))
body.append((a85_number, "<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 "
                         "/ColorSpace /DeviceRGB /Filter [/ASCII85Decode /DCTDecode] /Length %d >>" % len(a85),
             a85))
pages.append(page)

out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
offsets[1] = len(out)
out += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
offsets[2] = len(out)
out += ("2 0 obj\n<< /Type /Pages /Kids [%s] /Count %d >>\nendobj\n" %
        (" ".join("%d 0 R" % p for p in pages), len(pages))).encode()
for number, header, data in body:
    offsets[number] = len(out)
    out += ("%d 0 obj\n" % number).encode() + header.encode("latin-1")
    if data is not None:
        out += b"\nstream\n" + data + b"\nendstream"
    out += b"\nendobj\n"
count = next_number[0]
xref = len(out)
out += ("xref\n0 %d\n0000000000 65535 f \n" % count).encode()
for n in range(1, count):
    out += ("%010d 00000 n \n" % offsets[n]).encode()
out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)).encode()
open(os.path.join(folder, "images.pdf"), "wb").write(bytes(out))

with open(os.path.join(folder, "smasks"), "w") as listing:
    for name, channels, data in smasked:
        open(os.path.join(folder, name + ".alpha"), "wb").write(data)
        listing.write("%s %d %s.alpha\n" % (name, channels, name))

with open(os.path.join(folder, "index"), "w") as index:
    for i, image in enumerate(images):
        base = os.path.join(folder, image["name"])
        open(base + ".decoded", "wb").write(image["decoded"])
        open(base + ".raw", "wb").write(image["raw"])
        rgb = "-"
        if image["rgb"] is not None:
            rgb = image["name"] + ".rgb"
            open(base + ".rgb", "wb").write(bytes(image["rgb"]))
        index.write("%s %d %d %d %d %d %d %s %d %s %s %s\n" % (
            image["name"], image["number"], i + 1, image["width"], image["height"], image["bpc"], image["comps"],
            image["kind"], image["ppi"], image["name"] + ".decoded", image["name"] + ".raw", rgb))
    index.write("a85dct %d %d 16 8 8 3 dct 150 - dct.jpg -\n" % (a85_number, len(images) + 1))
    # Inline images: abbreviated keys, defaults and Decode arrays.
    inline = [
        ("inline-gray", "<< /W 5 /H 2 /BPC 8 /CS /G /D [1 0] >>", 5, 2, 8, 1, [1, 0]),
        ("inline-rgb", "<< /W 3 /H 2 /BPC 8 /CS /RGB >>", 3, 2, 8, 3, None),
        ("inline-mask", "<< /W 10 /H 3 /IM true >>", 10, 3, 1, 1, None),
        ("inline-both", "<< /Width 4 /W 9 /H 1 /BPC 8 /BitsPerComponent 8 /CS /G >>", 4, 1, 8, 1, None),
    ]
    for name, text, width, height, bpc, comps, decode in inline:
        values = [rnd.randint(0, (1 << bpc) - 1) for _ in range(width * height * comps)]
        raw = pack(values, bpc, width, comps)
        dec = raw if decode is None else pack(apply_decode(values, bpc, comps, decode, [0, 1] * comps), bpc, width,
                                              comps)
        base = os.path.join(folder, "inline", name)
        open(base + ".dict", "w").write(text)
        open(base + ".data", "wb").write(raw)
        open(base + ".decoded", "wb").write(dec)
        index.write("inline %s %d %d %d %d\n" % (name, width, height, bpc, comps))
