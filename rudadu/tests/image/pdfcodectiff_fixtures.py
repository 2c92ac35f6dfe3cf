#!/usr/bin/python3
"""Fixtures of the TIFF codec tests (standard library and libtiff's tiffcp).

  pdfcodectiff_fixtures.py tiffs DIR
        base images written here (uncompressed, one strip) and turned by tiffcp into every
        compression, layout, byte order and fill order it writes. DIR/index lists one case
        a line: name file expected width height bits components mode, where expected holds
        the rows as libtiff decodes them (`tiffcp -c none`), WhiteIsZero turned to gray and
        16-bit samples high byte first; mode is "exact", "near" (JPEG, within 2) or
        "refused" (a compression the TIFF library does not decode).
  pdfcodectiff_fixtures.py raw OUT ROWS,WIDTH,HEIGHT,BITS,SPP,PHOTOMETRIC [...]
        an uncompressed big-endian multi-page TIFF, one page per ROWS file of packed rows
        (palette pages get a gray colour map, gray and RGB pages with one more sample an
        unassociated alpha) for tiffcmp.
  pdfcodectiff_fixtures.py print DIR G4TIFF [G4TIFF2]
        MO:DCA and IOCA files around the CCITT T.6 strip of each G4TIFF (single strip,
        from `tiffcp -c g4`): DIR/ioca.ioca (bare IOCA), DIR/afp-cc.afp (carriage control,
        garbage between fields), DIR/afp-nocc.afp (no carriage control), DIR/afp-two.afp
        (two images), DIR/afp-skip.afp (an image of an unknown compression, then a good
        one), DIR/afp-raw.afp (uncompressed, bits least significant first), and
        DIR/ioca-truncated.ioca (ends inside a field length before any image ends).
"""
import os
import struct
import subprocess
import sys

# ---------------------------------------------------------------------------
# A minimal TIFF writer and reader.


def write_tiff(path, pages, order='<'):
    """pages: list of dicts with width, height, bits, spp, photometric, data, and
    optionally extra (ExtraSamples values), colormap (list of 3 * 2^bits ints)."""
    out = bytearray(b'II' if order == '<' else b'MM')
    out += struct.pack(order + 'HI', 42, 0)
    link = 4
    for p in pages:
        if len(out) & 1:
            out.append(0)
        strip = len(out)
        out += p['data']
        entries = []

        def add(tag, typ, values):
            entries.append((tag, typ, values if isinstance(values, list) else [values]))

        add(256, 4, p['width'])
        add(257, 4, p['height'])
        add(258, 3, [p['bits']] * p['spp'])
        add(259, 3, 1)
        add(262, 3, p['photometric'])
        add(273, 4, strip)
        add(277, 3, p['spp'])
        add(278, 4, p['height'])
        add(279, 4, len(p['data']))
        add(282, 5, [(72, 1)])
        add(283, 5, [(72, 1)])
        add(284, 3, 1)
        add(296, 3, 2)
        if p.get('colormap'):
            add(320, 3, p['colormap'])
        if p.get('extra'):
            add(338, 3, p['extra'])
        for tag, text in p.get('ascii', {}).items():
            add(tag, 2, list(text.encode('latin-1') + b'\0'))
        entries.sort()
        blobs = []
        for tag, typ, values in entries:
            if typ == 5:
                blob = b''.join(struct.pack(order + 'II', *v) for v in values)
            elif typ == 2:
                blob = bytes(values)
            else:
                blob = b''.join(struct.pack(order + ('H' if typ == 3 else 'I'), v) for v in values)
            blobs.append(blob)
        # Out-of-line values first, then the directory.
        offsets = []
        for blob in blobs:
            if len(blob) > 4:
                if len(out) & 1:
                    out.append(0)
                offsets.append(len(out))
                out += blob
            else:
                offsets.append(None)
        if len(out) & 1:
            out.append(0)
        ifd = len(out)
        struct.pack_into(order + 'I', out, link, ifd)
        out += struct.pack(order + 'H', len(entries))
        for (tag, typ, values), blob, off in zip(entries, blobs, offsets):
            out += struct.pack(order + 'HHI', tag, typ, len(blob) if typ == 2 else len(values))
            out += struct.pack(order + 'I', off) if off is not None else blob.ljust(4, b'\0')
        link = len(out)
        out += struct.pack(order + 'I', 0)
    with open(path, 'wb') as f:
        f.write(out)


