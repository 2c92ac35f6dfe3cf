#!/usr/bin/python3
"""reportlab's canvas on the jobs of the toolbox content generator tests.

  job OUT FONT      one page (612 x 792): a blue line with word spacing 5 (each word
                    placed where the spaced advance puts it), red text stroked black
                    (mode 2), green outlines (mode 1), and a gray rectangle seen through
                    the text "CLIP" used as clip (mode 7)
"""
import sys


def job(out, font_path):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont("Lib", font_path))
    c = canvas.Canvas(out, pagesize=(612, 792), pageCompression=1)

    # Word spacing: the words where the spaced advance of the text before them ends.
    c.setFillColorRGB(0, 0, 1)
    x = 72.0
    text = "Hello world again"
    for i, word in enumerate(text.split(" ")):
        c.setFont("Lib", 14)
        c.drawString(x, 700, word)
        x += pdfmetrics.stringWidth(word + " ", "Lib", 14) + 5

    t = c.beginText(72, 650)
    t.setFont("Lib", 24)
    t.setTextRenderMode(2)
    c.setFillColorRGB(1, 0, 0)
    c.setStrokeColorRGB(0, 0, 0)
    c.setLineWidth(1)
    t.textOut("Stroked text")
    c.drawText(t)

    t = c.beginText(72, 600)
    t.setFont("Lib", 30)
    t.setTextRenderMode(1)
    c.setStrokeColorRGB(0, 0.6, 0)
    t.textOut("Outline")
    c.drawText(t)

    c.saveState()
    t = c.beginText(72, 450)
    t.setFont("Lib", 60)
    t.setTextRenderMode(7)
    t.textOut("CLIP")
    c.drawText(t)
    c.setFillGray(0.5)
    c.rect(60, 430, 300, 80, stroke=0, fill=1)
    c.restoreState()
    c.showPage()
    c.save()


if __name__ == "__main__":
    if sys.argv[1] == "job":
        job(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + sys.argv[1])
