#!/usr/bin/python3
"""Inputs and checks of the obfuscation tests.

obfuscation_fixtures.py DIR     writes into DIR:
a2b.pdf, a2a.pdf, a2u.pdf, plain.pdf
              reportlab: two pages of text in embedded DejaVu Sans, claiming PDF/A-2b,
              -2a, -2u in their XMP, or nothing.
helvetica.pdf reportlab: text in Helvetica (not embedded), claiming PDF/A-2b.
type3.pdf     pikepdf: "AB" in a Type 3 font with a ToUnicode map, claiming PDF/A-2b.
cid.pdf       pikepdf and fontTools: "ABBA" in a composite font (Identity-H, a subset of
              DejaVu Sans that keeps its glyph numbers, as CIDFontType2), claiming PDF/A-2b.
direct.pdf    pikepdf: two pages whose resources hold equal direct Type 3 font
              dictionaries, claiming PDF/A-2b.
actualtext.pdf
              pikepdf: a structure element with ActualText and Alt, and a marked-content
              property list with ActualText, claiming PDF/A-2b.
ebill.pdf     pikepdf: the words of EBILL_WORDS in Info, XMP, outline titles, a note and a
              structure element, and a Type 3 glyph at code 0 named minus, claiming PDF/A-2b.
links.pdf     reportlab and pikepdf: a URI link, a link whose JavaScript calls
              app.launchURL, and a GoTo link whose Next array holds a URI action.
files.pdf     pikepdf: a file in the EmbeddedFiles tree and a file attachment annotation.
portfolio.pdf pikepdf: a collection with one embedded document.
scan.pdf      img2pdf and reportlab: a scanned page with invisible (mode 3) text over it,
              then visible text placed after it by line moves, claiming PDF/A-2b.
encrypted.pdf pikepdf: plain.pdf with user password "user" and owner password "owner".
xfa.pdf       pikepdf: an XFA form that needs rendering.
signed.pdf    plain.pdf signed as the signature tests sign (openssl cms), then a later revision
              that gives the signed widget a visible appearance (a filled box).

ebill-forms.pdf
              pikepdf: the words of FORM_WORDS in form fields (value, default value, name,
              tooltip, mapping name, choice options, button caption) with appearances,
              page-label prefixes, a layer's name, order label and configuration, document
              and field JavaScript and an article thread's title, claiming PDF/A-2b.

obfuscation_fixtures.py --words, --form-words
              prints EBILL_WORDS or FORM_WORDS, one a line.

obfuscation_fixtures.py --inspect FILE EXPR
              prints repr(eval(EXPR)) with pdf the opened file (password in $PDFPW).
"""
import io
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'


def claim(path, part, conformance):
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta['pdfaid:part'] = str(part)
            meta['pdfaid:conformance'] = conformance
        pdf.save(path)


def text_doc(out, font='DejaVu'):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont('DejaVu', DEJAVU))
    c = canvas.Canvas(out, pagesize=(400, 300))
    for n in range(2):
        c.setFont(font, 16)
        c.drawString(30, 250, 'AB Invoice %d' % (n + 1))
        c.drawString(30, 220, 'Total: 1234.56 EUR \u00e4\u00f6\u00fc')
        c.showPage()
    c.save()


def glyph(pdf, body):
    return pdf.make_stream(b'1000 0 0 0 750 750 d1 ' + body)


def type3_font(pdf, indirect=True):
    tounicode = pdf.make_stream(
        b'/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3 def '
        b'1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0041> <42> <0042> endbfchar '
        b'endcmap CMapName currentdict /CMap defineresource pop end end')
    font = Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 750, 750]),
                      FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), FirstChar=65, LastChar=66,
                      Widths=Array([1000, 1000]),
                      Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name.A, Name.B])),
                      CharProcs=Dictionary(A=glyph(pdf, b'0 0 750 750 re f'), B=glyph(pdf, b'0 0 375 750 re f')),
                      ToUnicode=tounicode)
    return pdf.make_indirect(font) if indirect else font


