#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_resources_fuzz into corpus/pdfdoc_resources_fuzz/:
whole PDF files with page trees that lend boxes, rotation and resources to their pages,
pages with their own boxes and resources, transparency groups, Info dictionaries of every
value kind, and broken trees (counts that lie, kids that are no pages, a node that is its
own kid, a missing Kids). Run from this folder; the seeds are committed."""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "pdfdoc_resources_fuzz")


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf(objects, trailer=b""):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(objects) + 1) + trailer + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return out


CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
CONTENT = stream(b"", b"0 0 m 10 10 l S")

SEEDS = {
    # What fuzzing left of a damaged tree whose second page the tree hands out but does not
    # find again by its dictionary: finalising it must not append it.
    "damaged-tree-min": b'%PDF-.\n1 0 obj<</Type/Catalog/Pages<</Kids[3 0 R 7 0 R]/Count 2\n3 0 obj<< /Kids [4 0 R 5 0 R ] /Count 1 4 0 obj<</Parent 3 0 R>\n5 0 obj<<\n7 0 obj<<',
    "inherited": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
        b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 500 700] "
        b"/CropBox [10 20 490 690] /Rotate 90 /Resources << /Font << /F1 8 0 R >> >> >>",
        b"<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
        b"<< /Type /Page /Parent 3 0 R /Rotate 0 /ArtBox [50 60 300 400] /Contents [7 0 R 7 0 R] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /TrimBox [10 10 390 590] "
        b"/BleedBox [7 7 393 593] /Resources << >> /Rotate 270 /Group << /S /Transparency /K true >> >>",
        CONTENT,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ], b"/Info 9 0 R "),
    "flate-content": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate -90 >>",
        stream(b"/Filter /FlateDecode", zlib.compress(b"q 1 0 0 1 5 5 cm 0 0 m 10 10 l S Q")),
    ]),
    "count-lies": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>",
        b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>",
    ]),
    "kid-not-page": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R null 7] /Count 5 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
        b"42",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Rotate 45 >>",
    ]),
    "self-kid": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    ]),
    "no-kids": pdf([CATALOG, b"<< /Type /Pages /Count 4 >>"]),
    "boxes-odd": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [100 200 0] /CropBox [1e30 -1e30 5 (x)] /ArtBox 7 "
        b"/Rotate 1e20 /Resources 9 /Group << /K 1 >> /Contents 99 0 R >>",
    ]),
    "info-kinds": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R >>",
        b"<< /Title (Caf\xe9 \x85 Stra\xdfe) /Author <FEFF65E5672C8A9E00200416> /Trapped /True /Number 7 "
        b"/Array [1 2] /Dict << /A 1 >> /Date (D:20240102030405+01'00') /Odd <FEFFD800> /Empty () >>",
    ], b"/Info 4 0 R "),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
