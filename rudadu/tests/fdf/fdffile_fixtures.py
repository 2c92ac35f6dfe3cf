#!/usr/bin/python3
"""Writes the sources of the FDF tests into a folder: fdffile_fixtures.py DIR.

annots.pdf: page 1 holds a link, a square with an appearance and a text note whose
pop-up (listed too) points back through Parent; page 2 a stamp with an appearance, a
square and a circle; page 3 nothing. chain.pdf: one page with 299 stamps and a text note, each a
reply (IRT) to the one before, listed last first (the note first), so that copying the note
walks the whole chain. form.pdf: one text field "name" with the value "Ada", for pdftk's FDF."""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def page(pdf):
    p = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=pdf.Root.Pages, MediaBox=Array([0, 0, 612, 792]),
                                     Contents=pdf.make_stream(b'')))
    pdf.Root.Pages.Kids.append(p)
    pdf.Root.Pages.Count = len(pdf.Root.Pages.Kids)
    return p


def appearance(pdf, ops):
    return Dictionary(N=pdf.make_stream(ops, Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 50, 50])))


def annot(pdf, p, subtype, rect, **entries):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=subtype, Rect=Array(rect), P=p, **entries))


def annots(folder):
    pdf = pikepdf.new()
    p1, p2, _ = page(pdf), page(pdf), page(pdf)
    link = annot(pdf, p1, Name.Link, [10, 10, 60, 30], Border=Array([0, 0, 0]),
                 Dest=Array([p2, Name.Fit]))
    square = annot(pdf, p1, Name.Square, [100, 100, 150, 150], NM=String('sq1'), C=Array([1, 0, 0]),
                   AP=appearance(pdf, b'1 0 0 RG 0 0 50 50 re S'))
    note = annot(pdf, p1, Name.Text, [200, 200, 220, 220], NM=String('note1'), Contents=String('a note'))
    popup = annot(pdf, p1, Name.Popup, [220, 200, 320, 260], Parent=note, Open=False)
    note.Popup = popup
    p1.Annots = Array([link, square, note, popup])
    stamp = annot(pdf, p2, Name.Stamp, [50, 500, 200, 550], Name=Name.Approved, NM=String('st1'),
                  AP=appearance(pdf, b'0 0 1 rg 0 0 50 50 re f'))
    square2 = annot(pdf, p2, Name.Square, [300, 300, 350, 350], NM=String('sq2'))
    circle = annot(pdf, p2, Name.Circle, [400, 400, 450, 450], NM=String('ci1'))
    p2.Annots = Array([stamp, square2, circle])
    pdf.save(os.path.join(folder, 'annots.pdf'))


def chain(folder):
    pdf = pikepdf.new()
    p = page(pdf)
    notes = []
    look = pdf.make_stream(b'0 0 1 rg 0 0 20 20 re f', Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 20, 20]))
    for i in range(300):
        extra = {'IRT': notes[-1]} if notes else {}
        if i < 299:
            extra['AP'] = Dictionary(N=look)
        notes.append(annot(pdf, p, Name.Stamp if i < 299 else Name.Text, [10, 10, 30, 30], NM=String('n%d' % i),
                           **extra))
    p.Annots = Array(list(reversed(notes)))
    pdf.save(os.path.join(folder, 'chain.pdf'))


def form(folder):
    pdf = pikepdf.new()
    p = page(pdf)
    field = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String('name'),
                                         V=String('Ada'), Rect=Array([50, 700, 250, 720]), P=p))
    p.Annots = Array([field])
    pdf.Root.AcroForm = Dictionary(Fields=Array([field]))
    pdf.save(os.path.join(folder, 'form.pdf'))


if __name__ == '__main__':
    annots(sys.argv[1])
    chain(sys.argv[1])
    form(sys.argv[1])
