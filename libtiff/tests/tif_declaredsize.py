#!/usr/bin/env python3
"""Small TIFF files whose headers declare far more samples than their data holds.

    tif_declaredsize.py make DIR

Each NAME.tif is a few hundred bytes: one RGBA page of 8-bit samples, 65535 pixels wide,
whose single strip (or tile) claims 65535 rows, with a short piece of data in one
compression. tile-wide is 4096 pixels wide with two tiles of 2048 x 65536 pixels across
(a band of 1 GiB, the most the library takes); tile-huge one tile of 65520 x 65520
pixels over a wider image.
"""
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # nothing of the fixtures in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tif_fixtures import Ifd, write_tiff  # noqa: E402

SHORT, LONG = 3, 4


def lzw_zeros(n):
    """Codes of 9 bits, high bit first: clear, then runs of zero bytes one longer each
    time (each code names the string the previous one added), then end of information."""
    codes = [256, 0] + list(range(258, 258 + n)) + [257]
    bits = ''.join(format(c, '09b') for c in codes)
    bits += '0' * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def page(width, height, data, compression, tile=None, tiles=1):
    ifd = Ifd()
    ifd.add(256, LONG, width).add(257, LONG, height)
    ifd.add(258, SHORT, [8, 8, 8, 8]).add(259, SHORT, compression)
    ifd.add(262, SHORT, 2).add(277, SHORT, 4).add(284, SHORT, 1).add(338, SHORT, 2)
    if tile:
        ifd.add(322, LONG, tile[0]).add(323, LONG, tile[1])
        ifd.tiles = True
        ifd.strips = [data] * tiles
    else:
        ifd.add(278, LONG, height)
        ifd.strips = [data]
    return ifd


def cases():
    raw = bytes(range(256))
    packbits = bytes([0x81, 0x00]) * 64 + bytes([3, 1, 2, 3, 4])
    deflate = zlib.compress(bytes(1 << 18), 9)
    return {
        'strip-none': page(65535, 65535, raw, 1),
        'strip-packbits': page(65535, 65535, packbits, 32773),
        'strip-lzw': page(65535, 65535, lzw_zeros(200), 5),
        'strip-deflate': page(65535, 65535, deflate, 8),
        'tile-wide': page(4096, 65536, raw, 1, tile=(2048, 65536), tiles=2),
        'tile-huge': page(65535, 65520, packbits, 32773, tile=(65520, 65520), tiles=2),
    }


def main():
    if len(sys.argv) != 3 or sys.argv[1] != 'make':
        sys.exit(__doc__)
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name, ifd in cases().items():
        write_tiff(os.path.join(out, name + '.tif'), [ifd])


if __name__ == '__main__':
    main()
