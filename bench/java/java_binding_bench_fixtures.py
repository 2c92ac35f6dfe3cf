#!/usr/bin/env python3
"""The documents of java_binding_bench, written directly (no library):

java_binding_bench_fixtures.py OUT.PDF [MB]: the 200 MB document, 20,000 pages of about 10 KB
uncompressed content each, an Info dictionary with every text entry and both dates, and a
classic cross-reference table.

java_binding_bench_fixtures.py --findings OUT.PDF [PAGES [ANNOTS]]: a document whose PDF/A-2b
validation yields 100,003 findings with the defaults (1,000 pages of 97 annotations): each
page lacks Resources and paints in DeviceRGB, each annotation has a subtype of its own (a
finding each, as the texts differ), the first of a page also lacks F and an appearance; the
trailer lacks ID and the catalog Metadata.
"""
import sys


def main(path, megabytes=200):
    pages = megabytes * 100
    body = (b"BT /F1 9 Tf 36 800 Td 11 TL " + b"(The quick brown fox jumps over the lazy dog 0123456789) ' " * 170 +
            b"ET\n")
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def obj(num, data):
        offsets[num] = len(out)
        out.extend(b"%d 0 obj\n" % num + data + b"\nendobj\n")

    # 1 catalog, 2 pages, 3 font, 4 info, then page i: 5 + 2i, its content 6 + 2i.
    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    kids = b" ".join(b"%d 0 R" % (5 + 2 * i) for i in range(pages))
    obj(2, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids))
    obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    obj(4, b"<< /Title (Bench document) /Author (Java binding) /Subject (200 MB) /Keywords (bench)"
           b" /Creator (java_binding_bench_fixtures.py) /Producer (hand written)"
           b" /CreationDate (D:20240102030405+05'30') /ModDate (D:20240607080910-02'00') >>")
    for i in range(pages):
        obj(5 + 2 * i, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>"
                       b" /Contents %d 0 R >>" % (6 + 2 * i))
        obj(6 + 2 * i, b"<< /Length %d >>\nstream\n" % len(body) + body + b"\nendstream")
    count = 5 + 2 * pages
    xref = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % count)
    for n in range(1, count):
        out.extend(b"%010d 00000 n \n" % offsets[n])
    out.extend(b"trailer\n<< /Size %d /Root 1 0 R /Info 4 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref))
    with open(path, "wb") as f:
        f.write(out)


def findings(path, pages=1000, annots=97):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def obj(num, data):
        offsets[num] = len(out)
        out.extend(b"%d 0 obj\n" % num + data + b"\nendobj\n")

    # 1 catalog, 2 pages, then per page: the page, its content and its annotations.
    per = 2 + annots
    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    kids = b" ".join(b"%d 0 R" % (3 + per * i) for i in range(pages))
    obj(2, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids))
    body = b"0 0 1 rg 10 10 100 100 re f\n"
    for i in range(pages):
        first = 3 + per * i
        refs = b" ".join(b"%d 0 R" % (first + 2 + k) for k in range(annots))
        obj(first, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R /Annots [%s] >>" %
            (first + 1, refs))
        obj(first + 1, b"<< /Length %d >>\nstream\n" % len(body) + body + b"\nendstream")
        for k in range(annots):
            obj(first + 2 + k, b"<< /Type /Annot /Subtype /Z%d /Rect [%d 10 %d 30] >>" % (k, 10 + k, 30 + k))
    count = 3 + per * pages
    xref = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % count)
    for n in range(1, count):
        out.extend(b"%010d 00000 n \n" % offsets[n])
    out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref))
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--findings":
        findings(sys.argv[2], *(int(a) for a in sys.argv[3:5]))
    else:
        main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 200)
