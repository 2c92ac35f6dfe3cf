#!/usr/bin/python3
"""The obfuscation bench's input: obfuscate_bench_fixtures.py PATH PAGES writes PATH, a
generated invoice-like text document of PAGES pages (40 lines a page in embedded DejaVu
Sans, reportlab) that claims PDF/A-2b in its XMP (pikepdf)."""
import sys

import pikepdf
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas


def main(path, pages):
    pdfmetrics.registerFont(TTFont('DejaVu', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'))
    c = canvas.Canvas(path, pagesize=(595, 842))
    for n in range(pages):
        c.setFont('DejaVu', 10)
        for line in range(40):
            c.drawString(40, 800 - 19 * line, 'Item %05d-%02d  Widget, blue, size %d   qty %d   %8.2f EUR' %
                         (n, line, line % 7, (n + line) % 13 + 1, (n * 37 + line * 11) % 10000 / 7.0))
        c.showPage()
    c.save()
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta['pdfaid:part'] = '2'
            meta['pdfaid:conformance'] = 'B'
        pdf.save(path)


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]))
