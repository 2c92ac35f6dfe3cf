#!/usr/bin/python3
"""Writes the inputs of the transparency test's tests into a folder: pdftransparency_fixtures.py DIR.

cases.pdf     one page per case, each named by its /CaseName string; every page paints a
              blue background and then uses what its resources hold, so that a renderer
              that drops transparency paints a transparent page differently.
deep.pdf      one page whose form XObject opens a chain of 30,000 nested forms, the last
              with a graphics state of alpha 0.5.
lattice.pdf   two pages over a lattice of 64 levels of two forms each, every form naming
              both forms of the next level (2^64 paths): page 1 opaque throughout, page 2
              with a transparent graphics state in one form of the last level.
alpha.pdf     reportlab: page 1 a rectangle filled with alpha 0.5, page 2 opaque.
rgba.pdf      img2pdf: an RGB image with an alpha channel (a soft mask).
rgb.pdf       img2pdf: an RGB image without alpha.
"""
import io
import os
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String

BACKGROUND = b'0 0 1 rg 0 0 100 100 re f '
RED = b'1 0 0 rg 20 20 60 60 re f '


class Writer:
    def __init__(self):
        self.pdf = pikepdf.new()
        self.root = self.pdf.Root.Pages
        self.root.Kids = Array()
        self.root.Count = 0

    def stream(self, data, **entries):
        s = pikepdf.Stream(self.pdf, data)
        for k, v in entries.items():
            s[Name('/' + k)] = v
        return s

    def form(self, content, resources=None, group=None):
        f = self.stream(content, Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 100, 100]))
        if resources is not None:
            f.Resources = resources
        if group is not None:
            f.Group = group
        return f

    def gs(self, **entries):
        d = Dictionary(Type=Name.ExtGState)
        for k, v in entries.items():
            d[Name('/' + k)] = v
        return self.pdf.make_indirect(d)

    def page(self, name, content, resources=None, parent=None, **extra):
        parent = parent if parent is not None else self.root
        p = Dictionary(Type=Name.Page, Parent=parent, MediaBox=Array([0, 0, 100, 100]),
                       Contents=self.stream(BACKGROUND + content), CaseName=String(name))
        if resources is not None:
            p.Resources = resources
        for k, v in extra.items():
            p[Name('/' + k)] = v
        p = self.pdf.make_indirect(p)
        parent.Kids.append(p)
        node = parent
        while True:
            node.Count = int(node.Count) + 1
            if '/Parent' not in node:
                break
            node = node.Parent
        return p

    def save(self, path):
        self.pdf.save(path)


def gs_page(w, name, **entries):
    w.page(name, b'/G1 gs ' + RED + b'0 1 0 RG 4 w 10 10 80 80 re S',
           Dictionary(ExtGState=Dictionary(G1=w.gs(**entries))))


def type3(w, resources=None, proc=b'10 0 d0 0 0 10 10 re f', proc_entries=None):
    proc = w.stream(proc, **(proc_entries or {}))
    f = Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 10, 10]),
                   FontMatrix=Array([0.1, 0, 0, 0.1, 0, 0]), CharProcs=Dictionary(a=proc),
                   Encoding=Dictionary(Type=Name.Encoding, Differences=Array([97, Name.a])),
                   FirstChar=97, LastChar=97, Widths=Array([10]))
    if resources is not None:
        f.Resources = resources
    return w.pdf.make_indirect(f)


TEXT = b'BT /T1 40 Tf 20 20 Td (aa) Tj ET'