def page(pdf, content, resources, **extra):
    p = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 400]), Resources=resources,
                   Contents=pdf.make_stream(content), **extra)
    pdf.pages.append(pikepdf.Page(pdf.make_indirect(p)))
    return pdf.pages[-1].obj


def write_type3(out):
    pdf = pikepdf.new()
    page(pdf, b'BT /T 40 Tf 20 300 Td (AB) Tj ET', Dictionary(Font=Dictionary(T=type3_font(pdf))))
    pdf.save(out)
    claim(out, 2, 'B')


def write_cid(out):
    from fontTools.ttLib import TTFont as FontFile
    font = FontFile(DEJAVU)
    cmap = font.getBestCmap()
    scale = 1000.0 / font['head'].unitsPerEm
    gids = [font.getGlyphID(cmap[ord(c)]) for c in 'AB']
    pdf = pikepdf.new()
    # The two glyphs only, at their own glyph numbers (CIDToGIDMap Identity).
    from fontTools import subset
    options = subset.Options()
    options.retain_gids = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord('A'), ord('B')])
    small = FontFile(DEJAVU)
    subsetter.subset(small)
    data = io.BytesIO()
    small.save(data)
    program = pdf.make_stream(data.getvalue())
    descriptor = pdf.make_indirect(Dictionary(Type=Name.FontDescriptor, FontName=Name.DejaVuSans, Flags=32,
                                              FontBBox=Array([-1021, -463, 1793, 1232]), ItalicAngle=0,
                                              Ascent=928, Descent=-236, CapHeight=729, StemV=80,
                                              FontFile2=program))
    widths = Array()
    for gid in gids:
        widths.extend([gid, Array([round(font['hmtx'][font.getGlyphName(gid)][0] * scale)])])
    descendant = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name.DejaVuSans,
                                              CIDSystemInfo=Dictionary(Registry=String('Adobe'),
                                                                       Ordering=String('Identity'), Supplement=0),
                                              FontDescriptor=descriptor, CIDToGIDMap=Name.Identity, W=widths))
    type0 = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name.DejaVuSans,
                                         Encoding=Name('/Identity-H'), DescendantFonts=Array([descendant])))
    codes = b''.join(gid.to_bytes(2, 'big') for gid in (gids[0], gids[1], gids[1], gids[0]))
    page(pdf, b'BT /C 36 Tf 20 300 Td <' + codes.hex().encode() + b'> Tj ET', Dictionary(Font=Dictionary(C=type0)))
    pdf.save(out)
    claim(out, 2, 'B')


def write_direct(out):
    pdf = pikepdf.new()
    # The same glyph procedures: the two direct dictionaries are equal.
    font = type3_font(pdf, indirect=False)
    for n in range(2):
        page(pdf, b'BT /T 40 Tf 20 300 Td (AB) Tj ET', Dictionary(Font=Dictionary(T=font)))
    pdf.save(out)
    claim(out, 2, 'B')


def write_actualtext(out, linked=False):
    """linked: a link's go-to action has the element as its structure destination (SD),
    so that the copy meets the element there before the structure tree."""
    pdf = pikepdf.new()
    props = pdf.make_indirect(Dictionary(ActualText=String('Hidden words'), MCID=1))
    # Inline property lists too: a span with ActualText (UTF-16BE), E and Alt, and a
    # marked-content point with ActualText.
    content = (b'/Span <</MCID 0>> BDC BT /T 40 Tf 20 300 Td (AB) Tj ET EMC '
               b'/Span /P0 BDC BT /T 40 Tf 20 200 Td (BA) Tj ET EMC '
               b'/Span <</Lang (en) /ActualText <FEFF0049006E006C0069006E006500200077006F007200640073> '
               b'/E (Expanded words) /Alt (Inline alternative) /Extra [/a <</b 1>>]>> BDC '
               b'BT /T 40 Tf 20 100 Td (AA) Tj ET EMC '
               b'/Point <</ActualText (Pointed words)>> DP')
    p = page(pdf, content, Dictionary(Font=Dictionary(T=type3_font(pdf)), Properties=Dictionary(P0=props)),
             StructParents=0)
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    elem = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Span, P=root, Pg=p, K=0,
                                        ActualText=String('Secret total'), Alt=String('Kept alternative')))
    root.K = Array([elem])
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([elem])])))
    if linked:
        action = Dictionary(S=Name.GoTo, D=Array([p, Name.Fit]), SD=Array([elem, Name.Fit]))
        p.Annots = Array([pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, F=4,
                                                       Rect=Array([20, 300, 80, 340]), A=action,
                                                       Border=Array([0, 0, 0])))])
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.save(out)
    claim(out, 2, 'B')


