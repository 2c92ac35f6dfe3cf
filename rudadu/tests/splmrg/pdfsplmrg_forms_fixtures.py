#!/usr/bin/env python3
"""Inputs of the form-field tests of split and merge, written into the folder given.

a.pdf        two pages; fields of every type: text Name = "Alice", check box Agree,
             radio Choice (two widgets), combo Color, list Sizes, push button Go,
             unsigned signature Sig1, text Multi with a widget on each page, and Addr
             with the terminal kids Street and City; AcroForm DA, DR (Helv), CO,
             NeedAppearances true. Every widget has an appearance.
b.pdf        one page; text Name = "Bob", check box Agree, NeedAppearances false, another DA.
c.pdf        one page; a check box named Name.
d.pdf        one page; a terminal text field Addr.
signed.pdf   one page; a signed signature field Signed and a text field Plain.
odd.pdf      one page; a widget whose field has no name, an AcroForm with XFA, a widget
             whose top field "Fields" does not list, a "Parent" loop, a "Kids" array
             that holds its own field, a field tree shared 2^40 ways.
deep.pdf     one page; a field chain 100,000 levels deep ("Kids" and "Parent"), its widget
             at the bottom; a text field Top beside it.
chain.pdf    one page; a field chain 100 levels deep (l0.l1. ... .l99) with its widget.
streams.pdf  one page; a widget that is a stream (StreamWidget), a text field Plain, and an
             AcroForm "DR" that is a stream.
pdfa1.pdf    PDF/A-1b with an sRGB output intent; a text field Coloured whose widget has "C",
             and a field Own that is its own widget, with "C".
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.pdfgen import canvas

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def pages(name, count):
    c = canvas.Canvas(path(name), pagesize=(300, 300))
    for i in range(count):
        c.setFont("Helvetica", 18)
        c.drawString(20, 270, "%s page %d" % (name, i + 1))
        c.showPage()
    c.save()
    return pikepdf.open(path(name), allow_overwriting_input=True)


def appearance(pdf, rgb, w=80, h=16):
    return pdf.make_stream(("%g %g %g rg 0 0 %d %d re f" % (rgb + (w, h))).encode(),
                           Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, w, h]))


def widget(pdf, page, rect, rgb, **entries):
    w = rect[2] - rect[0]
    h = rect[3] - rect[1]
    d = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(rect), F=4, P=page.obj,
                   AP=Dictionary(N=appearance(pdf, rgb, w, h)), **entries)
    ref = pdf.make_indirect(d)
    if "/Annots" not in page.obj:
        page.obj.Annots = Array([])
    page.obj.Annots.append(ref)
    return ref


def on_off(pdf, rgb, state, w=16, h=16):
    return Dictionary(N=Dictionary({"/" + state: appearance(pdf, rgb, w, h), "/Off": appearance(pdf, (1, 1, 1), w, h)}))


def acroform(pdf, fields, **entries):
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    pdf.Root.AcroForm = pdf.make_indirect(Dictionary(Fields=Array(fields), DR=Dictionary(Font=Dictionary(Helv=font)),
                                                     **entries))


# a.pdf
pdf = pages("a.pdf", 2)
p1, p2 = pdf.pages[0], pdf.pages[1]
name = widget(pdf, p1, [20, 240, 120, 256], (0, 0, 1), FT=Name.Tx, T=String("Name"), V=String("Alice"))
agree = widget(pdf, p1, [20, 210, 36, 226], (0, 1, 0), FT=Name.Btn, T=String("Agree"), V=Name.Yes, AS=Name.Yes)
agree.AP = on_off(pdf, (0, 1, 0), "Yes")
choice = pdf.make_indirect(Dictionary(FT=Name.Btn, Ff=49152, T=String("Choice"), V=Name.A, Kids=Array([])))
for i, state in enumerate(["A", "B"]):
    k = widget(pdf, p1, [20 + 30 * i, 180, 36 + 30 * i, 196], (1, 0, 0), Parent=choice,
               AS=Name("/" + state) if state == "A" else Name.Off)
    k.AP = on_off(pdf, (1, 0, 0), state)
    choice.Kids.append(k)
color = widget(pdf, p1, [20, 150, 120, 166], (1, 1, 0), FT=Name.Ch, Ff=131072, T=String("Color"),
               Opt=Array([String("red"), String("green")]), V=String("red"))
sizes = widget(pdf, p1, [140, 150, 240, 166], (0, 1, 1), FT=Name.Ch, T=String("Sizes"),
               Opt=Array([String("S"), String("M")]), V=String("M"))
go = widget(pdf, p1, [20, 120, 120, 136], (1, 0, 1), FT=Name.Btn, Ff=65536, T=String("Go"))
sig = widget(pdf, p1, [140, 120, 240, 136], (0.5, 0.5, 0.5), FT=Name.Sig, T=String("Sig1"))
multi = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("Multi"), V=String("both"), Kids=Array([])))
for page in (p1, p2):
    multi.Kids.append(widget(pdf, page, [20, 90, 120, 106], (0.2, 0.6, 0.2), Parent=multi))
addr = pdf.make_indirect(Dictionary(T=String("Addr"), FT=Name.Tx, Kids=Array([])))
for i, part in enumerate(["Street", "City"]):
    addr.Kids.append(widget(pdf, p2, [20, 240 - 30 * i, 120, 256 - 30 * i], (0.6, 0.2, 0.2), Parent=addr,
                            T=String(part), V=String(part.lower())))
acroform(pdf, [name, agree, choice, color, sizes, go, sig, multi, addr], DA=String("/Helv 0 Tf 0 g"),
         NeedAppearances=True, CO=Array([color]))
pdf.save(path("a.pdf"))

# b.pdf
pdf = pages("b.pdf", 1)
p1 = pdf.pages[0]
name = widget(pdf, p1, [20, 60, 120, 76], (0, 0, 0.5), FT=Name.Tx, T=String("Name"), V=String("Bob"))
agree = widget(pdf, p1, [20, 30, 36, 46], (0, 0.5, 0), FT=Name.Btn, T=String("Agree"), V=Name.Yes, AS=Name.Yes)
agree.AP = on_off(pdf, (0, 0.5, 0), "Yes")
acroform(pdf, [name, agree], DA=String("/Helv 12 Tf 0 0 1 rg"), NeedAppearances=False)
pdf.save(path("b.pdf"))

# c.pdf
pdf = pages("c.pdf", 1)
p1 = pdf.pages[0]
box = widget(pdf, p1, [20, 60, 36, 76], (0.3, 0.3, 0.3), FT=Name.Btn, T=String("Name"), V=Name.Off, AS=Name.Off)
acroform(pdf, [box])
pdf.save(path("c.pdf"))

# d.pdf
pdf = pages("d.pdf", 1)
p1 = pdf.pages[0]
addr = widget(pdf, p1, [20, 60, 120, 76], (0.1, 0.1, 0.6), FT=Name.Tx, T=String("Addr"), V=String("terminal"))
acroform(pdf, [addr])
pdf.save(path("d.pdf"))

# signed.pdf
pdf = pages("signed.pdf", 1)
p1 = pdf.pages[0]
signed = widget(pdf, p1, [20, 60, 120, 76], (0.4, 0.4, 0.4), FT=Name.Sig, T=String("Signed"),
                V=Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"), Contents=String(b"\0" * 8)))
plain = widget(pdf, p1, [20, 30, 120, 46], (0.4, 0, 0.4), FT=Name.Tx, T=String("Plain"))
acroform(pdf, [signed, plain])
pdf.save(path("signed.pdf"))

# odd.pdf
pdf = pages("odd.pdf", 1)
p1 = pdf.pages[0]
noname_field = pdf.make_indirect(Dictionary(FT=Name.Tx, Kids=Array([])))
noname = widget(pdf, p1, [20, 20, 60, 36], (0, 0, 0), Parent=noname_field)
noname_field.Kids.append(noname)
# A top field that "Fields" does not list.
lost = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("Lost"), Kids=Array([])))
lost.Kids.append(widget(pdf, p1, [20, 50, 60, 66], (0, 0, 0), Parent=lost))
# A "Parent" loop: loopa <-> loopb, the widget below loopb.
loopa = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("LoopA"), Kids=Array([])))
loopb = pdf.make_indirect(Dictionary(T=String("LoopB"), Parent=loopa, Kids=Array([])))
loopa.Parent = loopb
loopa.Kids.append(loopb)
loopb.Kids.append(widget(pdf, p1, [20, 80, 60, 96], (0, 0, 0), Parent=loopb))
# A "Kids" array that holds its own field.
selfish = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("Self"), Kids=Array([])))
selfish.Kids.append(selfish)
selfish.Kids.append(widget(pdf, p1, [20, 110, 60, 126], (0, 0, 0), Parent=selfish))
# Forty levels of nodes, each listing the next twice.
shared = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("leaf"), Kids=Array([])))
shared.Kids.append(widget(pdf, p1, [20, 140, 60, 156], (0, 0, 0), Parent=shared))
node = shared
for i in range(40):
    up = pdf.make_indirect(Dictionary(T=String("s%d" % i), Kids=Array([node, node])))
    node.Parent = up
    node = up
acroform(pdf, [noname_field, loopa, selfish, node], XFA=pdf.make_stream(b"<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'/>"))
pdf.save(path("odd.pdf"))


# streams.pdf
pdf = pages("streams.pdf", 1)
p1 = pdf.pages[0]
odd = pdf.make_stream(b"stream data of a widget", Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx,
                      T=String("StreamWidget"), Rect=Array([20, 60, 120, 76]), P=p1.obj)
p1.obj.Annots = Array([odd])
plain = widget(pdf, p1, [20, 30, 120, 46], (0.4, 0, 0.4), FT=Name.Tx, T=String("Plain"))
pdf.Root.AcroForm = Dictionary(Fields=Array([odd, plain]), DR=pdf.make_stream(b"resources", Font=Dictionary()))
pdf.save(path("streams.pdf"))

# pdfa1.pdf
pdf = pages("pdfa1.pdf", 1)
p1 = pdf.pages[0]
coloured = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("Coloured"), Kids=Array([])))
coloured.Kids.append(widget(pdf, p1, [20, 60, 120, 76], (0, 0, 1), Parent=coloured,
                            MK=Dictionary(BG=Array([1, 1, 0])), C=Array([1, 0, 0])))
own = widget(pdf, p1, [20, 30, 120, 46], (0, 1, 0), FT=Name.Tx, T=String("Own"), C=Array([0, 0, 1]))
acroform(pdf, [coloured, own])
icc = pdf.make_stream(open("/usr/share/color/icc/sRGB.icc", "rb").read())
icc.N = 3
pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, DestOutputProfile=icc,
                                           OutputConditionIdentifier=String("sRGB"))])
with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
    meta["pdfaid:part"] = "1"
    meta["pdfaid:conformance"] = "B"
pdf.save(path("pdfa1.pdf"))


def raw_chain(name, depth, with_top):
    """A file written by hand: a field chain of the depth (objects 8 on), its widget below
    the last level, and the text field Top (object 7) when asked."""
    first = 8
    last = first + depth - 1
    widget_no = last + 1
    top = b" 7 0 R" if with_top else b""
    ap = b"0 0 1 rg 0 0 40 16 re f"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [%d 0 R%s] >>" % (widget_no, top),
        4: b"<< /Type /XObject /Subtype /Form /BBox [0 0 40 16] /Length %d >>\nstream\n%s\nendstream" % (len(ap), ap),
        5: b"<< /Fields [%d 0 R%s] >>" % (first, top),
        6: b"null",
        7: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Top) /Rect [100 20 140 36] /P 3 0 R /AP << /N 4 0 R >> >>",
    }
    for i in range(depth):
        n = first + i
        kid = n + 1 if i + 1 < depth else widget_no
        parent = b" /Parent %d 0 R" % (n - 1) if i > 0 else b""
        ft = b" /FT /Tx" if i == 0 else b""
        objects[n] = b"<< /T (l%d)%s /Kids [%d 0 R]%s >>" % (i, ft, kid, parent)
    objects[widget_no] = (b"<< /Type /Annot /Subtype /Widget /Rect [20 20 60 36] /P 3 0 R /Parent %d 0 R "
                          b"/AP << /N 4 0 R >> >>" % last)
    count = widget_no + 1
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = [0] * count
    for n in range(1, count):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(path(name), "wb") as f:
        f.write(out)


raw_chain("deep.pdf", 100000, True)
raw_chain("chain.pdf", 100, False)
