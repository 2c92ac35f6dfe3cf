#!/usr/bin/python3
"""Fixtures of the content-copier tests.

  pdfcontentcopier_fixtures.py fixtures DIR     writes graphics.pdf (paths, patterns,
      shadings, ICCBased, Separation, inline images, optional content, forms,
      transparency, unbalanced saves) and text.pdf (an embedded TrueType font and a
      standard font, through mutool create)
  pdfcontentcopier_fixtures.py bench PATH N     an N-page text-and-vector file
  pdfcontentcopier_fixtures.py trace PDF        mutool trace with resource names and
      object numbers taken out, one line per element
"""
import os
import re
import subprocess
import sys
import zlib


class Pdf:
    def __init__(self):
        self.objects = []

    def add(self, body=None):
        self.objects.append(body)
        return len(self.objects)

    def set(self, n, body):
        self.objects[n - 1] = body

    def write(self, path, root):
        out = b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n"
        offsets = []
        for i, o in enumerate(self.objects):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, xref)
        with open(path, "wb") as f:
            f.write(out)


def stream(data, extra=b"", compress=False):
    if compress:
        data = zlib.compress(data)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def icc_profile():
    for p in ("/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/default_rgb.icc"):
        if os.path.exists(p):
            with open(p, "rb") as f:
                return f.read()
    return None


