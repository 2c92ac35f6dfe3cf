#!/usr/bin/env python3
"""JPEG 2000 and JBIG2 TIFF fixtures for the TIFF library's tests, made at test time.

    tif_codestreams.py make DIR

libtiff's tools cannot write these compressions, so the files are put together here with
the small TIFF writer of tif_fixtures.py around codestreams made by peers:
  - JPEG 2000: opj_compress (lossless) of a PPM or PGM; opj_decompress of the same
    codestream alone gives the expected rows (NAME.expected).
  - JBIG2: an embedded JBIG2 stream (page information, one immediate generic region coded
    with MMR, end of page) whose MMR data is the Group 4 strip `tiffcp -c g4` writes;
    jbig2dec -e of the stream alone gives the expected rows (NAME.expected, PBM rows:
    1 is black). The TIFF pages say BlackIsZero, as the library's JBIG2 rows have 0 for
    black.
Every NAME.tif has NAME.codestream beside it: the bytes of its only strip. The damaged
pages NAME-junk and NAME-short are made of the clean codestreams; jpx-rgb8-wide's codestream
claims a far wider image than its page, jbig2-text-tall's a far taller one.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing of the fixtures in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tif_fixtures import Ifd, pattern, run, text_page, write_tiff, base_ifd  # noqa: E402


def read_pnm(path):
    """The rows of a binary PBM, PGM or PPM file, and its width and height."""
    data = open(path, 'rb').read()
    fields = []
    pos = 2
    need = 2 if data[:2] == b'P4' else 3
    while len(fields) < need:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] != b'\n':
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[start:pos]))
    return data[pos + 1:], fields[0], fields[1]


def strips_of(path):
    """The strip bytes of the first page of a TIFF file."""
    data = open(path, 'rb').read()
    order = '<' if data[:2] == b'II' else '>'
    off = struct.unpack_from(order + 'I', data, 4)[0]
    n = struct.unpack_from(order + 'H', data, off)[0]
    tags = {}
    for i in range(n):
        tag, typ, count = struct.unpack_from(order + 'HHI', data, off + 2 + 12 * i)
        size = {3: 2, 4: 4}.get(typ, 1) * count
        vpos = off + 2 + 12 * i + 8
        if size > 4:
            vpos = struct.unpack_from(order + 'I', data, vpos)[0]
        fmt = {3: 'H', 4: 'I'}.get(typ)
        if fmt:
            tags[tag] = list(struct.unpack_from(order + fmt * count, data, vpos))
    return [data[o:o + c] for o, c in zip(tags[273], tags[279])]


def codestream_tiff(d, name, order, width, height, spp, photometric, compression, codestream, bits=8):
    ifd = Ifd()
    ifd.add(256, 4, width).add(257, 4, height).add(258, 3, [bits] * spp).add(259, 3, compression)
    ifd.add(262, 3, photometric).add(277, 3, spp).add(278, 4, height)
    ifd.add(282, 5, [(300, 1)]).add(283, 5, [(300, 1)]).add(296, 3, 2)
    if spp > 1:
        ifd.add(284, 3, 1)
    ifd.strips = [codestream]
    write_tiff(os.path.join(d, name + '.tif'), [ifd], order)
    open(os.path.join(d, name + '.codestream'), 'wb').write(codestream)


def damaged_tiffs(d, name, order, width, height, spp, photometric, compression, codestream, bits):
    """NAME-junk: the codestream's bytes scrambled; NAME-short: the page one row taller than
    its codestream."""
    junk = bytes((b * 7 + i * 13) & 0xFF for i, b in enumerate(codestream))
    codestream_tiff(d, name + '-junk', order, width, height, spp, photometric, compression, junk, bits)
    codestream_tiff(d, name + '-short', order, width, height + 1, spp, photometric, compression, codestream, bits)


def jpx_files(d):
    for name, order, width, height, spp, suffix in (('jpx-rgb8', '<', 37, 23, 3, 'j2k'),
                                                     ('jpx-gray8-mm', '>', 29, 19, 1, 'jp2')):
        raw = pattern(width, height, spp, 8, len(name))
        pnm = os.path.join(d, name + ('.ppm' if spp == 3 else '.pgm'))
        with open(pnm, 'wb') as f:
            f.write(b'P6' if spp == 3 else b'P5')
            f.write(b'\n%d %d\n255\n' % (width, height))
            f.write(raw)
        stream = os.path.join(d, name + '.' + suffix)
        run(['opj_compress', '-n', '3', '-i', pnm, '-o', stream])
        decoded = os.path.join(d, name + '-opj' + ('.ppm' if spp == 3 else '.pgm'))
        run(['opj_decompress', '-i', stream, '-o', decoded])
        rows, w, h = read_pnm(decoded)
        assert (w, h) == (width, height) and rows == raw, name
        open(os.path.join(d, name + '.expected'), 'wb').write(rows)
        # The raw samples, for writing by the library.
        open(os.path.join(d, name + '.samples'), 'wb').write(raw)
        codestream = open(stream, 'rb').read()
        codestream_tiff(d, name, order, width, height, spp, 2 if spp == 3 else 1, 34712, codestream)
        if spp == 3:
            damaged_tiffs(d, name, order, width, height, spp, 2, 34712, codestream, 8)
            # A raw codestream begins SOC, SIZ (length, capabilities, width): this one claims
            # to be half a million pixels wide.
            assert codestream[:4] == b'\xff\x4f\xff\x51'
            wide = codestream[:8] + struct.pack('>I', 524325) + codestream[12:]
            codestream_tiff(d, name + '-wide', order, width, height, spp, 2, 34712, wide)


def segment(number, kind, data, page=1):
    return struct.pack('>IBBBI', number, kind, 0, page, len(data)) + data


def jbig2_stream(width, height, mmr):
    page_info = struct.pack('>IIIIBH', width, height, 0, 0, 0, 0)
    region = struct.pack('>IIIIB', width, height, 0, 0, 0) + b'\x01' + mmr
    # Immediate lossless generic region (39) between page information (48) and end of page (49).
    return segment(0, 48, page_info) + segment(1, 39, region) + segment(2, 49, b'')


def jbig2_files(d):
    width, height = 61, 40
    rows = text_page(width, height)
    plain = os.path.join(d, 'jbig2-text-plain.tif')
    write_tiff(plain, [base_ifd(width, height, 1, 1, 0, rows)])
    g4 = os.path.join(d, 'jbig2-text-g4.tif')
    run(['tiffcp', '-c', 'g4', '-r', str(height), plain, g4])
    (mmr,) = strips_of(g4)
    stream = jbig2_stream(width, height, mmr)
    path = os.path.join(d, 'jbig2-text.jb2')
    open(path, 'wb').write(stream)
    pbm = os.path.join(d, 'jbig2-text-dec.pbm')
    run(['jbig2dec', '-q', '-e', '-t', 'pbm', '-o', pbm, path])
    decoded, w, h = read_pnm(pbm)
    assert (w, h) == (width, height) and decoded == rows, 'jbig2dec disagrees with the page'
    open(os.path.join(d, 'jbig2-text.expected'), 'wb').write(decoded)
    codestream_tiff(d, 'jbig2-text', '<', width, height, 1, 1, 34715, stream, bits=1)
    damaged_tiffs(d, 'jbig2-text', '<', width, height, 1, 1, 34715, stream, 1)
    # The page information (after the first segment header of 11 bytes) says 4000 rows.
    tall = stream[:15] + struct.pack('>I', 4000) + stream[19:]
    codestream_tiff(d, 'jbig2-text-tall', '<', width, height, 1, 1, 34715, tall, bits=1)
    # Black is 1 in the samples the library writes from: BlackIsZero rows are their inverse.
    open(os.path.join(d, 'jbig2-text.samples'), 'wb').write(bytes(b ^ 0xFF for b in rows))


def gray16_files(d):
    """An uncompressed little-endian 16-bit page, for writing as JPEG 2000, and its samples
    high byte first (as PGM rows hold them)."""
    width, height = 23, 17
    raw = pattern(width, height, 1, 16, 16)
    write_tiff(os.path.join(d, 'gray16-plain.tif'), [base_ifd(width, height, 1, 16, 1, raw)])
    values = struct.unpack('<%dH' % (width * height), raw)
    open(os.path.join(d, 'gray16-plain.expected'), 'wb').write(struct.pack('>%dH' % len(values), *values))


def main():
    if len(sys.argv) != 3 or sys.argv[1] != 'make':
        sys.exit(__doc__)
    d = sys.argv[2]
    os.makedirs(d, exist_ok=True)
    jpx_files(d)
    jbig2_files(d)
    gray16_files(d)


if __name__ == '__main__':
    main()
