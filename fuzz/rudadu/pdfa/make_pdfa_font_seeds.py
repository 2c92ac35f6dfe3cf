#!/usr/bin/python3
"""Writes the seeds of pdfa_cmap_fuzz and pdfa_font_fuzz: CMap programs of each kind the
checks tell apart, and fonts of each kind with small programs subset from installed fonts
(fontTools; those seeds are left out without it)."""
import io
import os
import sys

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
cmaps = os.path.join(here, "corpus", "pdfa_cmap_fuzz")
fonts = os.path.join(here, "corpus", "pdfa_font_fuzz")
os.makedirs(cmaps, exist_ok=True)
os.makedirs(fonts, exist_ok=True)

HEAD = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        "/CMapName /Test def /CMapType 1 def\n")
TAIL = "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend end\n"
CMAPS = {
    "identity": "1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 begincidrange <0000> <FFFF> 0 endcidrange",
    "conflicting": "2 begincodespacerange <00> <81> <8140> <9FFC> endcodespacerange",
    "overlapping": "2 begincodespacerange <0000> <8FFF> <8000> <FFFF> endcodespacerange",
    "uncovered": "1 begincodespacerange <00> <7F> endcodespacerange\n2 begincidchar <41> 1 <8141> 2 endcidchar",
    "bad-count": "3 begincidrange <00> <0F> 1 <10> <1F> 20 endcidrange",
    "four-byte": "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange",
    "usecmap": "/90ms-RKSJ-H usecmap\n1 begincodespacerange <8140> <9FFC> endcodespacerange\n"
               "1 beginnotdefrange <00> <1F> 1 endnotdefrange",
    "tounicode": "1 begincodespacerange <00> <FF> endcodespacerange\n2 beginbfchar <41> <0041> <42> <E001> endbfchar\n"
                 "1 beginbfrange <43> <45> [<0043> <0044> <0045>] endbfrange",
    "wmode": "/WMode 1 def 1 begincodespacerange <0000> <FFFF> endcodespacerange",
}
for name, body in CMAPS.items():
    with open(os.path.join(cmaps, name), "wb") as f:
        f.write((HEAD + body + TAIL).encode())
with open(os.path.join(cmaps, "no-define"), "wb") as f:
    f.write((HEAD + CMAPS["tounicode"] + "\nendcmap\nend end\n").encode())
many = "".join("<%04X> <%04X>\n" % (i * 3, i * 3 + 5) for i in range(2000))
with open(os.path.join(cmaps, "many-ranges"), "wb") as f:
    f.write((HEAD + "2000 begincodespacerange\n" + many + "endcodespacerange" + TAIL).encode())

DESC = "/FontName /%s /Flags %d /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80"


def seed(name, font, descriptor, data):
    with open(os.path.join(fonts, name), "wb") as f:
        f.write(font.encode() + b"\n%%\n" + descriptor.encode() + b"\n%%\n" + data)


seed("standard", "/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding", DESC % ("Helvetica", 32) + " /FontFile", b"")
seed("type1-junk", "/Subtype /Type1 /BaseFont /ABCDEF+Foo /FirstChar 32 /LastChar 33 /Widths [250 500]",
     DESC % ("ABCDEF+Foo", 36) + " /CharSet (/space/exclam) /FontFile", b"%!PS-AdobeFont-1.0: Foo\n/FontName /Foo def\ncurrentfile eexec\n")
seed("type3", "/Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 8 0 R >> "
     "/Encoding << /Differences [65 /a /g123] >> /FirstChar 65 /LastChar 66 /Widths [500 500] /Resources << >>",
     DESC % ("T3", 4), b"")
seed("type0-cmap", "/Subtype /Type0 /BaseFont /F /Encoding /UniJIS-UTF16-H /DescendantFonts [<< /Type /Font "
     "/Subtype /CIDFontType0 /BaseFont /F /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
     "/W [1 [500 600] 5 9 700 /x] /W2 [1 2 3 4 5 6] /FontDescriptor 5 0 R /CIDToGIDMap 6 0 R >>]",
     DESC % ("F", 4) + " /CIDSet 6 0 R /FontFile3", b"<< /Subtype /CIDFontType0C >>\n\x01\x00\x04\x02")

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:
    print("fontTools missing: no program seeds", file=sys.stderr)
    sys.exit(0)


def small(path, flavor=None):
    font = TTFont(path)
    options = subset.Options()
    options.name_IDs = []
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(text="Helo, wrd")
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


tt = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
if os.path.exists(tt):
    data = small(tt)
    widths = "[" + " ".join(["556"] * 95) + "]"
    seed("truetype", "/Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 32 /LastChar 126 /Widths "
         + widths + " /Encoding /WinAnsiEncoding", DESC % ("ABCDEF+LiberationSans", 32) + " /FontFile2", data)
    seed("truetype-symbolic", "/Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths "
         + widths + " /Encoding << /Differences [32 /space /a12] >>", DESC % ("LiberationSans", 4) + " /FontFile2", data)
    seed("cidtype2", "/Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
         "/Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
         "/Supplement 0 >> /W [0 [500 600]] /FontDescriptor 5 0 R /CIDToGIDMap /Identity >>]",
         DESC % ("LiberationSans", 4) + " /FontFile2", data)
    seed("opentype-tt", "/Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 32 /Widths [278] "
         "/Encoding /WinAnsiEncoding", DESC % ("LiberationSans", 32) + " /FontFile3", b"<< /Subtype /OpenType >>\n" + data)
