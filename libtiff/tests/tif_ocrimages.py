#!/usr/bin/env python3
"""TIFF pages for the recognition page image tests, made at test time.

    tif_ocrimages.py make DIR     the pages and DIR/index
    tif_ocrimages.py pixels FILE  the decoded rows of a page through Pillow, as hex

Pages come from Pillow, ImageMagick (convert) and libtiff's tiffcp and tiffset; a few
shapes no tool writes (1-bit with two samples) from the small writer of tif_fixtures.py.

DIR/index: name  file  verdict  bits-per-pixel  width  height  raw
  verdict "ok": LoadFromTiff accepts the page and its samples equal the raw file's bytes;
  "no": LoadFromTiff refuses it ("-" for the other columns).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tif_fixtures as tf  # noqa: E402

from PIL import Image  # noqa: E402

W, H = 37, 23


def run(*cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError('%s: %s' % (' '.join(cmd), r.stderr.decode(errors='replace')))
    return r.stdout


def rgb_image():
    img = Image.new('RGB', (W, H))
    img.putdata([((x * 7 + y) % 256, (y * 11) % 256, (x * y) % 256) for y in range(H) for x in range(W)])
    return img


def gray_image():
    img = Image.new('L', (W, H))
    img.putdata([(x * 5 + y * 9) % 256 for y in range(H) for x in range(W)])
    return img


def bw_image():
    img = Image.new('1', (W, H))
    img.putdata([255 if (x // 3 + y // 2) % 3 else 0 for y in range(H) for x in range(W)])
    return img


def raw_rows(img):
    """Rows as a BlackIsZero or RGB page stores them (1 bit: set = white)."""
    return img.tobytes()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'pixels':
        img = Image.open(sys.argv[2])
        img.load()
        sys.stdout.write('%s %d %d %s\n' % (img.mode, img.size[0], img.size[1], img.tobytes().hex()))
        return
    if len(sys.argv) != 3 or sys.argv[1] != 'make':
        sys.exit(__doc__)
    d = sys.argv[2]
    os.makedirs(d, exist_ok=True)
    p = lambda name: os.path.join(d, name)  # noqa: E731
    index = []

    def ok(name, path, bpp, raw):
        open(p(name + '.raw'), 'wb').write(raw)
        index.append('%s %s ok %d %d %d %s' % (name, path, bpp, W, H, name + '.raw'))

    def no(name, path):
        index.append('%s %s no - - - -' % (name, path))

    rgb, gray, bw = rgb_image(), gray_image(), bw_image()
    rgb.save(p('pil-rgb.tif'), dpi=(300, 200))
    gray.save(p('pil-gray.tif'), dpi=(150, 150))
    bw.save(p('pil-bw.tif'))
    rgb.save(p('pil-rgb-deflate.tif'), compression='tiff_adobe_deflate')
    bw.save(p('pil-bw-g4.tif'), compression='group4')
    ok('pil-rgb', 'pil-rgb.tif', 24, raw_rows(rgb))
    ok('pil-gray', 'pil-gray.tif', 8, raw_rows(gray))
    ok('pil-rgb-deflate', 'pil-rgb-deflate.tif', 24, raw_rows(rgb))

    # Pillow writes bilevel pages as WhiteIsZero or BlackIsZero depending on its
    # version; tiffcp keeps the photometric, so the verdict follows what was written.
    def bilevel(name, path):
        info = run('tiffinfo', p(path)).decode(errors='replace')
        if 'min-is-black' in info:
            ok(name, path, 1, raw_rows(bw))
        else:
            no(name, path)

    bilevel('pil-bw', 'pil-bw.tif')
    bilevel('pil-bw-g4', 'pil-bw-g4.tif')

    # tiffcp: compressions and strips of the same pages, and two pages in one file.
    run('tiffcp', '-c', 'lzw', '-r', '5', p('pil-rgb.tif'), p('tiffcp-rgb-lzw.tif'))
    ok('tiffcp-rgb-lzw', 'tiffcp-rgb-lzw.tif', 24, raw_rows(rgb))
    run('tiffcp', '-c', 'zip', '-t', '-w', '16', '-l', '16', p('pil-gray.tif'), p('tiffcp-gray-tiles.tif'))
    ok('tiffcp-gray-tiles', 'tiffcp-gray-tiles.tif', 8, raw_rows(gray))
    run('tiffcp', p('pil-rgb.tif'), p('pil-gray.tif'), p('tiffcp-two-pages.tif'))
    no('tiffcp-two-pages', 'tiffcp-two-pages.tif')

    # A BlackIsZero bilevel page written directly, and the same with Group 4 by tiffcp.
    bw_raw = raw_rows(bw)
    tf.write_tiff(p('own-bw.tif'), [tf.base_ifd(W, H, 1, 1, 1, bw_raw)])
    ok('own-bw', 'own-bw.tif', 1, bw_raw)
    run('tiffcp', '-c', 'g4', p('own-bw.tif'), p('tiffcp-bw-g4.tif'))
    ok('tiffcp-bw-g4', 'tiffcp-bw-g4.tif', 1, bw_raw)
    tf.write_tiff(p('own-bw-white.tif'), [tf.base_ifd(W, H, 1, 1, 0, bw_raw)])
    no('own-bw-white', 'own-bw-white.tif')
    # 1 bit with two samples; 8-bit gray with three samples (read as 24 bits).
    two = tf.pack_bits_row([1, 0] * (W * H), 1)
    tf.write_tiff(p('own-bw-2spp.tif'), [tf.base_ifd(W, H, 2, 1, 1, two)])
    no('own-bw-2spp', 'own-bw-2spp.tif')
    tf.write_tiff(p('own-gray-3spp.tif'), [tf.base_ifd(W, H, 3, 8, 1, raw_rows(rgb))])
    ok('own-gray-3spp', 'own-gray-3spp.tif', 24, raw_rows(rgb))
    tf.write_tiff(p('own-gray16.tif'), [tf.base_ifd(W, H, 1, 16, 1, bytes(W * H * 2))])
    no('own-gray16', 'own-gray16.tif')

    # ImageMagick: RGB with an alpha channel (an extra sample), gray and RGB as written
    # by convert, and a palette page.
    run('convert', p('pil-rgb.tif'), '-alpha', 'set', '-channel', 'A', '-evaluate', 'set', '50%',
        p('im-rgba.tif'))
    no('im-rgba', 'im-rgba.tif')
    run('convert', p('pil-gray.tif'), '-alpha', 'set', p('im-gray-alpha.tif'))
    no('im-gray-alpha', 'im-gray-alpha.tif')
    run('convert', p('pil-rgb.tif'), '-compress', 'zip', p('im-rgb-zip.tif'))
    ok('im-rgb-zip', 'im-rgb-zip.tif', 24, raw_rows(rgb))
    run('convert', p('pil-gray.tif'), '-compress', 'lzw', p('im-gray-lzw.tif'))
    ok('im-gray-lzw', 'im-gray-lzw.tif', 8, raw_rows(gray))
    rgb.convert('P', palette=Image.ADAPTIVE, colors=16).save(p('pil-palette.tif'))
    no('pil-palette', 'pil-palette.tif')

    # Orientation: 6 refused, 1 accepted.
    run('tiffcp', p('pil-rgb.tif'), p('rot6.tif'))
    run('tiffset', '-s', '274', '6', p('rot6.tif'))
    no('orientation-6', 'rot6.tif')
    run('tiffcp', p('pil-gray.tif'), p('rot1.tif'))
    run('tiffset', '-s', '274', '1', p('rot1.tif'))
    ok('orientation-1', 'rot1.tif', 8, raw_rows(gray))

    with open(p('index'), 'w') as f:
        f.write('\n'.join(index) + '\n')


if __name__ == '__main__':
    main()
