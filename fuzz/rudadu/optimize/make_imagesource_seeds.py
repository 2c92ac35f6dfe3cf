#!/usr/bin/env python3
"""Writes the seed corpus of imagesource_fuzz into corpus/imagesource_fuzz/: the JPEG and
PDF fixtures of the page source tests (rudadu/tests/optimize/pdfimagesources_fixtures.py,
which needs cjpeg, exiftool, ImageMagick, img2pdf and pikepdf), each behind a setting
byte. Run from this folder; the seeds are committed beside it."""
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(HERE, '..', '..', 'rudadu', 'tests', 'optimize', 'pdfimagesources_fixtures.py')

# File, setting byte (bit 0 PDF only, bit 1 write TIFF, bit 2 JPEG as 7, bit 3 resample).
SEEDS = [
    ('meta.jpg', 0x02), ('shuffled.jpg', 0x00), ('missing.jpg', 0x00), ('short.jpg', 0x06),
    ('truncated.jpg', 0x02), ('ycck.jpg', 0x02), ('gray.jpg', 0x06), ('lowres.jpg', 0x02),
    ('two.pdf', 0x03), ('dct.pdf', 0x02), ('ccitt.pdf', 0x0B), ('scans.pdf', 0x02),
    ('helper.pdf', 0x08), ('noimage.pdf', 0x01), ('lzw.pdf', 0x03), ('pal4.tif', 0x02),
]


def main():
    out = os.path.join(HERE, 'corpus', 'imagesource_fuzz')
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([sys.executable, FIXTURES, d], check=True)
        for name, setting in SEEDS:
            path = os.path.join(d, name)
            if not os.path.exists(path):
                print('missing', name)
                continue
            data = bytes([setting]) + open(path, 'rb').read()
            with open(os.path.join(out, hashlib.sha1(data).hexdigest()), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