def write_cases(path):
    w = Writer()
    w.page('plain', RED)
    gs_page(w, 'ca-0.99', ca=0.99)
    gs_page(w, 'ca-1-CA-1', ca=1, CA=1)
    gs_page(w, 'bm-normal', BM=Name.Normal)
    gs_page(w, 'bm-multiply', BM=Name.Multiply)
    gs_page(w, 'bm-array-multiply', BM=Array([Name.Multiply]))
    gs_page(w, 'bm-array-normal', BM=Array([Name.Normal]))
    gs_page(w, 'bm-array-compatible', BM=Array([Name.Compatible]))
    gs_page(w, 'bm-array-two', BM=Array([Name.Multiply, Name.Screen]))
    gs_page(w, 'smask-none', SMask=Name('/None'))
    mask = w.form(b'0.5 g 0 0 100 100 re f', group=Dictionary(S=Name.Transparency, CS=Name.DeviceGray))
    gs_page(w, 'smask-dict', SMask=Dictionary(Type=Name.Mask, S=Name.Luminosity, G=mask))
    gs_page(w, 'CA-0.5', CA=0.5)
    gs_page(w, 'ca-string', ca=String('0.5'))
    gs_page(w, 'lw-only', LW=3)

    def image(**entries):
        return w.stream(zlib.compress(b'\xff\x00\x00' * 4), Type=Name.XObject, Subtype=Name.Image, Width=2,
                        Height=2, ColorSpace=Name.DeviceRGB, BitsPerComponent=8, Filter=Name.FlateDecode,
                        **entries)

    def image_page(name, img):
        w.page(name, b'q 60 0 0 60 20 20 cm /Im1 Do Q', Dictionary(XObject=Dictionary(Im1=img)))

    image_page('image-plain', image())
    image_page('image-smaskindata-1', image(SMaskInData=1))
    image_page('image-smaskindata-0', image(SMaskInData=0))
    smask = w.stream(b'\x80\x80\x80\x80', Type=Name.XObject, Subtype=Name.Image, Width=2, Height=2,
                     ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    image_page('image-smask', image(SMask=smask))

    def form_page(name, form, **extra):
        w.page(name, b'/Fm1 Do', Dictionary(XObject=Dictionary(Fm1=form)), **extra)

    form_page('form-plain', w.form(RED))
    form_page('form-group', w.form(RED, group=Dictionary(Type=Name.Group, S=Name.Transparency)))
    form_page('form-group-other', w.form(RED, group=Dictionary(Type=Name.Group, S=Name.Other)))
    form_page('form-gs', w.form(b'/G1 gs ' + RED, Dictionary(ExtGState=Dictionary(G1=w.gs(ca=0.5)))))
    selfform = w.form(RED)
    selfform.Resources = Dictionary(XObject=Dictionary(Me=selfform))
    form_page('form-self', selfform)
    # A form that names itself, then a transparent one: the walk goes on past the cycle.
    # (Keys are written sorted: Me comes before Next.)
    selfthen = w.form(b'/Next Do')
    selfthen.Resources = Dictionary(XObject=Dictionary(Me=selfthen, Next=w.form(
        b'/G1 gs ' + RED, Dictionary(ExtGState=Dictionary(G1=w.gs(ca=0.5))))))
    form_page('form-self-then-gs', selfthen)
    a = w.form(RED)
    b = w.form(RED, Dictionary(XObject=Dictionary(A=a)))
    a.Resources = Dictionary(XObject=Dictionary(B=b))
    form_page('form-mutual', a)
    inner = w.form(b'/G1 gs ' + RED, Dictionary(ExtGState=Dictionary(G1=w.gs(BM=Name.Screen))))
    middle = w.form(b'/Fm3 Do', Dictionary(XObject=Dictionary(Fm3=inner)))
    form_page('form-nested-3', w.form(b'/Fm2 Do', Dictionary(XObject=Dictionary(Fm2=middle))))
    form_page('xobject-subtype-ps', w.stream(b'', Type=Name.XObject, Subtype=Name.PS))
    form_page('xobject-no-subtype', w.stream(b'', Type=Name.XObject))

    # Annotations: only the appearance holds the transparency.
    def annot_page(name, ap, **entries):
        annot = Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([10, 10, 90, 90]), F=4, AP=ap)
        for k, v in entries.items():
            annot[Name('/' + k)] = v
        w.page(name, RED, Annots=Array([w.pdf.make_indirect(annot)]))

    def tform():
        return w.form(b'/G1 gs 0 1 0 rg 0 0 100 100 re f', Dictionary(ExtGState=Dictionary(G1=w.gs(ca=0.5))))

    def oform():
        return w.form(b'0 1 0 rg 0 0 100 100 re f')

    annot_page('annot-normal', Dictionary(N=tform()))
    annot_page('annot-opaque', Dictionary(N=oform()))
    annot_page('annot-rollover', Dictionary(N=oform(), R=tform()))
    annot_page('annot-state-off', Dictionary(N=Dictionary(On=tform(), Off=oform())), AS=Name.Off)
    annot_page('annot-states-opaque', Dictionary(N=Dictionary(On=oform(), Off=oform())), AS=Name.Off)

    w.page('page-group', RED, Group=Dictionary(Type=Name.Group, S=Name.Transparency, CS=Name.DeviceRGB))

    shading = Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([0, 0, 100, 0]),
                         Function=Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 0, 0]),
                                             C1=Array([0, 1, 0]), N=1))
    spattern = w.pdf.make_indirect(Dictionary(Type=Name.Pattern, PatternType=2, Shading=shading,
                                              ExtGState=Dictionary(ca=0.5)))
    w.page('pattern-shading-gs', b'/Pattern cs /P1 scn 20 20 60 60 re f', Dictionary(Pattern=Dictionary(P1=spattern)))

    def tiling(content, resources):
        return w.stream(content, Type=Name.Pattern, PatternType=1, PaintType=1, TilingType=1,
                        BBox=Array([0, 0, 20, 20]), XStep=20, YStep=20, Resources=resources)

    w.page('pattern-tiling-gs', b'/Pattern cs /P1 scn 20 20 60 60 re f', Dictionary(Pattern=Dictionary(
        P1=tiling(b'/G1 gs 1 0 0 rg 0 0 10 10 re f', Dictionary(ExtGState=Dictionary(G1=w.gs(ca=0.5)))))))
    w.page('pattern-tiling-plain', b'/Pattern cs /P1 scn 20 20 60 60 re f', Dictionary(Pattern=Dictionary(
        P1=tiling(b'1 0 0 rg 0 0 10 10 re f', Dictionary()))))

    def font_page(name, font):
        w.page(name, TEXT, Dictionary(Font=Dictionary(T1=font)))

    font_page('type3-plain', type3(w))
    font_page('type3-gs', type3(w, Dictionary(ExtGState=Dictionary(G1=w.gs(CA=0.5))),
                                proc=b'10 0 d0 /G1 gs 0 0 10 10 re f'))
    font_page('type3-proc-group', type3(w, proc_entries={'Group': Dictionary(S=Name.Transparency)}))
    font_page('type3-proc-resources', type3(w, proc=b'10 0 d0 /G1 gs 0 0 10 10 re f', proc_entries={
        'Resources': Dictionary(ExtGState=Dictionary(G1=w.gs(ca=0.25)))}))
    me = type3(w)
    me.Resources = Dictionary(Font=Dictionary(Me=me))
    font_page('type3-self', me)
    f1 = type3(w)
    f2 = type3(w, Dictionary(Font=Dictionary(Other=f1)))
    f1.Resources = Dictionary(Font=Dictionary(Other=f2))
    font_page('type3-mutual', f1)
    f3 = type3(w)
    f3.Resources = Dictionary(Font=Dictionary(Me=f3, Other=type3(w, Dictionary(
        ExtGState=Dictionary(G1=w.gs(ca=0.5))), proc=b'10 0 d0 /G1 gs 0 0 10 10 re f')))
    font_page('type3-self-then-gs', f3)
    # A form naming a Type 3 font whose glyph procedure's resources name the form.
    loopform = w.form(RED)
    loopfont = type3(w)
    proc = loopfont.CharProcs.a
    proc.Resources = Dictionary(XObject=Dictionary(Back=loopform))
    loopform.Resources = Dictionary(Font=Dictionary(T1=loopfont))
    form_page('form-font-loop', loopform)
    font_page('type1-font', w.pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1,
                                                           BaseFont=Name.Helvetica)))

    # Resources inherited from an intermediate page-tree node.
    node = w.pdf.make_indirect(Dictionary(Type=Name.Pages, Parent=w.root, Kids=Array(), Count=0,
                                          Resources=Dictionary(ExtGState=Dictionary(G1=w.gs(ca=0.5)))))
    w.root.Kids.append(node)
    w.page('inherited-gs', b'/G1 gs ' + RED, parent=node)
    w.save(path)


