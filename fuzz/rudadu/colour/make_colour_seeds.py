#!/usr/bin/env python3
"""Writes the seed corpora of pdffunction_fuzz, pdfcalculator_fuzz and pdfcolorspace_fuzz
into corpus/<target>/. Each seed is a selector byte followed by a small PDF file (the
calculator's seeds: a byte of counts, eight input bytes and a program). Run from this
folder; the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def stream(entries, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return b"<< " + entries.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf(objects):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objects):
        if isinstance(o, str):
            o = o.encode("latin-1")
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


CATALOG = "<< /Type /Catalog >>"

FUNCTIONS = {
    "sampled-1in": [CATALOG, stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 8",
                                    bytes(range(0, 240, 20)))],
    "sampled-4in": [CATALOG, stream("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1] "
                                    "/Size [2 3 2 2] /BitsPerSample 12 /Encode [0 1 0 2 1 0 0 1]",
                                    bytes((i * 37) & 255 for i in range(108)))],
    "sampled-32bit": [CATALOG, stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 32",
                                      b"\xff\xff\xff\xff\x00\x00\x00\x01\x80")],
    "sampled-huge": [CATALOG, stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65535 65535] "
                                     "/BitsPerSample 16", "xy")],
    "exponential": [CATALOG, "<< /FunctionType 2 /Domain [0 1] /N 2.2 /C0 [0 0.5 1] /C1 [1 0.5 0] >>"],
    "stitching": [CATALOG, "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R 4 0 R] /Bounds [0.4] "
                           "/Encode [0 1 1 0] >>",
                  "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0] /C1 [1] >>",
                  stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ dup mul }")],
    "stitching-self": [CATALOG, "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 2 0 R] /Bounds [0.5] >>"],
    "array": [CATALOG, "[3 0 R 4 0 R 3 0 R]", "<< /N 1 /Domain [0 1] /C0 [0 0] >>",
              stream("/Domain [0 1] /Range [0 1]", "{ 1 exch sub }")],
    "array-self": [CATALOG, "[2 0 R]"],
    "calculator": [CATALOG, stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                   "{ 2 copy add 2 div 3 1 roll mul dup sqrt exch 360 mul sin }")],
}

PROGRAMS = {
    "double": (0x09, "{ 2 mul }"),
    "ifelse": (0x09, "{ dup 0 gt { 1 } { 0 } ifelse }"),
    "atan": (0x2a, "{ atan exch 2 copy exch atan }"),
    "roll": (0x1b, "{ 3 1 roll 3 -1 roll 1 index 2 copy }"),
    "integers": (0x08, "{ 2147483647 1 add -1 idiv 7 -2 mod 1 40 bitshift 1e20 cvi }"),
    "overflow": (0x09, "{ " + "dup " * 210 + "}"),
    "selfrun": (0x08, "{ { dup true exch if } dup true exch if }"),
    "nested": (0x08, "1 " + "{" * 120),
    "numbers": (0x08, "{ 1e3 -.5 +7 2E-2 1-2 .e5 }"),
    "comment": (0x09, "{ 1 exch sub % comment\n 3 mul }"),
}

for name, objects in FUNCTIONS.items():
    write("pdffunction", name, b"\x20" + pdf(objects))
for name, (counts, program) in PROGRAMS.items():
    write("pdfcalculator", name, bytes([counts]) + bytes([64, 80, 96, 32, 0, 255, 128, 64]) + program.encode())

SRGB_LIKE = bytes(range(256)) * 2  # no profile: the fallbacks
SPACES = {
    "device": [CATALOG, "/DeviceRGB", "[/DeviceCMYK /X]", "/G", "[/CalCMYK << >>]", "/Pattern"],
    "cie": [CATALOG, "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]",
            "[/CalRGB << /WhitePoint [0.9642 1 0.8249] /Gamma [1.8 1.8] /Matrix [1 0 0 0 1 0 0 0 1] >>]",
            "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -50 50] >>]", "[/Lab << /Range 5 >>]"],
    "icc": [CATALOG, "[/ICCBased 3 0 R]", stream("/N 3 /Alternate /DeviceRGB", SRGB_LIKE),
            "[/ICCBased 5 0 R]", stream("/N 2147483647", "junk"), "[/ICCBased 7 0 R]",
            stream("/Alternate 6 0 R", "junk"), stream("/N 4", "junk")],
    "indexed": [CATALOG, "[/Indexed /DeviceRGB 3 <FF000000FF000000FF808080>]",
                "[/I /DeviceGray 300 4 0 R]", stream("", bytes(range(200))),
                "[/Indexed 5 0 R -4 <00>]", "[/Indexed /DeviceCMYK 2147483647 (abc)]",
                "[/Indexed [/Indexed /DeviceRGB 1 <000000FFFFFF>] 1 <0001>]"],
    "separation": [CATALOG, "[/Separation /All /DeviceGray 6 0 R]", "[/Separation /None /DeviceGray 6 0 R]",
                   "[/Separation /Spot null 6 0 R]", "[/Separation /Spot 5 0 R 7 0 R]",
                   "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>",
                   stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup dup dup }")],
    "devicen": [CATALOG, "[/DeviceN [/A /B] /DeviceCMYK 4 0 R << /Colorants << /S 3 0 R >> >>]",
                "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",
                stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8",
                       bytes(range(0, 256, 16))),
                "[/DeviceN [/A] /DeviceRGB 4 0 R]",
                "[/DeviceN [" + "/C " * 40 + "] /DeviceGray 4 0 R]"],
    "nchannel": [CATALOG, "[/DeviceN [/Cyan /Orange] /DeviceCMYK 4 0 R << /Subtype /NChannel "
                          "/Colorants << /Orange 3 0 R >> >>]",
                 "[/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                 "/C1 [0 0.5 1 0] /N 1 >>]",
                 stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup 0.5 mul exch 0 }"),
                 "[/DeviceN [/G /Spot] /DeviceRGB 4 0 R << /Subtype /NChannel /Process << /ColorSpace /DeviceRGB "
                 "/Components [/R /G /B] >> /Colorants << /Spot 3 0 R >> >>]",
                 "[/DeviceN [/Spot] [/Indexed /DeviceRGB 0 <FFFFFF>] 4 0 R << /Subtype /NChannel "
                 "/Colorants << /Spot 3 0 R >> >>]",
                 "[/DeviceN [/Spot] null 4 0 R << /Subtype /NChannel /Colorants << /Spot 7 0 R >> >>]"],
    "cycles": [CATALOG, "[/Indexed 2 0 R 1 <0000>]", "[/Separation /S 4 0 R 6 0 R]",
               "[/DeviceN [/A] 3 0 R 6 0 R]", "[/Pattern 5 0 R]",
               "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"],
}

# The selector's two high bits set choose the Little CMS module, otherwise the built-in
# engine (each document builds its module's transforms anew, which is slow to fuzz).
for name, objects in SPACES.items():
    write("pdfcolorspace", name, b"\x13" + pdf(objects))
    write("pdfcolorspace", name + "-lcms", b"\xd3" + pdf(objects))