# Words that ebill.pdf holds outside its page content; an obfuscated copy must hold none.
EBILL_WORDS = ('Quixotic', 'Zephyrine', 'Wobbegong', 'Marzipane', 'Ocelotte', 'Pangolin', 'Tamarind',
               'Vermilion', 'Saffronia', 'Jacaranda', 'Kumquatio', 'Nebulosa')


def write_ebill(out):
    """Text everywhere a reader finds it besides the page: Info, XMP, outline titles, a note's
    contents, author and subject, a structure element's Alt, E and T, and a glyph at code 0
    that readers name from its glyph name (minus)."""
    w = EBILL_WORDS
    pdf = pikepdf.new()
    font = type3_font(pdf, indirect=False)
    font.FirstChar = 0
    font.LastChar = 66
    font.Widths = Array([1000] + [0] * 64 + [1000, 1000])
    font.Encoding = Dictionary(Type=Name.Encoding, Differences=Array([0, Name.minus, 65, Name.A, Name.B]))
    font.CharProcs.minus = glyph(pdf, b'0 300 750 150 re f')
    del font['/ToUnicode']
    content = b'/P <</MCID 0>> BDC BT /T 40 Tf 20 300 Td <004142> Tj ET EMC'
    p = page(pdf, content, Dictionary(Font=Dictionary(T=pdf.make_indirect(font))), StructParents=0)
    note = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([200, 300, 220, 320]),
                                        Contents=String(w[0] + ' note'), T=String(w[1]), Subj=String(w[2]),
                                        F=4))
    p.Annots = Array([note])
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    elem = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=root, Pg=p, K=0, Alt=String(w[3]),
                                        E=String(w[4]), T=String(w[5])))
    root.K = Array([elem])
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([elem])])))
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    with pdf.open_outline() as outline:
        top = pikepdf.OutlineItem(w[6] + ' summary', 0)
        top.children.append(pikepdf.OutlineItem(w[7], 0))
        outline.root.append(top)
    pdf.docinfo = pdf.make_indirect(Dictionary(Title=String(w[8]), Author=String(w[9]), Subject=String(w[10]),
                                               Keywords=String(w[11]), Creator=String(w[8] + ' writer')))
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta.load_from_docinfo(pdf.docinfo)
        meta['pdfaid:part'] = '2'
        meta['pdfaid:conformance'] = 'B'
    pdf.save(out)


# Words that ebill-forms.pdf holds in its form, page labels, layers, JavaScript and
# article threads; an obfuscated copy must hold none.
FORM_WORDS = ('Fandangoid', 'Gazpachio', 'Hornswoggle', 'Ivorybill', 'Jabberwock', 'Kerfuffle', 'Lollygag',
              'Mugwumpish', 'Nincompoop', 'Ogdoadic', 'Pettifog', 'Quibbleton', 'Rigmarole', 'Skedaddle',
              'Taradiddle', 'Umbrageous')


