#!/usr/bin/env python3
"""Checks of the TIFF importer's output documents against the peers.

    pdftiffimport_check.py compare PDF REF    the image through pdfimages (-png, -tiff for
                                              CMYK) equals the reference pixels
    pdftiffimport_check.py smask PDF REF      the soft mask equals the reference's last sample
    pdftiffimport_check.py list PDF           "type colour components bits" per image
    pdftiffimport_check.py rawbytes PDF OBJ FILE [flate]
                                              the stored data of object OBJ (its outer Flate
                                              layer undone with "flate") equals FILE

REF is a reference written by pdftiffimport_fixtures.py: a header line "width height
samples bits photometric [lossy]" and the rows. Prints "ok" or what differs.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdftiffimport_fixtures import read_plain_tiff  # noqa: E402


def read_ref(path):
    data = open(path, 'rb').read()
    head, rows = data.split(b'\n', 1)
    fields = head.split()
    w, h, spp, bits, ph = (int(v) for v in fields[:5])
    return w, h, spp, bits, ph, len(fields) > 5, rows


def samples(rows, w, h, spp, bits):
    """Rows of samples as lists of ints."""
    out = []
    stride = (w * spp * bits + 7) // 8
    for y in range(h):
        row = rows[y * stride:(y + 1) * stride]
        if bits == 8:
            out.append(list(row))
        elif bits == 16:
            out.append([row[2 * i] << 8 | row[2 * i + 1] for i in range(w * spp)])
        else:
            vals = []
            acc, n, pos = 0, 0, 0
            for i in range(w * spp):
                while n < bits:
                    acc = acc << 8 | row[pos]
                    pos += 1
                    n += 8
                n -= bits
                vals.append((acc >> n) & ((1 << bits) - 1))
                acc &= (1 << n) - 1
            out.append(vals)
    return out


def read_png(path):
    data = open(path, 'rb').read()
    pos = 8
    idat = b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    bpp = max(1, channels * depth // 8)
    stride = (w * channels * depth + 7) // 8
    prev = bytearray(stride)
    rows = bytearray()
    p = 0
    for y in range(h):
        f = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pr) & 255
        rows += line
        prev = line
    return w, h, channels, depth, samples(bytes(rows), w, h, channels, depth)


def extract(pdf, tmp, tiff=False):
    subprocess.run(['pdfimages', '-tiff' if tiff else '-png', pdf, os.path.join(tmp, 'i')], check=True)
    return sorted(os.path.join(tmp, f) for f in os.listdir(tmp))


def listing(pdf):
    out = subprocess.run(['pdfimages', '-list', pdf], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines()[2:]:
        f = line.split()
        rows.append((f[2], f[5], f[6], f[7]))
    return rows


def scale(v, bits, to):
    top = (1 << bits) - 1
    return (v * ((1 << to) - 1) + top // 2) // top


def expected_image(ref, channel_of_alpha=False):
    """The reference as pdfimages shows it: (channels, depth, rows)."""
    w, h, spp, bits, ph, lossy, rows = ref
    vals = samples(rows, w, h, spp, bits)
    colour = spp - 1 if (spp in (2, 4) and ph in (0, 1)) or (spp == 4 and ph == 2) or (spp == 5 and ph == 5) else spp
    out = []
    for row in vals:
        line = []
        for x in range(w):
            px = row[x * spp:(x + 1) * spp]
            if channel_of_alpha:
                line.append(px[-1] if bits == 8 else scale(px[-1], bits, 8))
                continue
            for c in range(colour):
                v = px[c]
                if ph == 0:
                    v = (1 << bits) - 1 - v
                line.append(v)
        out.append(line)
    return (1 if channel_of_alpha else colour), bits, out


def compare(got, want, tolerance, mean_limit=None, depth16=False):
    total = 0
    count = 0
    worst = 0
    for y, (a, b) in enumerate(zip(got, want)):
        if len(a) != len(b):
            return 'row %d has %d samples, expected %d' % (y, len(a), len(b))
        for x, (p, q) in enumerate(zip(a, b)):
            d = abs(p - q)
            if depth16 and p == 0 and q == 65535:
                d = 0  # pdfimages writes full 16-bit samples as 0
            total += d
            count += 1
            if d > worst:
                worst = d
            if mean_limit is None and d > tolerance:
                return 'row %d sample %d is %d, expected %d' % (y, x, p, q)
    if len(got) != len(want):
        return '%d rows, expected %d' % (len(got), len(want))
    if mean_limit is not None and (total / max(count, 1) > mean_limit or worst > tolerance):
        return 'mean difference %.2f, worst %d' % (total / max(count, 1), worst)
    return 'ok'


def cmd_compare(pdf, refpath, alpha=False):
    ref = read_ref(refpath)
    w, h, spp, bits, ph, lossy, rows = ref
    kinds = listing(pdf)
    cmyk = kinds and kinds[0][1] == 'cmyk'
    with tempfile.TemporaryDirectory() as tmp:
        files = extract(pdf, tmp, tiff=cmyk)
        index = [i for i, k in enumerate(kinds) if (k[0] == 'smask') == alpha]
        if not index:
            return 'no %s image in %s' % ('smask' if alpha else 'main', kinds)
        path = files[index[0]]
        if cmyk:
            gw, gh, gch, gdepth, ph2, grows = read_plain_tiff(path)
            got = samples(grows, gw, gh, gch, gdepth)
        else:
            gw, gh, gch, gdepth, got = read_png(path)
    if (gw, gh) != (w, h):
        return 'size %dx%d, expected %dx%d' % (gw, gh, w, h)
    channels, depth, want = expected_image(ref, alpha)
    if gch != channels:
        return '%d channels, expected %d' % (gch, channels)
    if gdepth != depth:
        # Depths pdfimages writes otherwise: to 8 bits (16-bit gray, 2-, 3-, 4-, 12-bit).
        want = [[scale(v, depth, gdepth) for v in row] for row in want]
    if lossy:
        return compare(got, want, 48, 4.0)
    return compare(got, want, 0 if gdepth == depth else 1, depth16=gdepth == 16)


def main():
    cmd = sys.argv[1]
    if cmd == 'compare':
        print(cmd_compare(sys.argv[2], sys.argv[3]))
    elif cmd == 'smask':
        print(cmd_compare(sys.argv[2], sys.argv[3], alpha=True))
    elif cmd == 'list':
        print('\n'.join(' '.join(k) for k in listing(sys.argv[2])))
    elif cmd == 'rawbytes':
        import pikepdf
        with pikepdf.open(sys.argv[2]) as pdf:
            data = pdf.get_object(int(sys.argv[3]), 0).read_raw_bytes()
        if len(sys.argv) > 5 and sys.argv[5] == 'flate':
            data = zlib.decompress(data)
        want = open(sys.argv[4], 'rb').read()
        print('ok' if data == want else 'differs: %d bytes, expected %d' % (len(data), len(want)))
    else:
        print('unknown command ' + cmd)


if __name__ == '__main__':
    main()
