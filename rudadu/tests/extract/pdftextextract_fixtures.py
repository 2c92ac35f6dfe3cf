#!/usr/bin/python3
"""Fixtures of the extraction tests, and what the peers read from them.

fixtures DIR   writes the text documents: Latin in a standard Type 1 font with spacing,
               scaling and rise, Greek in an embedded TrueType font, CJK in a CID font
               (horizontal and vertical), rotated text, and a line kerned with TJ.
peers FILE     prints one line per character or word the peers find on page 1:
               M code x y x0 x1     mutool's characters: origin, left and right of the quad
               P word x0 y0 x1 y1   pdftotext -bbox words (PDF coordinates, y up)
               F code adv x y       pdfminer's characters with their advances and origins (code 0:
                                    a character it maps to no single Unicode value)
"""
import html
import os
import re
import subprocess
import sys


def fixtures(folder):
    from reportlab.pdfgen import canvas
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfbase.cidfonts import UnicodeCIDFont

    pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3"))
    pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3", isVertical=True))

    path = os.path.join(folder, "runs.pdf")
    c = canvas.Canvas(path, pagesize=(612, 792), invariant=1)
    c.setFont("Helvetica", 12)
    c.drawString(72, 720, "Plain Latin text in Helvetica")
    t = c.beginText(72, 690)
    t.setFont("Times-Roman", 14)
    t.setCharSpace(1.5)
    t.setWordSpace(3)
    t.textLine("Spaced words here")
    t.setCharSpace(0)
    t.setWordSpace(0)
    t.setHorizScale(80)
    t.textLine("Scaled to eighty")
    t.setHorizScale(100)
    t.setRise(4)
    t.textOut("Risen")
    t.setRise(0)
    c.drawText(t)
    c.setFont("DejaVu", 13)
    c.drawString(72, 600, "Ελληνικά γράμματα και Latin")
    c.setFont("HeiseiMin-W3", 12)
    c.drawString(72, 560, "日本語のテキスト")
    c.saveState()
    c.translate(300, 300)
    c.rotate(90)
    c.setFont("Helvetica", 11)
    c.drawString(0, 0, "Turned by ninety")
    c.restoreState()
    c.saveState()
    c.translate(300, 200)
    c.rotate(30)
    c.setFont("Courier", 10)
    c.drawString(0, 0, "Leaning text")
    c.restoreState()
    c.showPage()
    c.save()

    # A kerned line written as TJ, appended with pikepdf.
    import pikepdf
    pdf = pikepdf.open(path, allow_overwriting_input=True)
    page = pdf.pages[0]
    fonts = page.Resources.Font
    helv = [k for k in fonts.keys() if fonts[k].get("/BaseFont") == "/Helvetica"][0]
    content = ("BT %s 12 Tf 72 480 Td [(K) 40 (erning) -120 (with) -900 (TJ)] TJ ET" % helv).encode()
    page.contents_add(pdf.make_stream(content), prepend=False)
    pdf.save(path)


def peers(path):
    out = subprocess.run(["mutool", "draw", "-F", "stext", "-o", "-", path, "1"],
                         capture_output=True, text=True, check=True).stdout
    height = 792.0
    for m in re.finditer(r'<char quad="([^"]*)" x="([^"]*)" y="([^"]*)"[^>]*c="([^"]*)"', out):
        q = [float(v) for v in m.group(1).split()]
        ch = html.unescape(m.group(4))
        if len(ch) != 1:
            continue
        print("M %d %.4f %.4f %.4f %.4f" % (ord(ch), float(m.group(2)), height - float(m.group(3)),
                                           min(q[0::2]), max(q[0::2])))
    out = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"],
                         capture_output=True, text=True, check=True).stdout
    for m in re.finditer(r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>', out):
        word = m.group(5).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
        print("P %s %.4f %.4f %.4f %.4f" % (word.encode("utf-8").hex(), float(m.group(1)),
                                           height - float(m.group(4)), float(m.group(3)), height - float(m.group(2))))
    try:
        from pdfminer.high_level import extract_pages
        from pdfminer.layout import LTChar, LTLayoutContainer, LAParams
    except ImportError:
        return

    def walk(item):
        if isinstance(item, LTChar):
            text = item.get_text()
            print("F %d %.6f %.4f %.4f" % (ord(text) if len(text) == 1 else 0, item.adv, item.matrix[4],
                                         item.matrix[5]))
        elif hasattr(item, "__iter__"):
            for child in item:
                walk(child)
    for page in extract_pages(path, page_numbers=[0], laparams=None):
        walk(page)


if __name__ == "__main__":
    if sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    else:
        peers(sys.argv[2])