def write_ebill_forms(out):
    """Text outside the page content in the places a form-carrying bill has: a filled text
    field (value, default value, name, tooltip, mapping name) with its appearance, a
    choice field's options, a push button's caption, page-label prefixes, a layer's
    name with a label in the layer order and a named configuration, document-level and
    field JavaScript, and an article thread's title."""
    w = FORM_WORDS
    pdf = pikepdf.new()
    font = type3_font(pdf)
    resources = Dictionary(Font=Dictionary(T=font), Properties=Dictionary())
    ocg = pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String(w[0] + ' layer')))
    resources.Properties.L = ocg
    content = b'BT /T 40 Tf 20 300 Td (AB) Tj ET /OC /L BDC BT /T 40 Tf 20 200 Td (BA) Tj ET EMC'
    p1 = page(pdf, content, resources)
    page(pdf, b'BT /T 40 Tf 20 300 Td (BB) Tj ET', Dictionary(Font=Dictionary(T=font)))
    p1 = pdf.pages[0].obj

    def appearance(text):
        return pdf.make_stream(b'/Tx BMC BT /T 20 Tf 2 5 Td (' + text + b') Tj ET EMC',
                               Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 120, 30]),
                               Resources=Dictionary(Font=Dictionary(T=font)))

    js = pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String('app.alert("%s");' % w[1])))
    text = pdf.make_indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, Rect=Array([20, 100, 140, 130]), F=4, P=p1,
        T=String(w[2]), TU=String(w[3] + ' tooltip'), TM=String(w[4]), V=String(w[5] + ' value'),
        DV=String(w[6]), DA=String('/T 20 Tf 0 g'), AP=Dictionary(N=appearance(b'AB')),
        AA=Dictionary(K=pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String('var %s = 1;' % w[7]))))))
    choice = pdf.make_indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Widget, FT=Name.Ch, Ff=1 << 17, Rect=Array([150, 100, 270, 130]), F=4,
        P=p1, T=String('choice'), Opt=Array([String(w[8]), String('AB')]), V=String('AB'),
        DA=String('/T 20 Tf 0 g'), AP=Dictionary(N=appearance(b'AB'))))
    button = pdf.make_indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, Ff=1 << 16, Rect=Array([20, 50, 140, 80]), F=4,
        P=p1, T=String('button'), MK=Dictionary(CA=String(w[9])), DA=String('/T 20 Tf 0 g'),
        AP=Dictionary(N=appearance(b'BA'))))
    p1.Annots = Array([text, choice, button])
    pdf.Root.AcroForm = Dictionary(Fields=Array([text, choice, button]), NeedAppearances=False,
                                   DA=String('/T 20 Tf 0 g'), DR=Dictionary(Font=Dictionary(T=font)))
    pdf.Root.PageLabels = Dictionary(Nums=Array([0, Dictionary(S=Name.D, P=String(w[10] + '-')),
                                                 1, Dictionary(S=Name.r, P=String(w[11] + '-'))]))
    pdf.Root.OCProperties = Dictionary(
        OCGs=Array([ocg]),
        D=Dictionary(Name=String(w[12]), Creator=String('fixture'), Order=Array([Array([String(w[13]), ocg])]),
                     ON=Array([ocg])))
    pdf.Root.Names = Dictionary(JavaScript=Dictionary(Names=Array([String('init'), js])))
    pdf.Root.OpenAction = pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String('var open%s;' % w[1])))
    thread = pdf.make_indirect(Dictionary(Type=Name.Thread, I=Dictionary(Title=String(w[14]),
                                                                          Subject=String(w[15]))))
    bead = pdf.make_indirect(Dictionary(Type=Name.Bead, T=thread, P=p1, R=Array([0, 0, 300, 400])))
    bead.N = bead
    bead.V = bead
    thread.F = bead
    p1.B = Array([bead])
    pdf.Root.Threads = Array([thread])
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta['pdfaid:part'] = '2'
        meta['pdfaid:conformance'] = 'B'
    pdf.save(out)


