#!/usr/bin/python3
"""Writes the documents of the font checks that peers judge too, into the folder given:
  reportlab.pdf  reportlab text in Helvetica (not embedded) and subsets of DejaVu Sans
                 (fonts-dejavu-core) and Liberation Serif (fonts-liberation2), each line
                 of text.txt on a line of the page
  partial.pdf    the same, the ToUnicode of the DejaVu subset without the code of "W"
                 (its code in missing.txt)
  widths.pdf     the same, the DejaVu subset's Widths of "H" 2 units and of "e" 0.5 units
                 above the program's (their codes in widths.txt)
  type3.pdf      Type 3 fonts made with pikepdf (FontMatrix 0.001 unless named):
                 T3Widths  shows a b: a declares 500 with Widths 500.5, b 500 with 502
                 T3Notdef  shows a, which Differences names .notdef (a .notdef procedure exists)
                 T3Missing shows c (no procedure) and code 1 (no glyph name)
                 T3Scale   FontMatrix 0.01: shows a (50 against 50.05) and b (50 against 50.2)
  gs.pdf         ghostscript's PDF/A-2 output of text in Times and Helvetica (when gs runs)
  gs1.pdf        the same as PDF/A-1
Exits 2 without pikepdf, reportlab or the fonts."""
import os
import re
import subprocess
import sys

try:
    import pikepdf
    from pikepdf import Array, Dictionary, Name
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
except ImportError:
    sys.exit(2)

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"
if not (os.path.exists(DEJAVU) and os.path.exists(LIBERATION)):
    sys.exit(2)
out = sys.argv[1]

LINES = [("Helvetica", "Plain Helvetica text"), ("DejaVu", "Hello World, ÄÖÜ ß €"),
         ("Liberation", "Liberation Serif: fine 123")]
pdfmetrics.registerFont(TTFont("DejaVu", DEJAVU))
pdfmetrics.registerFont(TTFont("Liberation", LIBERATION))
c = canvas.Canvas(os.path.join(out, "reportlab.pdf"), pagesize=(400, 200))
c.setPageCompression(0)
for i, (font, text) in enumerate(LINES):
    c.setFont(font, 14)
    c.drawString(20, 160 - 40 * i, text)
c.showPage()
c.save()
with open(os.path.join(out, "text.txt"), "w", encoding="utf-8") as f:
    for _, text in LINES:
        f.write(text + "\n")

# The DejaVu subset's ToUnicode without "W".
pdf = pikepdf.open(os.path.join(out, "reportlab.pdf"))
page = pdf.pages[0]
for name, font in page.Resources.Font.items():
    if "DejaVu" not in str(font.get("/BaseFont", "")):
        continue
    data = font.ToUnicode.read_bytes().decode("latin-1")
    match = re.search(r"<([0-9A-Fa-f]{2})> <0057>", data)
    if not match:
        sys.exit(3)
    with open(os.path.join(out, "missing.txt"), "w") as f:
        f.write("%d\n" % int(match.group(1), 16))
    data = data.replace(match.group(0), "<%s> <0000>" % match.group(1))
    font.ToUnicode.write(data.encode("latin-1"))
pdf.save(os.path.join(out, "partial.pdf"))

# The DejaVu subset's Widths off by 2 ("H") and by 0.5 ("e").
pdf = pikepdf.open(os.path.join(out, "reportlab.pdf"))
for name, font in pdf.pages[0].Resources.Font.items():
    if "DejaVu" not in str(font.get("/BaseFont", "")):
        continue
    data = font.ToUnicode.read_bytes().decode("latin-1")
    codes = []
    for unicode, delta in (("0048", 2), ("0065", 0.5)):
        code = int(re.search(r"<([0-9A-Fa-f]{2})> <%s>" % unicode, data).group(1), 16)
        widths = font.Widths
        i = code - int(font.FirstChar)
        widths[i] = float(widths[i]) + delta
        codes.append(code)
    with open(os.path.join(out, "widths.txt"), "w") as f:
        f.write("%d %d\n" % tuple(codes))
pdf.save(os.path.join(out, "widths.pdf"))

# Type 3 fonts.
pdf = pikepdf.new()


def proc(text):
    return pdf.make_stream(text.encode())


def type3(name, scale, widths, procs, differences):
    return pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, Name=Name("/" + name), BaseFont=Name("/" + name),
        FontBBox=Array([0, 0, 1000, 1000]), FontMatrix=Array([scale, 0, 0, scale, 0, 0]),
        FirstChar=0, LastChar=255, Widths=Array(widths),
        Encoding=Dictionary(Type=Name.Encoding, Differences=Array(differences)),
        CharProcs=Dictionary({"/" + k: proc(v) for k, v in procs.items()}),
        Resources=Dictionary()))


def widths(values):
    w = [0] * 256
    for code, value in values.items():
        w[code] = value
    return w


box = "0 0 m 400 0 l 400 400 l h f"
fonts = {
    "T3Widths": type3("T3Widths", 0.001, widths({97: 500.5, 98: 502}),
                      {"a": "500 0 d0 " + box, "b": "500 0 0 0 400 400 d1 " + box, ".notdef": "0 0 d0"},
                      [97, Name.a, Name.b]),
    "T3Notdef": type3("T3Notdef", 0.001, widths({97: 250}), {".notdef": "250 0 d0 " + box},
                      [97, Name("/.notdef")]),
    "T3Missing": type3("T3Missing", 0.001, widths({1: 0, 99: 0}), {"a": "500 0 d0 " + box, ".notdef": "0 0 d0"},
                       [97, Name.a, 99, Name.c]),
    "T3Scale": type3("T3Scale", 0.01, widths({97: 50.05, 98: 50.2}),
                     {"a": "50 0 d0 0 0 m 40 0 l 40 40 l h f", "b": "50 0 d0 0 0 m 40 0 l 40 40 l h f"},
                     [97, Name.a, Name.b]),
}
content = ("BT /T3Widths 12 Tf 20 160 Td (ab) Tj ET\n"
           "BT /T3Notdef 12 Tf 20 130 Td (a) Tj ET\n"
           "BT /T3Missing 12 Tf 20 100 Td (c\\001) Tj ET\n"
           "BT /T3Scale 12 Tf 20 70 Td (ab) Tj ET\n")
page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 200]),
                               Resources=Dictionary(Font=Dictionary({"/" + k: v for k, v in fonts.items()})),
                               Contents=pdf.make_stream(content.encode())))
pdf.pages.append(page)
pdf.save(os.path.join(out, "type3.pdf"))

# Ghostscript's PDF/A-2 output.
ps = os.path.join(out, "text.ps")
with open(ps, "w") as f:
    f.write("%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
            "/Times-Roman findfont 14 scalefont setfont 20 150 moveto (Times text here) show\n"
            "/Helvetica-Bold findfont 12 scalefont setfont 20 120 moveto (Helvetica Bold 42) show\n"
            "showpage\n")
for part, name in ((2, "gs.pdf"), (1, "gs1.pdf")):
    try:
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dPDFA=%d" % part, "-dPDFACompatibilityPolicy=1",
                        "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + os.path.join(out, name),
                        ps], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        pass
