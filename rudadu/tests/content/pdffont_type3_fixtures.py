#!/usr/bin/python3
"""Type 3 font fixtures and their ink boxes.

  fixtures DIR   writes DIR/cases.pdf (one page per case; each page shows glyph "a" of a
                 Type 3 font whose only glyph procedure is that case), DIR/all.pdf (one
                 font holding every case as its own glyph) and DIR/cases.txt (one line
                 per page: name x1 y1 x2 y2 of the box the procedure's painting covers,
                 in glyph units, the origin included, then "-", "hairline" (the peers
                 may paint a one-pixel line where the box has no area) or "nomutool"
                 (mutool cannot judge the case)).
  ink R PDF      renders every page with R (mutool draw, gs or pdftoppm; no anti-aliasing,
                 72 dpi) and prints one line per page: the ink box found by ImageMagick's
                 trim, in glyph units, or "none" for a blank page.

Glyph units are points on the page: FontMatrix 0.001, font size 1000, the glyph origin
at (200, 200) of a 1000 x 1000 page.
"""
import os
import subprocess
import sys
import tempfile

PAGE = 1000
ORIGIN = 200

# name, glyph procedure, expected box (x1, y1, x2, y2), and optionally how the peers'
# ink is to be read.
CASES = [
    ("fill", b"600 0 d0 0 0 m 100 0 l 100 100 l f", (0, 0, 100, 100)),
    ("stroke", b"600 0 d0 2 w 10 10 m 20 20 l S", (0, 0, 21, 21)),
    # Rasterisers paint a one-pixel hairline for a fill without area; it adds nothing.
    ("zeroarea", b"600 0 d0 50 50 m 60 50 l f", (0, 0, 0, 0), "hairline"),
    ("cliponly", b"600 0 d0 0 0 100 100 re W n", (0, 0, 0, 0)),
    ("image", b"600 0 d0 q 50 0 0 50 10 10 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\x00\x00\x00\nEI Q",
     (0, 0, 60, 60)),
    ("widestroke", b"600 0 d0 40 w 100 100 m 300 100 l S", (0, 0, 320, 120)),
    ("form", b"600 0 d0 /Fm1 Do", (0, 0, 300, 150)),
    ("text", b"600 0 d0 BT /F1 100 Tf 10 20 Td (H) Tj ET", (0, -5, 82.2, 120)),
    ("strokedtext", b"600 0 d0 3 w BT /F1 100 Tf 1 Tr 10 20 Td (H) Tj ET", (0, -6.5, 83.7, 121.5)),
    ("d1box", b"500 0 -50 -100 400 700 d1 0 0 m 300 0 l 300 600 l f", (0, 0, 300, 600)),
    ("empty", b"", (0, 0, 0, 0)),
    ("curve", b"600 0 d0 0 0 m 100 200 300 -100 400 0 c f", (0, -100, 400, 200)),
    ("rotated", b"600 0 d0 q 0 1 -1 0 0 0 cm 0 0 100 50 re f Q", (-50, 0, 0, 100)),
    ("negative", b"600 0 d0 -100 -150 m -20 -150 l -20 -30 l f", (-100, -150, 0, 0)),
    # Text in another Type 3 font: its advance along, its own box across.
    # mutool refuses Type 3 text inside a Type 3 glyph and shows a substitute instead.
    ("nestedtype3", b"600 0 d0 BT /N 100 Tf 10 10 Td (a) Tj ET", (0, 0, 70, 80), "nomutool"),
]


class Writer:
    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def reserve(self):
        return self.add(None)

    def set(self, num, body):
        self.objects[num - 1] = body

    def stream(self, dictionary, data):
        return self.add(b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")

    def write(self, path, root):
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, xref)
        with open(path, "wb") as f:
            f.write(out)


def shared_resources(w):
    helvetica = w.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    form = w.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Matrix [1 0 0 1 200 100]",
                    b"0 0 100 50 re f")
    inner = w.add(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] "
                  b"/CharProcs << /a %d 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                  b"/FirstChar 97 /LastChar 97 /Widths [600] >>" % w.stream(b"", b"600 0 d0 0 0 m 500 0 l 500 700 l f"))
    return b"<< /Font << /F1 %d 0 R /N %d 0 R >> /XObject << /Fm1 %d 0 R >> >>" % (helvetica, inner, form)


def type3_font(w, resources, glyphs):
    procs = b" ".join(b"/%s %d 0 R" % (name, w.stream(b"", body)) for name, body in glyphs)
    names = b" ".join(b"/" + name for name, _ in glyphs)
    widths = b" ".join(b"600" for _ in glyphs)
    return w.add(b"<< /Type /Font /Subtype /Type3 /FontBBox [-1000 -1000 2000 2000] "
                 b"/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " + procs + b" >> "
                 b"/Encoding << /Type /Encoding /Differences [97 " + names + b"] >> "
                 b"/FirstChar 97 /LastChar %d /Widths [" % (96 + len(glyphs)) + widths + b"] "
                 b"/Resources " + resources + b" >>")


def pages_document(w, page_fonts):
    pages = w.reserve()
    kids = []
    for font, text in page_fonts:
        content = w.stream(b"", b"BT /T3 1000 Tf %d %d Td (%s) Tj ET" % (ORIGIN, ORIGIN, text))
        kids.append(w.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] "
                          b"/Resources << /Font << /T3 %d 0 R >> >> /Contents %d 0 R >>"
                          % (pages, PAGE, PAGE, font, content)))
    w.set(pages, b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
          b"] /Count %d >>" % len(kids))
    return w.add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages)


def fixtures(directory):
    os.makedirs(directory, exist_ok=True)
    w = Writer()
    resources = shared_resources(w)
    page_fonts = [(type3_font(w, resources, [(b"a", body)]), b"a") for _, body, *_ in CASES]
    w.write(os.path.join(directory, "cases.pdf"), pages_document(w, page_fonts))

    w = Writer()
    resources = shared_resources(w)
    glyphs = [(b"g%d" % i, body) for i, (_, body, *_) in enumerate(CASES)]
    font = type3_font(w, resources, glyphs)
    w.write(os.path.join(directory, "all.pdf"), pages_document(w, [(font, b"a")]))

    with open(os.path.join(directory, "cases.txt"), "w") as f:
        for name, _, box, *flags in CASES:
            f.write("%s %s %s\n" % (name, " ".join("%g" % v for v in box), flags[0] if flags else "-"))


RENDERERS = {
    "mutool": lambda pdf, out: ["mutool", "draw", "-A", "0", "-r", "72", "-o", os.path.join(out, "p%03d.png"), pdf],
    "gs": lambda pdf, out: ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray", "-r72",
                            "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1", "-o", os.path.join(out, "p%03d.png"), pdf],
    "pdftoppm": lambda pdf, out: ["pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", "-png", pdf,
                                  os.path.join(out, "p")],
}


def ink(renderer, pdf):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(RENDERERS[renderer](pdf, tmp), check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for png in sorted(os.listdir(tmp)):
            r = subprocess.run(["convert", os.path.join(tmp, png), "-format", "%@", "info:"],
                               capture_output=True, text=True, check=True)
            size, x, y = r.stdout.strip().split("+")
            wdt, hgt = (int(v) for v in size.split("x"))
            x, y = int(x), int(y)
            if wdt == 0 or hgt == 0:
                print("none")
                continue
            print("%d %d %d %d" % (x - ORIGIN, PAGE - (y + hgt) - ORIGIN, x + wdt - ORIGIN, PAGE - y - ORIGIN))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "ink" and sys.argv[2] in RENDERERS:
        ink(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