def write_links(out):
    from reportlab.pdfgen import canvas
    buffer = io.BytesIO()
    c = canvas.Canvas(buffer, pagesize=(400, 300))
    c.setFont('Helvetica', 14)
    c.drawString(30, 250, 'Pay online')
    c.linkURL('https://pay.example.org/invoice', (30, 240, 200, 270))
    c.showPage()
    c.save()
    pdf = pikepdf.open(io.BytesIO(buffer.getvalue()))
    p = pdf.pages[0].obj
    js = pdf.make_indirect(Dictionary(Type=Name.Action, S=Name.JavaScript,
                                      JS=String('app.launchURL("https://js.example.org/", true);')))
    uri = pdf.make_indirect(Dictionary(Type=Name.Action, S=Name.URI, URI=String('https://next.example.org/')))
    goto = Dictionary(Type=Name.Action, S=Name.GoTo, D=Array([p, Name.Fit]), Next=Array([uri]))
    annots = p.get('/Annots', Array())
    annots.append(pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([30, 150, 200, 180]),
                                               Border=Array([0, 0, 0]), A=js)))
    annots.append(pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([30, 100, 200, 130]),
                                               Border=Array([0, 0, 0]), A=goto)))
    p.Annots = annots
    pdf.save(out)


def file_spec(pdf, name, data):
    stream = pdf.make_stream(data, Type=Name.EmbeddedFile)
    return pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), UF=String(name),
                                        EF=Dictionary(F=stream, UF=stream)))


def write_files(out):
    pdf = pikepdf.new()
    page(pdf, b'0 0 1 rg 20 20 100 100 re f', Dictionary())
    spec = file_spec(pdf, 'invoice.xml', b'<invoice total="1234.56"/>')
    pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array([String('invoice.xml'), spec])))
    attached = file_spec(pdf, 'note.txt', b'attached note')
    annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment, Rect=Array([150, 150, 170, 170]),
                                         FS=attached, Name=Name.PushPin, F=4))
    pdf.pages[0].obj.Annots = Array([annot])
    pdf.save(out)


def write_portfolio(out, inner):
    pdf = pikepdf.new()
    page(pdf, b'0 0 1 rg 20 20 100 100 re f', Dictionary())
    spec = file_spec(pdf, 'inner.pdf', open(inner, 'rb').read())
    pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array([String('inner.pdf'), spec])))
    pdf.Root.Collection = Dictionary(Type=Name.Collection, D=String('inner.pdf'), View=Name.D)
    pdf.save(out)