def graphics(path):
    pdf = Pdf()
    catalog = pdf.add()
    pages = pdf.add()
    oc_on = pdf.add(b"<< /Type /OCG /Name (Shown) >>")
    oc_off = pdf.add(b"<< /Type /OCG /Name (Hidden) >>")
    kids = []

    def page(content, resources):
        c = pdf.add(stream(content, compress=True))
        p = pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 300] /Contents %d 0 R /Resources " % (pages, c) +
                    resources + b" >>")
        kids.append(p)

    # 1: paths, clips, closes, device colours, dashes.
    page(b"""q 2 0 0 2 10 10 cm 1 0 0 rg 0 0 1 RG 3 w [2 1] 0 d
10 10 m 20 20 l 30 10 40 20 50 10 c S
0 0 m 10 10 20 20 v 30 30 40 40 y 5 5 l h 20 5 l S
q 0.5 0 0 0.5 100 100 cm 0 1 0 0 k 1 1 10 10 re B* Q
0.25 G 1 J 1 j 10 10 m 50 50 l s
Q 0.5 g 5 5 50 50 re f
q 1 0 0 1 150 0 cm 0.2 0.4 0.6 RG [] 0 d 7 w 0 0 m 100 0 l 100 100 l b
0 0 50 50 re W n 1 0 0 rg 0 0 m 100 100 l 0 100 l f Q
q 200 200 m 250 200 l 250 250 l h W* n /DeviceRGB cs 0.1 0.2 0.3 sc 150 150 150 150 re f Q
q 10 200 m 60 200 l 35 250 l h 0 0 1 rg f Q
/DeviceGray cs 100 250 30 30 re f
""", b"<< >>")

    # 2: patterns and shadings.
    fn = pdf.add(b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>")
    sh = pdf.add(b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 0] /Function %d 0 R /Extend [true true] >>" % fn)
    sh2 = pdf.add(b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 150 0 150 150 80] /Function %d 0 R >>" % fn)
    tile = pdf.add(stream(b"1 0 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f",
                          b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"))
    utile = pdf.add(stream(b"0 0 m 10 10 l 2 w S",
                           b"/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"))
    shpat = pdf.add(b"<< /Type /Pattern /PatternType 2 /Shading %d 0 R >>" % sh)
    page(b"""/Pattern cs /P1 scn 10 10 80 80 re f
/CSP cs 0 0.6 0 /P2 scn 100 10 80 80 re f
/Pattern cs /P3 scn 190 10 100 80 re f
q 10 100 280 80 re W n /Sh1 sh Q
q 150 150 m 250 250 l 150 250 l h W n /Sh2 sh Q
/Pattern CS /P1 SCN 10 w 20 200 m 120 290 l S
""", b"<< /Pattern << /P1 %d 0 R /P2 %d 0 R /P3 %d 0 R >> /Shading << /Sh1 %d 0 R /Sh2 %d 0 R >> "
         b"/ColorSpace << /CSP [/Pattern /DeviceRGB] >> >>" % (tile, utile, shpat, sh, sh2))

    # 3: ICCBased, Separation, Indexed, Lab, DefaultRGB.
    icc = icc_profile()
    tint = pdf.add(b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.8 0.6 0] /N 1 >>")
    spaces = b"/Sep [/Separation /Spot /DeviceCMYK %d 0 R] " % tint
    spaces += b"/Idx [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] "
    spaces += b"/Lab [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
    content = b"/Sep cs 0.7 sc 10 10 80 80 re f /Sep CS 1 SCN 4 w 10 100 m 90 180 l S\n"
    content += b"/Idx cs 1 sc 100 10 40 40 re f 2 sc 150 10 40 40 re f\n"
    content += b"/Lab cs 50 20 -30 sc 200 10 80 80 re f\n"
    if icc:
        prof = pdf.add(stream(icc, b"/N 3 /Alternate /DeviceRGB", compress=True))
        spaces += b"/CS0 [/ICCBased %d 0 R] /DefaultRGB [/ICCBased %d 0 R] " % (prof, prof)
        content += b"/CS0 cs 0.2 0.3 0.4 sc 100 100 80 80 re f /CS0 CS 0.9 0.1 0.1 SC 3 w 100 200 m 290 290 l S\n"
    content += b"0 1 0 rg 200 100 50 50 re f\n"
    page(content, b"<< /ColorSpace << " + spaces + b">> >>")

    # 4: inline images.
    rgb = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0] * 4)
    page(b"q 100 0 0 100 10 10 cm BI /W 4 /H 4 /BPC 8 /CS /RGB /F /AHx ID " + rgb.hex().encode() + b"> EI Q\n" +
         b"q 100 0 0 100 150 10 cm BI /W 3 /H 1 /BPC 8 /CS /Idx /I true ID \x00\x01\x02 EI Q\n" +
         b"q 100 0 0 100 10 150 cm BI /W 8 /H 2 /BPC 1 /IM true /D [1 0] ID \xa5\x5a EI Q\n" +
         b"q 80 0 0 80 150 150 cm BI /W 2 /H 2 /BPC 8 /CS /G /F [/AHx /Fl] ID " +
         zlib.compress(bytes([0, 80, 160, 255])).hex().encode() + b"> EI Q\n",
         b"<< /ColorSpace << /Idx [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] >> >>")

    # 5: optional content, marked content, forms, transparency, saves left open.
    form = pdf.add(stream(b"0 0 1 rg 0 0 40 40 re f /GSf gs 1 0 0 rg 20 20 40 40 re f",
                          b"/Type /XObject /Subtype /Form /BBox [0 0 60 60] /Resources << /ExtGState << /GSf << /ca 0.5 >> >> >>"))
    hidden_form = pdf.add(stream(b"0 1 0 rg 0 0 60 60 re f",
                                 b"/Type /XObject /Subtype /Form /BBox [0 0 60 60] /OC %d 0 R" % oc_off))
    gs1 = pdf.add(b"<< /Type /ExtGState /ca 0.4 /CA 0.7 /BM /Multiply /LW 6 >>")
    page(b"""q 1 0 0 1 10 10 cm /Fm1 Do Q
/OC /On BDC 0 0 1 rg 100 10 50 50 re f EMC
/OC /Off BDC 1 0 0 rg 160 10 50 50 re f /Fm1 Do EMC
/Span << /ActualText (x) >> BDC 0.5 g 220 10 50 50 re f EMC
/Tag MP /Tag2 /Pr DP
q 1 0 0 1 10 100 cm /Hid Do Q
q /GS1 gs 0 1 0 rg 0 0 1 RG 100 100 80 80 re B 3 w 100 190 m 200 290 l S Q
q 1 0 0 1 200 200 cm /Fm1 Do
q 0.2 0.2 0.8 rg 0 0 30 30 re f
""", b"<< /XObject << /Fm1 %d 0 R /Hid %d 0 R >> /ExtGState << /GS1 %d 0 R >> "
         b"/Properties << /On %d 0 R /Off %d 0 R /Pr << /Key 1 >> >> >>" % (form, hidden_form, gs1, oc_on, oc_off))

    pdf.set(pages, b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % len(kids))
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R /OCProperties << /OCGs [%d 0 R %d 0 R] "
                     b"/D << /Order [%d 0 R %d 0 R] /OFF [%d 0 R] >> >> >>" % (pages, oc_on, oc_off, oc_on, oc_off, oc_off))
    pdf.write(path, catalog)


