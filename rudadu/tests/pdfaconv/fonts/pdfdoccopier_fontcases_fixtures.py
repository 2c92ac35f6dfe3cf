#!/usr/bin/python3
"""Fixtures of the font copy's cases (pikepdf and fontTools), written into the folder given.

Damaged embedded programs, one simple font per file (damaged_<case>.pdf), damaged the way
the validator's font fixtures damage them:
  ttf_sound    a subset of Liberation Sans (FontFile2), undamaged
  ttf_tail     the same cut short in its last table
  ttf_glyf     the same cut in the middle of its glyf table (every later table lost)
  ttf_loca     loca sends glyph 1 past the end of glyf
  ttf_length1  a sound program whose Length1 is 1000 bytes too large
  cff_sound    the CFF table of a Nimbus Sans subset as a bare CFF (FontFile3 /Type1C)
  cff_blues    the same with an odd number of BlueValues
  cff_cut      the same cut short inside its glyph programs
  t1_sound     Nimbus Sans as Type 1 (FontFile)
  t1_open      its encrypted section ends after definefont (no closefile)
  t1_glyph     the glyph program of /A replaced by an unknown operator
  t1_lengths   a sound program whose Length1 and Length2 are wrong

CID fonts (cid_<case>.pdf), Identity-H Type 0 fonts:
  cff_embedded      CIDFontType0 over a CID-keyed CFF (FontFile3 /CIDFontType0C): a
                    subset of Noto Sans CJK JP (fonts-noto-cjk), CIDs of Adobe-Identity
  tt_embedded       CIDFontType2 over a DejaVu Sans subset, CIDToGIDMap /Identity
  tt_map            the same subset with CIDs 100 + glyph index and a CIDToGIDMap stream
  tt_nomap          CIDFontType2 over DejaVu Sans, no CIDToGIDMap entry
  tt_nonembedded    CIDFontType2 named DejaVuSans without a program
  cff_nonembedded   CIDFontType0 named NotoSansCJKjp-Regular without a program
  cff_namekeyed     CIDFontType0 over a name-keyed CFF (a Nimbus Sans subset of
                    fonts-urw-base35), CID = glyph index
Each shows TEXT on two lines with a ToUnicode map; W arrays give the advances.

cid_<case>.txt holds "<cid>=<advance> ..." of the used CIDs from the program's hmtx.

  pdfdoccopier_fontcases_fixtures.py --widths FILE   prints, per CIDFont of the file,
      "DW <n>" and "W <cid>=<width> ..." from the W array that qpdf --json shows
  pdfdoccopier_fontcases_fixtures.py --program FILE   prints the first font's font-file
      keys ("keys=/FontFile2"), fontTools' verdict on each program ("verdict=sound" when
      every table and glyph program reads without error or warning) and the number of
      font-program streams in the file ("programs=1")
  pdfdoccopier_fontcases_fixtures.py --program-advances FILE CID,CID,...   prints
      "<cid>=<advance> ..." from the hmtx of the first CIDFont's embedded TrueType program
Exits 2 without pikepdf, fontTools or the fonts.
"""
import io
import os
import struct
import sys
import logging

try:
    import pikepdf
    from pikepdf import Array, Dictionary, Name
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit(2)

logging.getLogger('fontTools').setLevel(logging.ERROR)

LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
T1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
for path in (LIBERATION, DEJAVU, T1, OTF, NOTO):
    if not os.path.exists(path):
        sys.exit(2)

LINES = ["A quick brown fox jumps over 12 lazy dogs.", "Pack my box with five dozen liquor jugs!"]
TEXT = "".join(LINES)
FIRST, LAST = 32, 126


def subset_font(path, text):
    font = TTFont(path, fontNumber=0)
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.layout_features = []
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    data = io.BytesIO()
    font.save(data)
    return TTFont(io.BytesIO(data.getvalue())), data.getvalue()


def tables_of(data):
    num = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(num):
        tag, _, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i: 28 + 16 * i])
        tables[tag] = (offset, length)
    return tables


def simple_widths(font):
    scale = 1000.0 / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    return [int(round(font["hmtx"][cmap[c]][0] * scale)) if c in cmap else 0 for c in range(FIRST, LAST + 1)]


