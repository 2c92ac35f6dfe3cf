#!/usr/bin/python3
"""Writes the inputs of the schema-guided copier tests into a folder: pdfcontextcopier_fixtures.py DIR [NAME...]
(only the files named, when names are given; every file else).

signed.pdf    two pages (PDF 1.7) with an outline of two items. Page 1: a signed, visible signature widget (its appearance a red box
              with a blue bar), a link annotation. Page 2: an unsigned signature field with a
              visible appearance, and a signed widget that is hidden (F 2). AcroForm with
              SigFlags 3 and the three fields, the catalog with Perms (DocMDP) and a DSS.
              The signatures are hand-made: placeholder Contents and ByteRange.
struct.pdf    one page, tagged: a P element with an MCR into a form XObject that no page
              uses, an MCR into the form the page paints, an MCID kid, and an OBJR to the
              signed widget; the same signed field as above.
pattern.pdf   one page filled with a tiling pattern (its resources beside the page's).
forms.pdf     one page painting form A twice and form B (no Resources of its own, using the
              page's font); B paints A too; page 2 paints A.
chain.pdf     one page painting a chain of 30,000 nested forms, each invoking the next.
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def signature(pdf):
    return pdf.make_indirect(Dictionary(
        Type=Name.Sig, Filter=Name('/Adobe.PPKLite'), SubFilter=Name('/adbe.pkcs7.detached'),
        ByteRange=Array([0, 100, 200, 300]), Contents=String(b'\0' * 64),
        M=String('D:20240101120000Z'), Name=String('Tester')))


def appearance(pdf, w, h, colour):
    content = ('%s rg 0 0 %d %d re f 0 0 1 rg 4 4 %d 6 re f' % (colour, w, h, w - 8)).encode()
    return pdf.make_stream(content, Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, w, h]))


def sig_widget(pdf, page, name, rect, signed, flags=4):
    w = int(rect[2] - rect[0])
    h = int(rect[3] - rect[1])
    field = Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Sig, T=String(name), Rect=Array(rect),
                       F=flags, P=page, AP=Dictionary(N=appearance(pdf, w, h, '1 0 0')))
    if signed:
        field.V = signature(pdf)
    return pdf.make_indirect(field)


def base(count=1):
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    for n in range(count):
        content = b'BT /F1 18 Tf 30 300 Td (Page %d) Tj ET' % (n + 1)
        page = pdf.make_indirect(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 400]),
                                            Resources=Dictionary(Font=Dictionary(F1=font)),
                                            Contents=pdf.make_stream(content)))
        pdf.pages.append(pikepdf.Page(page))
    return pdf


def write_signed(out):
    pdf = base(2)
    p1 = pdf.pages[0].obj
    p2 = pdf.pages[1].obj
    signed = sig_widget(pdf, p1, 'Signed', [50, 50, 200, 120], True)
    link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([30, 200, 120, 220]),
                                        Border=Array([0, 0, 1]), Dest=Array([p2, Name.Fit])))
    unsigned = sig_widget(pdf, p2, 'Empty', [50, 50, 200, 120], False)
    hidden = sig_widget(pdf, p2, 'Hidden', [50, 150, 200, 220], True, flags=2)
    p1.Annots = Array([signed, link])
    p2.Annots = Array([unsigned, hidden])
    pdf.Root.AcroForm = Dictionary(Fields=Array([signed, unsigned, hidden]), SigFlags=3)
    pdf.Root.Perms = Dictionary(DocMDP=signed.V)
    pdf.Root.DSS = Dictionary(Certs=Array([pdf.make_stream(b'cert')]))
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines))
    items = [pdf.make_indirect(Dictionary(Title=String('Page %d' % (n + 1)), Parent=outlines,
                                          Dest=Array([pdf.pages[n].obj, Name.Fit]))) for n in range(2)]
    items[0].Next = items[1]
    items[1].Prev = items[0]
    outlines.First = items[0]
    outlines.Last = items[1]
    outlines.Count = 2
    pdf.Root.Outlines = outlines
    pdf.save(os.path.join(out, 'signed.pdf'), min_version='1.7')


def write_struct(out):
    pdf = base(1)
    page = pdf.pages[0].obj
    used = pdf.make_stream(b'/P <</MCID 0>> BDC 0 1 0 rg 10 10 50 50 re f EMC', Type=Name.XObject,
                           Subtype=Name.Form, BBox=Array([0, 0, 100, 100]))
    unused = pdf.make_stream(b'/P <</MCID 0>> BDC 0 0 0 rg 0 0 5 5 re f EMC', Type=Name.XObject,
                             Subtype=Name.Form, BBox=Array([0, 0, 100, 100]))
    page.Resources.XObject = Dictionary(Fm0=used)
    page.Contents = pdf.make_stream(b'/P <</MCID 0>> BDC BT /F1 18 Tf 30 300 Td (Tagged) Tj ET EMC '
                                    b'q 1 0 0 1 100 100 cm /Fm0 Do Q')
    page.StructParents = 0
    signed = sig_widget(pdf, page, 'Signed', [50, 200, 200, 260], True)
    signed.StructParent = 1
    page.Annots = Array([signed])
    pdf.Root.AcroForm = Dictionary(Fields=Array([signed]), SigFlags=3)
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    para = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=doc, Pg=page))
    para.K = Array([
        0,
        Dictionary(Type=Name.MCR, Pg=page, Stm=unused, MCID=0),
        Dictionary(Type=Name.MCR, Pg=page, Stm=used, MCID=0),
        Dictionary(Type=Name.OBJR, Pg=page, Obj=signed),
    ])
    doc.K = Array([para])
    root.K = doc
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([para]), 1, para])))
    root.ParentTreeNextKey = 2
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.save(os.path.join(out, 'struct.pdf'))


def write_pattern(out):
    pdf = base(1)
    page = pdf.pages[0].obj
    tile = pdf.make_stream(b'1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f', Type=Name.Pattern, PatternType=1,
                           PaintType=1, TilingType=1, BBox=Array([0, 0, 20, 20]), XStep=20, YStep=20,
                           Resources=Dictionary())
    page.Resources.Pattern = Dictionary(P0=tile)
    page.Contents = pdf.make_stream(b'/Pattern cs /P0 scn 20 20 200 200 re f')
    pdf.save(os.path.join(out, 'pattern.pdf'))


def write_forms(out):
    pdf = base(2)
    a = pdf.make_stream(b'0 0 1 rg 0 0 30 30 re f', Type=Name.XObject, Subtype=Name.Form,
                        BBox=Array([0, 0, 30, 30]), Resources=Dictionary())
    b = pdf.make_stream(b'BT /F1 12 Tf 0 40 Td (B) Tj ET /FA Do', Type=Name.XObject, Subtype=Name.Form,
                        BBox=Array([0, 0, 60, 60]))
    for n, page in enumerate(pdf.pages):
        page.obj.Resources.XObject = Dictionary(FA=a, FB=b)
        if n == 0:
            page.obj.Contents = pdf.make_stream(b'q 1 0 0 1 20 20 cm /FA Do Q q 1 0 0 1 80 20 cm /FA Do Q '
                                                b'q 1 0 0 1 150 150 cm /FB Do Q')
        else:
            page.obj.Contents = pdf.make_stream(b'q 1 0 0 1 50 50 cm /FA Do Q')
    pdf.save(os.path.join(out, 'forms.pdf'))


def write_chain(out, n=30000):
    # Far past the content bound (64 forms) and the walk's deferral depth (256); a walk
    # that recursed per form would need over 100,000 frames (form, resources, XObject
    # dictionary), more than any stack holds under the sanitizers. Written by hand:
    # pikepdf would take long for so many streams.
    objects = []
    objects.append(b'<< /Type /Catalog /Pages 2 0 R >>')
    objects.append(b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>')
    objects.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R '
                   b'/Resources << /XObject << /X 5 0 R >> >> >>')
    page = b'0 0 1 rg 10 10 50 50 re f /X Do'
    objects.append(b'<< /Length %d >>\nstream\n%s\nendstream' % (len(page), page))
    for i in range(n):
        number = 5 + i
        if i + 1 < n:
            content = b'/X Do'
            resources = b'/Resources << /XObject << /X %d 0 R >> >>' % (number + 1)
        else:
            content = b'1 0 0 rg 100 100 40 40 re f'
            resources = b'/Resources << >>'
        objects.append(b'<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] %s /Length %d >>\nstream\n%s\nendstream'
                       % (resources, len(content), content))
    data = bytearray(b'%PDF-1.7\n')
    offsets = []
    for k, body in enumerate(objects):
        offsets.append(len(data))
        data += b'%d 0 obj\n' % (k + 1) + body + b'\nendobj\n'
    xref = len(data)
    data += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        data += b'%010d 00000 n \n' % offset
    data += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    with open(os.path.join(out, 'chain.pdf'), 'wb') as f:
        f.write(data)


WRITERS = {
    'signed.pdf': write_signed,
    'struct.pdf': write_struct,
    'pattern.pdf': write_pattern,
    'forms.pdf': write_forms,
    'chain.pdf': write_chain,
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in sys.argv[2:] or WRITERS:
        WRITERS[name](out)


if __name__ == '__main__':
    main()