TEXT = """%%MediaBox 0 0 300 300
%%Font F1 {sans}
%%Font F2 Helvetica
BT /F1 14 Tf 20 260 Td (Hello, copy) Tj [(A) -500 (W) 250 (A)] TJ
16 TL T* (next line) Tj 1 Tc 3 Tw (a b c) ' 1 2 (q r) " ET
BT /F2 18 Tf 1 0 0 1 20 180 Tm 80 Tz (Scaled text) Tj 0 -24 TD (moved) Tj T* (again) Tj ET
q 1 0 0 1 10 20 cm 0 0 1 rg BT /F1 12 Tf 2 0 0.5 1 20 80 Tm 2 Tr 0.5 w (outlined) Tj ET Q
BT /F2 10 Tf 5 Ts 20 40 Td (raised) Tj 0 Ts 0 Tr (plain) Tj ET
"""


def text(path, d):
    sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
    src = os.path.join(d, "text.txt")
    with open(src, "w") as f:
        f.write(TEXT.format(sans=sans))
    subprocess.run(["mutool", "create", "-o", path, src], check=True)


def bench(path, n):
    pdf = Pdf()
    catalog = pdf.add()
    pages = pdf.add()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    gs = pdf.add(b"<< /Type /ExtGState /ca 0.8 >>")
    kids = []
    for p in range(n):
        content = bytearray()
        for row in range(30):
            y = 750 - row * 24
            content += b"BT /F1 10 Tf 1 0 0 1 40 %d Tm [(Page %d line %d: the quick brown fox) -120 " \
                       b"(jumps over the lazy dog)] TJ 0 -12 Td (and more text) Tj ET\n" % (y, p, row)
            content += b"q /GS0 gs %.2f 0.5 %.2f rg 0.5 w [3 1] 0 d 400 %d m 450 %d 470 %d 520 %d c " \
                       b"530 %d 20 10 re B Q\n" % (row / 30.0, 1 - row / 30.0, y, y + 5, y - 5, y, y)
        c = pdf.add(stream(bytes(content), compress=True))
        kids.append(pdf.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                            b"/Resources << /Font << /F1 %d 0 R >> /ExtGState << /GS0 %d 0 R >> >> >>" % (pages, c, font, gs)))
    pdf.set(pages, b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % n)
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.write(path, catalog)


def trace(path):
    """mutool trace without what a copy may change: resource names, object numbers,
    the trace's own nesting of groups that only announce a form."""
    out = subprocess.run(["mutool", "trace", path], capture_output=True, check=True).stdout.decode("latin-1")
    start = None
    closed = False
    for line in out.splitlines():
        line = line.strip()
        if not line or line.startswith("<document"):
            continue
        # A move back to the start of a subpath just closed is where the path is anyway.
        if line.startswith("<moveto"):
            if closed and line == start:
                closed = False
                continue
            start = line
        closed = line == "<closepath/>"
        line = re.sub(r'\b(name|font|id|mcid|tag|raw)="[^"]*"', r'\1="_"', line)
        line = re.sub(r'\d+ 0 R', 'N 0 R', line)
        print(line)


if __name__ == "__main__":
    if sys.argv[1] == "fixtures":
        graphics(os.path.join(sys.argv[2], "graphics.pdf"))
        text(os.path.join(sys.argv[2], "text.pdf"), sys.argv[2])
    elif sys.argv[1] == "bench":
        bench(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "trace":
        trace(sys.argv[2])
