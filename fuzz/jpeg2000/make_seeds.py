#!/usr/bin/python3
"""Writes the seed corpora of the JPEG 2000 fuzz targets.

jp2codestream: small images made here, coded by opj_compress (libopenjp2-tools) with a
spread of options (orders, tiles, precincts, layers, SOP, EPH, TLM, POC, code-block
styles, the 9-7 filter, colour), and a few streams built here whose packet headers stand
in PPM and PPT segments. jp2codeblock: code-block headers with random codewords.
jp2decode: JP2 files coded by opj_compress, JP2 and JPX files wrapped here around small
codestreams with palettes, component maps, channel definitions, resolutions, several
colour boxes and metadata boxes (XML, UUID, UUID lists, IPR, associations,
labels), and a few of the codestreams above. Two finds of the fuzzer are kept as they
are: jp2decode/refused-arrays.j2k (code-block arrays of a tile left behind when memory ran
out) and jp2decode/tall-tile.j2k (a tile five million rows tall in a few bytes). Hand-made
files of the channel and budget checks are kept too: jp2decode/cdef-*.jp2 (channels in
an order the definitions give), icc-unusable.jp2, mct-one-component.j2k,
tile-part-of-no-tile.j2k, cut-behind-tile-part.j2k (nothing to deliver) and
components-16384-wide.j2k (working rows past the memory budget).
The hostile seeds (hostile_seeds) go to both jp2codestream and jp2decode.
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
files = os.path.join(here, 'corpus', 'jp2decode')


def picture(width, height, channels, seed):
    rnd = random.Random(seed)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(channels):
                data.append((x * 9 + y * 5 + c * 60 + rnd.randrange(40)) & 0xFF)
    kind = b'P6' if channels == 3 else b'P5'
    return kind + b'\n%d %d\n255\n' % (width, height) + bytes(data)


def compress(name, width, height, channels, options, folder=None, ext='.j2k'):
    folder = folder or streams
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'in.ppm' if channels == 3 else 'in.pgm')
        out = os.path.join(tmp, 'out' + ext)
        with open(src, 'wb') as f:
            f.write(picture(width, height, channels, sum(name.encode())))
        subprocess.run(['opj_compress', '-i', src, '-o', out] + options.split(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, 'rb') as f:
            data = f.read()
    with open(os.path.join(folder, name + ext), 'wb') as f:
        f.write(data)
    return data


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


def box(kind, body):
    return struct.pack('>I', 8 + len(body)) + kind + body


def jp2_file(name, codestream, header, middle=b'', trailing=b'', brand=b'jp2 ', compatible=b'jp2 '):
    """Signature, file type, a header box with an image header from the stream's SIZ."""
    w = struct.unpack('>I', codestream[8:12])[0] - struct.unpack('>I', codestream[16:20])[0]
    h = struct.unpack('>I', codestream[12:16])[0] - struct.unpack('>I', codestream[20:24])[0]
    nc = struct.unpack('>H', codestream[40:42])[0]
    ihdr = box(b'ihdr', struct.pack('>IIHBBBB', h, w, nc, codestream[42], 7, 0, 0))
    data = (b'\x00\x00\x00\x0cjP  \r\n\x87\n' + box(b'ftyp', brand + b'\x00' * 4 + compatible) +
            middle + box(b'jp2h', ihdr + header) + box(b'jp2c', codestream) + trailing)
    with open(os.path.join(files, name), 'wb') as f:
        f.write(data)


def colour(method, enumcs):
    return box(b'colr', bytes([method, 0, 0]) + struct.pack('>I', enumcs))


