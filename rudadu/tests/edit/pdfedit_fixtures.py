#!/usr/bin/env python3
"""Writes the fixture of the content-editing peer tests (argv[1]), pages of 300 by 300:
  1 nested q/cm/Q: strokes, fills, curves, a rotated chain, an empty q Q and a cm that
    encloses nothing, a cm at the top level without q
  2 images, an inline image, an image mask and a shading painted by sh
  3 clip paths: one clip shared by three fills, an even-odd clip with a nested clip under
    a cm, a path that clips and fills (W f)
  4 text in every render mode 0 to 7, the clipping ones followed by fills they clip, and a
    text object that shows visible and clipping text
  5 forms: a plain form with a matrix that paints a nested plain form, a transparency
    group without options
  6 transparency: a group painted with alpha 0.5, a knockout group, an isolated group
    painted with the Multiply blend mode
  7 two forms that paint each other (A paints B, B paints A off the page)
  8 optional content: a visible block and a hidden block
  9 text: a simple TrueType font (TJ adjustments, Tc, Tw, Tz, Ts), a line spaced so that
    text extractors see one word per glyph, a rotated line, a simple CFF font, two Type 3
    fonts (font matrices 0.001 and 1/128)
 10 text: Identity-H and Identity-V over an embedded CIDFontType2, with TJ adjustments
 11 the element moves: under cm M1, clip C, cm M2 an element E and after it E2 under the
    same states
 12-15 what page 11 looks like after E is moved: Transform t at the terminal (12) and
    before clipping (13), SetConcatenatedCTM m at the terminal (14) and before clipping
    (15), with t and m as MOVES below and m = CTM(E) x translate(36, 36)
The fonts are DejaVu Sans and Nimbus Roman subset with fontTools; the Type 3 glyphs are
drawn here.

    pdfedit_fixtures.py OUT.pdf
"""

import io
import re
import sys

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont
from pikepdf import Array, Dictionary, Name

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NIMBUS = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"
CHARS = "".join(chr(c) for c in range(32, 127))

# Matrices as [a b c d e f]; mul(a, b) applies a first, then b (the order of cm).
M1 = [1, 0, 0, 1, 20, 30]
M2 = [2, 0, 0, 2, 0, 0]
T_MOVE = [1, 0, 0, 1, 18, 18]           # element space: 36 by 36 on the page under M2 x M1
SHIFT = [1, 0, 0, 1, 36, 36]


def mul(a, b):
    return [a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]]


def inv(m):
    det = m[0] * m[3] - m[1] * m[2]
    a, b, c, d = m[3] / det, -m[1] / det, -m[2] / det, m[0] / det
    return [a, b, c, d, -(m[4] * a + m[5] * c), -(m[4] * b + m[5] * d)]


def cm(m):
    return " ".join(repr(float(v)) for v in m) + " cm"


def subset_font(path, flavor_cff):
    opts = subset.Options()
    opts.notdef_outline = True
    opts.name_IDs = ["*"]
    opts.layout_features = []
    font = TTFont(path)
    sub = subset.Subsetter(opts)
    sub.populate(text=CHARS)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    font = TTFont(io.BytesIO(out.getvalue()))
    return out.getvalue(), font


def tounicode(pairs, two_bytes):
    space = "<0000> <FFFF>" if two_bytes else "<00> <FF>"
    fmt = "%04X" if two_bytes else "%02X"
    text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    text += "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    text += "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
    text += "1 begincodespacerange %s endcodespacerange\n" % space
    for i in range(0, len(pairs), 100):
        chunk = pairs[i:i + 100]
        text += "%d beginbfchar\n" % len(chunk)
        for code, uni in chunk:
            text += "<%s> <%04X>\n" % (fmt % code, uni)
        text += "endbfchar\n"
    text += "endcmap CMapName currentdict /CMap defineresource pop end end\n"
    return text.encode()