def read_tiff(path):
    """The first directory of a TIFF as {tag: [values]} plus the file's bytes."""
    with open(path, 'rb') as f:
        data = f.read()
    order = '<' if data[:2] == b'II' else '>'
    ifd = struct.unpack_from(order + 'I', data, 4)[0]
    n = struct.unpack_from(order + 'H', data, ifd)[0]
    tags = {}
    size = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1}
    fmt = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 7: 'B'}
    for i in range(n):
        tag, typ, count = struct.unpack_from(order + 'HHI', data, ifd + 2 + 12 * i)
        if typ not in size:
            continue
        nbytes = size[typ] * count
        pos = ifd + 2 + 12 * i + 8
        if nbytes > 4:
            pos = struct.unpack_from(order + 'I', data, pos)[0]
        if typ == 5:
            tags[tag] = [struct.unpack_from(order + 'II', data, pos + 8 * k) for k in range(count)]
        else:
            tags[tag] = list(struct.unpack_from(order + fmt[typ] * count, data, pos))
    return tags, data, order


def strips_of(path):
    tags, data, order = read_tiff(path)
    offsets, counts = tags[273], tags[279]
    return tags, b''.join(data[o:o + c] for o, c in zip(offsets, counts)), order


# ---------------------------------------------------------------------------
# Base images.


def pattern(width, height, spp, bits, seed):
    """Packed rows of a deterministic image: smooth gradients with a little texture, so
    that JPEG stays close and LZW has something to do."""
    rows = bytearray()
    maxv = (1 << bits) - 1
    for y in range(height):
        acc, nacc = 0, 0
        row = bytearray()
        for x in range(width):
            for c in range(spp):
                v = ((x * (c + 2) + y * (3 - c % 3)) * 4 + seed * 17 + ((x * y + c) % 7)) % 256
                if c == spp - 1 and spp in (2, 4) and seed == 7:
                    v = 255 if (x + y) % 5 else (x * 9) % 256  # mostly opaque alpha
                v = v * maxv // 255 if bits <= 8 else min(65535, v * 257 + (x % 3))
                if bits == 16:
                    row += struct.pack('<H', v)
                elif bits == 8:
                    row.append(v)
                else:
                    acc = (acc << bits) | v
                    nacc += bits
                    while nacc >= 8:
                        nacc -= 8
                        row.append((acc >> nacc) & 0xFF)
        if nacc:
            row.append((acc << (8 - nacc)) & 0xFF)
        rows += row
    return bytes(rows)