def descriptor(pdf, name, flags=32):
    return Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                      FontBBox=Array([-200, -300, 1200, 1000]), ItalicAngle=0, Ascent=900, Descent=-210,
                      CapHeight=700, StemV=80)


def content_for(key, encode):
    out = b""
    for i, line in enumerate(LINES):
        out += b"BT /%s 18 Tf 40 %d Td <%s> Tj ET\n" % (key.encode(), 300 - 40 * i, encode(line).hex().encode())
    return out


def save_page(pdf, fonts, content, path):
    page = Dictionary(Type=Name.Page, MediaBox=[0, 0, 500, 360], Resources=Dictionary(Font=Dictionary(fonts)),
                      Contents=pdf.make_stream(content))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(path)


# ---------------------------------------------------------------------------
# Damaged simple fonts


def simple_font(folder, case, subtype, basefont, widths, key, program, stream_entries):
    pdf = pikepdf.new()
    desc = descriptor(pdf, basefont)
    stream = pdf.make_stream(program)
    for k, v in stream_entries.items():
        stream[k] = v
    desc[key] = stream
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name("/" + subtype), BaseFont=Name("/" + basefont),
                                        FirstChar=FIRST, LastChar=LAST, Widths=Array(widths),
                                        Encoding=Name.WinAnsiEncoding, FontDescriptor=pdf.make_indirect(desc)))
    save_page(pdf, {"/F1": font}, content_for("F1", lambda s: s.encode("latin-1")),
              os.path.join(folder, "damaged_%s.pdf" % case))


