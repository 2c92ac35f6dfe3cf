#!/usr/bin/python3
"""Writes the seed corpora of the JPEG 2000 fuzz targets.

jp2codestream: small images made here, coded by opj_compress (libopenjp2-tools) with a
spread of options (orders, tiles, precincts, layers, SOP, EPH, TLM, POC, code-block
styles, the 9-7 filter, colour), and a few streams built here whose packet headers stand
in PPM and PPT segments. jp2codeblock: code-block headers with random codewords.
Run it from anywhere; it replaces the corpus files it names.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
streams = os.path.join(here, 'corpus', 'jp2codestream')
blocks = os.path.join(here, 'corpus', 'jp2codeblock')


def picture(width, height, channels, seed):
    rnd = random.Random(seed)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(channels):
                data.append((x * 9 + y * 5 + c * 60 + rnd.randrange(40)) & 0xFF)
    kind = b'P6' if channels == 3 else b'P5'
    return kind + b'\n%d %d\n255\n' % (width, height) + bytes(data)


def compress(name, width, height, channels, options):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'in.ppm' if channels == 3 else 'in.pgm')
        out = os.path.join(tmp, 'out.j2k')
        with open(src, 'wb') as f:
            f.write(picture(width, height, channels, sum(name.encode())))
        subprocess.run(['opj_compress', '-i', src, '-o', out] + options.split(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, 'rb') as f:
            data = f.read()
    with open(os.path.join(streams, name + '.j2k'), 'wb') as f:
        f.write(data)


def segment(marker, body):
    return struct.pack('>HH', marker, len(body) + 2) + body


def packed(kind):
    """Two tiles of one component, one empty packet each, headers in PPM or PPT."""
    siz = struct.pack('>HIIIIIIIIH', 0, 32, 16, 0, 0, 16, 16, 0, 0, 1) + bytes([7, 1, 1])
    cod = bytes([0, 0, 0, 1, 0, 0, 4, 4, 0, 1])
    qcd = bytes([0x40, 8 << 3])
    main = b'\xff\x4f' + segment(0xFF51, siz) + segment(0xFF52, cod) + segment(0xFF5C, qcd)
    tiles = b''
    if kind == 'ppm':
        main += segment(0xFF60, bytes([1]) + struct.pack('>I', 1) + b'\x00')
        main += segment(0xFF60, bytes([0]) + struct.pack('>I', 1) + b'\x00')
    for t in range(2):
        header = segment(0xFF61, bytes([0, 0])) if kind == 'ppt' else b''
        length = 12 + len(header) + 2
        tiles += struct.pack('>HHHIBB', 0xFF90, 10, t, length, 0, 1) + header + b'\xff\x93'
    with open(os.path.join(streams, kind + '.j2k'), 'wb') as f:
        f.write(main + tiles + b'\xff\xd9')


def main():
    os.makedirs(streams, exist_ok=True)
    os.makedirs(blocks, exist_ok=True)
    compress('grey', 19, 13, 1, '-n 2')
    compress('orders-rpcl', 33, 21, 1, '-n 3 -p RPCL -c [8,8],[8,8],[16,16] -b 4,4')
    compress('orders-pcrl', 21, 17, 3, '-n 2 -p PCRL -c [8,8] -b 4,4')
    compress('orders-cprl', 17, 23, 3, '-n 2 -p CPRL -t 8,8 -b 4,4 -TLM')
    compress('orders-rlcp', 24, 9, 1, '-n 2 -p RLCP -r 20,5,1 -SOP -EPH')
    compress('tiles', 40, 30, 1, '-n 2 -t 16,16 -d 3,5 -T 1,2 -TP R -b 8,8')
    compress('styles', 31, 29, 1, '-n 2 -M 63 -r 10,3,1 -b 8,8')
    compress('bypass', 31, 29, 1, '-n 1 -M 5 -b 16,16')
    compress('irreversible', 27, 19, 3, '-n 3 -I -r 8 -b 8,8')
    compress('poc', 25, 25, 3, '-n 3 -r 10,1 -POC T0=0,0,2,3,2,RLCP/T0=0,0,2,3,3,LRCP -b 8,8')
    compress('roi', 16, 16, 1, '-n 2 -ROI c=0,U=4')
    packed('ppm')
    packed('ppt')
    rnd = random.Random(43)
    for i in range(12):
        head = bytes([i * 5 & 0x3F, rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.randrange(256),
                      rnd.randrange(256), rnd.randrange(256), 1 + rnd.randrange(12), rnd.randrange(4),
                      rnd.randrange(256)])
        body = bytes(rnd.randrange(256) for _ in range(40 + rnd.randrange(200)))
        with open(os.path.join(blocks, 'block%02d' % i), 'wb') as f:
            f.write(head + body)
    return 0


if __name__ == '__main__':
    sys.exit(main())