def write_deep(path, depth=30000):
    # Deep enough that a walk recursing per form (form, resources, XObject dictionary)
    # would need over 100,000 frames, more than any stack holds under the sanitizers.
    # Written directly: so many streams are too slow to build object by object.
    objects = [b'<</Type/Catalog/Pages 2 0 R>>',
               b'<</Type/Pages/Kids[3 0 R]/Count 1>>',
               b'<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R'
               b'/Resources<</XObject<</Fm1 %d 0 R>>>>/CaseName(deep)>>' % (depth + 5)]
    objects.append(b'<</Length 7>>stream\n/Fm1 Do\nendstream')
    objects.append(b'<</Type/ExtGState/ca 0.5>>')
    form = b'<</Type/XObject/Subtype/Form/BBox[0 0 100 100]/Resources<<%s>>/Length %d>>stream\n%s\nendstream'
    objects.append(form % (b'/ExtGState<</G1 5 0 R>>', len(b'/G1 gs ' + RED), b'/G1 gs ' + RED))
    for n in range(7, depth + 6):
        objects.append(form % (b'/XObject<</X %d 0 R>>' % (n - 1), 5, b'/X Do'))
    out = bytearray(b'%PDF-1.7\n')
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % (i + 1) + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for off in offsets:
        out += b'%010d 00000 n \n' % off
    out += b'trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    with open(path, 'wb') as f:
        f.write(out)


