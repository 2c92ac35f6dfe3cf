#!/usr/bin/python3
"""Fixtures and judges for the font program merge tests.

  ttsubset SRC OUT TEXT [retain]     TrueType subset made by pyftsubset (glyph ids kept
                                     with "retain")
  cffsubset SRC OUT TEXT [fontno [retain]]
                                     the bare CFF table of a pyftsubset subset of an
                                     OpenType (CFF) font or collection member
  edit-cff IN OUT WHAT GLYPH         IN with one glyph changed: "empty" (endchar only) or
                                     "nudge" (one coordinate moved by one unit)
  edit-tt IN OUT WHAT                IN with "prep" changed in one byte, maxp's
                                     "nocomponents" (maxComponentElements 0), a "vorg"
                                     table, "novorg", an "extracmap" subtable (3, 10) or
                                     "alias" (U+00A0 mapped to the glyph of H)
  check-tt MERGED SRC A [B]          ots-sanitize, then every code of A and B: the merged
                                     glyph draws as the source's and has its advance; A's
                                     codes keep A's glyph ids
  check-cff MERGED SRC               every glyph of the merged bare CFF draws as the
                                     source glyph of that name
  render-tt A B MERGED TEXTA TEXTB   the two texts in A and B, then both in MERGED:
  render-cff A B MERGED TEXTA TEXTB  prints "AE n" (pixels that differ)
  render-otf A B MERGED TEXTA TEXTB
  info-tt FONT                       "glyphs N locformat F"
"""
import io
import os
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont
from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen
from fontTools import subset


def ttsubset(src, out, text, retain=False, fontno=0, flat=None):
    if flat is None:
        flat = src.endswith('.otf')
    options = subset.Options()
    # Subroutines subset per font would differ between two subsets of one font.
    options.desubroutinize = flat
    options.retain_gids = retain
    options.notdef_outline = True
    options.name_IDs = ['*']
    options.font_number = fontno
    font = subset.load_font(src, options)
    s = subset.Subsetter(options)
    s.populate(text=text)
    s.subset(font)
    subset.save_font(font, out, options)


def cffsubset(src, out, text, fontno=0, retain=False):
    tmp = out + '.otf'
    ttsubset(src, tmp, text, retain, fontno, True)
    f = TTFont(tmp)
    data = f.reader['CFF ']
    with open(out, 'wb') as fp:
        fp.write(data)
    os.unlink(tmp)


def read_cff(path):
    cff = CFFFontSet()
    with open(path, 'rb') as fp:
        cff.decompile(io.BytesIO(fp.read()), None)
    return cff


class _NoFont:
    recalcBBoxes = False


def write_cff(cff, path):
    buf = io.BytesIO()
    cff.compile(buf, _NoFont())
    with open(path, 'wb') as fp:
        fp.write(buf.getvalue())


def edit_cff(src, out, what, glyph):
    cff = read_cff(src)
    top = cff[cff.fontNames[0]]
    cs = top.CharStrings[glyph]
    cs.decompile()
    if what == 'empty':
        cs.program = ['endchar']
    else:
        # The first number of the program moves by one unit.
        for i, tok in enumerate(cs.program):
            if isinstance(tok, int):
                cs.program[i] = tok + 1
                break
    write_cff(cff, out)


def edit_tt(src, out, what):
    f = TTFont(src)
    # Boxes stay as the subsetter left them (a recomputed CFF FontBBox would differ).
    f.recalcBBoxes = False
    if what == 'prep':
        code = bytearray(f['prep'].program.getBytecode())
        code[0] ^= 1
        f['prep'].program.fromBytecode(bytes(code))
    elif what == 'vorg':
        from fontTools.ttLib import newTable
        v = newTable('VORG')
        v.majorVersion, v.minorVersion, v.defaultVertOriginY, v.VOriginRecords = 1, 0, 880, {}
        f['VORG'] = v
    elif what == 'alias':
        for t in f['cmap'].tables:
            if ord('H') in t.cmap:
                t.cmap[0xA0] = t.cmap[ord('H')]
    elif what == 'novorg':
        del f['VORG']
    elif what == 'extracmap':
        from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
        t = CmapSubtable.newSubtable(12)
        t.platformID, t.platEncID, t.language = 3, 10, 0
        t.cmap = dict(f.getBestCmap())
        f['cmap'].tables.append(t)
    elif what == 'nocomponents':
        f['maxp'].maxComponentElements = 0
    f.save(out)