def palette(entries, depths):
    body = struct.pack('>HB', entries, len(depths)) + bytes(d - 1 for d in depths)
    for e in range(entries):
        for d in depths:
            v = (e * 37 + d) % (1 << d)
            body += v.to_bytes((d + 7) // 8, 'big')
    return box(b'pclr', body)


def mapping(entries):
    return box(b'cmap', b''.join(struct.pack('>HBB', c, t, p) for c, t, p in entries))


def definitions(entries):
    return box(b'cdef', struct.pack('>H', len(entries)) + b''.join(struct.pack('>HHH', *e) for e in entries))


def decode_seeds():
    grey = compress('grey', 19, 13, 1, '-n 2', files, '.jp2')
    compress('colour', 23, 17, 3, '-n 3 -r 12,4,1 -t 16,16', files, '.jp2')
    compress('irreversible', 27, 19, 3, '-n 3 -I -r 8 -mct 1', files, '.jp2')
    compress('subsampled', 20, 20, 3, '-n 2 -s 2,2', files, '.j2k')
    compress('precise', 16, 12, 1, '-n 2 -r 5,1', files, '.j2k')
    with tempfile.TemporaryDirectory() as tmp:
        def raw(name, width, height, channels, options):
            src = os.path.join(tmp, name + '.ppm' if channels == 3 else name + '.pgm')
            with open(src, 'wb') as f:
                f.write(picture(width, height, channels, sum(name.encode())))
            out = os.path.join(tmp, name + '.j2k')
            subprocess.run(['opj_compress', '-i', src, '-o', out] + options.split(), check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out, 'rb') as f:
                return f.read()
        one = raw('one', 17, 11, 1, '-n 2')
        three = raw('three', 15, 13, 3, '-n 2 -t 8,8')
    srgb = colour(1, 16)
    jp2_file('palette.jp2', one, srgb + palette(200, [8, 8, 8]) + mapping([(0, 1, 0), (0, 1, 1), (0, 1, 2)]) +
             definitions([(0, 0, 1), (1, 0, 2), (2, 0, 3)]))
    jp2_file('palette-deep.jp2', one, srgb + palette(256, [12, 5, 16]) + mapping([(0, 1, 2), (0, 1, 0), (0, 1, 1)]))
    jp2_file('opacity.jp2', three, srgb + definitions([(0, 0, 1), (1, 0, 2), (2, 1, 0)]))
    res = box(b'res ', box(b'resc', struct.pack('>HHHHbb', 11811, 1, 5906, 2, 0, 0)) +
              box(b'resd', struct.pack('>HHHHbb', 72, 1, 3, 10, 2, -1)))
    icc = bytearray(128)
    icc[0:4] = struct.pack('>I', 128)
    icc[12:16] = b'mntr'
    icc[16:20] = b'GRAY'
    icc[36:40] = b'acsp'
    jp2_file('metadata.jp2', one, colour(1, 17) + box(b'colr', bytes([2, 1, 0]) + bytes(icc)) + res,
             middle=box(b'xml ', b'<a>first</a>') + box(b'jp2i', b'rights'),
             trailing=box(b'uuid', bytes(range(16)) + b'payload') +
             box(b'uinf', box(b'ulst', struct.pack('>H', 1) + bytes(range(16))) + box(b'url ', b'\x00\x00\x00\x00x\x00')) +
             box(b'asoc', box(b'lbl ', b'label') + box(b'xml ', b'<b/>')), brand=b'jpx ', compatible=b'jpx jp2 ')
    lab = box(b'colr', bytes([1, 0, 0]) + struct.pack('>I', 14) + struct.pack('>IIIIIII', 100, 170, 200, 0, 128, 96, 0x44454600))
    jp2_file('lab.jpx', three, lab + colour(1, 16), brand=b'jpx ', compatible=b'jpx ')
    jp2_file('rreq.jpx', grey[-len(grey) + grey.find(b'\xff\x4f\xff\x51'):] if b'\xff\x4f\xff\x51' in grey else one,
             colour(1, 17), middle=box(b'rreq', bytes([1, 0x80, 0x40]) + struct.pack('>HHBHB', 2, 18, 0x80, 45, 0x40) +
                                       struct.pack('>H', 0)), brand=b'jpx ', compatible=b'jpx ')
    for name in ('tiles.j2k', 'roi.j2k', 'poc.j2k', 'ppm.j2k', 'orders-cprl.j2k'):
        with open(os.path.join(streams, name), 'rb') as f:
            data = f.read()
        with open(os.path.join(files, name), 'wb') as f:
            f.write(data)


def hostile_seeds():
    """Headers that ask for far more than their data: huge precinct and code-block arrays in
    a few hundred bytes; streams claiming the High-Throughput block coder by Rsiz bit 14,
    a CAP segment or code-block style 0x40; a stream whose first packet is damaged and one
    without tile-parts; a 12-bit image of two layers with precincts; 65535 x 65535 declared
    in 65,535 tile rows with data for one tile; an image of 384 tiles of 4 x 4; and the
    many-tile seeds of many_tile_seeds."""
    def huge(size, levels, pp, xcb, ycb):
        siz = struct.pack('>HIIIIIIIIH', 0, size, size, 0, 0, size, size, 0, 0, 1) + bytes([7, 1, 1])
        cod = bytes([0 if pp is None else 1, 0, 0, 1, 0, levels, xcb - 2, ycb - 2, 0, 1])
        if pp is not None:
            cod += bytes([pp] * (levels + 1))
        qcd = bytes([0x40]) + bytes([8 << 3] * (3 * levels + 1))
        body = bytes(64)
        tile = struct.pack('>HHHIBB', 0xFF90, 10, 0, 14 + len(body), 0, 1) + b'\xff\x93' + body
        return (b'\xff\x4f' + segment(0xFF51, siz) + segment(0xFF52, cod) + segment(0xFF5C, qcd) + tile +
                b'\xff\xd9')
    def tile_rows(size, rows):
        # A size x size image declared in tiles one row high, data for the first tile only.
        siz = struct.pack('>HIIIIIIIIH', 0, size, size, 0, 0, size, rows, 0, 0, 1) + bytes([7, 1, 1])
        cod = bytes([0, 0, 0, 1, 0, 5, 4, 4, 0, 1])
        qcd = bytes([0x40]) + bytes([9 << 3] * 16)
        tile = struct.pack('>HHHIBB', 0xFF90, 10, 0, 22, 0, 1) + b'\xff\x93' + bytes(8)
        return (b'\xff\x4f' + segment(0xFF51, siz) + segment(0xFF52, cod) + segment(0xFF5C, qcd) + tile +
                b'\xff\xd9')
    hostile = {
        'claims-65535-tile-rows.j2k': tile_rows(65535, 1),
        'huge-precincts.j2k': huge(60000, 5, 0x11, 4, 4),
        'huge-codeblocks.j2k': huge(60000, 5, None, 2, 2),
        'unit-precincts.j2k': huge(40000, 0, 0x00, 4, 4),
    }
    with tempfile.TemporaryDirectory() as tmp:
        base = compress('grey', 19, 13, 1, '-n 2', folder=tmp)
        hostile['many-tiles-4x4.j2k'] = compress('many', 96, 64, 1, '-n 1 -t 4,4', folder=tmp)
        pgx = os.path.join(tmp, 'deep.pgx')
        rnd = random.Random(12)
        with open(pgx, 'wb') as f:
            f.write(b'PG ML + 12 23 17\n')
            for y in range(17):
                for x in range(23):
                    f.write(struct.pack('>H', (x * 170 + y * 90 + rnd.randrange(300)) % 4096))
        out = os.path.join(tmp, 'deep.j2k')
        subprocess.run(['opj_compress', '-i', pgx, '-o', out, '-n', '2', '-r', '20,4', '-p', 'LRCP', '-c',
                        '[16,16],[8,8]', '-b', '4,4', '-I'], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(out, 'rb') as f:
            hostile['layers-deep-97.j2k'] = f.read()
    after_siz = 4 + struct.unpack('>H', base[4:6])[0]
    rsiz = bytearray(base)
    rsiz[6] |= 0x40
    style = bytearray(base)
    assert style[after_siz:after_siz + 2] == b'\xff\x52'
    style[after_siz + 12] |= 0x40
    cap = base[:after_siz] + segment(0xFF50, struct.pack('>IH', 0x00020000, 0)) + base[after_siz:]
    sod = base.index(b'\xff\x93') + 2
    damaged = base[:sod] + b'\xff' * 16 + base[sod + 16:]
    hostile.update({'ht-rsiz.j2k': bytes(rsiz), 'ht-style.j2k': bytes(style), 'ht-cap.j2k': cap,
                    'damaged-first-packet.j2k': damaged,
                    'no-tile-parts.j2k': base[:base.index(b'\xff\x90')] + b'\xff\xd9'})
    hostile.update(many_tile_seeds())
    for name, data in hostile.items():
        for folder in (streams, files):
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)


def many_tile_seeds():
    """Many small tiles: 192 tiles of 4 x 4 in three components with two tile-parts each
    (by resolution) and precincts; and the same codestream with its tiles in reverse order
    (each tile's tile-parts in their order) and a QCD of their own (the main header's) in
    the first tile-part header of every seventh tile, so that those tiles keep records of
    their own while the others come and go."""
    with tempfile.TemporaryDirectory() as tmp:
        parts = compress('manyparts', 64, 48, 3, '-n 2 -t 4,4 -TP R -p RPCL -c [4,4],[4,4]', folder=tmp)
    first = parts.index(b'\xff\x90')
    main, tail = parts[:first], parts[first:]
    at = 4 + struct.unpack('>H', main[4:6])[0]
    qcd = None
    while at < len(main):
        marker, length = struct.unpack('>HH', main[at:at + 4])
        if marker == 0xFF5C:
            qcd = main[at:at + 2 + length]
        at += 2 + length
    assert qcd is not None
    tile_parts = []
    at = 0
    while tail[at:at + 2] == b'\xff\x90':
        psot = struct.unpack('>I', tail[at + 6:at + 10])[0]
        tile_parts.append(tail[at:at + psot])
        at += psot
    assert tail[at:] == b'\xff\xd9'
    by_tile = {}
    for part in tile_parts:
        by_tile.setdefault(struct.unpack('>H', part[4:6])[0], []).append(part)
    reordered = []
    for tile in sorted(by_tile, reverse=True):
        for part in by_tile[tile]:
            if tile % 7 == 0 and part[10] == 0:
                psot = struct.unpack('>I', part[6:10])[0] + len(qcd)
                part = part[:6] + struct.pack('>I', psot) + part[10:12] + qcd + part[12:]
            reordered.append(part)
    return {'many-tiles-parts.j2k': parts,
            'many-tiles-reversed-own-headers.j2k': main + b''.join(reordered) + b'\xff\xd9'}


def main():
    os.makedirs(streams, exist_ok=True)
    os.makedirs(blocks, exist_ok=True)
    os.makedirs(files, exist_ok=True)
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
    decode_seeds()
    hostile_seeds()
    return 0


if __name__ == '__main__':
    sys.exit(main())
