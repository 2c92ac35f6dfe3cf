#!/usr/bin/env python3
"""Writes the seed corpus of transparency_fuzz into corpus/transparency_fuzz/: one-page
documents whose resources hold what the transparency test looks at. Graphics states with
alpha, blend modes (names, arrays of one and two) and soft masks (a dictionary, None),
images with a soft mask and SMaskInData, forms with a transparency group, forms naming
themselves or each other, tiling and shading patterns, Type 3 fonts whose resources hold
themselves or each other and glyph procedures naming the form that uses the font,
annotations with appearance states, an XObject without subtype, a page whose Parent chain
loops below the node with the resources, a chain of 300 nested forms and a lattice of 24 levels of shared forms.
Run from this folder; the seeds are committed beside it."""
import os

from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "transparency_fuzz")
RED = b"1 0 0 rg 20 20 60 60 re f"


def form(resources, content=RED, extra=b""):
    return stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << " + resources + b" >> " + extra,
                  content)


def one_page(resources, extra_objects, page_extra=b""):
    """Objects 1-4: catalog, pages, page, content; 5 onwards the extra objects."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " + resources +
        b" >> " + page_extra + b" >>",
        stream(b"", b"/G1 gs /Fm1 Do " + RED),
    ] + extra_objects)


TYPE3 = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
         b"/CharProcs << /a %d 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
         b"/Widths [10] /Resources << %s >> >>")
PROC = stream(b"", b"10 0 d0 0 0 10 10 re f")


def seeds():
    yield "gs-ca", one_page(b"/ExtGState << /G1 << /ca 0.5 >> >>", [])
    yield "gs-CA-string", one_page(b"/ExtGState << /G1 << /CA (x) /ca /Half >> >>", [])
    yield "gs-bm", one_page(b"/ExtGState << /G1 << /BM [/Multiply] >> /G2 << /BM [/Normal /Screen] >> "
                            b"/G3 << /BM /Compatible >> >>", [])
    yield "gs-smask", one_page(b"/ExtGState << /G1 << /SMask /None >> /G2 << /SMask << /S /Luminosity /G 5 0 R >> >> >>",
                               [form(b"", extra=b"/Group << /S /Transparency >>")])
    yield "image", one_page(b"/XObject << /Im1 5 0 R /Im2 6 0 R /Im3 7 0 R >>", [
        stream(b"/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMaskInData 1", b"\x80"),
        stream(b"/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 5 0 R", b"\x80"),
        stream(b"/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 3 0 R "
               b"/SMaskInData 2.5", b"\x80"),
    ])
    yield "form-group", one_page(b"/XObject << /Fm1 5 0 R >>", [form(b"", extra=b"/Group << /S /Transparency >>")])
    yield "form-self", one_page(b"/XObject << /Fm1 5 0 R >>", [form(b"/XObject << /Me 5 0 R /Next 6 0 R >>"),
                                                               form(b"/ExtGState << /G << /ca 0.1 >> >>")])
    yield "form-mutual", one_page(b"/XObject << /Fm1 5 0 R >>", [form(b"/XObject << /B 6 0 R >>"),
                                                                 form(b"/XObject << /A 5 0 R /P 7 0 R >>"),
                                                                 b"<< /Subtype /PS >>"])
    yield "form-resources-self", one_page(b"/XObject << /Fm1 5 0 R >>", [
        form(b"/XObject 6 0 R"), b"<< /Fm1 5 0 R /Bad 99 0 R /Int 3 >>"])
    yield "patterns", one_page(b"/Pattern << /P1 5 0 R /P2 6 0 R /P3 7 0 R >>", [
        stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
               b"/Resources << /Pattern << /Me 5 0 R >> /ExtGState << /G << /BM /Screen >> >> >>", RED),
        b"<< /PatternType 2 /ExtGState << /ca 0.5 >> /Shading << /ShadingType 2 >> >>",
        stream(b"/PatternType 1.0 /Resources << /XObject << /F 7 0 R >> >>", RED),
    ])
    yield "type3-self", one_page(b"/Font << /T1 5 0 R >>", [TYPE3 % (6, b"/Font << /Me 5 0 R >>"), PROC])
    yield "type3-mutual", one_page(b"/Font << /T1 5 0 R >>", [
        TYPE3 % (7, b"/Font << /O 6 0 R >>"), TYPE3 % (7, b"/Font << /O 5 0 R >> /ExtGState << /G << /CA 0.2 >> >>"),
        PROC])
    yield "type3-proc-form", one_page(b"/XObject << /Fm1 5 0 R >>", [
        form(b"/Font << /T1 6 0 R >>"), TYPE3 % (7, b""),
        stream(b"/Resources << /XObject << /Back 5 0 R >> >> /Group << /S /Transparency >>", b"10 0 d0")])
    yield "annots", one_page(b"", [
        b"<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /AP << /N << /On 7 0 R /Off 8 0 R >> /D 8 0 R >> >>",
        b"<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /AP << /N 8 0 R /R 5 0 R >> >>",
        form(b"/ExtGState << /G << /ca 0.9 >> >>"), form(b"")], b"/Annots [5 0 R 6 0 R 9 0 R null 7 0 R]")
    yield "inherited", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [5 0 R] /Count 1 /Resources << /ExtGState << /G1 << /ca 0.5 >> >> >> >>",
        b"<< /Type /Pages /Parent 5 0 R /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>",
        b"<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 1 >>",
    ])
    # A chain of nested forms, the last one transparent.
    depth = 300
    chain = [form(b"/XObject << /X %d 0 R >>" % (n + 1)) for n in range(5, 5 + depth - 1)]
    chain.append(form(b"/ExtGState << /G << /ca 0.5 >> >>"))
    yield "chain", one_page(b"/XObject << /Fm1 5 0 R >>", chain)
    # A lattice: each form names both forms of the next level.
    levels = 24
    lattice = []
    for level in range(levels - 1):
        n = 5 + 2 * (level + 1)
        lattice += [form(b"/XObject << /A %d 0 R /B %d 0 R >>" % (n, n + 1))] * 2
    lattice += [form(b""), form(b"/ExtGState << /G << /ca 1 >> >>")]
    yield "lattice", one_page(b"/XObject << /Fm1 5 0 R /Fm2 6 0 R >>", lattice)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