def truetype_cases(folder):
    font, data = subset_font(LIBERATION, TEXT)
    widths = simple_widths(font)
    tables = tables_of(data)
    glyf_offset, glyf_length = tables[b"glyf"]
    long_loca = struct.unpack(">h", data[tables[b"head"][0] + 50: tables[b"head"][0] + 52])[0] == 1
    loca = bytearray(data)
    offset = tables[b"loca"][0]
    if long_loca:
        loca[offset + 4: offset + 8] = struct.pack(">L", 0x7FFFFFF0)
    else:
        loca[offset + 2: offset + 4] = struct.pack(">H", 0xFFF0)
    cases = {
        "ttf_sound": (data, len(data)),
        "ttf_tail": (data[: len(data) - 40], len(data) - 40),
        "ttf_glyf": (data[: glyf_offset + glyf_length // 2], glyf_offset + glyf_length // 2),
        "ttf_loca": (bytes(loca), len(data)),
        "ttf_length1": (data, len(data) + 1000),
    }
    for case, (program, length1) in cases.items():
        simple_font(folder, case, "TrueType", "LiberationSans", widths, "/FontFile2", program,
                    {"/Length1": length1})


def eexec(data, key, decrypt):
    r = key
    result = bytearray()
    for b in data:
        c = b ^ (r >> 8)
        r = (((b if decrypt else c) + r) * 52845 + 22719) & 0xFFFF
        result.append(c)
    return bytes(result)


def type1_parts(data):
    start = data.find(b"eexec") + 5
    while data[start: start + 1] in (b"\r", b"\n", b" ", b"\t"):
        start += 1
    end = data.rfind(b"cleartomark")
    while data[end - 1: end] in (b"0", b"\r", b"\n", b" "):
        end -= 1
    return data[:start], data[start:end], data[end:]


def type1_cases(folder, widths):
    data = open(T1, "rb").read()
    clear, encrypted, trailer = type1_parts(data)
    plain = eexec(encrypted, 55665, True)

    def pack(text):
        return clear + eexec(text, 55665, False) + trailer

    cut = plain.find(b"closefile")
    opened = pack(plain[: plain.rfind(b"mark", 0, cut)])
    at = plain.find(b"/A ", plain.find(b"/CharStrings"))
    rd = plain.find(b" RD ", at) if plain.find(b" RD ", at) > 0 else plain.find(b" -| ", at)
    count = int(plain[at + 3: rd].split()[-1])
    body = eexec(b"\x00\x00\x00\x00" + b"\x02" * (count - 4), 4330, False)
    glyph = pack(plain[: rd + 4] + body + plain[rd + 4 + count:])

    def lengths(program):
        c, e, t = type1_parts(program)
        return {"/Length1": len(c), "/Length2": len(e), "/Length3": len(t)}

    cases = {
        "t1_sound": (data, lengths(data)),
        "t1_open": (opened, lengths(opened)),
        "t1_glyph": (glyph, lengths(glyph)),
        "t1_lengths": (data, {"/Length1": 100, "/Length2": 0, "/Length3": 0}),
    }
    for case, (program, entries) in cases.items():
        simple_font(folder, case, "Type1", "NimbusSans-Regular", widths, "/FontFile", program, entries)


def cff_cases(folder):
    font, _ = subset_font(OTF, TEXT)
    widths = simple_widths(font)
    table = font["CFF "]
    sound = table.compile(font)
    private = table.cff.topDictIndex[0].Private
    private.BlueValues = list(private.BlueValues)[:-1]
    blues = table.compile(font)
    cases = {"cff_sound": sound, "cff_blues": blues, "cff_cut": sound[: len(sound) * 2 // 3]}
    for case, program in cases.items():
        simple_font(folder, case, "Type1", "NimbusSans-Regular", widths, "/FontFile3", program,
                    {"/Subtype": Name.Type1C})
    return widths


# ---------------------------------------------------------------------------
# CID fonts


def to_unicode(pdf, cids):
    # cids: {cid: unicode}
    lines = ["/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap",
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
             "/CMapName /Adobe-Identity-UCS def", "/CMapType 2 def",
             "1 begincodespacerange", "<0000> <FFFF>", "endcodespacerange"]
    items = sorted(cids.items())
    for i in range(0, len(items), 100):
        chunk = items[i: i + 100]
        lines.append("%d beginbfchar" % len(chunk))
        for cid, u in chunk:
            lines.append("<%04X> <%04X>" % (cid, ord(u)))
        lines.append("endbfchar")
    lines += ["endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end"]
    return pdf.make_stream("\n".join(lines).encode())


def w_array(widths):
    # widths: {cid: width}, one run per CID.
    out = Array()
    for cid in sorted(widths):
        out.append(cid)
        out.append(Array([widths[cid]]))
    return out


def cid_file(folder, case, subtype, basefont, cid_of, advances, program_entry=None, cid_to_gid=None):
    pdf = pikepdf.new()
    desc = descriptor(pdf, basefont, 4)
    if program_entry:
        key, data, entries = program_entry
        stream = pdf.make_stream(data)
        for k, v in entries.items():
            stream[k] = v
        desc[key] = stream
    used = {cid_of[c]: c for c in set(TEXT)}
    cidfont = Dictionary(Type=Name.Font, Subtype=Name("/" + subtype), BaseFont=Name("/" + basefont),
                         CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"),
                                                  Ordering=pikepdf.String("Identity"), Supplement=0),
                         FontDescriptor=pdf.make_indirect(desc), DW=1000,
                         W=w_array({cid: advances[cid] for cid in used}))
    if cid_to_gid == "identity":
        cidfont.CIDToGIDMap = Name.Identity
    elif cid_to_gid is not None:
        cidfont.CIDToGIDMap = pdf.make_stream(cid_to_gid)
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + basefont),
                                        Encoding=Name("/Identity-H"),
                                        DescendantFonts=Array([pdf.make_indirect(cidfont)]),
                                        ToUnicode=to_unicode(pdf, used)))
    encode = lambda s: b"".join(struct.pack(">H", cid_of[c]) for c in s)
    save_page(pdf, {"/F1": font}, content_for("F1", encode), os.path.join(folder, "cid_%s.pdf" % case))
    with open(os.path.join(folder, "cid_%s.txt" % case), "w") as f:
        f.write(" ".join("%d=%d" % (cid, advances[cid]) for cid in sorted(used)) + "\n")


