#!/usr/bin/env python3
"""TIFF fixtures for the TIFF library's tests, made at test time.

    tif_fixtures.py make DIR

Base images are written by the small TIFF writer below (standard library only); libtiff's
tools (tiffcp, tiff2rgba, tiffset) turn them into every compression, layout, byte order
and fill order the tests read; cjpeg gives the JPEG data of the old-style JPEG files.
The hand-built files (old-style JPEG, subsampled YCbCr at odd widths, 16-bit palettes,
1-bit planar, damaged chains and directories, BigTIFF) are written here directly.

DIR/index lists one decode case per line:  name  file  expected  mode
  mode "exact": our samples equal the expected bytes; "rgb2": our RGB rows are within
  2 of the expected RGBA rows (from tiff2rgba).
Expected files hold the rows as libtiff decodes them, taken from `tiffcp -c none`.
"""
import os
import struct
import subprocess
import sys

# ---------------------------------------------------------------------------
# A minimal TIFF writer and reader.

TYPE_SIZE = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}
FMT = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 6: 'b', 7: 'B', 8: 'h', 9: 'i', 11: 'f', 12: 'd'}


class Ifd:
    def __init__(self):
        self.entries = []  # (tag, type, values) values: list of ints, or bytes
        self.strips = []  # list of bytes
        self.tiles = False
        self.sub_ifds = []  # list of Ifd, chained in the file
        self.next_override = None  # absolute offset to write as next, or None

    def add(self, tag, typ, values):
        self.entries = [e for e in self.entries if e[0] != tag]
        if isinstance(values, int):
            values = [values]
        self.entries.append((tag, typ, values))
        return self


def pack_values(order, typ, values):
    if isinstance(values, (bytes, bytearray)):
        return bytes(values)
    if typ in (5, 10):
        out = b''
        for v in values:
            out += struct.pack(order + ('II' if typ == 5 else 'ii'), *v)
        return out
    return b''.join(struct.pack(order + FMT[typ], v) for v in values)


def write_tiff(path, ifds, order='<', magic=42):
    """Writes a chain of images. Each image's strips come first, then its out-of-line
    values, then its directory; sub-images (chained among themselves) before their parent.
    Returns the directory offsets of the chain."""
    buf = bytearray(b'II' if order == '<' else b'MM')
    buf += struct.pack(order + 'HI', magic, 0)
    link_at = {}

    def align():
        if len(buf) & 1:
            buf.append(0)

    def emit(ifd):
        subs = [emit(sub) for sub in ifd.sub_ifds]
        for k in range(len(subs) - 1):
            struct.pack_into(order + 'I', buf, link_at[id(ifd.sub_ifds[k])], subs[k + 1])
        offsets = []
        for s in ifd.strips:
            align()
            offsets.append(len(buf))
            buf.extend(s)
        entries = list(ifd.entries)
        if ifd.strips:
            otag, ctag = (324, 325) if ifd.tiles else (273, 279)
            entries = [e for e in entries if e[0] not in (otag, ctag)]
            entries.append((otag, 4, offsets))
            entries.append((ctag, 4, [len(s) for s in ifd.strips]))
        if subs:
            entries = [e for e in entries if e[0] != 330]
            entries.append((330, 4, subs[:1]))
        entries.sort(key=lambda e: e[0])
        fields = []
        for tag, typ, values in entries:
            data = pack_values(order, typ, values)
            count = len(values) if not isinstance(values, (bytes, bytearray)) else len(values) // TYPE_SIZE.get(typ, 1)
            if len(data) <= 4:
                fields.append((tag, typ, count, data.ljust(4, b'\0')))
            else:
                align()
                fields.append((tag, typ, count, struct.pack(order + 'I', len(buf))))
                buf.extend(data)
        align()
        pos = len(buf)
        buf.extend(struct.pack(order + 'H', len(fields)))
        for tag, typ, count, value in fields:
            buf.extend(struct.pack(order + 'HHI', tag, typ, count) + value)
        link_at[id(ifd)] = len(buf)
        buf.extend(b'\0\0\0\0')
        return pos

    top = [emit(ifd) for ifd in ifds]
    struct.pack_into(order + 'I', buf, 4, top[0])
    for i, ifd in enumerate(ifds):
        nxt = top[i + 1] if i + 1 < len(ifds) else 0
        if ifd.next_override is not None:
            nxt = ifd.next_override(top) if callable(ifd.next_override) else ifd.next_override
        struct.pack_into(order + 'I', buf, link_at[id(ifd)], nxt)
    with open(path, 'wb') as f:
        f.write(buf)
    return top


