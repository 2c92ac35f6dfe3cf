#!/usr/bin/python3
"""Fixtures and peer views of the content-parser tests.

  pdfcontent_fixtures.py fixtures DIR   writes the test PDFs (and PostScript for ps2pdf)
  pdfcontent_fixtures.py trace PDF      prints mutool trace of page 1 as one line per
                                        painted object, in the test's own line format
  pdfcontent_fixtures.py tokens PDF     prints the operators of page 1's content with
                                        their operands, read from qpdf --qdf output
"""
import os
import re
import subprocess
import sys
import zlib


def write_pdf(path, objects):
    out = b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(data, extra=b"", compress=False):
    if compress:
        data = zlib.compress(data)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def page_pdf(path, content, resources=b"<< >>", extra=(), catalog=b"", compress=False):
    objects = [b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " + resources +
               b" >>",
               stream(content, compress=compress)]
    objects.extend(extra)
    write_pdf(path, objects)


VECTOR = b"""q 2 0 0 2 10 10 cm 1 0 0 rg 0 0 1 RG 3 w [2 1] 0 d
10 10 m 20 20 l 30 10 40 20 50 10 c S
0 0 m 10 10 20 20 v 30 30 40 40 y 5 5 l h S
q 0.5 0 0 0.5 100 100 cm 0 1 0 0 k 1 1 10 10 re B* Q
0.25 G 4 J 1 j 10 10 m 50 50 l s
Q 0.5 g 5 5 50 50 re f
q 1 0 0 1 300 0 cm 0.2 0.4 0.6 RG [] 0 d 7 w 0 0 m 100 0 l 100 100 l b
0 0 1 1 re W n 0 0 m 1 1 l S Q
/DeviceRGB cs 0.1 0.2 0.3 sc 200 200 m 250 200 l 250 250 l f*
"""

TEXT = b"""BT /F1 12 Tf 100 700 Td (Hello) Tj [(A) -500 (B) 250 (C)] TJ
14 TL T* (next) Tj 2 Tc 3 Tw (a b c) ' 1 2 (q r) " ET
BT /F2 20 Tf 1 0 0 1 50 500 Tm 80 Tz (Scaled text) Tj 0 -30 TD (moved) Tj T* (again) Tj ET
q 1 0 0 1 10 20 cm 0 0 1 rg BT /F1 9 Tf 2 0 0.5 1 200 300 Tm (skewed) Tj ET Q
BT /F3 11 Tf 300 650 Td (URW Nimbus) Tj [(W) 80 (A)] TJ ET
"""

FORMS = b"""q 1 0 0 1 100 100 cm /Fm1 Do Q /Fm2 Do
/OC /Off BDC 0 0 100 100 re f /Fm1 Do EMC
/OC /On BDC 1 0 0 rg 300 300 50 50 re f EMC
/Hidden Do 0 1 0 RG 0 0 m 600 780 l S
"""


def lzw(data):
    """LZW with the early code-width change; 9-bit codes suffice for short data."""
    table = {bytes([i]): i for i in range(256)}
    codes = [256]
    w = b""
    nxt = 258
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        codes.append(table[w])
        table[wc] = nxt
        nxt += 1
        w = bytes([byte])
    if w:
        codes.append(table[w])
    codes.append(257)
    bits = "".join(format(c, "09b") for c in codes)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def jpeg():
    import io
    from PIL import Image
    img = Image.new("L", (8, 8))
    img.putdata([i * 4 for i in range(64)])
    out = io.BytesIO()
    img.save(out, "JPEG", quality=90)
    return out.getvalue()


