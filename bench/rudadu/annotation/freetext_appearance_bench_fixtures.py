#!/usr/bin/env python3
"""The files of freetext_appearance_bench: COUNT free-text annotations of 200 characters,
100 per page, none with an appearance. "plain" gives each a DA (Helv, TiRo or Cour at 9
to 11 points, three colours), a Q and a border; "rich" gives each also an RC XHTML body
of the same 200 characters in spans, bold and italic runs and a line break, with a DS.
Written directly as PDF text. Usage: freetext_appearance_bench_fixtures.py OUT plain|rich COUNT"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from annotation_bench_pdf import annotated_pages, pdf_string, write_pdf  # noqa: E402

FONTS = ["Helv", "TiRo", "Cour"]
COLOURS = ["0 g", "0 0 1 rg", "0.5 0 0 rg"]
WORDS = ("Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco "
         "laboris nisi ut aliquip ex ea commodo consequat Duis aute irure dolor in")


def text(k):
    # 200 characters, shifted per annotation so that no two neighbours are alike.
    s = (WORDS[k % 40:] + " " + WORDS)[:200]
    return s


def rich(s):
    w = s.split(" ")
    third = len(w) // 3
    body = ("<p>" + " ".join(w[:third]) + ' <b>' + " ".join(w[third:third + 4]) + '</b> <span style="color:#FF0000">'
            + " ".join(w[third + 4:2 * third]) + '</span><br/><i>' + " ".join(w[2 * third:]) + "</i></p>")
    return ('<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml" '
            'xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/" xfa:APIVersion="Acrobat:23.1.0" '
            'xfa:spec="2.0.2">' + body + "</body>")


def annotation(k, kind):
    x = 20 + (k % 2) * 290
    y = 20 + ((k // 2) % 10) * 75
    s = text(k)
    da = "%s /%s %d Tf" % (COLOURS[k % 3], FONTS[k % 3], 9 + k % 3)
    out = ("<< /Type /Annot /Subtype /FreeText /Rect [%d %d %d %d] /Contents %s /DA %s /Q %d /C [1 1 0.8] "
           "/BS << /W 1 >> " % (x, y, x + 270, y + 70, pdf_string(s), pdf_string(da), k % 3))
    if kind == "rich":
        out += "/RC %s /DS %s " % (pdf_string(rich(s)), pdf_string("font: %dpt Helvetica; color:#000000" % (9 + k % 3)))
    return out + ">>"


def main(path, kind, count):
    write_pdf(path, annotated_pages([annotation(page * 100 + i, kind) for i in range(min(100, count - page * 100))]
                                    for page in range((count + 99) // 100)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
