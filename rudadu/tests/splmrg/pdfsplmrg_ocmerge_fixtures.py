#!/usr/bin/python3
"""Fixtures of the optional-content merging tests, written into the folder given.

reportlab pages, each with one optional-content group (pikepdf): the same group name in
several inputs, a group switched off, orders with labels, inputs without an order, orders
that hold themselves, and a page without optional content.
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def page(name, label):
    c = canvas.Canvas(path(name), pagesize=A4)
    c.setFont("Helvetica", 18)
    c.drawString(50, 780, label)
    c.showPage()
    c.save()


def layered(name, label, colour, group="Layer 1", off=None, order="plain", cycle=False):
    """One page whose square belongs to a group; off: None (no OFF), [] or [group]."""
    page(name, label)
    with pikepdf.open(path(name), allow_overwriting_input=True) as pdf:
        ocg = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String(group)))
        d = Dictionary(Name=String("Default"))
        if order == "plain":
            d.Order = Array([ocg])
        elif order is not None:
            d.Order = Array([Array([String(order), ocg])])
        if cycle:
            d.Order = pdf.make_indirect(Array([ocg]))
            d.Order.append(d.Order)
        if off is not None:
            d.OFF = Array([ocg] if off else [])
        pdf.Root.OCProperties = Dictionary(OCGs=Array([ocg]), D=d)
        pg = pikepdf.Page(pdf.pages[0])
        res = pg.obj.Resources
        res.Properties = Dictionary(oc1=ocg)
        ops = ("/OC /oc1 BDC %s rg 100 300 200 200 re f EMC" % colour).encode()
        pg.contents_add(pdf.make_stream(ops), prepend=False)
        pdf.save(path(name))


layered("oc1.pdf", "First", "0 0 1")
layered("oc2.pdf", "Second", "1 0 0", off=[])
layered("oc2off.pdf", "Second, off", "1 0 0", off=[1])
layered("ocnoorder.pdf", "No order", "0 1 0", order=None)
layered("ocnoorder2.pdf", "No order again", "0 1 1", order=None)
layered("ocmaps.pdf", "Maps", "0 0 1", order="Maps")
layered("ocmaps2.pdf", "Maps again", "1 0 1", order="Maps")
layered("ocroads.pdf", "Roads", "1 1 0", order="Roads")
layered("ocother.pdf", "Other name", "0.5 0 0", group="Layer 2")
layered("occycle.pdf", "Cycle", "0 0 0.5", cycle=True)
layered("occycle2.pdf", "Cycle again", "0 0.5 0", cycle=True)
page("plain.pdf", "No optional content")

# A stream where the order lists groups (hostile): its copy must not outlive the input.
layered("ocstream.pdf", "Stream in order", "0 0 1")
with pikepdf.open(path("ocstream.pdf"), allow_overwriting_input=True) as pdf:
    pdf.Root.OCProperties.D.Order.append(pdf.make_stream(b"not a group" * 50))
    pdf.save(path("ocstream.pdf"))