pdf = pikepdf.new()


def stream(data, **entries):
    s = pikepdf.Stream(pdf, data)
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


NUM = r"(-?[0-9.]+)"
RECT = re.compile(r"%s %s %s %s re\b" % (NUM, NUM, NUM, NUM))


def paths(content):
    """Rectangles written as the closed paths they stand for: the content generator writes
    paths, and mupdf fills and clips a re (but not the same path) with a rectangle of its
    own, which would make its renders of a page and of the page stored differ."""
    def path(m):
        x, y, w, h = (float(v) for v in m.groups())
        return "%g %g m %g %g l %g %g l %g %g l h" % (x, y, x + w, y, x + w, y + h, x, y + h)
    if isinstance(content, bytes):
        return RECT.sub(lambda m: path(m), content.decode("latin-1")).encode("latin-1")
    return RECT.sub(path, content)


def form(content, bbox, resources=None, matrix=None, group=None):
    content = paths(content)
    s = stream(content.encode() if isinstance(content, str) else content, Type=Name.XObject, Subtype=Name.Form,
               BBox=Array(bbox))
    if resources is not None:
        s.Resources = resources
    if matrix is not None:
        s.Matrix = Array(matrix)
    if group is not None:
        s.Group = group
    return s


def page(content, resources=None):
    pdf.add_blank_page(page_size=(300, 300))
    p = pdf.pages[-1]
    p.obj.Resources = resources if resources is not None else Dictionary()
    content = paths(content)
    p.obj.Contents = stream(content.encode() if isinstance(content, str) else content)


def descriptor(name, flags, font_file_key, font_file, ascent, descent):
    return pdf.make_indirect(Dictionary(Type=Name.FontDescriptor, FontName=Name("/" + name), Flags=flags,
                                        FontBBox=Array([-200, descent, 1000, ascent]), ItalicAngle=0,
                                        Ascent=ascent, Descent=descent, CapHeight=700, StemV=80,
                                        **{font_file_key: font_file}))


def widths_of(font, codes, scale):
    # Whole numbers: mupdf keeps widths as integers and would place the glyphs elsewhere.
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    return [round(hmtx[cmap[c]][0] * scale) if c in cmap else 0 for c in codes]


# --- fonts -----------------------------------------------------------------------------
ttf, tt = subset_font(DEJAVU, False)
upem = tt["head"].unitsPerEm
asc = round(tt["hhea"].ascent * 1000 / upem)
desc = round(tt["hhea"].descent * 1000 / upem)
codes = list(range(32, 127))
f1 = pdf.make_indirect(Dictionary(
    Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/AAAAAA+DejaVuSans"), FirstChar=32, LastChar=126,
    Widths=Array(widths_of(tt, codes, 1000 / upem)), Encoding=Name.WinAnsiEncoding,
    FontDescriptor=descriptor("AAAAAA+DejaVuSans", 32, "FontFile2", stream(ttf, Length1=len(ttf)), asc, desc),
    ToUnicode=stream(tounicode([(c, c) for c in codes], False))))

cmap = tt.getBestCmap()
order = tt.getGlyphOrder()
gid = {c: order.index(cmap[c]) for c in codes if c in cmap}
cid_w = []
for c in sorted(gid, key=lambda c: gid[c]):
    cid_w += [gid[c], Array([round(tt["hmtx"][cmap[c]][0] * 1000 / upem)])]
cid_tu = tounicode([(gid[c], c) for c in sorted(gid)], True)


def cid_font(name, encoding, vertical):
    entries = dict(Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/" + name),
                   CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                            Supplement=0),
                   FontDescriptor=descriptor(name, 4, "FontFile2", stream(ttf, Length1=len(ttf)), asc, desc),
                   DW=1000, W=Array(cid_w), CIDToGIDMap=Name.Identity)
    if vertical:
        entries["DW2"] = Array([880, -1000])
        entries["W2"] = Array([gid[ord("B")], gid[ord("B")], -1100, 300, 880])
    descendant = pdf.make_indirect(Dictionary(**entries))
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/" + name),
                                        Encoding=Name("/" + encoding), DescendantFonts=Array([descendant]),
                                        ToUnicode=stream(cid_tu)))


