#!/usr/bin/env python3
"""A scanned page and Tesseract's reading of it, for the recognition-text tests.

    pdfocr_fixtures.py DIR

Writes DIR/text.pdf (three lines in Helvetica, Times and Courier, by reportlab), renders
it at 300 dpi into DIR/page.gray (8-bit rows) with its size in DIR/page.size ("W H"),
runs `tesseract page.tif tess pdf` (Tesseract's own invisible-text PDF, DIR/tess.pdf)
and `tesseract page.tif tess tsv`, and lists the recognised words in DIR/words.txt, one
"line left top right bottom text" per word (pixels, y downwards). Prints "ok" or what is
missing.
"""
import os
import subprocess
import sys


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)


def main():
    out = sys.argv[1]
    try:
        from reportlab.lib.units import inch
        from reportlab.pdfgen import canvas
    except ImportError:
        print('no reportlab')
        return
    pdf = os.path.join(out, 'text.pdf')
    c = canvas.Canvas(pdf, pagesize=(6 * inch, 3 * inch))
    lines = [('Helvetica', 'Recognised words of a page'), ('Times-Roman', 'Invisible text over scans'),
             ('Courier', 'Mono spaced line')]
    for i, (font, text) in enumerate(lines):
        c.setFont(font, 22)
        c.drawString(0.4 * inch, (2.4 - 0.8 * i) * inch, text)
    c.save()
    base = os.path.join(out, 'page')
    if run(['pdftoppm', '-r', '300', '-gray', '-tiff', '-singlefile', pdf, base]).returncode != 0:
        print('no pdftoppm')
        return
    tif = base + '.tif'
    if run(['convert', tif, '-depth', '8', 'gray:' + base + '.gray']).returncode != 0:
        print('no convert')
        return
    size = run(['identify', '-format', '%w %h', tif]).stdout.decode().strip()
    open(base + '.size', 'w').write(size + '\n')
    tess = os.path.join(out, 'tess')
    env = dict(os.environ, OMP_THREAD_LIMIT='1')
    if run(['tesseract', tif, tess, 'pdf'], env=env).returncode != 0 or \
            run(['tesseract', tif, tess, 'tsv'], env=env).returncode != 0:
        print('no tesseract')
        return
    words = []
    rows = open(tess + '.tsv').read().splitlines()
    for row in rows[1:]:
        f = row.split('\t')
        if len(f) < 12 or f[0] != '5' or not f[11].strip():
            continue
        left, top, width, height = (int(v) for v in f[6:10])
        words.append('%s.%s.%s %d %d %d %d %s' % (f[2], f[3], f[4], left, top, left + width, top + height, f[11].strip()))
    open(os.path.join(out, 'words.txt'), 'w').write('\n'.join(words) + '\n')
    print('ok')


if __name__ == '__main__':
    main()
