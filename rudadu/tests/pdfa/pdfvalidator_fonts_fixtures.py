#!/usr/bin/python3
"""Writes TrueType programs for the validator's cmap checks into the folder given: a
subset of Liberation Sans (fonts-liberation2) with its cmap subtables edited by fontTools.
  cmap31.ttf   (3,1) and (1,0) as the subset keeps them
  cmap10.ttf   (1,0) only
  cmap30.ttf   (3,0) only, codes moved to the symbol area U+F0xx
  cmap1030.ttf (1,0) and (3,0)
Exits 2 without fontTools or the font."""
import io
import os
import sys

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
except ImportError:
    sys.exit(2)

SOURCE = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
if not os.path.exists(SOURCE):
    sys.exit(2)
out = sys.argv[1]


def base():
    font = TTFont(SOURCE)
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    sub = subset.Subsetter(options)
    sub.populate(text="ABC abc")
    sub.subset(font)
    return font


def table(platform, encoding, mapping):
    t = CmapSubtable.newSubtable(4)
    t.platformID = platform
    t.platEncID = encoding
    t.language = 0
    t.cmap = dict(mapping)
    return t


def write(name, subtables):
    font = base()
    unicode = font.getBestCmap()
    tables = []
    for platform, encoding in subtables:
        if (platform, encoding) == (3, 0):
            tables.append(table(3, 0, {0xF000 + (c & 0xFF): g for c, g in unicode.items() if c < 0x100}))
        elif (platform, encoding) == (1, 0):
            t = CmapSubtable.newSubtable(6 if False else 4)
            t.platformID, t.platEncID, t.language = 1, 0, 0
            t.cmap = {c: g for c, g in unicode.items() if c < 0x80}
            tables.append(t)
        else:
            tables.append(table(platform, encoding, unicode))
    font["cmap"].tables = tables
    font.save(os.path.join(out, name))


write("cmap31.ttf", [(1, 0), (3, 1)])
write("cmap10.ttf", [(1, 0)])
write("cmap30.ttf", [(3, 0)])
write("cmap1030.ttf", [(1, 0), (3, 0)])


# Damaged programs for the damage indicators of the readers:
#   ttf_cut.ttf      cmap31.ttf cut short in its last table
#   ttf_loca.ttf     cmap31.ttf whose loca sends glyph 1 past the end of glyf
#   t1.pfa           NimbusSans (fonts-urw-base35) as installed
#   t1_open.pfa      the same, its encrypted section ending after definefont (no closefile)
#   t1_glyph.pfa     the same, the charstring of /A replaced by an unknown operator
#   cff.cff          the CFF table of NimbusSans-Regular.otf as a bare CFF
#   cff_blues.cff    the same with an odd number of BlueValues
#   otf.otf          a subset of NimbusSans-Regular.otf
#   otf_blues.otf    the same with an odd number of BlueValues
# damage.txt lists, per TrueType file, "damaged" when fontTools fails or warns when it
# decompiles every table and glyph (its own verdict on the file), else "sound".
import logging
import struct

T1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"


def cut_ttf():
    data = open(os.path.join(out, "cmap31.ttf"), "rb").read()
    open(os.path.join(out, "ttf_cut.ttf"), "wb").write(data[: len(data) - 40])
    num = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(num):
        tag, _, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i : 28 + 16 * i])
        tables[tag] = (offset, length)
    long_loca = struct.unpack(">h", data[tables[b"head"][0] + 50 : tables[b"head"][0] + 52])[0] == 1
    offset = tables[b"loca"][0]
    patched = bytearray(data)
    if long_loca:
        patched[offset + 4 : offset + 8] = struct.pack(">L", 0x7FFFFFF0)
    else:
        patched[offset + 2 : offset + 4] = struct.pack(">H", 0xFFF0)
    open(os.path.join(out, "ttf_loca.ttf"), "wb").write(bytes(patched))


def eexec(data, key, decrypt):
    r = key
    result = bytearray()
    for b in data:
        c = b ^ (r >> 8)
        r = (((b if decrypt else c) + r) * 52845 + 22719) & 0xFFFF
        result.append(c)
    return bytes(result)


def type1():
    data = open(T1, "rb").read()
    start = data.find(b"eexec") + 5
    while data[start : start + 1] in (b"\r", b"\n", b" ", b"\t"):
        start += 1
    end = data.rfind(b"cleartomark")
    while data[end - 1 : end] in (b"0", b"\r", b"\n", b" "):
        end -= 1
    clear, encrypted, trailer = data[:start], data[start:end], data[end:]
    plain = eexec(encrypted, 55665, True)

    def pack(text):
        return clear + eexec(text, 55665, False) + trailer

    open(os.path.join(out, "t1.pfa"), "wb").write(data)
    cut = plain.find(b"closefile")
    open(os.path.join(out, "t1_open.pfa"), "wb").write(pack(plain[: plain.rfind(b"mark", 0, cut)]))
    at = plain.find(b"/A ", plain.find(b"/CharStrings"))
    rd = plain.find(b" RD ", at) if plain.find(b" RD ", at) > 0 else plain.find(b" -| ", at)
    count = int(plain[at + 3 : rd].split()[-1])
    body = eexec(b"\x00\x00\x00\x00" + b"\x02" * (count - 4), 4330, False)
    glyph = plain[: rd + 4] + body + plain[rd + 4 + count :]
    open(os.path.join(out, "t1_glyph.pfa"), "wb").write(pack(glyph))


def cff():
    font = TTFont(OTF)
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    sub = subset.Subsetter(options)
    sub.populate(text="ABC abc")
    sub.subset(font)
    font.save(os.path.join(out, "otf.otf"))
    table = font["CFF "]
    open(os.path.join(out, "cff.cff"), "wb").write(table.compile(font))
    private = table.cff.topDictIndex[0].Private
    private.BlueValues = list(private.BlueValues)[:-1]
    font.save(os.path.join(out, "otf_blues.otf"))
    font = TTFont(os.path.join(out, "otf_blues.otf"))
    open(os.path.join(out, "cff_blues.cff"), "wb").write(font["CFF "].compile(font))


def verdict(name):
    path = os.path.join(out, name)
    stream = io.StringIO()
    handler = logging.StreamHandler(stream)
    handler.setLevel(logging.WARNING)
    logging.getLogger("fontTools").addHandler(handler)
    try:
        font = TTFont(path)
        for tag in font.keys():
            table = font[tag]
            if tag == "glyf":
                for g in font.getGlyphOrder():
                    table[g].expand(table)
        bad = False
    except Exception:
        bad = True
    logging.getLogger("fontTools").removeHandler(handler)
    return "damaged" if bad or stream.getvalue() else "sound"


cut_ttf()
if os.path.exists(T1):
    type1()
if os.path.exists(OTF):
    cff()
with open(os.path.join(out, "damage.txt"), "w") as f:
    for name in ("cmap31.ttf", "ttf_cut.ttf", "ttf_loca.ttf"):
        f.write("%s %s\n" % (name, verdict(name)))