f2 = cid_font("AAAAAB+DejaVuSans", "Identity-H", False)
f3 = cid_font("AAAAAC+DejaVuSans", "Identity-V", True)

otf, ot = subset_font(NIMBUS, True)
cff_out = io.BytesIO()
ot["CFF "].cff.compile(cff_out, ot)
cff = cff_out.getvalue()
oupem = 1000
f6 = pdf.make_indirect(Dictionary(
    Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/AAAAAD+NimbusRoman-Regular"), FirstChar=32, LastChar=126,
    Widths=Array(widths_of(ot, codes, 1000 / oupem)), Encoding=Name.WinAnsiEncoding,
    FontDescriptor=descriptor("AAAAAD+NimbusRoman-Regular", 34, "FontFile3", stream(cff, Subtype=Name.Type1C),
                              round(ot["hhea"].ascent), round(ot["hhea"].descent)),
    ToUnicode=stream(tounicode([(c, c) for c in codes], False))))


def type3(unit, name, widths):
    """Glyphs A (square), B (triangle), C (bar) and space in a space of `unit` per em,
    their widths (space, A, B, C) given per thousand em: unit x width / 1000 must be exact
    in binary, as mupdf truncates the width it computes to a whole number."""
    u = unit / 1000.0
    ws, wa, wb, wc = (w * u for w in widths)
    procs = Dictionary(
        square=stream(paths("%g 0 0 0 %g %g d1 %g 0 %g %g re f" % (wa, wa, 700 * u, 50 * u, wa - 100 * u, 700 * u))
                      .encode()),
        tri=stream(("%g 0 %g 0 %g %g d1 %g 0 m %g 0 l %g %g l f" %
                    (wb, 50 * u, wb - 50 * u, 700 * u, 50 * u, wb - 50 * u, wb / 2, 700 * u)).encode()),
        bar=stream(paths("%g 0 d0 0 0 1 rg %g 0 %g %g re f" % (wc, 100 * u, wc - 200 * u, 700 * u)).encode()),
        space=stream(("%g 0 0 0 0 0 d1" % ws).encode()))
    return pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, Name=Name("/" + name), FontBBox=Array([0, 0, 750 * u, 700 * u]),
        FontMatrix=Array([1.0 / unit, 0, 0, 1.0 / unit, 0, 0]), CharProcs=procs,
        Encoding=Dictionary(Type=Name.Encoding, Differences=Array([32, Name.space, 65, Name.square, Name.tri,
                                                                    Name.bar])),
        FirstChar=32, LastChar=67, Widths=Array([ws] + [0] * 32 + [wa, wb, wc]),
        Resources=Dictionary(), ToUnicode=stream(tounicode([(32, 32), (65, 65), (66, 66), (67, 67)], False))))


f4 = type3(1000, "T3a", [300, 600, 700, 400])
f5 = type3(128, "T3b", [250, 625, 750, 375])
fonts = Dictionary(F1=f1, F2=f2, F3=f3, F4=f4, F5=f5, F6=f6)


def hexcid(text):
    return "<" + "".join("%04X" % gid[ord(ch)] for ch in text) + ">"