def fixtures(d):
    os.makedirs(d, exist_ok=True)
    page_pdf(os.path.join(d, "vector.pdf"), VECTOR, compress=True)
    # Text through mutool create with embedded fonts of fonts-liberation2 and the URW
    # base 35.
    fonts = [("F1", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
             ("F2", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf")]
    urw = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
    if not os.path.exists(fonts[1][1]) and os.path.exists(urw):
        fonts[1] = ("F2", urw)
    fonts.append(("F3", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"))
    page_text = os.path.join(d, "text.txt")
    with open(page_text, "wb") as f:
        f.write(b"%%MediaBox 0 0 612 792\n")
        for name, path in fonts:
            f.write(b"%%%%Font %s %s\n" % (name.encode(), path.encode()))
        f.write(TEXT)
    subprocess.run(["mutool", "create", "-o", os.path.join(d, "text.pdf"), page_text], check=True)
    # Forms, optional content on and off, a form hidden by its own OC entry.
    form1 = stream(b"0 0 1 rg 0 0 20 20 re f /Inner Do", b"/Type /XObject /Subtype /Form /BBox [0 0 50 50] "
                   b"/Matrix [2 0 0 2 5 5] /Resources << /XObject << /Inner 7 0 R >> >>")
    form2 = stream(b"1 0 0 RG 4 w 10 400 m 200 450 l S", b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]")
    inner = stream(b"0.5 g 30 30 5 5 re f", b"/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 2 2]")
    hidden = stream(b"0 0 1 RG 100 100 m 200 200 l S",
                    b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 8 0 R")
    page_pdf(os.path.join(d, "forms.pdf"), FORMS,
             b"<< /XObject << /Fm1 5 0 R /Fm2 6 0 R /Hidden 10 0 R >> /Properties << /Off 8 0 R /On 9 0 R >> >>",
             [form1, form2, inner, b"<< /Type /OCG /Name (off) >>", b"<< /Type /OCG /Name (on) >>", hidden],
             b"/OCProperties << /OCGs [8 0 R 9 0 R] /D << /OFF [8 0 R] >> >>")
    # Inline images under each filter, an image XObject, a shading, a tiling pattern.
    gray = bytes(range(16))
    images = b"q 100 0 0 100 10 10 cm BI /W 4 /H 4 /BPC 8 /CS /G ID " + gray + b" EI Q\n"
    images += b"q 100 0 0 100 120 10 cm BI /W 4 /H 4 /BPC 8 /CS /G /F /AHx ID " + gray.hex().encode() + b"> EI Q\n"
    images += b"q 100 0 0 100 230 10 cm BI /W 4 /H 4 /BPC 8 /CS /G /F /Fl ID " + zlib.compress(gray) + b"\nEI Q\n"
    images += b"q 100 0 0 100 340 10 cm BI /W 4 /H 4 /BPC 8 /CS /G /F [/A85] ID " + \
        re.sub(rb"^<~|~>$", b"", __import__("base64").a85encode(gray, adobe=True)) + b"~> EI Q\n"
    images += b"q 100 0 0 100 450 10 cm BI /W 4 /H 4 /BPC 8 /CS /G /F /RL ID \x0f" + gray + b"\x80 EI Q\n"
    images += b"q 50 0 0 50 10 200 cm BI /W 8 /H 2 /IM true ID \x0f\xf0 EI Q\n"
    images += b"q 50 0 0 50 80 200 cm BI /W 4 /H 4 /BPC 8 /CS /G /F /LZW ID " + lzw(gray) + b" EI Q\n"
    images += b"q 50 0 0 50 150 200 cm BI /W 8 /H 8 /BPC 8 /CS /G /F /DCT ID " + jpeg() + b" EI Q\n"
    images += b"q 80 0 0 80 100 300 cm /Im Do Q /Sh sh /Pattern cs /P0 scn 300 300 100 100 re f\n"
    page_pdf(os.path.join(d, "images.pdf"), images,
             b"<< /XObject << /Im 5 0 R >> /Shading << /Sh 6 0 R >> /Pattern << /P0 7 0 R >> >>",
             [stream(b"\x00\x80\xff\x40", b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                     b"/ColorSpace /DeviceGray"),
              b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
              b"/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
              stream(b"0 0 1 rg 0 0 5 5 re f", b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                     b"/XStep 10 /YStep 10 /Resources << >>")])
    # A Type 3 font whose glyphs start with d0 and d1.
    type3 = b"BT /T3 24 Tf 100 100 Td (ab) Tj ET"
    page_pdf(os.path.join(d, "type3.pdf"), type3, b"<< /Font << /T3 5 0 R >> >>",
             [b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
              b"/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
              b"/FirstChar 97 /LastChar 98 /Widths [600 700] /Resources << >> >>",
              stream(b"600 0 d0 0 0 m 500 0 l 500 500 l f"),
              stream(b"700 0 0 0 600 600 d1 0 0 600 600 re f")])
    # Tokens: comments, CR line ends, escapes, hex strings, nested arrays and dictionaries.
    tokens = (b"% comment\r/Tag << /MCID 3 /A [1 2.5 -.5 (s\\)\\n) <48656C6C6F>] /B << /C /D#20E >> >> BDC\r\n"
              b"BT /F1 12 Tf [(a\\050b) -20 <0102>] TJ (\\101\\102) Tj ET EMC\n"
              b"1 0 0 1 +5 -0.0 cm 0 0 m 1.0 2 l S /Name#2fx MP [] 0 d /T << /a true /b false /c null >> BDC EMC")
    page_pdf(os.path.join(d, "tokens.pdf"), tokens, b"<< /Font << /F1 5 0 R >> >>",
             [b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"], compress=True)
    # PostScript for Ghostscript: paths, text and a gradient.
    with open(os.path.join(d, "page.ps"), "w") as f:
        f.write("%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                "/Helvetica findfont 18 scalefont setfont\n"
                "0 1 9 { /i exch def i 0.1 mul setgray newpath 50 i 60 mul add 100 moveto 40 0 rlineto "
                "0 40 rlineto closepath fill } for\n"
                "1 0 0 setrgbcolor 3 setlinewidth newpath 50 300 moveto 300 500 lineto 500 300 400 200 250 250 "
                "curveto stroke\n"
                "0 0 1 setrgbcolor 72 600 moveto (Ghostscript text) show 72 560 moveto (second line) show\n"
                "gsave 100 100 translate 0.5 rotate 0 0 moveto (rotated) show grestore\nshowpage\n")


def num(s):
    try:
        v = float(s)
    except ValueError:
        return s
    if abs(v) < 0.005:
        v = 0.0
    t = "%.2f" % v
    t = t.rstrip("0").rstrip(".")
    return t


def nums(s):
    return ",".join(num(x) for x in s.split())


def attrs(tag):
    return dict(re.findall(r'(\w+)="([^"]*)"', tag))


def trace(pdf):
    out = subprocess.run(["mutool", "trace", pdf], capture_output=True, text=True).stdout
    lines = out.splitlines()
    i = 0
    depth_page = 0
    result = []
    while i < len(lines):
        line = lines[i].strip()
        if line.startswith("<page "):
            depth_page += 1
            if depth_page > 1:
                break
        m = re.match(r"<(stroke_path|fill_path|fill_text|fill_image|fill_image_mask|fill_shade)\b(.*?)/?>$", line)
        if not m:
            i += 1
            continue
        kind, rest = m.group(1), m.group(2)
        a = attrs(rest)
        ctm = nums(a.get("transform", ""))
        cs = a.get("colorspace", "none")
        color = nums(a.get("color", ""))
        if kind in ("stroke_path", "fill_path"):
            pts = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("</"):
                p = lines[i].strip()
                pa = attrs(p)
                if p.startswith("<moveto"):
                    pts.append("M%s,%s" % (num(pa["x"]), num(pa["y"])))
                elif p.startswith("<lineto"):
                    pts.append("L%s,%s" % (num(pa["x"]), num(pa["y"])))
                elif p.startswith("<curveto"):
                    pts.append("C" + ",".join(num(pa[k]) for k in ("x1", "y1", "x2", "y2", "x3", "y3")))
                elif p.startswith("<closepath"):
                    pts.append("Z")
                i += 1
            if kind == "stroke_path":
                dash = nums(a.get("dash", "")) if "dash" in a else ""
                result.append("stroke cs=%s color=%s lw=%s dash=%s phase=%s ctm=%s pts=%s" % (
                    cs, color, num(a.get("linewidth", "1")), dash, num(a.get("dash_phase", "0")), ctm,
                    " ".join(pts)))
            else:
                result.append("fill cs=%s color=%s ctm=%s pts=%s" % (cs, color, ctm, " ".join(pts)))
        elif kind == "fill_text":
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("</fill_text"):
                p = lines[i].strip()
                if p.startswith("<g "):
                    pa = attrs(p)
                    result.append("glyph cs=%s color=%s ctm=%s x=%s y=%s" % (cs, color, ctm, num(pa["x"]),
                                                                              num(pa["y"])))
                i += 1
        elif kind in ("fill_image", "fill_image_mask"):
            result.append("image")
        elif kind == "fill_shade":
            result.append("shade")
        i += 1
    print("\n".join(result))


def tokenize(data):
    i, n, out = 0, len(data), []
    ws = b" \t\r\n\f\x00"
    delim = b"()<>[]{}/%"
    while i < n:
        c = data[i:i + 1]
        if c in (b"",) or c in ws:
            i += 1
        elif c == b"%":
            while i < n and data[i:i + 1] not in (b"\r", b"\n"):
                i += 1
        elif c == b"(":
            depth, s, i = 1, bytearray(), i + 1
            while i < n and depth:
                ch = data[i:i + 1]
                if ch == b"\\":
                    nx = data[i + 1:i + 2]
                    esc = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}
                    if nx in esc:
                        s += esc[nx]
                        i += 2
                    elif nx.isdigit():
                        j = i + 1
                        while j < n and j < i + 4 and data[j:j + 1] in b"01234567":
                            j += 1
                        s.append(int(data[i + 1:j], 8) & 0xFF)
                        i = j
                    elif nx in (b"\r", b"\n"):
                        i += 2
                    else:
                        s += nx
                        i += 2
                    continue
                if ch == b"(":
                    depth += 1
                elif ch == b")":
                    depth -= 1
                    if depth == 0:
                        i += 1
                        break
                s += ch
                i += 1
            out.append("s:" + s.hex())
        elif data[i:i + 2] == b"<<":
            out.append("<<")
            i += 2
        elif data[i:i + 2] == b">>":
            out.append(">>")
            i += 2
        elif c == b"<":
            j = data.index(b">", i)
            h = re.sub(rb"\s", b"", data[i + 1:j])
            if len(h) % 2:
                h += b"0"
            out.append("s:" + bytes.fromhex(h.decode()).hex())
            i = j + 1
        elif c in (b"[", b"]"):
            out.append(c.decode())
            i += 1
        elif c == b"/":
            j = i + 1
            while j < n and data[j:j + 1] not in ws and data[j:j + 1] not in delim:
                j += 1
            name = re.sub(rb"#([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), data[i + 1:j])
            out.append("/" + name.decode("latin-1"))
            i = j
        else:
            j = i
            while j < n and data[j:j + 1] not in ws and data[j:j + 1] not in delim:
                j += 1
            word = data[i:j].decode("latin-1")
            try:
                out.append("n:" + num(word))
            except ValueError:
                out.append(word)
            if word in ("true", "false", "null"):
                out[-1] = word
            elif re.match(r"^[+-]?(\d+\.?\d*|\.\d+)$", word) is None:
                out[-1] = "op:" + word
            i = j
    return out


def tokens(pdf):
    qdf = pdf + ".qdf.pdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", pdf, qdf], check=True)
    data = open(qdf, "rb").read()
    m = re.search(rb"%% Contents for page 1\n%% Original object ID: \d+ \d+\n\d+ 0 obj\n<<.*?>>\nstream\n(.*?)"
                  rb"\nendstream", data, re.S)
    content = m.group(1)
    line = []
    for t in tokenize(content):
        if t.startswith("op:"):
            print((t[3:] + " " + " ".join(line)).rstrip())
            line = []
        else:
            line.append(t)


def bench(path, pages):
    """A text-and-vector file of the given number of pages sharing one font."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for n in range(pages):
        content = bytearray()
        for row in range(40):
            y = 750 - row * 18
            content += b"BT /F1 10 Tf 1 0 0 1 40 %d Tm [(Page %d line %d: the quick brown fox) -120 " \
                       b"(jumps over the lazy dog)] TJ 0 -12 Td (and more text) Tj ET\n" % (y, n, row)
            content += b"q %.2f %.2f %.2f rg 0.5 w [3 1] 0 d 400 %d m 450 %d 470 %d 520 %d c " \
                       b"530 %d 20 10 re B Q\n" % (row / 40.0, 0.5, 1 - row / 40.0, y, y + 5, y - 5, y, y, )
        objects.append(stream(bytes(content), compress=True))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R >> >> >>" % (len(objects)))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    write_pdf(path, objects)


if __name__ == "__main__":
    if sys.argv[1] == "bench":
        bench(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    elif sys.argv[1] == "trace":
        trace(sys.argv[2])
    elif sys.argv[1] == "tokens":
        tokens(sys.argv[2])