def read_tiff_samples(path, page=0):
    """The concatenated strip data of an uncompressed striped page, cut to its rows."""
    data = open(path, 'rb').read()
    order = '<' if data[:2] == b'II' else '>'
    off = struct.unpack_from(order + 'I', data, 4)[0]
    for _ in range(page):
        n = struct.unpack_from(order + 'H', data, off)[0]
        off = struct.unpack_from(order + 'I', data, off + 2 + 12 * n)[0]
    n = struct.unpack_from(order + 'H', data, off)[0]
    tags = {}
    for i in range(n):
        tag, typ, count = struct.unpack_from(order + 'HHI', data, off + 2 + 12 * i)
        size = TYPE_SIZE.get(typ, 1) * count
        vpos = off + 2 + 12 * i + 8
        if size > 4:
            vpos = struct.unpack_from(order + 'I', data, vpos)[0]
        if typ in FMT:
            vals = list(struct.unpack_from(order + FMT[typ] * count, data, vpos))
        else:
            vals = []
        tags[tag] = vals
    assert tags.get(259, [1])[0] == 1, path
    width, height = tags[256][0], tags[257][0]
    spp = tags.get(277, [1])[0]
    bits = tags.get(258, [1])[0]
    row = (width * spp * bits + 7) // 8
    out = b''.join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
    if tags.get(284, [1])[0] == 2 and spp > 1:
        # planes one after the other: interleave whole-byte samples
        b = bits // 8
        plane = width * b * height
        chunky = bytearray()
        for i in range(width * height):
            for s in range(spp):
                chunky += out[s * plane + i * b:s * plane + i * b + b]
        out = bytes(chunky)
    return out[:row * height], width, height, spp, bits


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if r.returncode != 0:
        raise RuntimeError('%s: %s' % (' '.join(cmd), r.stderr.decode(errors='replace')))
    return r.stdout


# ---------------------------------------------------------------------------
# Base images.

