#!/usr/bin/env python3
"""The file of annotation_appearance_bench: PAGES pages of 100 annotations each, none with
an appearance, in a fixed mix per page: 30 notes (four icons, three colours: twelve kinds),
15 squares, 15 circles, 15 lines, 10 ink annotations of one 200-point stroke and 15
highlights of one quadrilateral. Written directly as PDF text (pikepdf would take minutes
for a million objects). Usage: annotation_appearance_bench_fixtures.py OUT PAGES"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from annotation_bench_pdf import annotated_pages, write_pdf  # noqa: E402

ICONS = ["Note", "Comment", "Key", "Help"]
COLOURS = ["1 0 0", "0 0 1", "1 1 0"]


def annotations(page):
    out = []
    for i in range(100):
        x = 20 + (i % 10) * 55
        y = 40 + (i // 10) * 70
        k = (page + i) % 100
        if k < 30:
            out.append("<< /Type /Annot /Subtype /Text /Rect [%d %d %d %d] /Name /%s /C [%s] /F 28 >>"
                       % (x, y, x + 18, y + 20, ICONS[k % 4], COLOURS[k % 3]))
        elif k < 45:
            out.append("<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /C [1 0 0] /IC [0 1 0] "
                       "/BS << /W 2 >> >>" % (x, y, x + 50, y + 40))
        elif k < 60:
            out.append("<< /Type /Annot /Subtype /Circle /Rect [%d %d %d %d] /C [0 0 1] /BS << /W 1.5 >> >>"
                       % (x, y, x + 50, y + 40))
        elif k < 75:
            out.append("<< /Type /Annot /Subtype /Line /Rect [%d %d %d %d] /L [%d %d %d %d] /C [0 0 0] "
                       "/LE [/None /OpenArrow] /BS << /W 1 >> >>" % (x, y, x + 50, y + 40, x + 2, y + 2, x + 48,
                                                                    y + 38))
        elif k < 85:
            points = " ".join("%.2f %.2f" % (x + j * 0.25, y + 20 + 15 * ((j * 7919) % 13 - 6) / 6.0)
                              for j in range(200))
            out.append("<< /Type /Annot /Subtype /Ink /Rect [%d %d %d %d] /InkList [[%s]] /C [0 0.5 0] "
                       "/BS << /W 2 >> >>" % (x - 2, y - 2, x + 52, y + 42, points))
        else:
            out.append("<< /Type /Annot /Subtype /Highlight /Rect [%d %d %d %d] /QuadPoints [%d %d %d %d %d %d %d %d] "
                       "/C [1 1 0] >>" % (x, y, x + 50, y + 12, x, y + 12, x + 50, y + 12, x, y, x + 50, y))
    return out


def main(path, pages):
    write_pdf(path, annotated_pages(annotations(page) for page in range(pages)))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
