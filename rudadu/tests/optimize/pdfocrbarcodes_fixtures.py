#!/usr/bin/env python3
"""Barcode fixtures of the barcode tests, made at test time.

    pdfocrbarcodes_fixtures.py DIR

A QR code from qrencode and an EAN-13 from zint, decoded by zbarimg --xml. zbar gives no
positions here, so each symbol's box is the extent of the image's dark pixels (Pillow).
DIR/barcodes.tsv: one line per symbol, "type value left top right bottom width height"
(tab-separated; zbar's type names). Nothing is written when a tool is missing.
"""
import os
import shutil
import subprocess
import sys
import warnings
import xml.etree.ElementTree as ET


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    if not (shutil.which('qrencode') and shutil.which('zint') and shutil.which('zbarimg')):
        return
    from PIL import Image
    warnings.filterwarnings("ignore")
    qr = os.path.join(d, 'qr.png')
    ean = os.path.join(d, 'ean.png')
    subprocess.run(['qrencode', '-o', qr, '-s', '4', 'Hello 104'], check=True)
    subprocess.run(['zint', '-b', '13', '-d', '590123412345', '-o', ean], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lines = []
    for path in (qr, ean):
        out = subprocess.run(['zbarimg', '--xml', '-q', path], capture_output=True).stdout
        root = ET.fromstring(out)
        im = Image.open(path).convert('L')
        w, h = im.size
        px = im.load()
        xs = [x for x in range(w) for y in range(h) if px[x, y] < 128]
        ys = [y for x in range(w) for y in range(h) if px[x, y] < 128]
        for sym in root.iter('{http://zbar.sourceforge.net/2008/barcode}symbol'):
            data = sym.find('{http://zbar.sourceforge.net/2008/barcode}data').text
            lines.append('\t'.join([sym.get('type'), data, str(min(xs)), str(min(ys)), str(max(xs) + 1),
                                    str(max(ys) + 1), str(w), str(h)]))
    with open(os.path.join(d, 'barcodes.tsv'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
