#!/usr/bin/env python3
"""Writes the seed corpus of creator_colorspace_fuzz into corpus/creator_colorspace_fuzz/.
Each seed is a selector byte (bits 0-1: no claim, PDF/A-1b, PDF/A-2b; bit 2: ICC streams
get the converted space as alternate) followed by a small PDF file whose first objects
are colour spaces, cyclic and deeply nested ones among them, with or without an output
intent. Run from this folder; the seeds are committed beside it."""
import os
import zlib

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICC = "/usr/share/color/icc/ghostscript/"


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


def write(name, data):
    folder = os.path.join(HERE, "corpus", "creator_colorspace_fuzz")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def profile(name, n):
    with open(ICC + name, "rb") as f:
        data = zlib.compress(f.read())
    return stream("/N %d /Filter /FlateDecode" % n, data)


CATALOG = "<< /Type /Catalog >>"
TINT = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>"
SPACES = {
    "device": [CATALOG, "/DeviceRGB", "/DeviceGray", "/DeviceCMYK", "/RGB", "/G", "/Pattern", "[/DeviceRGB]",
               "[/CMYK]"],
    "families": [CATALOG, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]", "[/I /G 1 <00FF>]",
                 "[/Separation /Spot /DeviceCMYK 7 0 R]", "[/Pattern /DeviceRGB]",
                 "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]",
                 "[/DeviceN [/A /B] /DeviceRGB 7 0 R << /Colorants << /A [/Separation /A /DeviceGray 7 0 R] >> >>]",
                 TINT],
    "icc": [CATALOG, "[/ICCBased 3 0 R]", profile("sgray.icc", 1), "[/Indexed 2 0 R 0 <00>]"],
    "cycles": [CATALOG, "[/Indexed 2 0 R 0 <00>]", "[/Separation /S 4 0 R 7 0 R]", "[/Separation /T 3 0 R 7 0 R]",
               "[/DeviceN [/A] /DeviceRGB 7 0 R << /Colorants << /A 5 0 R >> >>]", "[/Pattern 6 0 R]", TINT,
               "[8 0 R]"],
    "deep": [CATALOG] + ["[/Indexed %d 0 R 0 <00>]" % (i + 3) for i in range(60)] + ["/DeviceRGB"],
    "intent-cmyk": ["<< /Type /Catalog /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                    "/DestOutputProfile 3 0 R >>] >>", "[/Indexed /DeviceRGB 0 <000000>]",
                    profile("ps_cmyk.icc", 4), "/DeviceCMYK", "/DeviceGray"],
    "intent-rgb": ["<< /Type /Catalog /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                   "/DestOutputProfile 3 0 R >>] >>", "[/Separation /S /DeviceRGB 4 0 R]",
                   profile("srgb.icc", 3), TINT, "/DeviceCMYK"],
}

for name, objects in SPACES.items():
    for selector in (0, 1, 2, 5):
        write("%s-%d" % (name, selector), bytes([selector]) + pdf(objects))