# --- 1 nested q/cm/Q -------------------------------------------------------------------
page("q 1 0 0 RG 2 w 20 20 m 120 20 l 120 80 l S\n"
     " q 1 0 0 1 150 0 cm 0 0 1 rg 10 10 60 40 re f\n"
     "  q 0.866025 0.5 -0.5 0.866025 40 100 cm 0 1 0 rg 0 0 50 30 re f\n"
     "   q 1.5 0 0 1.5 0 0 cm 0.5 g 10 40 m 30 80 50 40 70 60 c f Q\n"
     "  Q\n"
     "  0.2 0.4 0.6 rg 0 0 0 RG 4 w 80 10 30 30 re B\n"
     " Q\n"
     " q Q\n"
     " q 2 0 0 2 0 0 cm Q\n"
     "Q\n"
     "1 0 0 1 0 150 cm 0 0.5 0 RG 3 w 1 J [5 3] 0 d 20 20 m 200 50 l S\n"
     "[] 0 d 0 0 1 rg 40 60 50 50 re f 1 0 1 rg 0 0 0 RG 1 w 150 60 m 250 60 l 200 120 l h b\n")

# --- 2 images, image mask, shading ---------------------------------------------------------
gray = stream(bytes([0, 64, 128, 192, 255, 32, 96, 160, 224]), Type=Name.XObject, Subtype=Name.Image, Width=3,
              Height=3, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
mask = stream(b"\xa0\x50\xa0\x50", Type=Name.XObject, Subtype=Name.Image, Width=4, Height=4, ImageMask=True,
              BitsPerComponent=1)
axial = pdf.make_indirect(Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([150, 150, 280, 280]),
                                     Function=Dictionary(FunctionType=2, Domain=[0, 1], C0=[1, 0, 0], C1=[0, 0, 1],
                                                         N=1), Extend=Array([False, False])))
page("q 100 0 0 80 20 20 cm /Im0 Do Q\n"
     "q 0 0.6 0 rg 60 0 0 60 150 20 cm /Mk0 Do Q\n"
     "q 1 0 0 1 20 150 cm q 90 0 0 90 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00 EI Q Q\n"
     "q 150 150 130 130 re W n /Sh0 sh Q\n".encode("latin-1"),
     Dictionary(XObject=Dictionary(Im0=gray, Mk0=mask), Shading=Dictionary(Sh0=axial)))

# --- 3 clip paths --------------------------------------------------------------------------
page("q 20 20 120 120 re W n 1 0 0 rg 0 0 200 200 re f 0 0 1 rg 30 30 50 50 re f 0 1 0 rg 100 100 80 80 re f Q\n"
     "q 160 20 m 280 20 l 220 140 l h W* n 0.5 g 150 10 140 140 re f\n"
     " q 1 0 0 1 0 20 cm 190 30 60 60 re W n 0 0 1 rg 150 0 150 150 re f Q\n"
     "Q\n"
     "q 0.8 g 20 160 100 100 re W f 1 0 0 rg 0 150 80 150 re f Q\n"
     "q 1 0 0 1 150 150 cm 10 10 m 130 10 l 130 130 l 10 130 l h 40 40 m 100 40 l 100 100 l 40 100 l h W* n\n"
     " 0 0.5 0 rg 0 0 140 140 re f 1 0.5 0 rg 0 0 0 RG 2 w 20 20 m 120 120 l S Q\n")

# --- 4 text render modes -------------------------------------------------------------------
modes = []
y = 270
for mode in range(8):
    line = "q BT /F1 22 Tf %d Tr 1 0 0 rg 0 0 1 RG 0.8 w 10 %d Td (Mode%d Text) Tj ET" % (mode, y, mode)
    if mode >= 4:
        line += " 0 0.6 0 rg 0 %d 300 26 re f" % (y - 6)
    modes.append(line + " Q")
    y -= 30
modes.append("q BT /F1 20 Tf 10 20 Td 0 Tr 0 g (Vis) Tj ( Vis) Tj 7 Tr (Clip) Tj ET 0.2 0.2 1 rg 0 10 300 30 re f Q")
page("\n".join(modes) + "\n", Dictionary(Font=fonts))