def bilevel(width, height):
    rows = bytearray()
    for y in range(height):
        bits = [1 if ((x // 3 + y // 5) % 2 == 0 or (x - 2 * y) % 11 == 0) else 0 for x in range(width)]
        for i in range(0, width, 8):
            b = 0
            for k in range(8):
                b = (b << 1) | (bits[i + k] if i + k < width else 0)
            rows.append(b)
    return bytes(rows)


W, H = 37, 29

BASES = [
    # name, bits, spp, photometric, extra, palette
    ('bw-minwhite', 1, 1, 0, None, False),
    ('bw-minblack', 1, 1, 1, None, False),
    ('gray4', 4, 1, 1, None, False),
    ('gray8', 8, 1, 1, None, False),
    ('gray8-minwhite', 8, 1, 0, None, False),
    ('gray16', 16, 1, 1, None, False),
    ('graya8', 8, 2, 1, [2], False),
    ('rgb8', 8, 3, 2, None, False),
    ('rgba8', 8, 4, 2, [2], False),
    ('rgb16', 16, 3, 2, None, False),
    ('pal4', 4, 1, 3, None, True),
    ('pal8', 8, 1, 3, None, True),
    ('cmyk8', 8, 4, 5, None, False),
]

# tiffcp options per case; which bases they apply to.
VARIANTS = [
    ('none', ['-c', 'none'], 'all'),
    ('lzw', ['-c', 'lzw'], 'all'),
    ('lzw2', ['-c', 'lzw:2'], 'bytes'),
    ('zip', ['-c', 'zip'], 'all'),
    ('zip2', ['-c', 'zip:2'], 'bytes'),
    ('packbits', ['-c', 'packbits'], 'all'),
    ('strips', ['-c', 'lzw', '-r', '4'], 'all'),
    ('tiles', ['-c', 'zip', '-t', '-w', '16', '-l', '16'], 'all'),
    ('planar', ['-c', 'lzw', '-p', 'separate'], 'multi'),
    ('bigendian', ['-c', 'lzw', '-B'], 'all'),
    ('g3', ['-c', 'g3'], 'bilevel'),
    ('g32d', ['-c', 'g3:2d'], 'bilevel'),
    ('g3fill', ['-c', 'g3:1d:fill'], 'bilevel'),
    ('g4', ['-c', 'g4'], 'bilevel'),
    ('g4lsb', ['-c', 'g4', '-f', 'lsb2msb'], 'bilevel'),
    ('jpeg', ['-c', 'jpeg'], 'jpeg'),
    ('jpegrgb', ['-c', 'jpeg:r'], 'jpegrgb'),
    ('jpegycc', ['-c', 'jpeg'], 'jpegrgb'),
    ('lzma', ['-c', 'lzma'], 'refused'),
    ('zstd', ['-c', 'zstd'], 'refused'),
    ('webp', ['-c', 'webp'], 'refusedrgb'),
    ('jbig', ['-c', 'jbig'], 'refusedbw'),
    ('lerc', ['-c', 'lerc'], 'refused'),
    ('sgilog', ['-c', 'sgilog'], 'refusedlog'),
]


def applies(kind, name, bits, spp, photometric):
    if kind == 'all':
        return True
    if kind == 'bytes':
        return bits in (8, 16) and photometric != 3
    if kind == 'multi':
        return spp > 1
    if kind == 'bilevel':
        return bits == 1
    if kind == 'jpeg':
        return bits == 8 and photometric in (0, 1, 5) and spp in (1, 4) and name != 'rgba8'
    if kind == 'jpegrgb':
        return name == 'rgb8'
    if kind == 'refused':
        return name in ('gray8', 'rgb8')
    if kind == 'refusedrgb':
        return name == 'rgb8'
    if kind == 'refusedbw':
        return name == 'bw-minblack'
    if kind == 'refusedlog':
        return name == 'gray16'
    return False


def tiffcp(args, src, dst):
    return subprocess.run(['tiffcp'] + args + [src, dst], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0 and os.path.exists(dst)


def expected_rows(path, photometric, bits, out):
    """The rows as libtiff decodes them, in the codec's terms."""
    # Two steps: libtiff interleaves separate planes only from uncompressed ones.
    decoded = out + '.decoded.tif'
    plain = out + '.plain.tif'
    ok = tiffcp(['-c', 'none'], path, decoded) and tiffcp(['-c', 'none', '-p', 'contig', '-s', '-r', '100000', '-B', '-f', 'msb2lsb'],
                                                         decoded, plain)
    if not ok:
        return False
    source = read_tiff(path)[0]
    tags, data, order = strips_of(plain)
    os.remove(plain)
    os.remove(decoded)
    # JPEG data is delivered as decoded whatever the photometric says.
    jpeg = source.get(259, [1])[0] in (6, 7)
    if not jpeg and tags.get(262, [photometric])[0] in (0, 4):
        data = bytes(b ^ 0xFF for b in data)
    with open(out, 'wb') as f:
        f.write(data)
    return True


def make_tiffs(folder):
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, bits, spp, photometric, extra, palette in BASES:
        data = bilevel(W, H) if bits == 1 else pattern(W, H, spp, bits, 7 if extra else 3)
        colormap = None
        if palette:
            n = 1 << bits
            colormap = [(i * 65535 // (n - 1)) for i in range(n)] + [((n - 1 - i) * 65535 // (n - 1)) for i in range(n)] + \
                       [((i * 37) % n) * 257 * (255 // (n - 1)) for i in range(n)]
        base = os.path.join(folder, name + '.tif')
        write_tiff(base, [dict(width=W, height=H, bits=bits, spp=spp, photometric=photometric, data=data,
                               extra=extra, colormap=colormap)])
        for variant, args, kind in VARIANTS:
            if not applies(kind, name, bits, spp, photometric):
                continue
            case = name + '-' + variant
            path = os.path.join(folder, case + '.tif')
            if not tiffcp(args, base, path):
                continue
            outbits = bits if bits <= 8 else 16
            mode = 'exact'
            if variant.startswith('jpeg'):
                mode = 'near'
            if kind.startswith('refused'):
                mode = 'refused'
            expected = os.path.join(folder, case + '.rows')
            if mode != 'refused' and not expected_rows(path, photometric, bits, expected):
                continue
            lines.append('%s %s %s %d %d %d %d %s' % (case, path, expected if mode != 'refused' else '-', W, H,
                                                      outbits, spp, mode))
    # Pages the X-ray rules and the tag search look at.
    gray = pattern(W, H, 1, 8, 3)
    for name, tags in (('xray-dental', {270: 'SCAN DENTAL,DUERR 3'}), ('xray-artist', {315: 'The Ajat Image unit'}),
                       ('xray-none', {270: 'DENTAL'})):
        write_tiff(os.path.join(folder, name + '.tif'),
                   [dict(width=W, height=H, bits=8, spp=1, photometric=1, data=gray, ascii=tags)])
    # A second bilevel image for the print files, and its rows as gray.
    w2, h2 = 50, 20
    second = bytearray()
    for y in range(h2):
        for i in range(0, w2, 8):
            b = 0
            for k in range(8):
                x = i + k
                b = (b << 1) | (1 if x < w2 and ((x * x + y * 3) % 7 < 3) else 0)
            second.append(b)
    write_tiff(os.path.join(folder, 'bw-second.tif'),
               [dict(width=w2, height=h2, bits=1, spp=1, photometric=0, data=bytes(second))])
    with open(os.path.join(folder, 'bw-second.rows'), 'wb') as f:
        f.write(bytes(b ^ 0xFF for b in second))
    # A 16-bit palette: rows of 16-bit RGB looked up in the colour map, high byte first.
    n = 1 << 16
    cmap = [(i * 7) % n for i in range(n)] + [(i * 13 + 5) % n for i in range(n)] + [(n - 1 - i) for i in range(n)]
    idx = bytearray()
    want = bytearray()
    for y in range(H):
        for x in range(W):
            i = (x * 1000 + y * 37) % n
            idx += struct.pack('<H', i)
            want += struct.pack('>HHH', cmap[i], cmap[n + i], cmap[2 * n + i])
    path = os.path.join(folder, 'pal16.tif')
    write_tiff(path, [dict(width=W, height=H, bits=16, spp=1, photometric=3, data=bytes(idx), colormap=cmap)])
    with open(os.path.join(folder, 'pal16.rows'), 'wb') as f:
        f.write(want)
    lines.append('pal16 %s %s %d %d 16 3 exact' % (path, os.path.join(folder, 'pal16.rows'), W, H))
    with open(os.path.join(folder, 'index'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


def make_raw(out, items):
    pages = []
    for item in items:
        path, width, height, bits, spp, photometric = item.split(',')
        width, height, bits, spp, photometric = int(width), int(height), int(bits), int(spp), int(photometric)
        with open(path, 'rb') as f:
            data = f.read()
        page = dict(width=width, height=height, bits=bits, spp=spp, photometric=photometric, data=data)
        if photometric == 3:
            n = 1 << bits
            page['colormap'] = [i * 65535 // (n - 1) for i in range(n)] * 3
        if (photometric in (0, 1) and spp == 2) or (photometric == 2 and spp == 4):
            page['extra'] = [2]
        pages.append(page)
    write_tiff(out, pages, '>')


# ---------------------------------------------------------------------------
# MO:DCA and IOCA.


def sdf(code, params):
    if code > 0xFF:
        return struct.pack('>HH', code, len(params)) + params
    return struct.pack('>BB', code, len(params)) + params


def ioca_image(width, height, data, compression=0x82, recording=0x01, bitorder=0, resolution=3000, unit=0,
               ide=1):
    out = sdf(0x91, b'\x01')
    out += sdf(0x94, struct.pack('>BHHHH', unit, resolution, resolution, width, height))
    out += sdf(0x95, bytes((compression, recording, bitorder)))
    out += sdf(0x96, bytes((ide,)))
    for i in range(0, len(data), 4000):
        out += sdf(0xFE92, data[i:i + 4000])
    out += sdf(0x93, b'')
    return out


def ioca_segment(images):
    return sdf(0x70, b'\x00\x00\x00\x01') + b''.join(images) + sdf(0x71, b'')


def field(identifier, data, cc):
    head = struct.pack('>H', len(data) + 8) + struct.pack('>I', identifier)[1:] + b'\x00\x00\x00'
    return (b'\x5a' if cc else b'') + head + data


GARBAGE = b'\x01\x02garbage\x7f\x00'


def afp(ioca, cc, garbage=False):
    fields = [field(0xD3A8A8, b'DOC00001', cc), field(0xD3A8AF, b'PAGE0001', cc),
              field(0xD3A8FB, b'IMG00001', cc), field(0xD3A6FB, b'\x00' * 12, cc)]
    for i in range(0, len(ioca), 8000):
        fields.append(field(0xD3EEFB, ioca[i:i + 8000], cc))
    fields += [field(0xD3A9FB, b'IMG00001', cc), field(0xD3A9AF, b'PAGE0001', cc), field(0xD3A9A8, b'DOC00001', cc)]
    sep = GARBAGE if garbage else b''
    return sep.join(fields) if not garbage else fields[0] + sep + sep.join(fields[1:])


def g4_strip(path):
    tags, data, order = strips_of(path)
    return tags[256][0], tags[257][0], data


def make_print(folder, g4, g4b=None):
    os.makedirs(folder, exist_ok=True)
    w, h, strip = g4_strip(g4)
    image = ioca_image(w, h, strip)

    def write(name, data):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)

    write('ioca.ioca', ioca_segment([image]))
    write('afp-cc.afp', afp(ioca_segment([image]), True, True))
    write('afp-nocc.afp', afp(ioca_segment([image]), False))
    w2, h2, strip2 = g4_strip(g4b) if g4b else (w, h, strip)
    write('afp-two.afp', afp(ioca_segment([image, ioca_image(w2, h2, strip2, resolution=1181, unit=1)]), True))
    write('afp-skip.afp', afp(ioca_segment([ioca_image(w, h, strip, compression=0x0A), image]), True))
    # Uncompressed rows with their bits least significant first.
    raw_tif = os.path.join(folder, 'raw-source.tif')
    subprocess.run(['tiffcp', '-c', 'none', '-s', '-r', '100000', g4, raw_tif], check=True)
    tags, raw, order = strips_of(raw_tif)
    rev = bytes(int('{:08b}'.format(b)[::-1], 2) for b in raw)
    write('afp-raw.afp', afp(ioca_segment([ioca_image(w, h, rev, compression=0x03, bitorder=1)]), False))
    truncated = sdf(0x70, b'\x00\x00\x00\x01') + sdf(0x91, b'\x01') + sdf(0x94, struct.pack('>BHHHH', 0, 3000, 3000, w, h)) + b'\xfe\x92\x00'
    write('ioca-truncated.ioca', truncated)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == 'tiffs':
        make_tiffs(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == 'raw':
        make_raw(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == 'print':
        make_print(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
