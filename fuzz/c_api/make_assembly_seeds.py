#!/usr/bin/env python3
"""Writes the seed corpus of capi_assembly_fuzz into corpus/capi_assembly_fuzz/. Each seed
is the 16-byte header that capi_assembly_fuzz.cpp describes, then two PDF files: text
pages with and without rotation, forms whose fields share names, annotations and links,
a PDF/A-2b claim, a PDF 2.0 file, a file with an outline and an embedded file, a file
without pages, damaged and image bytes as the second document; with options, ranges,
conformances, encryption and metadata settings across their values. Run from this
folder; the seeds are committed beside it."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "capi_assembly_fuzz")
sys.path.insert(0, os.path.join(HERE, "..", "rudadu"))

from seedpdf import pdf, stream  # noqa: E402

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def text_pages(count, rotate=0, version=b"1.7", extra_catalog=b"", extra=()):
    """Catalog 1, pages 2, the font 3, then page and content pairs, then the extras."""
    kids = b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(count))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R " + extra_catalog + b" >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % count,
        FONT,
    ]
    for i in range(count):
        content = b"BT /F1 18 Tf 20 100 Td (Page %d) Tj ET 0 0 1 rg 20 20 %d 10 re f" % (i + 1, 20 + 10 * i)
        rot = b" /Rotate %d" % rotate if rotate and i % 2 == 0 else b""
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Contents %d 0 R"
                       b" /Resources << /Font << /F1 3 0 R >> >>" % (5 + 2 * i) + rot + b" >>")
        objects.append(stream(b"", content))
    objects += list(extra)
    return pdf(objects).replace(b"%PDF-1.7", b"%PDF-" + version, 1)


def form(name_prefix):
    """One page with two text fields (widgets on the page), a link and a square."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DA (/Helv 10 Tf 0 g)"
        b" /DR << /Font << /Helv 3 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
        b"<< /FT /Tx /T (name) /V (" + name_prefix + b") /Type /Annot /Subtype /Widget /Rect [10 10 90 30]"
        b" /P 4 0 R /DA (/Helv 10 Tf 0 g) >>",
        b"<< /FT /Tx /T (" + name_prefix + b") /V (x) /Type /Annot /Subtype /Widget /Rect [10 40 90 60] /P 4 0 R >>",
        b"<< /Type /Annot /Subtype /Link /Rect [100 10 150 30] /Dest [4 0 R /Fit] >>",
        b"<< /Type /Annot /Subtype /Square /Rect [100 40 150 60] /C [1 0 0] >>",
    ]
    return pdf(objects)


def outline_and_file():
    return text_pages(2, extra_catalog=b"/Outlines 8 0 R /Names << /EmbeddedFiles << /Names [(a.txt) 10 0 R] >> >>"
                      b" /PageMode /UseOutlines /ViewerPreferences << /FitWindow true >>",
                      extra=[b"<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
                             b"<< /Title (Two) /Parent 8 0 R /Dest [6 0 R /Fit] >>",
                             b"<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 11 0 R >> >>",
                             stream(b"/Type /EmbeddedFile", b"an attached file\n")])


def pdfa2b():
    xmp = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
           b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""'
           b' xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"><pdfaid:part>2</pdfaid:part>'
           b'<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>'
           b'<?xpacket end="w"?>')
    return text_pages(1, extra_catalog=b"/Metadata 6 0 R",
                      extra=[stream(b"/Type /Metadata /Subtype /XML", xmp)])


NO_PAGES = pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"])
PNG_1x1 = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


def header(b0=0, b1=0, b2=0, b3=0, conformance=0, pages=(0, 0, 0, 0), first_len=0, text=(0, 0, 0, 0), b15=1):
    return bytes([b0, b1, b2, b3, conformance]) + bytes(pages) + struct.pack("<H", first_len) + bytes(text) + \
        bytes([b15])


def seed(h, first, second):
    hh = bytearray(h)
    hh[9:11] = struct.pack("<H", len(first))
    return bytes(hh) + first + second


def main():
    os.makedirs(OUT, exist_ok=True)
    a, b = text_pages(3, rotate=90), text_pages(2, rotate=180)
    f1, f2 = form(b"first"), form(b"second")
    seeds = {
        "plain": seed(header(), a, b),
        "defaults-given": seed(header(b0=0x1F | 0x20, b1=0x55, b2=0x15 | 0x40), a, b),
        "ranges": seed(header(pages=(3, 4, 0, 2)), a, b),
        "range-errors": seed(header(pages=(1, 0, 5, 3)), a, b),
        "rotate-270": seed(header(b0=0x01 | 0x1E, b1=0x55, b2=0xC0 | 0x15, text=(2, 14, 0, 0)), a, b),
        "rotate-7": seed(header(b0=0x01 | 0x1E, b1=0x55, b2=0xC0 | 0x15), a, b),
        "flatten-all": seed(header(b0=0x1F, b1=0xAA, b2=0x01 | 0x08 | 0x20), f1, f2),
        "remove-all": seed(header(b0=0x01, b1=0xFF, b2=0x02 | 0x0C | 0x30), f1, f2),
        "fields-merged": seed(header(b0=0x1F, b1=0x55, b2=0x15), f1, f2),
        "fields-renamed": seed(header(b0=0x1F, b1=0x55, b2=0x25, text=(3, 0, 0, 0)), f1, f2),
        "fields-own-options": seed(header(b0=0x1F | 0x40, b1=0x55, b2=0x25), f1, f1),
        "document-parts": seed(header(b0=0x20, b3=0x0F), outline_and_file(), outline_and_file()),
        "document-parts-once": seed(header(b0=0x20 | 0x40, b3=0x0F), outline_and_file(), a),
        "pdfa2b-target": seed(header(b0=0x80, conformance=7), pdfa2b(), a),
        "pdfa2a-no-structure": seed(header(b0=0x80 | 0x01 | 0x16, b1=0x55, b2=0x15, conformance=9), pdfa2b(), a),
        "pdf20-clash": seed(header(), a, text_pages(1, version=b"2.0")),
        "pdf14-target": seed(header(b0=0x80, conformance=2), a, b),
        "unknown-target": seed(header(b0=0x80, conformance=13), a, b),
        "encrypted": seed(header(b3=0x10 | 0x20, conformance=0x80 | 0x40, text=(1, 0, 0, 0)), a, b),
        "encrypted-pdfa": seed(header(b0=0x80, b3=0x10, conformance=7), pdfa2b(), b),
        "encryption-refused": seed(header(b3=0x10, conformance=0x40), a, b),
        "metadata-settings": seed(header(b3=0x20, text=(2, 0, 1, 3)), a, b),
        "close-unassembled": seed(header(b3=0x40), a, b),
        "close-inputs-first": seed(header(b3=0x80), a, b),
        "no-pages-second": seed(header(), a, NO_PAGES),
        "image-second": seed(header(b15=0), a, PNG_1x1),
        "damaged-second": seed(header(b15=0), a, b[: len(b) // 2]),
        "monospace-text": seed(header(text=(2, 14, 2, 0)), a, f1),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