# --- 5 forms -------------------------------------------------------------------------------
inner = form("0 0 1 rg 0 0 30 30 re f q 1 0 0 1 35 0 cm 1 0 0 rg 0 0 30 30 re f Q", [0, 0, 60, 40])
outer = form("0.9 g 0 0 120 100 re f q 1 0 0 1 10 10 cm 0 0.5 0 rg 0 0 50 50 re f Q q 1 0 0 1 20 60 cm /In Do Q "
             "1 0 0 RG 2 w 0 0 m 150 120 l S", [0, 0, 120, 100], resources=Dictionary(XObject=Dictionary(In=inner)),
             matrix=[1, 0, 0, 1, 10, 10])
plain_group = form("0 1 1 rg 0 0 80 80 re f 1 0 1 rg 30 30 80 80 re f", [0, 0, 100, 100],
                   group=Dictionary(Type=Name.Group, S=Name.Transparency))
page("q /Fo Do Q q 1 0 0 1 160 150 cm /Gp Do Q q 0.5 0 0 0.5 170 20 cm /Fo Do Q\n",
     Dictionary(XObject=Dictionary(Fo=outer, Gp=plain_group)))

# --- 6 transparency ------------------------------------------------------------------------
gs = Dictionary(Half=Dictionary(Type=Name.ExtGState, ca=0.5, CA=0.5),
                Part=Dictionary(Type=Name.ExtGState, ca=0.6),
                Mul=Dictionary(Type=Name.ExtGState, BM=Name.Multiply))
alpha_group = form("1 0 0 rg 0 0 80 80 re f 0 0 1 rg 40 40 80 80 re f", [0, 0, 120, 120],
                   group=Dictionary(Type=Name.Group, S=Name.Transparency))
knockout = form("/Part gs 1 0 0 rg 0 0 80 80 re f 0 0 1 rg 40 40 80 80 re f", [0, 0, 120, 120],
                resources=Dictionary(ExtGState=gs), group=Dictionary(Type=Name.Group, S=Name.Transparency, K=True))
isolated = form("/Part gs 0 1 0 rg 0 0 80 80 re f 1 1 0 rg 40 40 80 80 re f", [0, 0, 120, 120],
                resources=Dictionary(ExtGState=gs), group=Dictionary(Type=Name.Group, S=Name.Transparency, I=True))
page("0.7 0.7 1 rg 0 0 300 300 re f\n"
     "q /Half gs 1 0 0 1 10 10 cm /Al Do Q\n"
     "q 1 0 0 1 160 10 cm /Ko Do Q\n"
     "q /Mul gs 1 0 0 1 80 160 cm /Is Do Q\n",
     Dictionary(ExtGState=gs, XObject=Dictionary(Al=alpha_group, Ko=knockout, Is=isolated)))

# --- 7 forms painting each other -----------------------------------------------------------
fa = form("0 0 1 rg 0 0 50 50 re f q 0.5 0 0 0.5 60 0 cm /B Do Q", [0, 0, 120, 60])
fb = form("1 0 0 rg 0 0 50 50 re f q 1 0 0 1 1000 1000 cm /A Do Q", [0, 0, 120, 60])
fa.Resources = Dictionary(XObject=Dictionary(B=fb))
fb.Resources = Dictionary(XObject=Dictionary(A=fa))
page("q 1 0 0 1 20 20 cm /A Do Q q 1 0 0 1 20 150 cm /B Do Q\n", Dictionary(XObject=Dictionary(A=fa, B=fb)))

# --- 8 optional content --------------------------------------------------------------------
oc_on = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=pikepdf.String("Shown")))
oc_off = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=pikepdf.String("Hidden")))
pdf.Root.OCProperties = Dictionary(OCGs=Array([oc_on, oc_off]),
                                   D=Dictionary(Order=Array([oc_on, oc_off]), ON=Array([oc_on]),
                                                OFF=Array([oc_off])))