def truetype_cid(folder):
    font, data = subset_font(DEJAVU, TEXT)
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    gid = {c: font.getGlyphID(cmap[ord(c)]) for c in set(TEXT)}
    adv = {font.getGlyphID(n): int(round(font["hmtx"][n][0] * scale)) for n in font.getGlyphOrder()}
    entry = ("/FontFile2", data, {"/Length1": len(data)})
    cid_file(folder, "tt_embedded", "CIDFontType2", "DejaVuSans", gid, adv, entry, "identity")
    cid_file(folder, "tt_nomap", "CIDFontType2", "DejaVuSans", gid, adv, entry, None)
    # CIDs 100 + glyph through a map stream.
    shifted = {c: 100 + g for c, g in gid.items()}
    table = bytearray(2 * (100 + font["maxp"].numGlyphs))
    for c, g in gid.items():
        struct.pack_into(">H", table, 2 * (100 + g), g)
    cid_file(folder, "tt_map", "CIDFontType2", "DejaVuSans", shifted, {100 + g: w for g, w in adv.items()}, entry,
             bytes(table))
    # Without a program the advances are the installed DejaVu Sans's, by CID = glyph of
    # the whole program.
    full = TTFont(DEJAVU)
    fcmap = full.getBestCmap()
    fscale = 1000.0 / full["head"].unitsPerEm
    fgid = {c: full.getGlyphID(fcmap[ord(c)]) for c in set(TEXT)}
    fadv = {full.getGlyphID(fcmap[ord(c)]): int(round(full["hmtx"][fcmap[ord(c)]][0] * fscale)) for c in set(TEXT)}
    cid_file(folder, "tt_nonembedded", "CIDFontType2", "DejaVuSans", fgid, fadv, None, "identity")


def cff_cid(folder):
    # A subset of Noto Sans CJK (a CID-keyed CFF program, Adobe-Identity-0), its CFF
    # table as the program: CIDs are the charset's, glyph names "cidNNNNN".
    font, _ = subset_font(NOTO, TEXT)
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    cid = lambda name: 0 if name == ".notdef" else int(name[3:])
    gid = {c: cid(cmap[ord(c)]) for c in set(TEXT)}
    adv = {cid(n): int(round(font["hmtx"][n][0] * scale)) for n in font.getGlyphOrder()}
    program = font["CFF "].compile(font)
    entry = ("/FontFile3", program, {"/Subtype": Name.CIDFontType0C})
    cid_file(folder, "cff_embedded", "CIDFontType0", "NotoSansCJKjp-Regular", gid, adv, entry)
    # Without a program: the same CIDs and advances, which the installed program has.
    cid_file(folder, "cff_nonembedded", "CIDFontType0", "NotoSansCJKjp-Regular", gid, adv)
    # A name-keyed CFF (a Nimbus Sans subset of fonts-urw-base35) under CIDFontType0:
    # CIDs are glyph indexes.
    font, _ = subset_font(OTF, TEXT)
    order = font.getGlyphOrder()
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    gid = {c: order.index(cmap[ord(c)]) for c in set(TEXT)}
    adv = {i: int(round(font["hmtx"][n][0] * scale)) for i, n in enumerate(order)}
    entry = ("/FontFile3", font["CFF "].compile(font), {"/Subtype": Name.CIDFontType0C})
    cid_file(folder, "cff_namekeyed", "CIDFontType0", "NimbusSans-Regular", gid, adv, entry)


# ---------------------------------------------------------------------------
# Facts of converted files


def qpdf_objects(path):
    import json
    import subprocess
    data = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", path], capture_output=True,
                                     check=True).stdout)
    objects = {}
    for key, value in data["qpdf"][1].items():
        if key.startswith("obj:"):
            objects[key[4:]] = value.get("value", value.get("stream", {}).get("dict"))
    return objects


def print_widths(path):
    # The W arrays as qpdf --json shows them, per CIDFont: "W <cid>=<width> ...", with DW.
    objects = qpdf_objects(path)

    def resolve(v):
        return objects.get(v.replace("R", "").strip()) if isinstance(v, str) and v.endswith(" R") else v

    for value in objects.values():
        if not isinstance(value, dict) or value.get("/Subtype") not in ("/CIDFontType0", "/CIDFontType2"):
            continue
        w = resolve(value.get("/W", [])) or []
        out = {}
        i = 0
        while i < len(w):
            first = int(resolve(w[i]))
            second = resolve(w[i + 1])
            if isinstance(second, list):
                for k, v in enumerate(second):
                    out[first + k] = int(round(float(resolve(v))))
                i += 2
            else:
                for c in range(first, int(second) + 1):
                    out[c] = int(round(float(resolve(w[i + 2]))))
                i += 3
        print("DW %s" % resolve(value.get("/DW", 1000)))
        print("W " + " ".join("%d=%d" % kv for kv in sorted(out.items())))


