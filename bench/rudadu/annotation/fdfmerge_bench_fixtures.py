#!/usr/bin/env python3
"""The files of fdfmerge_bench: fdfmerge_bench_fixtures.py <pdf> <xfdf> <pages> <annotations>.

The PDF has the given number of pages, each with an uncompressed content stream of about
20 KB (lines of text) and one annotation of its own named "own-<page>"; the XFDF spreads
the annotations evenly over the pages, cycling through squares, circles, text notes with
pop-ups, highlights, ink and lines, every tenth replacing the page's own annotation by
name."""
import sys


def pdf_file(path, pages):
    with open(path, "wb") as f:
        offsets = {}
        pos = [0]

        def put(data):
            f.write(data)
            pos[0] += len(data)

        def obj(num, body):
            offsets[num] = pos[0]
            put(b"%d 0 obj\n" % num + body + b"\nendobj\n")

        put(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        first = 4
        kids = b" ".join(b"%d 0 R" % (first + 3 * i) for i in range(pages))
        obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        obj(2, b"<< /Type /Pages /Kids [" + kids + b"] /Count %d /MediaBox [0 0 612 792] "
               b"/Resources << /Font << /F1 3 0 R >> >> >>" % pages)
        obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
        line = b"(The quick brown fox jumps over the lazy dog, line %05d.) Tj 0 -10 Td\n"
        for i in range(pages):
            page, content, annot = first + 3 * i, first + 3 * i + 1, first + 3 * i + 2
            data = b"BT /F1 8 Tf 36 756 Td\n" + b"".join(line % (j + i) for j in range(300)) + b"ET"
            obj(page, b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R /Annots [%d 0 R] >>" % (content, annot))
            obj(content, b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
            obj(annot, b"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (own-%d) /P %d 0 R "
                       b"/Contents (own note) >>" % (i, page))
        size = first + 3 * pages
        xref = pos[0]
        put(b"xref\n0 %d\n0000000000 65535 f \n" % size)
        for num in range(1, size):
            put(b"%010d 00000 n \n" % offsets[num])
        put(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref))


KINDS = [
    '<square page="{p}" rect="{x},100,{x2},160" color="#FF0000" width="2" name="{n}"/>',
    '<circle page="{p}" rect="{x},200,{x2},260" color="#0000FF" interior-color="#00FF00" name="{n}"/>',
    '<text page="{p}" rect="{x},300,{x3},320" color="#FFFF00" name="{n}"><contents>note {n}</contents>'
    '<popup page="{p}" rect="300,300,500,400" open="no"/></text>',
    '<highlight page="{p}" rect="{x},400,{x2},412" color="#FFFF00" name="{n}" '
    'coords="{x},412,{x2},412,{x},400,{x2},400"/>',
    '<ink page="{p}" rect="{x},500,{x2},560" color="#000000" name="{n}">'
    '<inklist><gesture>{x},500;{x3},560;{x2},500</gesture></inklist></ink>',
    '<line page="{p}" rect="{x},600,{x2},660" start="{x},600" end="{x2},660" color="#000000" name="{n}"/>',
]


def xfdf_file(path, pages, count):
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve"><annots>\n')
        for i in range(count):
            page = i * pages // count
            x = 20 + (i % 7) * 70
            name = "own-%d" % page if i % 10 == 0 else "imp-%d" % i
            kind = KINDS[i % len(KINDS)] if i % 10 else KINDS[0]
            f.write(kind.format(p=page, x=x, x2=x + 50, x3=x + 20, n=name) + "\n")
        f.write("</annots></xfdf>\n")


def main():
    pdf, xfdf, pages, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    pdf_file(pdf, pages)
    xfdf_file(xfdf, pages, count)


main()
