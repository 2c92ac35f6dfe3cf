"""Link fixtures for the link tests, written with pikepdf.

links.pdf: three pages. Page 1 holds nine links, each 40 points wide at x = 10 + 60 i so
that the peers' link lists can be matched by their left edge:
  0 a URI action (https://example.com/one)
  1 a GoTo action to [page 3 /Fit]
  2 an explicit Dest [page 2 /XYZ 0 792 0]
  3 a named Dest given as a name (/Chapter2, from the catalog's Dests: page 2)
  4 a named Dest given as a string ((chapter3), from the Names tree: page 3)
  5 both: A a GoTo action to page 1 and Dest [page 3 /Fit] (the GoTo takes page 3)
  6 both: A a URI action (https://example.com/dropped) and Dest [page 2 /Fit]
  7 a URI action (https://example.com/two) with PA, H /O and QuadPoints
  8 a GoTo action whose D is a named destination string ((chapter3))
Page 2 holds one URI link (https://example.com/three) with H /P; page 3 none.
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def link(pdf, i, **entries):
    x = 10 + 60 * i
    d = Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([x, 700, x + 40, 720]),
                   Border=Array([0, 0, 1]))
    for key, value in entries.items():
        d[Name("/" + key)] = value
    return pdf.make_indirect(d)


def uri(text):
    return Dictionary(S=Name.URI, URI=String(text))


def goto(dest):
    return Dictionary(S=Name.GoTo, D=dest)


def main(folder):
    pdf = pikepdf.new()
    for _ in range(3):
        pdf.add_blank_page(page_size=(612, 792))
    p1, p2, p3 = (pdf.pages[i].obj for i in range(3))
    pdf.Root.Dests = Dictionary(Chapter2=Array([p2, Name.Fit]))
    pdf.Root.Names = Dictionary(Dests=Dictionary(Names=Array([String("chapter3"), Array([p3, Name.Fit])])))
    annots = [
        link(pdf, 0, A=uri("https://example.com/one")),
        link(pdf, 1, A=goto(Array([p3, Name.Fit]))),
        link(pdf, 2, Dest=Array([p2, Name.XYZ, 0, 792, 0])),
        link(pdf, 3, Dest=Name.Chapter2),
        link(pdf, 4, Dest=String("chapter3")),
        link(pdf, 5, A=goto(Array([p1, Name.Fit])), Dest=Array([p3, Name.Fit])),
        link(pdf, 6, A=uri("https://example.com/dropped"), Dest=Array([p2, Name.Fit])),
        link(pdf, 7, A=uri("https://example.com/two"), PA=uri("https://example.com/before"), H=Name.O,
             QuadPoints=Array([430, 700, 470, 700, 470, 720, 430, 720])),
        link(pdf, 8, A=goto(String("chapter3"))),
    ]
    p1.Annots = Array(annots)
    p2.Annots = Array([link(pdf, 0, A=uri("https://example.com/three"), H=Name.P)])
    pdf.save(folder + "/links.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