def print_program_advances(path, cids):
    # The advances of the embedded TrueType program of the first CIDFont, by CID through
    # its CIDToGIDMap: "<cid>=<advance> ...".
    pdf = pikepdf.open(path)
    for _, font in pdf.pages[0].Resources.Font.items():
        d = font.DescendantFonts[0]
        data = d.FontDescriptor.FontFile2.read_bytes()
        program = TTFont(io.BytesIO(data))
        scale = 1000.0 / program["head"].unitsPerEm
        order = program.getGlyphOrder()
        cmap = d.get("/CIDToGIDMap")
        table = cmap.read_bytes() if isinstance(cmap, pikepdf.Stream) else None
        out = []
        for cid in cids:
            g = struct.unpack(">H", table[2 * cid: 2 * cid + 2])[0] if table is not None else cid
            out.append("%d=%d" % (cid, int(round(program["hmtx"][order[g]][0] * scale))))
        print(" ".join(out))
        return


def program_verdict(key, data):
    # fontTools' verdict on a program: "sound" when it reads every table and glyph
    # program without an error or warning.
    import tempfile
    from fontTools.cffLib import CFFFontSet
    from fontTools import t1Lib
    stream = io.StringIO()
    handler = logging.StreamHandler(stream)
    handler.setLevel(logging.WARNING)
    logger = logging.getLogger("fontTools")
    logger.setLevel(logging.WARNING)
    logger.addHandler(handler)
    try:
        if key == "/FontFile2" or data[:4] == b"OTTO":
            font = TTFont(io.BytesIO(data))
            for tag in font.keys():
                table = font[tag]
                if tag == "glyf":
                    for name in font.getGlyphOrder():
                        table[name].expand(table)
                if tag == "CFF ":
                    for top in table.cff.topDictIndex:
                        for name in top.CharStrings.keys():
                            top.CharStrings[name].draw(_NullPen())
        elif key == "/FontFile3":
            cff = CFFFontSet()
            cff.decompile(io.BytesIO(data), None)
            for top in cff.topDictIndex:
                for name in top.CharStrings.keys():
                    top.CharStrings[name].decompile()
                    top.CharStrings[name].draw(_NullPen())
        else:
            with tempfile.NamedTemporaryFile(suffix=".pfa") as f:
                f.write(data)
                f.flush()
                font = t1Lib.T1Font(f.name)
                font.parse()
                strings = font["CharStrings"]
                for name in strings.keys():
                    strings[name].draw(_NullPen())
        verdict = "sound" if not stream.getvalue() else "warned: " + stream.getvalue().strip().splitlines()[0]
    except Exception as e:
        verdict = "damaged: %s" % type(e).__name__
    logger.removeHandler(handler)
    return verdict


class _NullPen:
    def moveTo(self, p):
        pass

    def lineTo(self, p):
        pass

    def curveTo(self, *p):
        pass

    def qCurveTo(self, *p):
        pass

    def closePath(self):
        pass

    def endPath(self):
        pass

    def addComponent(self, name, transform):
        pass


def print_program(path):
    # The first font's program: the descriptor's font-file key, fontTools' verdict, and the
    # number of font-program streams in the whole file (referenced or not).
    pdf = pikepdf.open(path)
    for _, font in pdf.pages[0].Resources.Font.items():
        desc = font.DescendantFonts[0].FontDescriptor if "/DescendantFonts" in font else font.FontDescriptor
        keys = [k for k in ("/FontFile", "/FontFile2", "/FontFile3") if k in desc]
        print("keys=" + ",".join(keys))
        for k in keys:
            print("verdict=" + program_verdict(k, desc[k].read_bytes()))
        break
    count = 0
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Stream) and ("/Length1" in obj or obj.get("/Subtype") in (
                Name.Type1C, Name.CIDFontType0C, Name.OpenType)):
            count += 1
    print("programs=%d" % count)


if __name__ == "__main__":
    if sys.argv[1] == "--widths":
        print_widths(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "--program":
        print_program(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "--program-advances":
        print_program_advances(sys.argv[2], [int(c) for c in sys.argv[3].split(",")])
        sys.exit(0)
    folder = sys.argv[1]
    truetype_cases(folder)
    widths = cff_cases(folder)
    type1_cases(folder, widths)
    truetype_cid(folder)
    cff_cid(folder)
