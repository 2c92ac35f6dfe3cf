#!/usr/bin/env python3
"""Type 3 fonts for pdfdoc_type3copy_test: a page that shows two of them.

Usage:
  pdfdoc_type3copy_fixtures.py fixture OUT.pdf  writes the fixture
  pdfdoc_type3copy_fixtures.py json IN.pdf      prints, from qpdf --json, per Type 3 font
                                                (named by its FontMatrix scale), its
                                                Differences as "code /name" pairs and the
                                                names of its CharProcs
  pdfdoc_type3copy_fixtures.py ops IN.pdf       prints, per glyph procedure of page 1's
                                                fonts (pikepdf), "scale/glyph: op op ..."

Neither font has a BaseEncoding, and both name the space glyph at code 32 (the name
StandardEncoding has there too); its procedure is its glyph operator alone:
  Milli  matrix 0.001, box 0 0 750 700: space (d0), A (d1), B (d0, sets red), g1 at 67
         (d1, a name of its own)
  Sixty  matrix 1/64, box 0 0 48 44: space (d1 with an empty box), a and b (d1)
The text is shown in blue in each font, with spaces between the glyphs.
"""
import json
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name

MILLI = [
    (32, "space", b"250 0 d0"),
    (65, "A", b"700 0 50 0 650 700 d1 50 0 m 650 0 l 350 700 l f"),
    (66, "B", b"600 0 d0 1 0 0 rg 50 0 m 550 0 l 550 700 l 50 700 l h f"),
    (67, "g1", b"500 0 0 0 450 600 d1 0 0 m 450 0 l 450 600 l f"),
]

SIXTY = [
    (32, "space", b"16 0 0 0 0 0 d1"),
    (97, "a", b"40 0 4 0 36 40 d1 4 0 m 36 0 l 20 40 l f"),
    (98, "b", b"40 0 4 0 36 44 d1 4 0 m 36 0 l 36 44 l 4 44 l h f"),
]


def differences(glyphs):
    out = []
    last = None
    for code, name, _ in glyphs:
        if last is None or code != last + 1:
            out.append(code)
        out.append(Name("/" + name))
        last = code
    return Array(out)


def font(pdf, glyphs, box, scale):
    procs = Dictionary()
    for _, name, data in glyphs:
        procs[Name("/" + name)] = pdf.make_stream(data)
    first = glyphs[0][0]
    last = glyphs[-1][0]
    widths = [0] * (last - first + 1)
    for code, _, data in glyphs:
        widths[code - first] = float(data.split()[0])
    return pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=Array(box),
        FontMatrix=Array([scale, 0, 0, scale, 0, 0]), CharProcs=procs,
        Encoding=Dictionary(Type=Name.Encoding, Differences=differences(glyphs)),
        FirstChar=first, LastChar=last, Widths=Array(widths), Resources=Dictionary()))


def fixture(out):
    pdf = pikepdf.new()
    milli = font(pdf, MILLI, [0, 0, 750, 700], 0.001)
    sixty = font(pdf, SIXTY, [0, 0, 48, 44], 1.0 / 64)
    content = (b"BT 0 0 1 rg /Milli 30 Tf 10 60 Td (A B C) Tj "
               b"/Sixty 30 Tf 0 -40 Td (a b a) Tj ET")
    page = pikepdf.Page(Dictionary(
        Type=Name.Page, MediaBox=Array([0, 0, 160, 100]),
        Resources=Dictionary(Font=Dictionary(Milli=milli, Sixty=sixty)),
        Contents=pdf.make_stream(content)))
    pdf.pages.append(page)
    pdf.save(out)


def json_fonts(path):
    out = subprocess.run(["qpdf", "--json", path], check=True, capture_output=True).stdout
    objects = json.loads(out)["qpdf"][1]

    def resolve(value):
        # A reference is "N G R"; a stream's dictionary stands for it.
        for _ in range(32):
            if not (isinstance(value, str) and value.endswith(" R")):
                break
            entry = objects.get("obj:" + value, {})
            value = entry["stream"]["dict"] if "stream" in entry else entry.get("value")
        return value

    lines = []
    for key, entry in objects.items():
        if not key.startswith("obj:") or "value" not in entry:
            continue
        font = entry["value"]
        if not isinstance(font, dict) or font.get("/Subtype") != "/Type3":
            continue
        scale = "%g" % float(resolve(resolve(font["/FontMatrix"])[0]))
        pairs = []
        code = 0
        encoding = resolve(font.get("/Encoding")) or {}
        for item in resolve(encoding.get("/Differences")) or []:
            item = resolve(item)
            if isinstance(item, str) and item.startswith("/"):
                pairs.append("%d %s" % (code, item))
                code += 1
            else:
                code = int(item)
        procs = resolve(font.get("/CharProcs")) or {}
        lines.append("%s Differences %s" % (scale, " ".join(pairs)))
        lines.append("%s CharProcs %s" % (scale, " ".join(sorted(procs.keys()))))
    for line in sorted(lines):
        print(line)


def ops(path):
    lines = []
    with pikepdf.open(path) as pdf:
        fonts = pdf.pages[0].Resources.Font
        for key in fonts.keys():
            f = fonts[key]
            scale = "%g" % float(f.FontMatrix[0])
            for name in f.CharProcs.keys():
                seen = [str(op.operator) for op in pikepdf.parse_content_stream(f.CharProcs[name])]
                lines.append("%s/%s: %s" % (scale, str(name)[1:], " ".join(seen)))
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    if sys.argv[1] == "fixture":
        fixture(sys.argv[2])
    elif sys.argv[1] == "json":
        json_fonts(sys.argv[2])
    elif sys.argv[1] == "ops":
        ops(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])
