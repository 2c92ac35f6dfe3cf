#!/usr/bin/python3
"""Writes the documents the converter's XObject and image dictionary rules, the soft
masks turned into stencil masks and the hatch pattern are tested on, and prints facts
about converted outputs.

  pdfdoccopier_xobjects_fixtures.py fixtures DIR   writes the inputs into DIR
  pdfdoccopier_xobjects_fixtures.py facts FILE     prints key=value facts about the
                                                   XObjects of page 1 (pikepdf)

Every page draws each of its XObjects by name, so that the content copy takes them.
"""
import sys
import zlib

from pikepdf import Array, Dictionary, Name, Pdf, Stream, String


def new_pdf(size=(200, 200)):
    pdf = Pdf.new()
    pdf.add_blank_page(page_size=size)
    return pdf, pdf.pages[0].obj


def stream(pdf, data, **entries):
    s = Stream(pdf, data)
    for k, v in entries.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def draw_all(pdf, page, xobjects, placement="10 0 0 10 0 0 cm"):
    """Resources and a content that draws each XObject once under the placement."""
    page.Resources = Dictionary(XObject=Dictionary(xobjects))
    ops = "".join("q %s /%s Do Q\n" % (placement, name) for name in xobjects)
    page.Contents = pdf.make_stream(ops.encode())


def plain(folder):
    pdf, page = new_pdf()
    page.Contents = pdf.make_stream(b"0 0 10 10 re f\n")
    pdf.save(folder + "/plain.pdf")


def main():
    if sys.argv[1] == "fixtures":
        folder = sys.argv[2]
        plain(folder)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