def write_scan(out, folder):
    import img2pdf
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    # A grey "scan" with a dark band, as a greyscale PNG written by hand.
    import struct
    import zlib
    w, h = 200, 150
    rows = b''.join(b'\x00' + bytes(60 if 40 <= y < 60 else 230 for _ in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
    layout = img2pdf.get_layout_fun((img2pdf.mm_to_pt(140), img2pdf.mm_to_pt(105)))
    scan = pikepdf.open(io.BytesIO(img2pdf.convert(png, layout_fun=layout)))

    pdfmetrics.registerFont(TTFont('DejaVu', DEJAVU))
    buffer = io.BytesIO()
    mb = scan.pages[0].mediabox
    c = canvas.Canvas(buffer, pagesize=(float(mb[2]), float(mb[3])))
    t = c.beginText(20, 200)
    t.setFont('DejaVu', 14)
    t.setTextRenderMode(3)
    t.textLine('RECOGNISED SCAN TEXT')
    t.setTextRenderMode(0)
    t.textLine('Visible after the hidden line')
    t.moveCursor(30, 20)
    t.textOut('Moved ')
    t.textLine('further')
    c.drawText(t)
    c.showPage()
    c.save()
    overlay = pikepdf.open(io.BytesIO(buffer.getvalue()))
    scan.pages[0].add_overlay(overlay.pages[0])
    scan.save(out)
    claim(out, 2, 'B')


def write_xfa(out):
    pdf = pikepdf.new()
    page(pdf, b'0 0 1 rg 20 20 100 100 re f', Dictionary())
    xfa = pdf.make_stream(b'<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"></xdp:xdp>')
    pdf.Root.AcroForm = Dictionary(Fields=Array(), XFA=xfa)
    pdf.Root.NeedsRendering = True
    pdf.save(out)


def write_signed(out, folder):
    import importlib.util
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, '..', '..', '..', '..', 'rudadu', 'tests', 'signature', 'pdfsignaturefield_fixtures.py')
    spec = importlib.util.spec_from_file_location('signing', path)
    signing = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(signing)
    work = os.path.join(folder, 'signing')
    os.makedirs(work, exist_ok=True)
    keys = signing.make_keys(work)
    signed, _ = signing.sign(open(os.path.join(folder, 'plain.pdf'), 'rb').read(), keys, rect=(100, 100, 300, 160))
    with pikepdf.open(io.BytesIO(signed)) as pdf:
        widget = pdf.pages[0].Annots[0]
        number = widget.objgen[0]
        text = widget.unparse(resolved=True).decode('latin-1')
    inc = signing.Increment(signed)
    ap = inc.new_number()
    body = '0 0.5 0 rg 0 0 200 60 re f'
    inc.put(ap, '<< /Type /XObject /Subtype /Form /BBox [0 0 200 60] /Resources << >> /Length %d >>'
            '\nstream\n%s\nendstream' % (len(body), body))
    inc.put(number, signing.with_entries(text, {'AP': '<< /N %d 0 R >>' % ap, 'F': '4'}))
    with open(out, 'wb') as f:
        f.write(inc.bytes())


def main(folder):
    for name, conformance in (('a2b.pdf', 'B'), ('a2a.pdf', 'A'), ('a2u.pdf', 'U'), ('plain.pdf', None)):
        path = os.path.join(folder, name)
        text_doc(path)
        if conformance:
            claim(path, 2, conformance)
    text_doc(os.path.join(folder, 'helvetica.pdf'), font='Helvetica')
    claim(os.path.join(folder, 'helvetica.pdf'), 2, 'B')
    write_type3(os.path.join(folder, 'type3.pdf'))
    write_direct(os.path.join(folder, 'direct.pdf'))
    write_cid(os.path.join(folder, 'cid.pdf'))
    write_actualtext(os.path.join(folder, 'actualtext.pdf'))
    write_actualtext(os.path.join(folder, 'actualtext-sd.pdf'), linked=True)
    write_ebill(os.path.join(folder, 'ebill.pdf'))
    write_ebill_forms(os.path.join(folder, 'ebill-forms.pdf'))
    write_links(os.path.join(folder, 'links.pdf'))
    write_files(os.path.join(folder, 'files.pdf'))
    write_portfolio(os.path.join(folder, 'portfolio.pdf'), os.path.join(folder, 'plain.pdf'))
    write_scan(os.path.join(folder, 'scan.pdf'), folder)
    write_xfa(os.path.join(folder, 'xfa.pdf'))
    write_signed(os.path.join(folder, 'signed.pdf'), folder)
    with pikepdf.open(os.path.join(folder, 'plain.pdf')) as pdf:
        pdf.save(os.path.join(folder, 'encrypted.pdf'),
                 encryption=pikepdf.Encryption(user='user', owner='owner', R=6))


def inspect(path, expression):
    with pikepdf.open(path, password=os.environ.get('PDFPW', '')) as pdf:
        print(repr(eval(expression, {'pdf': pdf, 'pikepdf': pikepdf, 'Name': Name})))


if __name__ == '__main__':
    if sys.argv[1] == '--words':
        print('\n'.join(EBILL_WORDS))
    elif sys.argv[1] == '--form-words':
        print('\n'.join(FORM_WORDS))
    elif sys.argv[1] == '--inspect':
        inspect(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1])