def pattern(width, height, spp, bits, seed):
    """Smooth content with some detail, so that every codec has work to do."""
    out = bytearray()
    maxv = (1 << bits) - 1
    state = seed * 2654435761 & 0xFFFFFFFF
    for y in range(height):
        row_vals = []
        for x in range(width):
            for s in range(spp):
                state = (state * 1103515245 + 12345) & 0x7FFFFFFF
                v = ((x * (s + 1) * 7 + y * 5 + s * 40) % 256) / 255.0
                if (x // 8 + y // 8) % 3 == 0:
                    v = ((state >> 8) & 0xFF) / 255.0
                value = int(v * maxv + 0.5)
                if bits > 8:
                    # low bits of their own, so that a byte swap always shows
                    value ^= (x * 31 + y * 17 + s * 5) & 0xFF
                row_vals.append(value & maxv)
        out += pack_bits_row(row_vals, bits)
    return bytes(out)


def pack_bits_row(values, bits, order='<'):
    if bits == 8:
        return bytes(values)
    if bits == 16:
        return b''.join(struct.pack(order + 'H', v) for v in values)
    if bits == 32:
        return b''.join(struct.pack(order + 'I', v) for v in values)
    acc = 0
    n = 0
    out = bytearray()
    for v in values:
        acc = acc << bits | v
        n += bits
        while n >= 8:
            out.append(acc >> (n - 8) & 0xFF)
            n -= 8
    if n:
        out.append(acc << (8 - n) & 0xFF)
    return bytes(out)


def text_page(width, height):
    """A bilevel page with text-like strokes: rows of 1 bits for black."""
    rows = bytearray()
    for y in range(height):
        vals = []
        for x in range(width):
            black = ((x // 3 + y // 5) % 7 == 0 and (y // 12) % 2 == 0) or (x % 97 < 2 and y % 31 < 20)
            vals.append(1 if black else 0)
        rows += pack_bits_row(vals, 1)
    return bytes(rows)


def base_ifd(width, height, spp, bits, photometric, data, extra=None, colormap=None, rows_per_strip=None):
    ifd = Ifd()
    ifd.add(256, 4, width).add(257, 4, height).add(258, 3, [bits] * spp).add(259, 3, 1)
    ifd.add(262, 3, photometric).add(277, 3, spp).add(284, 3, 1)
    ifd.add(282, 5, [(300, 1)]).add(283, 5, [(300, 1)]).add(296, 3, 2)
    if extra:
        ifd.add(338, 3, extra)
    if colormap:
        ifd.add(320, 3, colormap)
    row = (width * spp * bits + 7) // 8
    rps = rows_per_strip or height
    ifd.add(278, 4, rps)
    ifd.strips = [data[i * row * rps:(i + 1) * row * rps] for i in range((height + rps - 1) // rps)]
    return ifd


def make_bases(d):
    bases = {}

    def put(name, ifd, order='<'):
        path = os.path.join(d, name + '.tif')
        write_tiff(path, [ifd], order)
        bases[name] = path

    put('gray8', base_ifd(97, 61, 1, 8, 1, pattern(97, 61, 1, 8, 1)))
    put('rgb8', base_ifd(83, 45, 3, 8, 2, pattern(83, 45, 3, 8, 2)))
    put('rgba8', base_ifd(41, 30, 4, 8, 2, pattern(41, 30, 4, 8, 3), extra=[2]))
    put('cmyk8', base_ifd(33, 21, 4, 8, 5, pattern(33, 21, 4, 8, 4)))
    put('gray16', base_ifd(70, 33, 1, 16, 1, pattern(70, 33, 1, 16, 5)))
    put('rgb16', base_ifd(29, 17, 3, 16, 2, pattern(29, 17, 3, 16, 6)))
    planes = pattern(29, 17, 3, 16, 16)
    ifd = base_ifd(29, 17, 3, 16, 2, b'')
    ifd.add(284, 3, 2)
    ifd.strips = [planes[i * 29 * 17 * 2:(i + 1) * 29 * 17 * 2] for i in range(3)]
    put('rgb16p', ifd)
    put('gray12', base_ifd(37, 19, 1, 12, 1, pattern(37, 19, 1, 12, 7)))
    put('gray4', base_ifd(45, 23, 1, 4, 0, pattern(45, 23, 1, 4, 8)))
    put('gray32', base_ifd(21, 13, 1, 32, 1, pattern(21, 13, 1, 32, 9)))
    cmap8 = [((i * 37) % 256) * 257 for i in range(256)] + [((i * 91) % 256) * 257 for i in range(256)] + \
            [((255 - i) % 256) * 257 for i in range(256)]
    put('pal8', base_ifd(50, 40, 1, 8, 3, pattern(50, 40, 1, 8, 10), colormap=cmap8))
    cmap4 = [(i * 4369) for i in range(16)] + [((15 - i) * 4369) for i in range(16)] + [((i * 7) % 16) * 4369 for i in range(16)]
    put('pal4', base_ifd(39, 22, 1, 4, 3, pattern(39, 22, 1, 4, 11), colormap=cmap4))
    for w in (1728, 203):
        h = 100 if w == 1728 else 77
        put('fax%d' % w, base_ifd(w, h, 1, 1, 0, text_page(w, h)))
    return bases


# ---------------------------------------------------------------------------

def expected_of(d, src, name, page=0):
    """The rows of the page as libtiff decodes them."""
    # Uncompressed first: planes are read back row by row only from uncompressed data.
    raw = os.path.join(d, name + '.raw.tif')
    ref = os.path.join(d, name + '.ref.tif')
    run(['tiffcp', '-c', 'none', '-s', '-f', 'msb2lsb', src + ',%d' % page, raw])
    if subprocess.run(['tiffcp', '-c', 'none', '-p', 'contig', '-s', '-r', '1000000', raw, ref],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        data = read_tiff_samples(ref)[0]
        os.remove(ref)
    else:
        data = read_tiff_samples(raw)[0]
    out = os.path.join(d, name + '.expected')
    open(out, 'wb').write(data)
    os.remove(raw)
    return out


def rgba_expected(d, src, name):
    ref = os.path.join(d, name + '.rgba.tif')
    run(['tiff2rgba', '-c', 'none', '-r', '1000000', src, ref])
    data = read_tiff_samples(ref)[0]
    out = os.path.join(d, name + '.expected')
    open(out, 'wb').write(data)
    os.remove(ref)
    return out


def make_variants(d, bases, index):
    def case(name, base, args, mode='exact'):
        path = os.path.join(d, name + '.tif')
        run(['tiffcp'] + args + [bases[base], path])
        exp = rgba_expected(d, path, name) if mode == 'rgb2' else expected_of(d, path, name)
        index.append((name, path, exp, mode))

    eight = ['gray8', 'rgb8', 'rgba8', 'cmyk8', 'pal8']
    for b in eight + ['gray16', 'rgb16', 'gray12', 'gray4', 'gray32', 'pal4', 'fax203']:
        for c in ['none', 'lzw', 'zip', 'packbits']:
            case('%s-%s' % (b, c), b, ['-c', c])
    for b in ['gray8', 'rgb8', 'rgba8', 'gray16', 'rgb16']:
        for c in ['lzw:2', 'zip:2']:
            case('%s-%s' % (b, c.replace(':', '')), b, ['-c', c])
            if b in ('rgb8', 'rgba8'):
                case('%s-%s-sep' % (b, c.replace(':', '')), b, ['-c', c, '-p', 'separate'])
    for b in ['rgb8', 'rgba8', 'cmyk8']:
        case(b + '-sep', b, ['-c', 'none', '-p', 'separate'])
        case(b + '-sep-r7', b, ['-c', 'lzw', '-p', 'separate', '-r', '7'])
    for c in ['none', 'lzw', 'zip:2', 'packbits']:
        case('rgb16p-' + c.replace(':', ''), 'rgb16p', ['-c', c])
    case('rgb16p-big', 'rgb16p', ['-c', 'lzw:2', '-B'])
    for b in ['gray8', 'rgb8', 'rgba8', 'gray16', 'pal4', 'fax203']:
        for c in ['none', 'lzw', 'zip', 'packbits']:
            case('%s-%s-tiled' % (b, c), b, ['-c', c, '-t', '-w', '64', '-l', '64'])
            case('%s-%s-tiled16' % (b, c), b, ['-c', c, '-t', '-w', '16', '-l', '16'])
    for b in ['gray16', 'rgb16', 'gray32', 'gray12', 'rgb8']:
        case(b + '-big', b, ['-c', 'none', '-B'])
        case(b + '-big-lzw', b, ['-c', 'lzw', '-B'])
    for b in ['gray16', 'rgb16']:
        case(b + '-big-lzw2', b, ['-c', 'lzw:2', '-B'])
    for b in ['gray8', 'rgb8', 'gray16', 'fax203']:
        case(b + '-r7', b, ['-c', 'lzw', '-r', '7'])
        case(b + '-r1', b, ['-c', 'packbits', '-r', '1'])
    for b in ['fax1728', 'fax203']:
        for c in ['g3:1d', 'g3:2d', 'g3:2d:fill', 'g4']:
            tag = c.replace(':', '')
            case('%s-%s' % (b, tag), b, ['-c', c])
            case('%s-%s-lsb' % (b, tag), b, ['-c', c, '-f', 'lsb2msb'])
            case('%s-%s-r16' % (b, tag), b, ['-c', c, '-r', '16'])
            case('%s-%s-one' % (b, tag), b, ['-c', c, '-r', '100000'])
            case('%s-%s-one-lsb' % (b, tag), b, ['-c', c, '-r', '100000', '-f', 'lsb2msb'])
    case('gray8-none-lsb', 'gray8', ['-c', 'none', '-f', 'lsb2msb'])
    case('gray8-lzw-lsb', 'gray8', ['-c', 'lzw', '-f', 'lsb2msb'])
    for b in ['gray8', 'rgb8']:
        case(b + '-jpeg', b, ['-c', 'jpeg'], 'rgb2' if b == 'rgb8' else 'exact')
        case(b + '-jpeg-r16', b, ['-c', 'jpeg', '-r', '16'], 'rgb2' if b == 'rgb8' else 'exact')
    case('rgb8-jpeg-tiled', 'rgb8', ['-c', 'jpeg', '-t', '-w', '64', '-l', '64'], 'rgb2')
    case('gray8-jpeg-tiled', 'gray8', ['-c', 'jpeg', '-t', '-w', '64', '-l', '64'])


# ---------------------------------------------------------------------------
# Hand-built files.

def ycbcr_file(d, width, height, h, v, order='<', name=None):
    """Uncompressed YCbCr with h × v subsampling; the last block of a row and the last
    block row are padded as TIFF requires."""
    blocks_x = (width + h - 1) // h
    blocks_y = (height + v - 1) // v
    data = bytearray()
    for by in range(blocks_y):
        for bx in range(blocks_x):
            for i in range(v):
                for j in range(h):
                    data.append((bx * h + j) * 7 % 256 if True else 0)
                    data[-1] = (data[-1] + (by * v + i) * 11) % 256
            data.append((bx * 23 + 60) % 256)
            data.append((by * 31 + 90) % 256)
    ifd = Ifd()
    ifd.add(256, 4, width).add(257, 4, height).add(258, 3, [8, 8, 8]).add(259, 3, 1)
    ifd.add(262, 3, 6).add(277, 3, 3).add(284, 3, 1).add(530, 3, [h, v]).add(531, 3, 1)
    ifd.add(278, 4, height)
    ifd.strips = [bytes(data)]
    path = os.path.join(d, name or 'ycbcr%dx%d-w%d.tif' % (h, v, width))
    write_tiff(path, [ifd], order)
    return path


def palette16_file(d):
    width, height = 23, 9
    vals = [(x * 977 + y * 131) % 65536 for y in range(height) for x in range(width)]
    data = b''.join(struct.pack('<H', v) for v in vals)
    n = 1 << 16
    cmap = [(i * 3) % 65536 for i in range(n)] + [(65535 - i) for i in range(n)] + [(i * 7 + 5) % 65536 for i in range(n)]
    ifd = base_ifd(width, height, 1, 16, 3, data, colormap=cmap)
    path = os.path.join(d, 'pal16.tif')
    write_tiff(path, [ifd])
    return path


def planar1_file(d):
    width, height = 3, 4
    planes = [bytes([0b10100000, 0b01000000, 0b11100000, 0b00000000]),
              bytes([0b01100000, 0b10000000, 0b00100000, 0b11100000]),
              bytes([0b11000000, 0b00100000, 0b10100000, 0b01000000])]
    ifd = Ifd()
    ifd.add(256, 4, width).add(257, 4, height).add(258, 3, [1, 1, 1]).add(259, 3, 1)
    ifd.add(262, 3, 2).add(277, 3, 3).add(284, 3, 2).add(278, 4, height)
    ifd.strips = planes
    path = os.path.join(d, 'planar1.tif')
    write_tiff(path, [ifd])
    # tiffcp does not interleave 1-bit planes: the chunky rows are worked out here.
    rows = b''
    for y in range(height):
        bits = [(planes[s][y] >> (7 - x)) & 1 for x in range(width) for s in range(3)]
        rows += pack_bits_row(bits, 1)
    return path, rows


def pages_file(d, name, n, order='<', loop_to=None, zero_count_at=None):
    ifds = []
    for i in range(n):
        ifd = base_ifd(8 + i, 4, 1, 8, 1, bytes(range(32 + 4 * i)) * 4)
        ifd.add(297, 3, [i, n])
        ifds.append(ifd)
    if loop_to is not None:
        ifds[-1].next_override = lambda top: top[loop_to]
    path = os.path.join(d, name + '.tif')
    top = write_tiff(path, ifds, order)
    if zero_count_at is not None:
        data = bytearray(open(path, 'rb').read())
        struct.pack_into(order + 'H', data, top[zero_count_at], 0)
        open(path, 'wb').write(data)
    return path


def subifd_file(d, self_pointing=False):
    main = base_ifd(16, 8, 1, 8, 1, bytes(range(128)))
    subs = []
    for k in range(2):
        s = base_ifd(8, 4, 1, 8, 1, bytes((k * 50 + i) % 256 for i in range(32)))
        s.add(254, 4, 1)
        subs.append(s)
    main.sub_ifds = [subs[0]]
    path = os.path.join(d, 'subifd-self.tif' if self_pointing else 'subifd.tif')
    write_tiff(path, [main])
    data = bytearray(open(path, 'rb').read())
    # Chain a second sub-image after the first: append its directory by hand.
    sub0 = struct.unpack_from('<I', data, 4)[0]
    # find the SubIFDs value of the main directory
    n = struct.unpack_from('<H', data, sub0)[0]
    first_sub = None
    for i in range(n):
        tag, typ, count, value = struct.unpack_from('<HHII', data, sub0 + 2 + 12 * i)
        if tag == 330:
            first_sub = value
    if self_pointing:
        # The sub-image names the main directory as its own sub-image and as its next.
        m = struct.unpack_from('<H', data, first_sub)[0]
        entries = [struct.unpack_from('<HHII', data, first_sub + 2 + 12 * i) for i in range(m)]
        entries.append((330, 4, 1, sub0))
        entries.sort()
        blob = struct.pack('<H', len(entries)) + b''.join(struct.pack('<HHII', *e) for e in entries) + struct.pack('<I', first_sub)
        if len(data) & 1:
            data.append(0)
        new_sub = len(data)
        data += blob
        for i in range(n):
            tag, typ, count, value = struct.unpack_from('<HHII', data, sub0 + 2 + 12 * i)
            if tag == 330:
                struct.pack_into('<I', data, sub0 + 2 + 12 * i + 8, new_sub)
    else:
        s2 = bytearray()
        # a second, 4 × 2 sub-image with its strip
        if len(data) & 1:
            data.append(0)
        strip_at = len(data)
        data += bytes(range(200, 208))
        entries = [(254, 4, 1, 1), (256, 4, 1, 4), (257, 4, 1, 2), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
                   (273, 4, 1, strip_at), (277, 3, 1, 1), (278, 4, 1, 2), (279, 4, 1, 8)]
        blob = struct.pack('<H', len(entries)) + b''.join(struct.pack('<HHII', *e) for e in entries) + b'\0\0\0\0'
        second = len(data)
        data += blob
        m = struct.unpack_from('<H', data, first_sub)[0]
        struct.pack_into('<I', data, first_sub + 2 + 12 * m, second)
    open(path, 'wb').write(data)
    return path


def damaged_files(d):
    paths = {}
    base = base_ifd(8, 4, 1, 8, 1, bytes(range(32)))
    p = os.path.join(d, 'ok.tif')
    write_tiff(p, [base])
    good = open(p, 'rb').read()
    first = struct.unpack_from('<I', good, 4)[0]
    # A file cut inside its directory.
    p = os.path.join(d, 'truncated-dir.tif')
    open(p, 'wb').write(good[:first + 2 + 12 * 3 + 5])
    paths['truncated'] = p
    # An entry with field type 0 and one with type 200.
    data = bytearray(good)
    n = struct.unpack_from('<H', data, first)[0]
    for i in range(n):
        tag = struct.unpack_from('<H', data, first + 2 + 12 * i)[0]
        if tag == 296:
            struct.pack_into('<H', data, first + 2 + 12 * i + 2, 0)
        if tag == 284:
            struct.pack_into('<H', data, first + 2 + 12 * i + 2, 200)
    p = os.path.join(d, 'badtypes.tif')
    open(p, 'wb').write(data)
    paths['badtypes'] = p
    # 500 and 501 entries.
    for count in (500, 501):
        ifd = base_ifd(8, 4, 1, 8, 1, bytes(range(32)))
        for k in range(count - len(ifd.entries) - 2):
            ifd.add(40000 + k, 3, 7)
        p = os.path.join(d, 'entries%d.tif' % count)
        write_tiff(p, [ifd])
        paths['entries%d' % count] = p
    # BigTIFF header.
    p = os.path.join(d, 'bigtiff.tif')
    open(p, 'wb').write(b'II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0' + b'\0' * 64)
    paths['bigtiff'] = p
    # Strip tables claiming more entries than the file can hold.
    data = bytearray(good)
    for i in range(n):
        tag = struct.unpack_from('<H', data, first + 2 + 12 * i)[0]
        if tag in (273, 279):
            struct.pack_into('<HI', data, first + 2 + 12 * i + 2, 4, 0x7FFFFFF0)
            struct.pack_into('<I', data, first + 2 + 12 * i + 8, 8)
    p = os.path.join(d, 'hugecount.tif')
    open(p, 'wb').write(data)
    paths['hugecount'] = p
    return paths


# Old-style JPEG ------------------------------------------------------------

def jpeg_segments(data):
    """(marker, payload) pairs up to SOS, then the entropy data up to EOI."""
    i = 2
    segs = []
    while True:
        assert data[i] == 0xFF
        m = data[i + 1]
        length = data[i + 2] << 8 | data[i + 3]
        segs.append((m, data[i + 4:i + 2 + length]))
        i += 2 + length
        if m == 0xDA:
            break
    end = data.rindex(b'\xff\xd9')
    return segs, data[i:end]


def ojpeg_files(d, index):
    made = []
    src_rgb = os.path.join(d, 'ojpeg-src-rgb.ppm')
    src_gray = os.path.join(d, 'ojpeg-src-gray.pgm')
    w, h = 75, 53
    rgb = pattern(w, h, 3, 8, 21)
    gray = pattern(w, h, 1, 8, 22)
    open(src_rgb, 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rgb)
    open(src_gray, 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + gray)
    for kind, src, comps in (('rgb', src_rgb, 3), ('rgb11', src_rgb, 3), ('gray', src_gray, 1)):
        for restart in (False, True):
            args = ['cjpeg', '-baseline', '-quality', '85']
            if comps == 3:
                args += ['-sample', '1x1' if kind == 'rgb11' else '2x2']
            if restart:
                args += ['-restart', '1']
            jpeg = run(args + [src])
            segs, entropy = jpeg_segments(jpeg)
            sof = [p for m, p in segs if m == 0xC0][0]
            qt = {}
            for m, p in segs:
                if m == 0xDB:
                    k = 0
                    while k < len(p):
                        qt[p[k] & 15] = p[k + 1:k + 65]
                        k += 65
            ht = {}
            for m, p in segs:
                if m == 0xC4:
                    k = 0
                    while k < len(p):
                        cls, tid = p[k] >> 4, p[k] & 15
                        n = sum(p[k + 1:k + 17])
                        ht[(cls, tid)] = p[k + 1:k + 17 + n]
                        k += 17 + n
            sos = [p for m, p in segs if m == 0xDA][0]
            comp_q = [sof[6 + 3 * c + 2] for c in range(comps)]
            comp_dc = [sos[2 + 2 * c] >> 4 for c in range(comps)]
            comp_ac = [sos[2 + 2 * c] & 15 for c in range(comps)]
            hs, vs = (sof[7] >> 4, sof[7] & 15)
            mcu_h = 8 * vs if comps == 3 else 8
            if restart:
                pieces = []
                cur = bytearray()
                k = 0
                while k < len(entropy):
                    if entropy[k] == 0xFF and k + 1 < len(entropy) and 0xD0 <= entropy[k + 1] <= 0xD7:
                        pieces.append(bytes(cur))
                        cur = bytearray()
                        k += 2
                        continue
                    cur.append(entropy[k])
                    k += 1
                pieces.append(bytes(cur))
                rps = mcu_h
            else:
                pieces = [entropy]
                rps = h
            for with_interval in ((False, True) if restart else (False,)):
                ifd = Ifd()
                ifd.add(256, 4, w).add(257, 4, h).add(258, 3, [8] * comps).add(259, 3, 6)
                ifd.add(262, 3, 6 if comps == 3 else 1).add(277, 3, comps).add(284, 3, 1).add(278, 4, rps)
                ifd.add(512, 3, 1)
                if comps == 3:
                    ifd.add(530, 3, [hs, vs])
                if with_interval:
                    ifd.add(515, 3, (w + 8 * hs - 1) // (8 * hs) if comps == 3 else (w + 7) // 8)
                ifd.strips = pieces
                # Tables go as placeholder entries, filled once the offsets are known.
                name = 'ojpeg-%s%s%s' % (kind, '-rst' if restart else '', '-dri' if with_interval else '')
                path = os.path.join(d, name + '.tif')
                write_ojpeg(path, ifd, [qt[q] for q in comp_q], [ht[(0, t)] for t in comp_dc],
                            [ht[(1, t)] for t in comp_ac])
                made.append((name, path, comps, jpeg))
    # A single strip that is a whole JPEG, named by the interchange tags as well.
    jpeg = run(['cjpeg', '-baseline', '-quality', '90', src_gray])
    ifd = Ifd()
    ifd.add(256, 4, w).add(257, 4, h).add(258, 3, 8).add(259, 3, 6).add(262, 3, 1).add(277, 3, 1)
    ifd.add(278, 4, h).add(512, 3, 1)
    ifd.strips = [jpeg]
    path = os.path.join(d, 'ojpeg-whole.tif')
    top = write_tiff(path, [ifd])
    data = bytearray(open(path, 'rb').read())
    strip_at = data.index(jpeg)
    patch_tags(data, {513: (4, strip_at), 514: (4, len(jpeg))}, top[0])
    open(path, 'wb').write(data)
    made.append(('ojpeg-whole', path, 1, jpeg))
    # Tables-only interchange stream (SOI DQT DHT EOI) with the frame from tags.
    segs, entropy = jpeg_segments(jpeg)
    tables = b'\xff\xd8' + b''.join(b'\xff' + bytes([m]) + struct.pack('>H', len(p) + 2) + p
                                    for m, p in segs if m in (0xDB, 0xC4))
    qt = [p for m, p in segs if m == 0xDB][0][1:65]
    ifd = Ifd()
    ifd.add(256, 4, w).add(257, 4, h).add(258, 3, 8).add(259, 3, 6).add(262, 3, 1).add(277, 3, 1)
    ifd.add(278, 4, h).add(512, 3, 1)
    ifd.strips = [entropy, tables]
    path = os.path.join(d, 'ojpeg-tables.tif')
    dht = [p for m, p in segs if m == 0xC4]
    tabs = {}
    for p in dht:
        k = 0
        while k < len(p):
            n = sum(p[k + 1:k + 17])
            tabs[(p[k] >> 4, p[k] & 15)] = p[k + 1:k + 17 + n]
            k += 17 + n
    # libtiff wants the Huffman tags too; ours takes them from the interchange stream.
    write_ojpeg(path, ifd, [qt], [tabs[(0, 0)]], [tabs[(1, 0)]], interchange_strip=1)
    made.append(('ojpeg-tables', path, 1, jpeg))
    for name, path, comps, jpeg in made:
        # The rows libjpeg gives for the JPEG the file was made from; and, for files
        # without chroma subsampling (libtiff upsamples chroma its own way), libtiff's.
        src = os.path.join(d, name + '.jpg')
        open(src, 'wb').write(jpeg)
        pnm = run(['djpeg', '-pnm', src])
        exp = os.path.join(d, name + '.expected')
        open(exp, 'wb').write(pnm[pnm.index(b'255\n') + 4:])
        index.append((name, path, exp, 'exact'))
        if comps == 1 or name.startswith('ojpeg-rgb11'):
            index.append((name + '-libtiff', path, rgba_expected(d, path, name + '-libtiff'),
                          'gray2' if comps == 1 else 'rgb2'))


def patch_tags(data, values, ifd_at, order='<'):
    n = struct.unpack_from(order + 'H', data, ifd_at)[0]
    entries = [list(struct.unpack_from(order + 'HHII', data, ifd_at + 2 + 12 * i)) for i in range(n)]
    existing = {e[0] for e in entries}
    for tag, (typ, value) in values.items():
        if tag in existing:
            for e in entries:
                if e[0] == tag:
                    e[1], e[2], e[3] = typ, 1, value
    missing = {t: v for t, v in values.items() if t not in existing}
    if missing:
        # rewrite the directory at the end with the new entries
        for tag, (typ, value) in missing.items():
            entries.append([tag, typ, 1, value])
        entries.sort()
        nxt = struct.unpack_from(order + 'I', data, ifd_at + 2 + 12 * n)[0]
        if len(data) & 1:
            data.append(0)
        new_at = len(data)
        data += struct.pack(order + 'H', len(entries))
        for e in entries:
            data += struct.pack(order + 'HHII', *e)
        data += struct.pack(order + 'I', nxt)
        struct.pack_into(order + 'I', data, 4, new_at)
        return new_at
    for i, e in enumerate(entries):
        struct.pack_into(order + 'HHII', data, ifd_at + 2 + 12 * i, *e)
    return ifd_at


def write_ojpeg(path, ifd, qtables, dctables, actables, interchange_strip=None):
    top = write_tiff(path, [ifd])
    data = bytearray(open(path, 'rb').read())

    def put_blobs(blobs):
        offsets = []
        for b in blobs:
            if len(data) & 1:
                data.append(0)
            offsets.append(len(data))
            data.extend(b)
        return offsets

    q = put_blobs(qtables)
    values = {}
    extra = []
    extra.append((519, q))
    if dctables:
        extra.append((520, put_blobs(dctables)))
        extra.append((521, put_blobs(actables)))
    if interchange_strip is not None:
        # the interchange stream is the last strip; the strip tables keep the others
        ifd_at = top[0]
        n = struct.unpack_from('<H', data, ifd_at)[0]
        for i in range(n):
            tag, typ, count, value = struct.unpack_from('<HHII', data, ifd_at + 2 + 12 * i)
            if tag in (273, 279):
                first = struct.unpack_from('<II', data, value)
                if tag == 273:
                    values[513] = (4, first[1])
                    strip0 = first[0]
                else:
                    values[514] = (4, first[1])
                    count0 = first[0]
        values[273] = (4, strip0)
        values[279] = (4, count0)
    arrays = {}
    for tag, offs in extra:
        if len(offs) == 1:
            values[tag] = (4, offs[0])
        else:
            if len(data) & 1:
                data.append(0)
            arrays[tag] = len(data)
            data += b''.join(struct.pack('<I', o) for o in offs)
    at = patch_tags(data, values, top[0])
    # array-valued tags need count > 1: append them by rewriting the directory
    if arrays:
        n = struct.unpack_from('<H', data, at)[0]
        entries = [list(struct.unpack_from('<HHII', data, at + 2 + 12 * i)) for i in range(n)]
        entries = [e for e in entries if e[0] not in arrays]
        for tag, pos in arrays.items():
            entries.append([tag, 4, len(dict(extra)[tag]), pos])
        entries.sort()
        if len(data) & 1:
            data.append(0)
        new_at = len(data)
        data += struct.pack('<H', len(entries)) + b''.join(struct.pack('<HHII', *e) for e in entries) + b'\0\0\0\0'
        struct.pack_into('<I', data, 4, new_at)
    open(path, 'wb').write(data)


# ---------------------------------------------------------------------------

def main():
    if len(sys.argv) != 3 or sys.argv[1] != 'make':
        sys.exit(__doc__)
    d = sys.argv[2]
    os.makedirs(d, exist_ok=True)
    index = []
    bases = make_bases(d)
    make_variants(d, bases, index)
    # (libtiff's RGBA reader misplaces the last block of the last block row for 4 × 4
    # at width 17, so that width is left out there.)
    for (hh, vv) in ((1, 1), (2, 1), (2, 2), (4, 2), (1, 2), (4, 4)):
        for width in ((16, 13, 5) if (hh, vv) == (4, 4) else (16, 13, 17, 5)):
            p = ycbcr_file(d, width, 11, hh, vv)
            name = os.path.basename(p)[:-4]
            index.append((name, p, rgba_expected(d, p, name), 'rgb2'))
    p = ycbcr_file(d, 13, 11, 2, 2, '>', 'ycbcr-big.tif')
    index.append(('ycbcr-big', p, rgba_expected(d, p, 'ycbcr-big'), 'rgb2'))
    p = palette16_file(d)
    index.append(('pal16', p, expected_of(d, p, 'pal16'), 'exact'))
    p, rows = planar1_file(d)
    open(os.path.join(d, 'planar1.expected'), 'wb').write(rows)
    index.append(('planar1', p, os.path.join(d, 'planar1.expected'), 'exact'))
    ojpeg_files(d, index)
    pages_file(d, 'pages3', 3)
    pages_file(d, 'pages5', 5)
    pages_file(d, 'pages3-mm', 3, '>')
    pages_file(d, 'loop3', 3, loop_to=0)
    pages_file(d, 'damaged4', 4, zero_count_at=2)
    subifd_file(d)
    subifd_file(d, True)
    damaged_files(d)
    # Multi-page from libtiff: three compressions in one file.
    run(['tiffcp', os.path.join(d, 'gray8-lzw.tif'), os.path.join(d, 'rgb8-zip.tif'),
         os.path.join(d, 'fax203-g4.tif'), os.path.join(d, 'multi.tif')])
    with open(os.path.join(d, 'index'), 'w') as f:
        for row in index:
            f.write(' '.join(row) + '\n')


if __name__ == '__main__':
    main()
