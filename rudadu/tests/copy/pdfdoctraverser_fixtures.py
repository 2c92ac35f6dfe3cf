#!/usr/bin/python3
"""Writes the documents the document traverser's tests walk and compare with peers:

images.pdf  three pages drawing images (one with a soft mask, one shared by two pages,
            one inside a form used on two pages, a stencil mask), fonts in page and form
            resources;
annots.pdf  pages with link, text and widget annotations (appearances using fonts of their
            own), nested outline items with destinations and actions.

    /usr/bin/python3 pdfdoctraverser_fixtures.py <folder>

With --counts <file> it prints what qpdf --json shows of a file instead: the number of
annotations of all pages and the number of outline items.
"""
import json
import subprocess
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream


def font(pdf, base):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + base)))


def image(pdf, w, h, cs, data, **extra):
    s = Stream(pdf, zlib.compress(data))
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width = w
    s.Height = h
    s.BitsPerComponent = 8
    s.Filter = Name.FlateDecode
    if cs is not None:
        s.ColorSpace = cs
    for k, v in extra.items():
        s[Name("/" + k)] = v
    return pdf.make_indirect(s)


def page(pdf, content, resources, **extra):
    p = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 300])))
    pdf.pages.append(p)
    pg = pdf.pages[-1]
    pg.obj.Resources = resources
    pg.obj.Contents = pdf.make_stream(content)
    for k, v in extra.items():
        pg.obj[Name("/" + k)] = v
    return pg


def images(path):
    pdf = Pdf.new()
    helv = font(pdf, "Helvetica")
    times = font(pdf, "Times-Roman")
    smask = image(pdf, 2, 2, Name.DeviceGray, bytes([0, 128, 255, 64]))
    rgb = image(pdf, 2, 2, Name.DeviceRGB, bytes(range(12)), SMask=smask)
    gray = image(pdf, 3, 1, Name.DeviceGray, bytes([10, 20, 30]))
    stencil = image(pdf, 8, 1, None, bytes([0xA5]), ImageMask=True, BitsPerComponent=1)
    inner = image(pdf, 1, 1, Name.DeviceRGB, bytes([255, 0, 0]))
    form = pdf.make_stream(b"q 20 0 0 20 0 0 cm /In Do Q BT /T1 8 Tf (form) Tj ET")
    form.Type = Name.XObject
    form.Subtype = Name.Form
    form.BBox = Array([0, 0, 50, 50])
    form.Resources = Dictionary(XObject=Dictionary(In=inner), Font=Dictionary(T1=times))
    res = lambda: Dictionary(Font=Dictionary(F1=helv), XObject=Dictionary(Rgb=rgb, Gray=gray, St=stencil, Fm=form))
    page(pdf, b"q 100 0 0 100 10 10 cm /Rgb Do Q BT /F1 12 Tf 10 200 Td (one) Tj ET q 50 0 0 50 150 150 cm /Gray Do Q",
         res())
    page(pdf, b"q 40 0 0 40 10 10 cm /Gray Do Q 1 0 0 rg q 80 0 0 10 10 100 cm /St Do Q /Fm Do", res())
    page(pdf, b"/Fm Do q 30 0 0 30 100 100 cm /Rgb Do Q", res())
    pdf.save(path)


def annots(path):
    pdf = Pdf.new()
    helv = font(pdf, "Helvetica")
    cour = font(pdf, "Courier")
    pages = []
    for i in range(3):
        pages.append(page(pdf, b"BT /F1 12 Tf 20 250 Td (page %d) Tj ET" % (i + 1), Dictionary(Font=Dictionary(F1=helv))))
    ap = pdf.make_stream(b"/Tx BMC BT /Co 10 Tf 2 4 Td (abc) Tj ET EMC")
    ap.Type = Name.XObject
    ap.Subtype = Name.Form
    ap.BBox = Array([0, 0, 100, 20])
    ap.Resources = Dictionary(Font=Dictionary(Co=cour))
    widget = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=pikepdf.String("name"),
                                          Rect=Array([20, 20, 120, 40]), AP=Dictionary(N=ap), P=pages[0].obj))
    link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([20, 60, 80, 80]),
                                        Dest=Array([pages[2].obj, Name.Fit])))
    uri = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([20, 90, 80, 110]),
                                       A=Dictionary(S=Name.URI, URI=pikepdf.String("https://example.org"))))
    text = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([200, 200, 220, 220]),
                                        Contents=pikepdf.String("note")))
    pages[0].obj.Annots = Array([widget, link])
    pages[1].obj.Annots = Array([uri, text])
    pdf.Root.AcroForm = Dictionary(Fields=Array([widget]), DR=Dictionary(Font=Dictionary(Helv=helv)))
    with pdf.open_outline() as outline:
        for i, pg in enumerate(pages):
            item = pikepdf.OutlineItem("Chapter %d" % (i + 1), i)
            for j in range(2):
                item.children.append(pikepdf.OutlineItem("Section %d.%d" % (i + 1, j + 1), i, "XYZ", top=200 - j * 50))
            outline.root.append(item)
    pdf.save(path)


def counts(path):
    j = json.loads(subprocess.run(["qpdf", "--json", "--json-key=pages", "--json-key=outlines", "--json-key=qpdf",
                                   path], capture_output=True, check=True).stdout)
    objects = j["qpdf"][1]

    def value(ref):
        return objects.get("obj:" + ref, {}).get("value") if isinstance(ref, str) else ref

    def items(outline):
        return sum(1 + items(i["kids"]) for i in outline)

    annots = sum(len(value(value(p["object"]).get("/Annots")) or []) for p in j["pages"])
    print(annots, items(j["outlines"]))


if __name__ == "__main__":
    if sys.argv[1] == "--counts":
        counts(sys.argv[2])
        sys.exit(0)
    folder = sys.argv[1]
    images(folder + "/images.pdf")
    annots(folder + "/annots.pdf")
