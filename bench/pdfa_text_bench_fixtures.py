#!/usr/bin/env python3
"""The text document of pdfa_text_bench: pages of text lines shown with 20 fonts (the 14
standard text fonts and eight more dictionaries over some of them), Tj and TJ with adjustments.

Usage: pdfa_text_bench_fixtures.py bench <output path> <pages>
"""
import sys

STANDARD = ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique', 'Times-Roman',
            'Times-Bold', 'Times-Italic', 'Times-BoldItalic', 'Courier', 'Courier-Bold', 'Courier-Oblique',
            'Courier-BoldOblique']
FONTS = STANDARD + ['Helvetica', 'Times-Roman', 'Courier', 'Helvetica-Bold', 'Times-Bold', 'Courier-Bold',
                    'Times-Italic', 'Helvetica-Oblique']
WORDS = ('The quick brown fox jumps over the lazy dog while packing my box with five dozen '
         'liquor jugs').split()


def page_content(n):
    lines = []
    for i in range(48):
        f = (n * 7 + i) % len(FONTS)
        words = ' '.join(WORDS[(n + i + k) % len(WORDS)] for k in range(9))
        if i % 3 == 0:
            parts = words.split(' ')
            shown = '[(' + ' '.join(parts[:4]) + ') -120 (' + ' '.join(parts[4:]) + ')] TJ'
        else:
            shown = '(' + words + ') Tj'
        lines.append('BT /F%d 11 Tf 40 %d Td %s ET' % (f + 1, 800 - i * 16, shown))
    return '\n'.join(lines).encode('latin-1')


def main():
    if len(sys.argv) != 4 or sys.argv[1] != 'bench':
        sys.exit(__doc__)
    path, pages = sys.argv[2], int(sys.argv[3])
    objects = []
    nfonts = len(FONTS)
    # 1 catalog, 2 pages, 3..3+nfonts-1 fonts, then per page: page and content.
    first_page = 3 + nfonts
    kids = ' '.join('%d 0 R' % (first_page + 2 * i) for i in range(pages))
    objects.append(b'<< /Type /Catalog /Pages 2 0 R >>')
    objects.append(('<< /Type /Pages /Kids [%s] /Count %d >>' % (kids, pages)).encode())
    for name in FONTS:
        enc = ' /Encoding /WinAnsiEncoding'
        objects.append(('<< /Type /Font /Subtype /Type1 /BaseFont /%s%s >>' % (name, enc)).encode())
    fontdict = ' '.join('/F%d %d 0 R' % (i + 1, 3 + i) for i in range(nfonts))
    for i in range(pages):
        objects.append(('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << %s >> >> '
                        '/Contents %d 0 R >>' % (fontdict, first_page + 2 * i + 1)).encode())
        data = page_content(i)
        objects.append(b'<< /Length %d >>\nstream\n' % len(data) + data + b'\nendstream')
    out = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = []
    for k, o in enumerate(objects):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % (k + 1) + o + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for off in offsets:
        out += b'%010d 00000 n \n' % off
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