def write_lattice(path, levels=64):
    w = Writer()
    for transparent in (False, True):
        row = [w.form(RED), w.form(b'/G1 gs ' + RED, Dictionary(ExtGState=Dictionary(
            G1=w.gs(ca=0.5 if transparent else 1))))]
        for _ in range(levels - 1):
            res = Dictionary(XObject=Dictionary(A=row[0], B=row[1]))
            row = [w.form(RED, res), w.form(RED, res)]
        w.page('lattice-' + ('gs' if transparent else 'plain'), b'/Fm1 Do',
               Dictionary(XObject=Dictionary(Fm1=row[0], Fm2=row[1])))
    w.save(path)


def write_reportlab(path):
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(path, pagesize=(100, 100))
    c.setFillColorRGB(0, 0, 1)
    c.rect(0, 0, 100, 100, fill=1, stroke=0)
    c.setFillColorRGB(1, 0, 0)
    c.setFillAlpha(0.5)
    c.rect(20, 20, 60, 60, fill=1, stroke=0)
    c.showPage()
    c.setFillColorRGB(0, 0, 1)
    c.rect(0, 0, 100, 100, fill=1, stroke=0)
    c.setFillColorRGB(1, 0, 0)
    c.rect(20, 20, 60, 60, fill=1, stroke=0)
    c.showPage()
    c.save()


def write_img2pdf(folder):
    import img2pdf
    from PIL import Image
    for name, mode, colour in (('rgba', 'RGBA', (255, 0, 0, 128)), ('rgb', 'RGB', (255, 0, 0))):
        im = Image.new(mode, (16, 16), colour)
        for x in range(8):
            im.putpixel((x, x), (0, 255, 0, 255) if mode == 'RGBA' else (0, 255, 0))
        data = io.BytesIO()
        im.save(data, 'PNG')
        with open(os.path.join(folder, name + '.pdf'), 'wb') as out:
            out.write(img2pdf.convert(data.getvalue()))


def main():
    out = sys.argv[1]
    write_cases(os.path.join(out, 'cases.pdf'))
    write_deep(os.path.join(out, 'deep.pdf'))
    write_lattice(os.path.join(out, 'lattice.pdf'))
    write_reportlab(os.path.join(out, 'alpha.pdf'))
    write_img2pdf(out)


if __name__ == '__main__':
    main()
