#!/usr/bin/python3
"""The document of textextract_bench: N pages of running text as reportlab sets it, each
page a heading, two columns of 40 lines of words in Helvetica and Times and a footer.

    textextract_bench_fixtures.py bench OUT.pdf PAGES
"""
import random
import sys

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et "
         "dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris nisi aliquip ex ea "
         "commodo consequat duis aute irure in reprehenderit voluptate velit esse cillum fugiat nulla pariatur").split()


def main(path, pages):
    from reportlab.pdfgen import canvas

    rnd = random.Random(78)
    c = canvas.Canvas(path, pagesize=(612, 792), invariant=1, pageCompression=1)
    for n in range(pages):
        c.setFont("Helvetica-Bold", 14)
        c.drawString(72, 740, "Chapter %d: %s %s" % (n + 1, rnd.choice(WORDS), rnd.choice(WORDS)))
        for col, (x, font) in enumerate(((72, "Helvetica"), (320, "Times-Roman"))):
            c.setFont(font, 9)
            t = c.beginText(x, 715)
            for _ in range(40):
                t.textLine(" ".join(rnd.choice(WORDS) for _ in range(7)))
            c.drawText(t)
        c.setFont("Helvetica", 8)
        c.drawString(300, 40, str(n + 1))
        c.showPage()
    c.save()


if __name__ == "__main__":
    main(sys.argv[2], int(sys.argv[3]))
