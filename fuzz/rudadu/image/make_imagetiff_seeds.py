#!/usr/bin/env python3
"""Writes the seeds of pdfimagetiff_fuzz: an image dictionary, "stream", its data and,
after "endstream", an optional object 5 (an ICC profile stream or a tint function), for
each colour space the image-as-TIFF view describes.

Usage: make_imagetiff_seeds.py CORPUS_FOLDER
"""
import os
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def samples(w, h, bits, spp):
    n = (w * spp * bits + 7) // 8 * h
    return bytes((i * 37 + 11) & 0xFF for i in range(n))


def seed(name, space, bits, spp, extra=b'', w=9, h=5, flate=True, keys=b''):
    data = samples(w, h, bits, spp)
    head = b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d' % (w, h, bits)
    if space is None:
        head += b' /ImageMask true'
    else:
        head += b' /ColorSpace ' + space
    if flate:
        data = zlib.compress(data)
        head += b' /Filter /FlateDecode'
    head += keys + b' /Length %d >>' % len(data)
    body = head + b'stream\n' + data
    if extra:
        body += b'\nendstream\n' + extra
    with open(os.path.join(out, name), 'wb') as f:
        f.write(body)


profile = b'\0' * 128 + b'\0\0\0\0'
seed('gray8', b'/DeviceGray', 8, 1)
seed('gray1', b'/DeviceGray', 1, 1, flate=False)
seed('gray16', b'/DeviceGray', 16, 1)
seed('rgb', b'/DeviceRGB', 8, 3, keys=b' /Decode [1 0 1 0 1 0]')
seed('cmyk', b'/DeviceCMYK', 8, 4)
seed('calrgb', b'[/CalRGB << /WhitePoint [0.95 1 1.09] >>]', 8, 3)
seed('icc3', b'[/ICCBased 5 0 R]', 8, 3, b'<< /N 3 /Alternate /DeviceRGB /Length 132 >>\nstream\n' + profile + b'\nendstream')
seed('icc4', b'[/ICCBased 5 0 R]', 8, 4, b'<< /N 4 /Length 132 >>\nstream\n' + profile + b'\nendstream')
seed('indexed', b'[/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>]', 2, 1)
seed('mask', None, 1, 1)
seed('separation', b'[/Separation /S /DeviceCMYK 5 0 R]', 8, 1,
     b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>')
seed('lab', b'[/Lab << /WhitePoint [0.95 1 1.09] >>]', 8, 3)
seed('missing', b'/Nothing', 8, 1, w=7, h=3)
seed('short', b'/DeviceRGB', 8, 3, w=200, h=100)
