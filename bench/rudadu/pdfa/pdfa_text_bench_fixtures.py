#!/usr/bin/env python3
"""The text document of pdfa_text_bench: pages of text lines shown with 20 fonts, Tj and TJ
with adjustments. Half the fonts are rebuilt by the conversion from an installed program:
eight non-embedded standard fonts and two non-embedded TrueType fonts named Arial, which
take an installed substitute. Eight embed TrueType subsets of DejaVu and Noto programs
(copied with their programs). A tenth (two non-embedded standard fonts) show code 1, which
WinAnsiEncoding leaves without a glyph name, between their words; their Widths (the
metrics of the URW programs viewers take for them) give code 1 a width of 250, so the
conversion removes those glyphs and keeps every other glyph where it was.

Usage: pdfa_text_bench_fixtures.py bench <output path> <pages>
"""
import io
import sys
import zlib

import logging

from fontTools import subset
from fontTools.ttLib import TTFont

REBUILT = ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Times-Roman', 'Times-Bold', 'Times-Italic',
           'Courier', 'Courier-Bold']
# Non-embedded TrueType fonts: name, program whose widths the dictionary carries.
SUBSTITUTED = [('Arial', '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'),
               ('Arial,Bold', '/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf')]
EMBEDDED = ['/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf',
            '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf', '/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf',
            '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf',
            '/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf',
            '/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf', '/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf']
REMOVED = [('Helvetica', '/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm'),
           ('Times-Roman', '/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm')]
WORDS = ('The quick brown fox jumps over the lazy dog while packing my box with five dozen '
         'liquor jugs').split()
FIRST, LAST = 32, 126
logging.getLogger('fontTools').setLevel(logging.ERROR)


def widths_of(font):
    scale = 1000.0 / font['head'].unitsPerEm
    cmap = font.getBestCmap()
    hmtx = font['hmtx']
    return [int(round(hmtx[cmap[c]][0] * scale)) if c in cmap else 0 for c in range(FIRST, LAST + 1)]


def afm_widths(path):
    # Code 1 is 250 wide, codes 2 to 31 none; 32 to 126 as the metrics give them.
    widths = {}
    for line in open(path, encoding='latin-1'):
        if line.startswith('C '):
            fields = dict(f.strip().split(' ', 1) for f in line.split(';') if f.strip())
            code = int(fields['C'])
            if FIRST <= code <= LAST:
                widths[code] = int(float(fields['WX']))
    return [250] + [0] * 30 + [widths.get(c, 0) for c in range(FIRST, LAST + 1)]


def subset_program(path):
    font = TTFont(path)
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ['*']
    options.layout_features = []
    sub = subset.Subsetter(options)
    sub.populate(unicodes=range(FIRST, LAST + 1))
    sub.subset(font)
    data = io.BytesIO()
    font.save(data)
    return font, data.getvalue()


def descriptor(name, font, flags, fontfile):
    head, hhea, os2 = font['head'], font['hhea'], font['OS/2']
    scale = 1000.0 / head.unitsPerEm
    box = ' '.join(str(int(round(v * scale))) for v in (head.xMin, head.yMin, head.xMax, head.yMax))
    cap = getattr(os2, 'sCapHeight', 0) or hhea.ascent
    entry = ' /FontFile2 %d 0 R' % fontfile if fontfile else ''
    return ('<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [%s] /ItalicAngle 0 /Ascent %d '
            '/Descent %d /CapHeight %d /StemV 80%s >>' % (name, flags, box, int(round(hhea.ascent * scale)),
                                                         int(round(hhea.descent * scale)),
                                                         int(round(cap * scale)), entry))


def page_content(n, nfonts, removed):
    lines = []
    for i in range(48):
        f = (n * 7 + i) % nfonts
        words = [WORDS[(n + i + k) % len(WORDS)] for k in range(9)]
        sep = '\\001 ' if f in removed else ' '
        if i % 3 == 0:
            shown = '[(' + sep.join(words[:4]) + sep + ') -120 (' + sep.join(words[4:]) + ')] TJ'
        else:
            shown = '(' + sep.join(words) + ') Tj'
        lines.append('BT /F%d 11 Tf 40 %d Td %s ET' % (f + 1, 800 - i * 16, shown))
    return '\n'.join(lines).encode('latin-1')


def main():
    if len(sys.argv) != 4 or sys.argv[1] != 'bench':
        sys.exit(__doc__)
    path, pages = sys.argv[2], int(sys.argv[3])
    # Objects as (number, bytes); fonts and their parts first after the catalog and pages.
    objects = {}
    next_number = [3]

    def add(data):
        n = next_number[0]
        next_number[0] += 1
        objects[n] = data
        return n

    fonts = []
    for name in REBUILT:
        fonts.append(add(('<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>'
                          % name).encode()))
    for name, program in SUBSTITUTED:
        font = TTFont(program)
        desc = add(descriptor(name.replace(',', ''), font, 32, 0).encode())
        widths = ' '.join(str(w) for w in widths_of(font))
        fonts.append(add(('<< /Type /Font /Subtype /TrueType /BaseFont /%s /FirstChar %d /LastChar %d '
                          '/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>'
                          % (name, FIRST, LAST, widths, desc)).encode()))
    for k, program in enumerate(EMBEDDED):
        font, data = subset_program(program)
        name = '%s+%s' % (''.join(chr(65 + (k + j) % 26) for j in range(6)),
                          font['name'].getDebugName(6) or 'Font%d' % k)
        packed = zlib.compress(data)
        fontfile = add(b'<< /Length %d /Length1 %d /Filter /FlateDecode >>\nstream\n' % (len(packed), len(data)) +
                       packed + b'\nendstream')
        desc = add(descriptor(name, font, 32, fontfile).encode())
        widths = ' '.join(str(w) for w in widths_of(font))
        fonts.append(add(('<< /Type /Font /Subtype /TrueType /BaseFont /%s /FirstChar %d /LastChar %d '
                          '/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>'
                          % (name, FIRST, LAST, widths, desc)).encode()))
    removed = set()
    for name, metrics in REMOVED:
        removed.add(len(fonts))
        widths = ' '.join(str(w) for w in afm_widths(metrics))
        fonts.append(add(('<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 1 /LastChar %d /Widths [%s] '
                          '/Encoding /WinAnsiEncoding >>' % (name, LAST, widths)).encode()))
    nfonts = len(fonts)
    fontdict = ' '.join('/F%d %d 0 R' % (i + 1, n) for i, n in enumerate(fonts))
    kids = []
    for i in range(pages):
        page = next_number[0]
        kids.append(page)
        data = page_content(i, nfonts, removed)
        objects[page] = ('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << %s >> >> '
                         '/Contents %d 0 R >>' % (fontdict, page + 1)).encode()
        objects[page + 1] = b'<< /Length %d >>\nstream\n' % len(data) + data + b'\nendstream'
        next_number[0] += 2
    objects[1] = b'<< /Type /Catalog /Pages 2 0 R >>'
    objects[2] = ('<< /Type /Pages /Kids [%s] /Count %d >>' % (' '.join('%d 0 R' % k for k in kids),
                                                               pages)).encode()
    out = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b'%d 0 obj\n' % number + objects[number] + b'\nendobj\n'
    size = max(objects) + 1
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % size
    for number in range(1, size):
        out += b'%010d 00000 n \n' % offsets[number]
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (size, xref)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
