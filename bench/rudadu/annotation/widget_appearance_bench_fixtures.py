#!/usr/bin/env python3
"""The file of widget_appearance_bench: COUNT form fields, 100 per page, each a field
merged with its widget, none with an appearance, NeedAppearances true. Of every ten: four
single-line text fields, one of them formatted by an AFNumber_Format script; a multiline
text field; a comb field of 10 cells; a password field; two combo boxes; a list box of
eight options with a selection. DA Helv 9 to 11 points in three colours, DR /Font /Helv.
Written directly as PDF text. Usage: widget_appearance_bench_fixtures.py OUT COUNT"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from annotation_bench_pdf import pdf_string, write_pdf  # noqa: E402

COLOURS = ["0 g", "0 0 1 rg", "0.5 0 0 rg"]
WORDS = ("Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco")
OPTIONS = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"]


def words(k, n):
    w = WORDS.split(" ")
    return " ".join(w[(k + i) % len(w)] for i in range(n))


def field(k, page_ref, objects):
    x = 20 + (k % 4) * 145
    y = 20 + ((k // 4) % 25) * 30
    rect = "/Rect [%d %d %d %d]" % (x, y, x + 140, y + 26)
    da = "/DA %s" % pdf_string("/Helv %d Tf %s" % (9 + k % 3, COLOURS[k % 3]))
    head = "<< /Type /Annot /Subtype /Widget /P %s /F 4 /T (f%d) %s %s " % (page_ref, k, rect, da)
    kind = k % 10
    if kind in (0, 1, 2):
        return head + "/FT /Tx /V %s /Q %d >>" % (pdf_string(words(k, 3)), k % 3)
    if kind == 3:
        # The format action in its own object, as form editors write it.
        objects.append("<< /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"$\", true\\);) >>")
        return head + "/FT /Tx /V (%d.%d) /AA << /F %d 0 R >> >>" % (k * 37 - 50000, k % 100, len(objects))
    if kind == 4:
        return head + "/FT /Tx /Ff 4096 /V %s >>" % pdf_string(words(k, 12))
    if kind == 5:
        return head + "/FT /Tx /Ff 16777216 /MaxLen 10 /V (%d) >>" % (1000000 + k)
    if kind == 6:
        return head + "/FT /Tx /Ff 8192 /V %s >>" % pdf_string(words(k, 2))
    opts = "[" + " ".join(pdf_string(o) for o in OPTIONS) + "]"
    if kind in (7, 8):
        return head + "/FT /Ch /Ff 131072 /Opt %s /V %s >>" % (opts, pdf_string(OPTIONS[k % 8]))
    return head + "/FT /Ch /Opt %s /V %s /I [%d] >>" % (opts, pdf_string(OPTIONS[k % 8]), k % 8)


def main(path, count):
    # 1 catalog, 2 pages, 3 the AcroForm, 4 Helvetica; then per page the page and its fields.
    objects = [None, None, None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    fields = []
    for page in range((count + 99) // 100):
        n = min(100, count - page * 100)
        objects.append(None)
        page_number = len(objects)
        kids.append(page_number)
        refs = []
        for i in range(n):
            # A format action is appended before its field: reserve the field's slot first.
            objects.append(None)
            slot = len(objects)
            objects[slot - 1] = field(page * 100 + i, "%d 0 R" % page_number, objects)
            refs.append(slot)
        fields.extend(refs)
        objects[page_number - 1] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [%s] >>"
                                    % " ".join("%d 0 R" % r for r in refs))
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    objects[2] = ("<< /Fields [%s] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> >>"
                  % " ".join("%d 0 R" % f for f in fields))
    write_pdf(path, objects)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
