#!/usr/bin/env python3
"""Reads page-import output with pikepdf for the page-import tests.

    pdftiffimport_page_check.py pages PDF     per page: "mediabox W H userunit U", then the
                                              content's operators "cm a b c d e f",
                                              "Do NAME SUBTYPE", "BDC NAME", "EMC", "Tr n",
                                              "Tf BASEFONT size", "Tz n", "g n", "cs NAME"
    pdftiffimport_page_check.py ocprops PDF   the OCProperties: "ocg NAME" per OCGs entry,
                                              "default NAME BASESTATE INTENT", "order NAME..."
                                              and per OCMD met in a page's Properties
                                              "ocmd P GROUPNAME"
    pdftiffimport_page_check.py creator PDF   the Info Creator
    pdftiffimport_page_check.py shows PDF     per text show of page 1: "show BASEFONT size
                                              Tz a b c d e f" with the text matrix at the show
"""
import sys

try:
    import pikepdf
except ImportError:
    print('no pikepdf')
    sys.exit(0)


def num(v):
    f = float(v)
    return ('%.10f' % f).rstrip('0').rstrip('.') if f != int(f) else str(int(f))


def pages(pdf):
    for page in pdf.pages:
        box = [float(v) for v in page.obj.MediaBox]
        unit = page.obj.get('/UserUnit', 1)
        print('mediabox %s %s userunit %s' % (num(box[2] - box[0]), num(box[3] - box[1]), num(unit)))
        res = page.obj.get('/Resources', pikepdf.Dictionary())
        xobjects = res.get('/XObject', pikepdf.Dictionary())
        fonts = res.get('/Font', pikepdf.Dictionary())
        for operands, op in pikepdf.parse_content_stream(page.obj):
            op = str(op)
            if op == 'cm':
                print('cm ' + ' '.join(num(v) for v in operands))
            elif op == 'Do':
                x = xobjects.get(str(operands[0]))
                print('Do %s %s' % (str(operands[0])[1:], 'mask' if x is not None and x.get('/ImageMask', False)
                                    else 'image'))
            elif op == 'BDC':
                print('BDC %s' % str(operands[1])[1:])
            elif op in ('EMC', 'BT', 'ET', 'q', 'Q'):
                print(op)
            elif op in ('Tr', 'Tz', 'g'):
                print('%s %s' % (op, num(operands[0])))
            elif op == 'cs':
                print('cs %s' % str(operands[0])[1:])
            elif op == 'Tf':
                f = fonts.get(str(operands[0]))
                print('Tf %s %s' % (str(f.get('/BaseFont', '?'))[1:] if f is not None else '?', num(operands[1])))


def ocprops(pdf):
    oc = pdf.Root.get('/OCProperties')
    if oc is None:
        print('none')
        return
    for g in oc.OCGs:
        print('ocg %s %s' % (str(g.Name), str(g.Type)[1:]))
    d = oc.D
    print('default %s %s %s' % (str(d.Name), str(d.BaseState)[1:], str(d.Intent)[1:]))
    print('order ' + ' '.join(str(g.Name) for g in d.Order))
    for page in pdf.pages:
        props = page.obj.get('/Resources', pikepdf.Dictionary()).get('/Properties', pikepdf.Dictionary())
        for key in sorted(props.keys()):
            p = props[key]
            if p.get('/Type') == '/OCMD':
                print('ocmd %s %s' % (str(p.P)[1:], str(p.OCGs.Name)))


def shows(pdf):
    page = pdf.pages[0]
    fonts = page.obj.get('/Resources', pikepdf.Dictionary()).get('/Font', pikepdf.Dictionary())
    ident = [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]

    def mul(m, n):
        a, b, c, d, e, f = m
        A, B, C, D, E, F = n
        return [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F]

    tm, lm, tl, font, size, tz = ident, ident, 0.0, '?', 0, 100
    for operands, op in pikepdf.parse_content_stream(page.obj):
        op = str(op)
        v = [float(x) for x in operands] if op in ('Tm', 'Td', 'TD', 'TL', 'Tz') else None
        if op == 'BT':
            tm = lm = ident
        elif op == 'Tm':
            tm = lm = v
        elif op in ('Td', 'TD'):
            if op == 'TD':
                tl = -v[1]
            tm = lm = mul([1, 0, 0, 1, v[0], v[1]], lm)
        elif op == 'T*':
            tm = lm = mul([1, 0, 0, 1, 0, -tl], lm)
        elif op == 'TL':
            tl = v[0]
        elif op == 'Tz':
            tz = v[0]
        elif op == 'Tf':
            f = fonts.get(str(operands[0]))
            font = str(f.get('/BaseFont', '?'))[1:] if f is not None else '?'
            size = float(operands[1])
        elif op in ('Tj', 'TJ', "'", '"'):
            print('show %s %s %s %s' % (font, num(size), num(tz), ' '.join(num(x) for x in tm)))
            # The advance is not followed: every run here is placed anew.


def main():
    cmd, path = sys.argv[1], sys.argv[2]
    with pikepdf.open(path) as pdf:
        if cmd == 'pages':
            pages(pdf)
        elif cmd == 'ocprops':
            ocprops(pdf)
        elif cmd == 'shows':
            shows(pdf)
        elif cmd == 'creator':
            print(str(pdf.docinfo.get('/Creator', '')))


if __name__ == '__main__':
    main()
