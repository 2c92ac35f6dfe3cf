#!/usr/bin/python3
"""Inputs and checks of the document copier tests.

pdfcopier_fixtures.py DIR     writes into DIR:
text.pdf      reportlab: three pages of text in Helvetica (not embedded) and DejaVu Sans
              (embedded), a filled tiling pattern, a form XObject, a link.
annots.pdf    pikepdf: a page whose resources hold unused entries, contents split into two
              streams, a square annotation with its own appearance stream, a page painted
              with a tiling pattern, and an inherited Rotate and Resources.
rotate.pdf    pikepdf: pages rotated -90, 450, 360, 0 and 2147483600 (inherited through
              the page tree node), and one page without CropBox and MediaBox.
type3.pdf     pikepdf: two Type 3 fonts whose glyph procedures use different resources
              (one an ExtGState, one an image XObject), plus one without Resources.
pdfa2b.pdf    pikepdf: one text page claiming PDF/A-2b in its XMP.
pdfa1b.pdf    pikepdf: the same claiming PDF/A-1b, PDF 1.4.
pdf14.pdf     pikepdf: one text page, PDF 1.4.
broken.pdf    pikepdf: a page without Resources whose content names a missing font, has an
              unknown operator and unbalanced saves; a form that invokes itself; a page
              whose Contents is a number, with an appearance state that is no stream; a
              Type 3 glyph painting a form that shows text in that same font.

pdfcopier_fixtures.py --bench FILE N
              writes N pages of text (40 lines each, Helvetica and embedded DejaVu Sans).

pdfcopier_fixtures.py --check FILE
              prints one line per content stream that is not a single Flate stream or
              whose resources differ from what its content uses; then "checked N".
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'


def write_text(out):
    from reportlab.lib.colors import Color
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont('DejaVu', DEJAVU))
    c = canvas.Canvas(out, pagesize=(400, 500))
    for n in range(3):
        c.setFont('Helvetica', 14)
        c.drawString(30, 450, 'Page %d in Helvetica, not embedded' % (n + 1))
        c.setFont('DejaVu', 12)
        c.drawString(30, 420, 'Embedded DejaVu: \u00e4\u00f6\u00fc \u20ac %d' % n)
        c.setFillColor(Color(0.2, 0.4, 0.8, alpha=0.5))
        c.rect(30, 300, 200, 80, fill=1, stroke=0)
        c.setFillColor(Color(0, 0, 0))
        c.beginForm('box%d' % n)
        c.setStrokeColorRGB(1, 0, 0)
        c.rect(10, 10, 50, 50)
        c.endForm()
        c.doForm('box%d' % n)
        c.linkURL('https://example.org/%d' % n, (30, 440, 200, 470))
        c.showPage()
    c.save()


def font(pdf):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))


def pattern(pdf):
    return pdf.make_stream(b'0 0 1 rg 0 0 5 5 re f 1 0 0 rg 5 5 5 5 re f', Type=Name.Pattern, PatternType=1,
                           PaintType=1, TilingType=1, BBox=Array([0, 0, 10, 10]), XStep=10, YStep=10,
                           Resources=Dictionary(ProcSet=Array([Name.PDF])))


def write_annots(out):
    pdf = pikepdf.new()
    f = font(pdf)
    gs = pdf.make_indirect(Dictionary(Type=Name.ExtGState, CA=0.5))
    shared = Dictionary(Font=Dictionary(F1=f, Unused=f), ExtGState=Dictionary(G=gs, G2=gs),
                        ProcSet=Array([Name.PDF, Name.Text]))
    node = pdf.Root.Pages
    node.Rotate = 90
    node.Resources = shared
    p1 = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=node, MediaBox=Array([0, 0, 300, 400]),
                                      Contents=Array([pdf.make_stream(b'BT /F1 18 Tf 30 300 Td (Split contents)'),
                                                      pdf.make_stream(b'Tj ET /G gs 0 0 1 rg 20 20 50 50 re f')])))
    ap = pdf.make_stream(b'/GA gs 1 0 0 RG 4 w 2 2 96 46 re S BT /FA 10 Tf 10 20 Td (Note) Tj ET', Type=Name.XObject,
                         Subtype=Name.Form, BBox=Array([0, 0, 100, 50]),
                         Resources=Dictionary(Font=Dictionary(FA=f, FB=f), ExtGState=Dictionary(GA=gs)))
    annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([100, 100, 200, 150]),
                                         F=4, P=p1, AP=Dictionary(N=ap)))
    p1.Annots = Array([annot])
    p2 = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=node, MediaBox=Array([0, 0, 300, 400]), Rotate=0,
                                      CropBox=Array([10, 10, 290, 390]),
                                      Resources=Dictionary(Pattern=Dictionary(P0=pattern(pdf))),
                                      Contents=pdf.make_stream(b'/Pattern cs /P0 scn 20 20 200 200 re f')))
    node.Kids = Array([p1, p2])
    node.Count = 2
    pdf.save(out)


def write_rotate(out):
    pdf = pikepdf.new()
    f = font(pdf)
    res = Dictionary(Font=Dictionary(F1=f))
    for n, rotate in enumerate([-90, 450, 360, 0]):
        content = b'BT /F1 18 Tf 30 300 Td (Rotate %d) Tj ET' % rotate
        page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 400]), Resources=res,
                          Contents=pdf.make_stream(content))
        if rotate:
            page.Rotate = rotate
        pdf.pages.append(pikepdf.Page(pdf.make_indirect(page)))
    # A node of its own carries a rotation near the 32-bit limit.
    root = pdf.Root.Pages
    node = pdf.make_indirect(Dictionary(Type=Name.Pages, Parent=root, Rotate=2147483600, Count=1))
    big = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=node, MediaBox=Array([0, 0, 300, 400]), Resources=res,
                                       Contents=pdf.make_stream(b'BT /F1 18 Tf 30 300 Td (Big) Tj ET')))
    node.Kids = Array([big])
    bare = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=root, Resources=res,
                                        Contents=pdf.make_stream(b'BT /F1 18 Tf 30 700 Td (No boxes) Tj ET')))
    root.Kids = Array(list(root.Kids) + [node, bare])
    root.Count = 6
    pdf.save(out)


def glyph(pdf, body):
    return pdf.make_stream(b'1000 0 0 0 750 750 d1 ' + body)


def write_type3(out):
    pdf = pikepdf.new()
    gs = pdf.make_indirect(Dictionary(Type=Name.ExtGState, ca=0.6))
    image = pdf.make_stream(b'\x00\xff\xff\x00', Type=Name.XObject, Subtype=Name.Image, Width=2, Height=2,
                            ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    common = dict(Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 750, 750]),
                  FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), FirstChar=65, LastChar=66, Widths=Array([1000, 1000]),
                  Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name.a, Name.b])))
    fa = pdf.make_indirect(Dictionary(
        CharProcs=Dictionary(a=glyph(pdf, b'/G gs 0 0 750 750 re f'), b=glyph(pdf, b'0 0 375 750 re f')),
        Resources=Dictionary(ExtGState=Dictionary(G=gs, Spare=gs), XObject=Dictionary(I=image)), **common))
    fb = pdf.make_indirect(Dictionary(
        CharProcs=Dictionary(a=glyph(pdf, b'q 750 0 0 750 0 0 cm /I Do Q'), b=glyph(pdf, b'0 0 750 375 re f')),
        Resources=Dictionary(ExtGState=Dictionary(G=gs), XObject=Dictionary(I=image)), **common))
    fc = pdf.make_indirect(Dictionary(
        CharProcs=Dictionary(a=glyph(pdf, b'0 0 750 750 re f'), b=glyph(pdf, b'0 0 200 200 re f')), **common))
    content = b'BT /TA 40 Tf 20 300 Td (AB) Tj /TB 40 Tf 20 200 Td (AB) Tj /TC 40 Tf 20 100 Td (AB) Tj ET'
    page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 400]),
                      Resources=Dictionary(Font=Dictionary(TA=fa, TB=fb, TC=fc)), Contents=pdf.make_stream(content))
    pdf.pages.append(pikepdf.Page(pdf.make_indirect(page)))
    pdf.save(out)


def simple(version):
    pdf = pikepdf.new()
    f = font(pdf)
    page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 400]), Resources=Dictionary(Font=Dictionary(F1=f)),
                      Contents=pdf.make_stream(b'BT /F1 18 Tf 30 300 Td (Version %s) Tj ET' % version.encode()))
    pdf.pages.append(pikepdf.Page(pdf.make_indirect(page)))
    return pdf


def write_pdfa2b(out):
    pdf = simple('A-2b')
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta['pdfaid:part'] = '2'
        meta['pdfaid:conformance'] = 'B'
    pdf.save(out, min_version='1.7')


def write_pdfa1b(out):
    pdf = simple('A-1b')
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta['pdfaid:part'] = '1'
        meta['pdfaid:conformance'] = 'B'
    pdf.save(out, force_version='1.4')


def write_pdf14(out):
    simple('1.4').save(out, force_version='1.4')


def write_broken(out):
    pdf = pikepdf.new()
    pdf.pages.append(pikepdf.Page(pdf.make_indirect(Dictionary(
        Type=Name.Page, MediaBox=Array([0, 0, 300, 400]),
        Contents=pdf.make_stream(b'q q q BT /F9 12 Tf 10 10 Td (x) Tj ET foo 1 0 0 RG 0 0 m 100 100 l S Q')))))
    selfish = pdf.make_stream(b'0 1 0 rg 0 0 50 50 re f /Me Do', Type=Name.XObject, Subtype=Name.Form,
                              BBox=Array([0, 0, 100, 100]))
    selfish.Resources = Dictionary(XObject=Dictionary(Me=selfish))
    pdf.pages.append(pikepdf.Page(pdf.make_indirect(Dictionary(
        Type=Name.Page, MediaBox=Array([0, 0, 300, 400]), Resources=Dictionary(XObject=Dictionary(S=selfish)),
        Contents=pdf.make_stream(b'/S Do')))))
    page = pdf.make_indirect(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 400]), Contents=7))
    annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([10, 10, 50, 50]), P=page,
                                         AP=Dictionary(N=Dictionary(On=5, Off=Name.Off)), AS=Name.On))
    page.Annots = Array([annot])
    pdf.pages.append(pikepdf.Page(page))
    common = dict(Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 750, 750]),
                  FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), FirstChar=65, LastChar=65, Widths=Array([1000]),
                  Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name.a])))
    t3 = pdf.make_indirect(Dictionary(**common))
    inner = pdf.make_stream(b'BT /T 10 Tf (A) Tj ET', Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 750, 750]),
                            Resources=Dictionary(Font=Dictionary(T=t3)))
    t3.CharProcs = Dictionary(a=glyph(pdf, b'/X Do 0 0 100 100 re f'))
    t3.Resources = Dictionary(XObject=Dictionary(X=inner))
    pdf.pages.append(pikepdf.Page(pdf.make_indirect(Dictionary(
        Type=Name.Page, MediaBox=Array([0, 0, 300, 400]), Resources=Dictionary(Font=Dictionary(T=t3)),
        Contents=pdf.make_stream(b'BT /T 40 Tf 20 200 Td (AA) Tj ET')))))
    pdf.save(out)


# --- The check ----------------------------------------------------------------------------

CATEGORY = {'Tf': 'Font', 'Do': 'XObject', 'gs': 'ExtGState', 'sh': 'Shading'}
DEVICE = {'DeviceGray', 'DeviceRGB', 'DeviceCMYK', 'Pattern', 'G', 'RGB', 'CMYK'}


def used(stream):
    names = {}
    for operands, operator in pikepdf.parse_content_stream(stream):
        op = str(operator)
        if op in CATEGORY and operands and isinstance(operands[0], Name):
            names.setdefault(CATEGORY[op], set()).add(str(operands[0])[1:])
        elif op in ('cs', 'CS') and operands and str(operands[0])[1:] not in DEVICE:
            names.setdefault('ColorSpace', set()).add(str(operands[0])[1:])
        elif op in ('scn', 'SCN') and operands and isinstance(operands[-1], Name):
            names.setdefault('Pattern', set()).add(str(operands[-1])[1:])
        elif op in ('BDC', 'DP') and len(operands) > 1 and isinstance(operands[1], Name):
            names.setdefault('Properties', set()).add(str(operands[1])[1:])
    return names


def held(resources):
    names = {}
    if resources is None:
        return names
    for key in resources.keys():
        value = resources[key]
        names[key[1:]] = set(k[1:] for k in value.keys()) if isinstance(value, Dictionary) else {'?'}
    return names


def check(path):
    pdf = pikepdf.open(path)
    problems = []
    count = 0

    def one(label, stream, resources, usage=None):
        nonlocal count
        count += 1
        if not isinstance(stream, pikepdf.Stream):
            problems.append('%s: not a single stream' % label)
            return
        if stream.get('/Filter') != Name.FlateDecode:
            problems.append('%s: filter %r' % (label, stream.get('/Filter')))
        u = usage if usage is not None else used(stream)
        h = held(resources)
        if u != h:
            problems.append('%s: uses %s, holds %s' % (label, sorted((k, sorted(v)) for k, v in u.items()),
                                                        sorted((k, sorted(v)) for k, v in h.items())))

    seen = set()
    for n, page in enumerate(pdf.pages):
        one('page %d' % (n + 1), page.obj.get('/Contents'), page.obj.get('/Resources'))
    for obj in pdf.objects:
        if not isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream)):
            continue
        if obj.objgen in seen:
            continue
        seen.add(obj.objgen)
        if isinstance(obj, pikepdf.Stream) and obj.get('/Subtype') == Name.Form:
            one('form %d' % obj.objgen[0], obj, obj.get('/Resources'))
        elif isinstance(obj, pikepdf.Stream) and obj.get('/PatternType') == 1:
            one('pattern %d' % obj.objgen[0], obj, obj.get('/Resources'))
        elif obj.get('/Subtype') == Name.Type3:
            usage = {}
            for key in obj.CharProcs.keys():
                proc = obj.CharProcs[key]
                if proc.get('/Filter') != Name.FlateDecode:
                    problems.append('glyph %s of %d: filter %r' % (key, obj.objgen[0], proc.get('/Filter')))
                for k, v in used(proc).items():
                    usage.setdefault(k, set()).update(v)
            count += 1
            if '/Resources' not in obj:
                problems.append('type3 %d: no Resources' % obj.objgen[0])
            elif usage != held(obj.Resources):
                problems.append('type3 %d: uses %s, holds %s' % (obj.objgen[0], usage, held(obj.Resources)))
    for p in problems:
        print(p)
    print('checked %d' % count)


def write_bench(out, count):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont('DejaVu', DEJAVU))
    c = canvas.Canvas(out, pagesize=(595, 842))
    for n in range(count):
        for line in range(40):
            c.setFont('DejaVu' if line % 2 else 'Helvetica', 11)
            c.drawString(40, 800 - 19 * line, 'Page %d line %d: the quick brown fox jumps over the lazy dog %d'
                         % (n + 1, line + 1, n * line))
        c.showPage()
    c.save()


def main():
    if sys.argv[1] == '--check':
        check(sys.argv[2])
        return
    if sys.argv[1] == '--bench':
        write_bench(sys.argv[2], int(sys.argv[3]))
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_text(os.path.join(out, 'text.pdf'))
    write_annots(os.path.join(out, 'annots.pdf'))
    write_rotate(os.path.join(out, 'rotate.pdf'))
    write_type3(os.path.join(out, 'type3.pdf'))
    write_pdfa2b(os.path.join(out, 'pdfa2b.pdf'))
    write_pdf14(os.path.join(out, 'pdf14.pdf'))
    write_pdfa1b(os.path.join(out, 'pdfa1b.pdf'))
    write_broken(os.path.join(out, 'broken.pdf'))


if __name__ == '__main__':
    main()
