#!/usr/bin/env python3
"""The fixture of pdffileconverter_bench: a plain PDF carrying N embedded PDF files.

bench OUT.pdf N
    Writes, with pikepdf, N inner documents OUT-inner-K.pdf of 20 pages each (20 lines of
    Helvetica text and 12 DeviceRGB paths per page, each file's text its own), the bare
    outer document OUT-bare.pdf (one such page) and OUT.pdf: the bare outer document with
    the N inner files in its EmbeddedFiles name tree (Subtype application/pdf).
"""
import io
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def document(pages, tag):
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    for n in range(pages):
        text = b"BT /F1 11 Tf 72 770 Td 14 TL " + b"".join(
            b"(%s: line %d of page %d, the quick brown fox jumps over the lazy dog.) '\n" % (tag, i, n + 1)
            for i in range(20)) + b"ET\n"
        paths = b"".join(b"%.3f 0.2 0.6 rg %d %d 40 30 re f\n" % (i / 12.0, 60 + 40 * i, 100) for i in range(12))
        page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 595, 842]),
                          Contents=pdf.make_stream(text + paths),
                          Resources=Dictionary(Font=Dictionary(F1=font)))
        pdf.pages.append(pikepdf.Page(page))
    return pdf


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    stem = out[:-4] if out.endswith(".pdf") else out
    outer = document(1, b"outer")
    outer.save(stem + "-bare.pdf")
    names = []
    for k in range(count):
        inner = document(20, b"inner %d" % k)
        path = "%s-inner-%d.pdf" % (stem, k)
        inner.save(path)
        with open(path, "rb") as f:
            data = f.read()
        s = outer.make_stream(data)
        s.Type = Name.EmbeddedFile
        s.Subtype = Name("/application/pdf")
        name = "inner-%03d.pdf" % k
        spec = outer.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), UF=String(name),
                                              EF=Dictionary(F=s, UF=s)))
        names += [String(name), spec]
    outer.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array(names)))
    outer.save(out)


if __name__ == "__main__":
    main()