page("/OC /On BDC 1 0 0 rg 20 20 100 100 re f BT /F1 20 Tf 20 140 Td (Shown) Tj ET EMC\n"
     "/OC /Off BDC 0 0 1 rg 150 20 100 100 re f BT /F1 20 Tf 150 140 Td (Hidden) Tj ET EMC\n"
     "0 0.5 0 rg 20 200 260 40 re f\n",
     Dictionary(Font=Dictionary(F1=f1), Properties=Dictionary(On=oc_on, Off=oc_off)))

# --- 9 simple and Type 3 text ---------------------------------------------------------------
page("q BT /F1 20 Tf 10 265 Td 0.5 Tc 3 Tw 90 Tz 2 Ts [(Hello) -250 (W) 120 (orld here)] TJ ET Q\n"
     "q BT /F1 18 Tf 10 230 Td 12 Tc [(AB) -600 (CDE) (FG)] TJ ET Q\n"
     "q BT /F1 16 Tf 0.866025 0.5 -0.5 0.866025 150 150 Tm [(Turned) -500 (line)] TJ ET Q\n"
     "q BT /F6 20 Tf 10 190 Td [(Roman) 300 (Serif text)] TJ ET Q\n"
     "q BT /F4 20 Tf 10 110 Td 1 Tc [(ABC) -400 (CBA) ( A)] TJ ET Q\n"
     "q BT /F5 24 Tf 10 70 Td [(AB) 200 (C)] TJ ET Q\n"
     "q BT /F1 14 Tf 10 30 Td (Plain) Tj 4 0 Td (Next) Tj T* (Third) Tj ET Q\n",
     Dictionary(Font=fonts))

# --- 10 CID text ----------------------------------------------------------------------------
page("q BT /F2 20 Tf 10 260 Td [%s -300 %s] TJ ET Q\n"
     "q BT /F2 16 Tf 1 Tc 10 220 Td %s Tj ET Q\n"
     "q BT /F3 20 Tf 150 280 Td [%s 200 %s] TJ ET Q\n"
     "q BT /F3 16 Tf 220 280 Td %s Tj ET Q\n" % (hexcid("CID text"), hexcid("H line"), hexcid("Spaced CID"),
                                            hexcid("VERT"), hexcid("AB"), hexcid("Col")),
     Dictionary(Font=fonts))

# --- 11-15 moves --------------------------------------------------------------------------
CLIP = "0 0 60 50 re W n"
E = "0 0 1 rg -10 -10 m 40 -10 l 40 30 l 15 45 l -10 30 l h f"
E2 = "1 0 0 rg 2 2 6 6 re f"
ctm_e = mul(M2, M1)
m_set = mul(ctm_e, SHIFT)
x_t = mul(mul(inv(M2), T_MOVE), M2)
e2_alone = "q %s %s %s %s Q" % (cm(M1), CLIP, cm(M2), E2)
page("q %s %s %s %s %s Q\n" % (cm(M1), CLIP, cm(M2), E, E2))
# 12: Transform(t, 1): T := t x T.
page("q %s %s %s q %s %s Q %s Q\n" % (cm(M1), CLIP, cm(M2), cm(T_MOVE), E, E2))
# 13: Transform(t, 3): X = M2^-1 t M2 injected above the clip, for E only.
page("q %s %s %s %s %s Q %s\n" % (cm(M1), cm(x_t), CLIP, cm(M2), E, e2_alone))
# 14: SetConcatenatedCTM(m, 1): the element's CTM becomes m, the clip stays.
page("q %s %s %s q %s %s %s Q %s Q\n" % (cm(M1), CLIP, cm(M2), cm(inv(ctm_e)), cm(m_set), E, E2))
# 15: SetConcatenatedCTM(m, 3): the clip in the space M2^-1 x m.
page("q %s %s %s %s Q %s\n" % (cm(mul(inv(M2), m_set)), CLIP, cm(M2), E, e2_alone))

pdf.save(sys.argv[1], compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)