def outline(glyphset, name):
    pen = DecomposingRecordingPen(glyphset)
    glyphset[name].draw(pen)
    return pen.value


def check_tt(merged, src, a, b=None):
    r = subprocess.run(['ots-sanitize', merged, os.devnull], capture_output=True, text=True)
    if r.returncode != 0:
        print('ots-sanitize failed:', (r.stdout + r.stderr).strip()[:400])
        return 1
    m = TTFont(merged)
    s = TTFont(src)
    mg, sg = m.getGlyphSet(), s.getGlyphSet()
    mc, sc = m.getBestCmap(), s.getBestCmap()
    morder = m.getGlyphOrder()
    bad = 0
    for path, keep in ((a, True), (b, False)):
        if not path:
            continue
        f = TTFont(path)
        forder = f.getGlyphOrder()
        for code, name in f.getBestCmap().items():
            if code not in mc:
                print('code %04X lost' % code)
                bad += 1
                continue
            mine = mc[code]
            if outline(mg, mine) != outline(sg, sc[code]):
                print('code %04X draws differently' % code)
                bad += 1
            if m['hmtx'][mine][0] != s['hmtx'][sc[code]][0]:
                print('code %04X advance differs' % code)
                bad += 1
            if keep and morder.index(mine) != forder.index(name):
                print('code %04X moved from glyph %d to %d' % (code, forder.index(name), morder.index(mine)))
                bad += 1
    print('ok' if bad == 0 else 'bad %d' % bad)
    return 0


def check_cff(merged, src):
    cff = read_cff(merged)
    top = cff[cff.fontNames[0]]
    s = TTFont(src)
    sg = s.getGlyphSet()
    bad = 0
    for name in top.charset:
        pen = RecordingPen()
        top.CharStrings[name].draw(pen)
        want = RecordingPen()
        sg[name].draw(want)
        if pen.value != want.value:
            print('glyph %s draws differently' % name)
            bad += 1
    print('ok' if bad == 0 else 'bad %d' % bad)
    return 0


def pdf(objects, path):
    out = io.BytesIO()
    out.write(b'%PDF-1.7\n')
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(out.tell())
        out.write(b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n')
    xref = out.tell()
    out.write(b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1))
    for off in offsets:
        out.write(b'%010d 00000 n \n' % off)
    out.write(b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref))
    with open(path, 'wb') as fp:
        fp.write(out.getvalue())


def stream(data, extra=b''):
    return b'<< /Length %d %s >>\nstream\n' % (len(data), extra) + data + b'\nendstream'


