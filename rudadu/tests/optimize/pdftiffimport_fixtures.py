#!/usr/bin/env python3
"""TIFF fixtures of the TIFF importer's tests, made at test time.

    pdftiffimport_fixtures.py DIR

Images come from Pillow, ImageMagick (convert) and libtiff's tiffcp; the cases no tool
writes (3-bit gray, 4- and 16-bit palettes, a palette without colour map, CIELab, white
is zero with alpha, JPEG in one strip without tables, JPEG 2000 and JBIG2 strips) from
the small writer below. For each fixture DIR/NAME.raw holds the reference: the samples
of `tiffcp -c none -p contig` read back as rows, with a header line
"width height samples bits photometric". DIR/index lists "name file" per fixture; a tool
that is missing leaves its fixtures out.
"""
import os
import shutil
import struct
import subprocess
import sys


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def write_tiff(path, width, height, spp, bits, photometric, data, compression=1, extra=None,
               colormap=None, icc=None, ycbcr=None, order='<'):
    """One image, one strip."""
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * spp), (259, 3, [compression]),
               (262, 3, [photometric]), (273, 4, [0]), (277, 3, [spp]), (278, 4, [height]),
               (279, 4, [len(data)]), (284, 3, [1])]
    if colormap is not None:
        entries.append((320, 3, colormap))
    if extra is not None:
        entries.append((338, 3, extra))
    if ycbcr is not None:
        entries.append((530, 3, ycbcr))
    if icc is not None:
        entries.append((34675, 7, icc))
    entries.sort()
    size = {3: 2, 4: 4, 7: 1}
    fmt = {3: 'H', 4: 'I'}
    buf = bytearray(b'II' if order == '<' else b'MM') + struct.pack(order + 'HI', 42, 0)
    strip = len(buf)
    buf += data
    if len(buf) & 1:
        buf.append(0)
    blobs = {}
    for tag, typ, values in entries:
        raw = bytes(values) if typ == 7 else b''.join(struct.pack(order + fmt[typ], v) for v in values)
        if len(raw) > 4:
            blobs[tag] = len(buf)
            buf += raw
            if len(buf) & 1:
                buf.append(0)
    ifd = len(buf)
    struct.pack_into(order + 'I', buf, 4, ifd)
    buf += struct.pack(order + 'H', len(entries))
    for tag, typ, values in entries:
        if tag == 273:
            values = [strip]
        raw = bytes(values) if typ == 7 else b''.join(struct.pack(order + fmt[typ], v) for v in values)
        count = len(values)
        if len(raw) > 4:
            buf += struct.pack(order + 'HHII', tag, typ, count, blobs[tag])
        else:
            buf += struct.pack(order + 'HHI', tag, typ, count) + raw.ljust(4, b'\0')
    buf += struct.pack(order + 'I', 0)
    with open(path, 'wb') as f:
        f.write(buf)