if os.path.exists(otf):
    data = small(otf)
    seed("opentype-cff", "/Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 32 /Widths [278]",
         DESC % ("NimbusSans-Regular", 32) + " /FontFile3", b"<< /Subtype /OpenType >>\n" + data)

# Type 3 glyph procedures: the font file (object 6) and the content (object 7) serve as
# the procedures of the codes "Hello, world" shows; "o" has none, "w" no glyph name.
seed("type3-procs", "/Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.01 0 0 0.01 0 0] "
     "/CharProcs << /H 6 0 R /e 6 0 R /l 7 0 R /.notdef 6 0 R >> "
     "/Encoding << /Differences [72 /H 101 /e 108 /l 111 /o 119 /] >> /FirstChar 32 /LastChar 126 "
     "/Widths [" + " ".join(["50.2"] * 95) + "] /Resources << >>",
     DESC % ("T3", 4), b"<< /Group << /S /Transparency >> >>\n50 0 0 0 40 40 d1 0 0 m 40 0 l 40 40 l h f")


def patched_loca(data):
    import struct
    tables = {}
    for i in range(struct.unpack(">H", data[4:6])[0]):
        tag, _, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = offset
    out = bytearray(data)
    head, loca = tables[b"head"], tables[b"loca"]
    if struct.unpack(">h", data[head + 50:head + 52])[0] == 1:
        out[loca + 4:loca + 8] = struct.pack(">L", 0x7FFFFFF0)
    else:
        out[loca + 2:loca + 4] = struct.pack(">H", 0xFFF0)
    return bytes(out)


if os.path.exists(tt):
    data = small(tt)
    widths = "[" + " ".join(["556"] * 95) + "]"
    seed("truetype-loca", "/Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths " + widths
         + " /Encoding /WinAnsiEncoding", DESC % ("LiberationSans", 32) + " /FontFile2", patched_loca(data))
    seed("truetype-cut", "/Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths " + widths
         + " /Encoding /WinAnsiEncoding", DESC % ("LiberationSans", 32) + " /FontFile2", data[:len(data) - 40])
if os.path.exists(otf):
    font = TTFont(otf)
    options = subset.Options()
    options.name_IDs = []
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(text="Helo, wrd")
    sub.subset(font)
    private = font["CFF "].cff.topDictIndex[0].Private
    private.BlueValues = list(private.BlueValues)[:-1]
    out = io.BytesIO()
    font.save(out)
    font = TTFont(io.BytesIO(out.getvalue()))
    seed("cff-blues", "/Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 32 /Widths [278]",
         DESC % ("NimbusSans-Regular", 32) + " /FontFile3", b"<< /Subtype /Type1C >>\n" + font["CFF "].compile(font))
    seed("opentype-blues", "/Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 32 /Widths [278]",
         DESC % ("NimbusSans-Regular", 32) + " /FontFile3", b"<< /Subtype /OpenType >>\n" + out.getvalue())

# A Type 1 program whose encrypted section ends after definefont (no closefile) and whose
# /H charstring is an unknown operator: both damage indicators of the reader.
t1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"


def eexec(data, key, decrypt):
    r = key
    result = bytearray()
    for b in data:
        c = b ^ (r >> 8)
        r = (((b if decrypt else c) + r) * 52845 + 22719) & 0xFFFF
        result.append(c)
    return bytes(result)


if os.path.exists(t1):
    data = open(t1, "rb").read()
    start = data.find(b"eexec") + 5
    while data[start:start + 1] in (b"\r", b"\n", b" ", b"\t"):
        start += 1
    end = data.rfind(b"cleartomark")
    while data[end - 1:end] in (b"0", b"\r", b"\n", b" "):
        end -= 1
    plain = eexec(data[start:end], 55665, True)
    at = plain.find(b"/H ", plain.find(b"/CharStrings"))
    rd = plain.find(b" RD ", at)
    count = int(plain[at + 3:rd].split()[-1])
    plain = plain[:rd + 4] + eexec(b"\0\0\0\0" + b"\x02" * (count - 4), 4330, False) + plain[rd + 4 + count:]
    plain = plain[:plain.rfind(b"mark", 0, plain.find(b"closefile"))]
    seed("type1-damaged", "/Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 126 /Widths ["
         + " ".join(["556"] * 95) + "]", DESC % ("NimbusSans-Regular", 32) + " /FontFile",
         b"<< /Length2 %d /Length3 0 >>\n" % len(plain) + data[:start] + eexec(plain, 55665, False))