def page_pdf(path, fonts, lines):
    """fonts: list of (program bytes, kind); lines: list of (font index, gids)."""
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>', None, None]
    content = b'BT\n'
    y = 150
    for fi, gids in lines:
        content += b'/F%d 36 Tf 1 0 0 1 10 %d Tm <%s> Tj\n' % (fi, y, ''.join('%04X' % g for g in gids).encode())
        y -= 60
    content += b'ET\n'
    objs[3] = stream(content)
    fontrefs = b''
    for i, (data, kind) in enumerate(fonts):
        base = len(objs) + 1
        if kind == 'otf':
            cid = b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F%d /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 600 >>' % (i, base + 2)
            desc = b'<< /Type /FontDescriptor /FontName /F%d /Flags 4 /FontBBox [-1000 -1000 2000 2000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>' % (i, base + 3)
            ff = stream(data, b'/Subtype /OpenType')
        elif kind == 'tt':
            cid = b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F%d /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 600 /CIDToGIDMap /Identity >>' % (i, base + 2)
            desc = b'<< /Type /FontDescriptor /FontName /F%d /Flags 4 /FontBBox [-1000 -1000 2000 2000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>' % (i, base + 3)
            ff = stream(data)
        else:
            cid = b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F%d /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 600 >>' % (i, base + 2)
            desc = b'<< /Type /FontDescriptor /FontName /F%d /Flags 4 /FontBBox [-1000 -1000 2000 2000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>' % (i, base + 3)
            ff = stream(data, b'/Subtype /CIDFontType0C')
        objs.append(b'<< /Type /Font /Subtype /Type0 /BaseFont /F%d /Encoding /Identity-H /DescendantFonts [%d 0 R] >>' % (i, base + 1))
        objs.append(cid)
        objs.append(desc)
        objs.append(ff)
        fontrefs += b'/F%d %d 0 R ' % (i, base)
    objs[2] = b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 200] /Contents 4 0 R /Resources << /Font << %s>> >> >>' % fontrefs
    pdf(objs, path)


def tt_gids(path, text):
    f = TTFont(path)
    cmap = f.getBestCmap()
    order = f.getGlyphOrder()
    return [order.index(cmap[ord(c)]) for c in text]


def cff_gids(path, text):
    top = read_cff(path)
    font = top[top.fontNames[0]]
    order = list(font.charset)
    from fontTools.agl import UV2AGL
    names = []
    for c in text:
        n = UV2AGL.get(ord(c), 'uni%04X' % ord(c))
        names.append(order.index(n))
    return names


def render(kind, a, b, m, ta, tb):
    gids = cff_gids if kind == 'cff' else tt_gids
    with tempfile.TemporaryDirectory() as d:
        before, after = os.path.join(d, 'before.pdf'), os.path.join(d, 'after.pdf')
        data = {p: open(p, 'rb').read() for p in (a, b, m)}
        page_pdf(before, [(data[a], kind), (data[b], kind)], [(0, gids(a, ta)), (1, gids(b, tb))])
        page_pdf(after, [(data[m], kind)], [(0, gids(m, ta)), (0, gids(m, tb))])
        pngs = []
        for p in (before, after):
            png = p[:-4] + '.png'
            subprocess.run(['mutool', 'draw', '-q', '-r', '72', '-o', png, p, '1'], check=True,
                           capture_output=True)
            pngs.append(png)
        r = subprocess.run(['compare', '-metric', 'AE', pngs[0], pngs[1], os.devnull], capture_output=True, text=True)
        print('AE', r.stderr.strip().split()[0] if r.stderr.strip() else '?')
    return 0


def main(argv):
    cmd = argv[1]
    if cmd == 'ttsubset':
        ttsubset(argv[2], argv[3], argv[4], len(argv) > 5 and argv[5] == 'retain')
    elif cmd == 'cffsubset':
        cffsubset(argv[2], argv[3], argv[4], int(argv[5]) if len(argv) > 5 else 0, len(argv) > 6 and argv[6] == 'retain')
    elif cmd == 'edit-cff':
        edit_cff(argv[2], argv[3], argv[4], argv[5])
    elif cmd == 'edit-tt':
        edit_tt(argv[2], argv[3], argv[4])
    elif cmd == 'check-tt':
        return check_tt(argv[2], argv[3], argv[4], argv[5] if len(argv) > 5 else None)
    elif cmd == 'check-cff':
        return check_cff(argv[2], argv[3])
    elif cmd == 'render-tt':
        return render('tt', *argv[2:7])
    elif cmd == 'render-otf':
        return render('otf', *argv[2:7])
    elif cmd == 'render-cff':
        return render('cff', *argv[2:7])
    elif cmd == 'info-tt':
        f = TTFont(argv[2])
        print('glyphs %d locformat %d' % (f['maxp'].numGlyphs, f['head'].indexToLocFormat))
    print('done')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