def read_plain_tiff(path):
    """The first image of an uncompressed, contiguous TIFF: (width, height, spp, bits,
    photometric, rows as bytes, 16-bit samples high byte first)."""
    data = open(path, 'rb').read()
    order = '<' if data[:2] == b'II' else '>'
    ifd = struct.unpack_from(order + 'I', data, 4)[0]
    count = struct.unpack_from(order + 'H', data, ifd)[0]
    tags = {}
    for i in range(count):
        tag, typ, n, value = struct.unpack_from(order + 'HHII', data, ifd + 2 + 12 * i)
        size = {1: 1, 2: 1, 3: 2, 4: 4, 7: 1}.get(typ, 4) * n
        fmtc = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 7: 'B'}.get(typ, 'I')
        at = ifd + 2 + 12 * i + 8 if size <= 4 else value
        tags[tag] = list(struct.unpack_from(order + fmtc * n, data, at))
    width, height = tags[256][0], tags[257][0]
    spp = tags.get(277, [1])[0]
    bits = tags.get(258, [1])[0]
    photometric = tags.get(262, [1])[0]
    out = bytearray()
    for off, n in zip(tags[273], tags[279]):
        out += data[off:off + n]
    if tags.get(284, [1])[0] == 2 and spp > 1:
        # One plane after another (one strip each): interleaved here.
        step = bits // 8
        plane = len(out) // spp
        mixed = bytearray(len(out))
        for c in range(spp):
            for i in range(plane // step):
                mixed[(i * spp + c) * step:(i * spp + c + 1) * step] = out[c * plane + i * step:c * plane + (i + 1) * step]
        out = mixed
    if bits == 16 and order == '<':
        swapped = bytearray(len(out))
        swapped[0::2] = out[1::2]
        swapped[1::2] = out[0::2]
        out = swapped
    return width, height, spp, bits, photometric, bytes(out)


def reference(d, name, path, lossy=False):
    if lossy or read_photometric(path) == 3:
        # Palettes as their colours, JPEG data as Pillow decodes it.
        from PIL import Image
        img = Image.open(path).convert('RGB')
        with open(os.path.join(d, name + '.raw'), 'wb') as f:
            f.write(b'%d %d 3 8 2%s\n' % (img.width, img.height, b' lossy' if lossy else b''))
            f.write(img.tobytes())
        return True
    plain = os.path.join(d, name + '.plain.tif')
    if not run(['tiffcp', '-c', 'none', '-s', '-r', '100000', path, plain]):
        return False
    w, h, spp, bits, ph, rows = read_plain_tiff(plain)
    with open(os.path.join(d, name + '.raw'), 'wb') as f:
        f.write(b'%d %d %d %d %d\n' % (w, h, spp, bits, ph))
        f.write(rows)
    return True


def read_photometric(path):
    out = subprocess.run(['tiffinfo', path], capture_output=True, text=True).stdout
    return 3 if 'palette' in out else -1


def pattern(w, h, spp, seed):
    return bytes(((x * 7 + y * 13 + c * 71 + seed) * 37 // 5) & 255 for y in range(h) for x in range(w)
                 for c in range(spp))


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    index = []

    def add(name, path, ref=True, lossy=False):
        if os.path.exists(path) and (not ref or reference(d, name, path, lossy)):
            index.append((name, os.path.basename(path)))

    W, H = 61, 37
    # The writer's own cases.
    def hand(name, *args, **kw):
        path = os.path.join(d, name + '.tif')
        write_tiff(path, *args, **kw)
        return path

    gray3 = bytearray()
    for y in range(H):
        acc, n = 0, 0
        row = bytearray()
        for x in range(W):
            acc = acc << 3 | ((x + y) % 8)
            n += 3
            while n >= 8:
                n -= 8
                row.append((acc >> n) & 255)
        if n:
            row.append((acc << (8 - n)) & 255)
        gray3 += row
    add('h_gray3', hand('h_gray3', W, H, 1, 3, 1, bytes(gray3)))
    pal4 = bytes(((x // 4 + y) % 16) << 4 | ((x // 4 + y + 1) % 16) for y in range(H) for x in range((W + 1) // 2))
    cmap4 = [i * 4369 for i in range(16)] + [(15 - i) * 4369 for i in range(16)] + [((i * 5) % 16) * 4369 for i in range(16)]
    add('h_pal4', hand('h_pal4', W, H, 1, 4, 3, pal4, colormap=cmap4))
    add('h_pal_nomap', hand('h_pal_nomap', W, H, 1, 8, 3, pattern(W, H, 1, 3)), ref=False)
    pal16 = bytes(pattern(W, H, 2, 5))
    add('h_pal16', hand('h_pal16', W, H, 1, 16, 3, pal16, colormap=[0] * (3 * 65536)), ref=False)
    add('h_lab', hand('h_lab', W, H, 3, 8, 8, pattern(W, H, 3, 9)), ref=False)
    add('h_wz_alpha', hand('h_wz_alpha', W, H, 2, 8, 0, pattern(W, H, 2, 11), extra=[2]))
    add('h_wz_bitonal', hand('h_wz_bitonal', W, H, 1, 1, 0, bytes(((x * 3 + y) % 256) for y in range(H) for x in range((W + 7) // 8))))
    add('h_gray16_mm', hand('h_gray16_mm', W, H, 1, 16, 1, pattern(W, H, 2, 13), order='>'))
    add('h_rgb_assoc', hand('h_rgb_assoc', W, H, 4, 8, 2, pattern(W, H, 4, 17), extra=[1]))
    add('h_extra_unspecified', hand('h_extra_unspecified', W, H, 4, 8, 2, pattern(W, H, 4, 19), extra=[0]), ref=False)
    icc = open('/usr/share/color/icc/sRGB.icc', 'rb').read() if os.path.exists('/usr/share/color/icc/sRGB.icc') else None
    if icc:
        add('h_icc_a', hand('h_icc_a', W, H, 3, 8, 2, pattern(W, H, 3, 23), icc=list(icc)))
        add('h_icc_b', hand('h_icc_b', W, H, 3, 8, 2, pattern(W, H, 3, 29), icc=list(icc)))

    try:
        from PIL import Image
        import io
        rgb = Image.frombytes('RGB', (W, H), pattern(W, H, 3, 31))
        # JPEG cases are smooth, so that the error of encoding them again stays small.
        smooth = Image.frombytes('RGB', (W, H), bytes(v for y in range(H) for x in range(W)
                                                      for v in (x * 4, y * 6, (x + y) * 2)))
        smooth.save(os.path.join(d, 'm_smooth.ppm'))
        # JPEG data whole in one strip: passed through.
        jpeg = io.BytesIO()
        rgb.save(jpeg, 'JPEG', quality=90, subsampling=0)
        with open(os.path.join(d, 'h_jpeg_single.jpg'), 'wb') as f:
            f.write(jpeg.getvalue())
        add('h_jpeg_single', hand('h_jpeg_single', W, H, 3, 8, 6, jpeg.getvalue(), compression=7, ycbcr=[1, 1]), ref=False)
        # JPEG 2000 codestream in one strip.
        j2k = io.BytesIO()
        rgb.save(j2k, 'JPEG2000', no_jp2=False)
        with open(os.path.join(d, 'h_jpx.j2k'), 'wb') as f:
            f.write(j2k.getvalue())
        add('h_jpx', hand('h_jpx', W, H, 3, 8, 2, j2k.getvalue(), compression=34712), ref=False)

        gray = Image.frombytes('L', (W, H), pattern(W, H, 1, 37))
        bw = gray.point(lambda v: 255 if v > 128 else 0).convert('1')
        for name, img, kw in [('p_bw_g4', bw, {'compression': 'group4'}),
                              ('p_bw_g3', bw, {'compression': 'group3'}),
                              ('p_gray_lzw', gray, {'compression': 'tiff_lzw'}),
                              ('p_rgb_deflate', rgb, {'compression': 'tiff_adobe_deflate'}),
                              ('p_rgb_packbits', rgb, {'compression': 'packbits'}),
                              ('p_rgba', Image.frombytes('RGBA', (W, H), pattern(W, H, 4, 41)), {}),
                              ('p_cmyk', Image.frombytes('CMYK', (W, H), pattern(W, H, 4, 43)), {'compression': 'tiff_lzw'}),
                              ('p_pal8', rgb.quantize(colors=200), {}),
                              ('p_jpeg', smooth, {'compression': 'jpeg', 'quality': 95})]:
            path = os.path.join(d, name + '.tif')
            img.save(path, **kw)
            add(name, path, lossy=kw.get('compression') == 'jpeg')
    except Exception as e:  # Pillow without a codec: those fixtures are left out
        print('pillow:', e, file=sys.stderr)

    if shutil.which('convert'):
        src = os.path.join(d, 'h_icc_a.tif') if icc else None
        base = os.path.join(d, 'm_base.ppm')
        with open(base, 'wb') as f:
            f.write(b'P6 %d %d 255\n' % (W, H) + pattern(W, H, 3, 47))
        for name, args in [('m_gray12', ['-colorspace', 'gray', '-depth', '12']),
                           ('m_gray2', ['-colorspace', 'gray', '-depth', '2']),
                           ('m_gray4', ['-colorspace', 'gray', '-depth', '4']),
                           ('m_rgb16', ['-depth', '16']),
                           ('m_planar', ['-interlace', 'plane', '-compress', 'zip']),
                           ('m_rgba_assoc', ['-alpha', 'set', '-channel', 'A', '-fx', '(i+j)/(w+h)', '+channel',
                                             '-define', 'tiff:alpha=associated']),
                           ('m_jpeg', ['-compress', 'jpeg', '-quality', '95'])]:
            path = os.path.join(d, name + '.tif')
            source = os.path.join(d, 'm_smooth.ppm') if 'jpeg' in args else base
            if run(['convert', source] + args + [path]):
                add(name, path, lossy='jpeg' in args)

    if shutil.which('tiffcp'):
        smooth = os.path.join(d, 'm_smooth.tif')
        if os.path.exists(os.path.join(d, 'm_smooth.ppm')):
            run(['convert', os.path.join(d, 'm_smooth.ppm'), smooth])
        srcs = {'gray': os.path.join(d, 'p_gray_lzw.tif'), 'rgb': os.path.join(d, 'p_rgb_deflate.tif'),
                'smooth': smooth,
                'bw': os.path.join(d, 'p_bw_g4.tif')}
        for name, src, args in [('t_g3', 'bw', ['-c', 'g3:2d']), ('t_g4_strips', 'bw', ['-c', 'g4', '-r', '8']),
                                ('t_lzw', 'rgb', ['-c', 'lzw']), ('t_zip_pred', 'rgb', ['-c', 'zip:2']),
                                ('t_jpeg', 'smooth', ['-c', 'jpeg:95']), ('t_planar', 'rgb', ['-p', 'separate']),
                                ('t_packbits', 'gray', ['-c', 'packbits']),
                                ('t_tiled', 'rgb', ['-c', 'zip', '-t', '-w', '16', '-l', '16']),
                                ('t_tiled_g4', 'bw', ['-c', 'g4', '-t', '-w', '32', '-l', '16']), ('t_zip', 'gray', ['-c', 'zip', '-r', '1000'])]:
            if os.path.exists(srcs[src]):
                path = os.path.join(d, name + '.tif')
                if run(['tiffcp'] + args + [srcs[src], path]):
                    add(name, path, lossy=args[1].startswith('jpeg'))

    # Old-style JPEG files, as the TIFF library's own tests make them (cjpeg's data laid
    # out in the old tags); their reference is libjpeg's decoding of that data.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, '..', '..', '..', 'libtiff', 'tests'))
    try:
        import tif_fixtures
        ojpeg = os.path.join(d, 'ojpeg')
        os.makedirs(ojpeg, exist_ok=True)
        made = []
        tif_fixtures.ojpeg_files(ojpeg, made)
        for name, path, expected, mode in made:
            if name not in ('ojpeg-rgb', 'ojpeg-gray', 'ojpeg-rgb11', 'ojpeg-whole'):
                continue
            rows = open(expected, 'rb').read()
            comps = len(rows) // (75 * 53)
            short = 'o_' + name[6:]
            shutil.copy(path, os.path.join(d, short + '.tif'))
            with open(os.path.join(d, short + '.raw'), 'wb') as f:
                f.write(b'75 53 %d 8 %d lossy\n' % (comps, 2 if comps == 3 else 1))
                f.write(rows)
            index.append((short, short + '.tif'))
    except Exception as e:  # without cjpeg the old-style files are left out
        print('old-style JPEG:', e, file=sys.stderr)

    with open(os.path.join(d, 'index'), 'w') as f:
        for name, file in index:
            f.write('%s %s\n' % (name, file))


if __name__ == '__main__':
    main()
