#!/usr/bin/env python3
"""Fixtures of the image page source and image-to-TIFF tests, made at test time.

    pdfimagesources_fixtures.py DIR

JPEGs come from cjpeg, the Exif orientation from exiftool; the XMP packet and the ICC
profile (split into APP2 chunks) are put in by the small marker writer below, which also
makes the damaged cases (a chunk missing, chunks out of order, a 15-byte APP2 segment).
The YCCK JPEG comes from ImageMagick. PDFs are written by pikepdf: a page painting two
images, DCT images with and without ColorTransform, an ICC-based RGB image, CCITT G4
images (K -1, with and without BlackIs1 and EncodedByteAlign), a rotated page, and a
three-page PDF of G4 scans made by img2pdf. For each JPEG DIR/NAME.icc and DIR/NAME.xmp
hold what the markers carry; a tool that is missing leaves its fixtures out.
"""
import io
import os
import shutil
import struct
import subprocess
import sys


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw).returncode == 0


def ppm(width, height, gray=False):
    """A deterministic gradient picture."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            if gray:
                out.append((x * 7 + y * 3) & 0xFF)
            else:
                out += bytes(((x * 5) & 0xFF, (y * 9) & 0xFF, ((x + y) * 3) & 0xFF))
    head = b'P5' if gray else b'P6'
    return head + b'\n%d %d\n255\n' % (width, height) + bytes(out)


def segment(marker, payload):
    return bytes((0xFF, marker)) + struct.pack('>H', len(payload) + 2) + payload


XMP_ID = b'http://ns.adobe.com/xap/1.0/\0'
XMP = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
       b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
       b'<dc:format>image/jpeg</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>'
       b'<?xpacket end="w"?>')


def icc_chunks(profile, size, order=None, drop=None):
    parts = [profile[i:i + size] for i in range(0, len(profile), size)]
    n = len(parts)
    index = list(range(n)) if order is None else order
    out = b''
    for i in index:
        if drop is not None and i == drop:
            continue
        out += segment(0xE2, b'ICC_PROFILE\0' + bytes((i + 1, n)) + parts[i])
    return out


def lzw(data):
    """LZW as PDF's LZWDecode (EarlyChange 1) and TIFF read it: MSB first, 9 to 12 bits."""
    out, acc, nbits = bytearray(), 0, 0
    width = 9

    def put(code):
        nonlocal acc, nbits
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)

    table = {bytes([i]): i for i in range(256)}
    nxt = 258
    put(256)
    w = b''
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        put(table[w])
        table[wc] = nxt
        nxt += 1
        if nxt == (1 << width) and width < 12:
            width += 1
        if nxt >= 4094:
            put(256)
            table = {bytes([i]): i for i in range(256)}
            nxt, width = 258, 9
        w = bytes([c])
    if w:
        put(table[w])
        nxt += 1
        if nxt == (1 << width) and width < 12:
            width += 1
    put(257)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def insert_after_soi(jpeg, extra):
    assert jpeg[:2] == b'\xff\xd8'
    return jpeg[:2] + extra + jpeg[2:]


def make_jpegs(d):
    if not shutil.which('cjpeg'):
        return
    src = os.path.join(d, 'src.ppm')
    with open(src, 'wb') as f:
        f.write(ppm(64, 48))
    base = subprocess.run(['cjpeg', '-quality', '90', src], capture_output=True).stdout
    with open(os.path.join(d, 'plain.jpg'), 'wb') as f:
        f.write(base)
    profile = open('/usr/share/color/icc/ghostscript/default_rgb.icc', 'rb').read() \
        if os.path.exists('/usr/share/color/icc/ghostscript/default_rgb.icc') else bytes(range(256)) * 12
    # Whole: XMP and a profile in three or more chunks, in order.
    whole = insert_after_soi(base, segment(0xE1, XMP_ID + XMP) + icc_chunks(profile, 1000))
    with open(os.path.join(d, 'meta.jpg'), 'wb') as f:
        f.write(whole)
    if shutil.which('exiftool'):
        run(['exiftool', '-q', '-overwrite_original', '-n', '-Orientation=6', os.path.join(d, 'meta.jpg')])
    with open(os.path.join(d, 'meta.icc'), 'wb') as f:
        f.write(profile)
    with open(os.path.join(d, 'meta.xmp'), 'wb') as f:
        f.write(XMP)
    n = (len(profile) + 999) // 1000
    # Out of order: joined by sequence number all the same.
    with open(os.path.join(d, 'shuffled.jpg'), 'wb') as f:
        f.write(insert_after_soi(base, icc_chunks(profile, 1000, order=list(reversed(range(n))))))
    # One chunk missing: no profile.
    with open(os.path.join(d, 'missing.jpg'), 'wb') as f:
        f.write(insert_after_soi(base, icc_chunks(profile, 1000, drop=1)))
    # A 15-byte APP2 segment (identifier without the chunk numbers, length 15) before a
    # whole one-chunk profile: skipped.
    short = bytes((0xFF, 0xE2)) + struct.pack('>H', 15) + b'ICC_PROFILE\0' + b'\x01'
    with open(os.path.join(d, 'short.jpg'), 'wb') as f:
        f.write(insert_after_soi(base, short + icc_chunks(profile[:500], 1000)))
    with open(os.path.join(d, 'short.icc'), 'wb') as f:
        f.write(profile[:500])
    # Truncated: 40 of the declared rows' data kept.
    tall = os.path.join(d, 'tall.ppm')
    with open(tall, 'wb') as f:
        f.write(ppm(32, 100, gray=True))
    full = subprocess.run(['cjpeg', '-grayscale', tall], capture_output=True).stdout
    with open(os.path.join(d, 'gray.jpg'), 'wb') as f:
        f.write(full)
    with open(os.path.join(d, 'truncated.jpg'), 'wb') as f:
        f.write(full[:len(full) * 55 // 100])
    # Low resolution: JFIF density 1 x 1 dpi.
    low = subprocess.run(['cjpeg', src], capture_output=True).stdout
    low = bytearray(low)
    if low[6:11] == b'JFIF\0':
        low[13] = 1
        low[14:18] = struct.pack('>HH', 1, 1)
    with open(os.path.join(d, 'lowres.jpg'), 'wb') as f:
        f.write(bytes(low))
    if shutil.which('convert'):
        run(['convert', os.path.join(d, 'plain.jpg'), '-colorspace', 'CMYK', os.path.join(d, 'ycck.jpg')])


def make_pdfs(d):
    try:
        import pikepdf
    except ImportError:
        return
    from pikepdf import Array, Dictionary, Name, Pdf, Stream
    jpeg_path = os.path.join(d, 'plain.jpg')
    if not os.path.exists(jpeg_path):
        return
    jpeg = open(jpeg_path, 'rb').read()

    def image(pdf, data, w, h, cs, bpc, filt=None, parms=None):
        s = Stream(pdf, data)
        s.Type = Name.XObject
        s.Subtype = Name.Image
        s.Width = w
        s.Height = h
        if cs is not None:
            s.ColorSpace = cs
        s.BitsPerComponent = bpc
        if filt is not None:
            s.Filter = Name('/' + filt)
        if parms is not None:
            s.DecodeParms = parms
        if cs is None and bpc == 1:
            s.ImageMask = True
        return s

    def page(pdf, images, content, box=(0, 0, 612, 792), rotate=0):
        xo = Dictionary({'/Im%d' % i: im for i, im in enumerate(images)})
        p = Dictionary(Type=Name.Page, MediaBox=Array(list(box)), Resources=Dictionary(XObject=xo),
                       Contents=Stream(pdf, content))
        if rotate:
            p.Rotate = rotate
        pdf.pages.append(pikepdf.Page(p))

    # Two images: the second (DCT RGB, ColorTransform 1) describes the page.
    pdf = Pdf.new()
    gray = image(pdf, bytes(range(16)) * 16, 16, 16, Name.DeviceGray, 8)
    dct = image(pdf, jpeg, 64, 48, Name.DeviceRGB, 8, 'DCTDecode', Dictionary(ColorTransform=1))
    page(pdf, [gray, dct], b'q 100 0 0 100 0 0 cm /Im0 Do Q q 192 0 0 144 10 20 cm /Im1 Do Q')
    pdf.save(os.path.join(d, 'two.pdf'))

    # DCT RGB without ColorTransform; an ICC-based RGB image; an LZW-free raw gray image.
    pdf = Pdf.new()
    page(pdf, [image(pdf, jpeg, 64, 48, Name.DeviceRGB, 8, 'DCTDecode')], b'q 64 0 0 48 0 0 cm /Im0 Do Q')
    prof_path = '/usr/share/color/icc/ghostscript/default_rgb.icc'
    if os.path.exists(prof_path):
        prof = Stream(pdf, open(prof_path, 'rb').read())
        prof.N = 3
        icc = Array([Name.ICCBased, pdf.make_indirect(prof)])
        page(pdf, [image(pdf, bytes(range(48)) * 4, 8, 8, icc, 8)], b'q 8 0 0 8 0 0 cm /Im0 Do Q')
    pdf.save(os.path.join(d, 'dct.pdf'))

    # CCITT G4 data from a bitonal TIFF made by ImageMagick.
    if shutil.which('convert') and shutil.which('tiffcp'):
        g4 = os.path.join(d, 'g4.tif')
        if run(['convert', '-size', '96x64', 'pattern:checkerboard', '-monochrome', '-compress', 'Group4',
                g4]):
            # The strip data of the single-strip G4 TIFF.
            data = open(g4, 'rb').read()
            from PIL import Image
            im = Image.open(g4)
            off = im.tag_v2[273][0] if isinstance(im.tag_v2[273], tuple) else im.tag_v2[273]
            cnt = im.tag_v2[279][0] if isinstance(im.tag_v2[279], tuple) else im.tag_v2[279]
            w, h = im.size
            # TIFF photometric 0 (white is zero) as ImageMagick writes it: a set bit is black.
            raw = data[off:off + cnt]
            pdf = Pdf.new()
            page(pdf, [image(pdf, raw, w, h, Name.DeviceGray, 1, 'CCITTFaxDecode',
                             Dictionary(K=-1, Columns=w, Rows=h, BlackIs1=True))],
                 b'q 96 0 0 64 0 0 cm /Im0 Do Q')
            page(pdf, [image(pdf, raw, w, h, Name.DeviceGray, 1, 'CCITTFaxDecode',
                             Dictionary(K=-1, Columns=w, Rows=h))], b'q 96 0 0 64 0 0 cm /Im0 Do Q')
            page(pdf, [image(pdf, raw, w, h, Name.DeviceGray, 1, 'CCITTFaxDecode',
                             Dictionary(K=-1, Columns=w, Rows=h, EncodedByteAlign=True))],
                 b'q 96 0 0 64 0 0 cm /Im0 Do Q')
            # Painted turned by 90 degrees on a page rotated by 90.
            page(pdf, [image(pdf, raw, w, h, Name.DeviceGray, 1, 'CCITTFaxDecode',
                             Dictionary(K=-1, Columns=w, Rows=h, BlackIs1=True))],
                 b'q 0 96 -64 0 64 0 cm /Im0 Do Q', rotate=90)
            page(pdf, [image(pdf, raw, w, h, Name.DeviceGray, 1, 'CCITTFaxDecode',
                             Dictionary(K=-1, Columns=w, Rows=h, BlackIs1=True))],
                 b'q 0 192 -64 0 64 0 cm /Im0 Do Q')
            # BlackIs1 with an inverting Decode array.
            inverted = image(pdf, raw, w, h, Name.DeviceGray, 1, 'CCITTFaxDecode',
                             Dictionary(K=-1, Columns=w, Rows=h, BlackIs1=True))
            inverted.Decode = Array([1, 0])
            page(pdf, [inverted], b'q 96 0 0 64 0 0 cm /Im0 Do Q')
            pdf.save(os.path.join(d, 'ccitt.pdf'))
        if shutil.which('img2pdf'):
            pages = []
            for i in range(3):
                p = os.path.join(d, 'scan%d.tif' % i)
                if run(['convert', '-size', '80x40', 'xc:white', '-fill', 'black', '-draw',
                        'rectangle %d,5 %d,30' % (5 + i * 10, 20 + i * 10), '-monochrome', '-density', '200',
                        '-units', 'PixelsPerInch', '-compress', 'Group4', p]):
                    pages.append(p)
            if len(pages) == 3:
                run(['img2pdf', '-o', os.path.join(d, 'scans.pdf')] + pages)

    # LZW gray images: plain (passed on), and with the TIFF predictor (decoded).
    pdf = Pdf.new()
    pixels = bytes((x * 9 + y * 4) & 0xFF for y in range(20) for x in range(30))
    with open(os.path.join(d, 'lzw.gray'), 'wb') as f:
        f.write(pixels)
    page(pdf, [image(pdf, lzw(pixels), 30, 20, Name.DeviceGray, 8, 'LZWDecode')], b'q 30 0 0 20 0 0 cm /Im0 Do Q')
    diff = bytearray(pixels)
    for y in range(20):
        for x in range(29, 0, -1):
            diff[y * 30 + x] = (pixels[y * 30 + x] - pixels[y * 30 + x - 1]) & 0xFF
    page(pdf, [image(pdf, lzw(bytes(diff)), 30, 20, Name.DeviceGray, 8, 'LZWDecode',
                     Dictionary(Predictor=2, Columns=30))], b'q 30 0 0 20 0 0 cm /Im0 Do Q')
    pdf.save(os.path.join(d, 'lzw.pdf'), compress_streams=False,
             stream_decode_level=pikepdf.StreamDecodeLevel.none)

    # A 4-bit palette TIFF.
    if shutil.which('convert'):
        run(['convert', '-size', '16x8', 'gradient:red-blue', '-colors', '16', '-type', 'Palette', '-depth', '4',
             os.path.join(d, 'pal4.tif')])

    # No image at all.
    pdf = Pdf.new()
    page(pdf, [], b'0 0 m 10 10 l S')
    pdf.save(os.path.join(d, 'noimage.pdf'))


def make_helper_pdf(d):
    """One image per page for the recognition image helper, with its pixels beside it."""
    try:
        import pikepdf
    except ImportError:
        return
    from pikepdf import Array, Dictionary, Name, Pdf, Stream
    pdf = Pdf.new()

    def add(w, h, cs, bpc, data, pw, ph, mask=False):
        s = Stream(pdf, bytes(data))
        s.Type = Name.XObject
        s.Subtype = Name.Image
        s.Width = w
        s.Height = h
        s.BitsPerComponent = bpc
        if mask:
            s.ImageMask = True
        else:
            s.ColorSpace = cs
        content = b'q %g 0 0 %g 0 0 cm /Im0 Do Q' % (pw, ph)
        p = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                       Resources=Dictionary(XObject=Dictionary({'/Im0': s})), Contents=Stream(pdf, content))
        pdf.pages.append(pikepdf.Page(p))

    gray = bytes((x * 7 + y * 3) & 0xFF for y in range(48) for x in range(64))
    add(64, 48, Name.DeviceGray, 8, gray, 64, 48)                              # 1: 72 dpi gray
    cmyk = bytes((i * 37) & 0xFF for i in range(8 * 4 * 4))
    add(8, 4, Name.DeviceCMYK, 8, cmyk, 8, 4)                                  # 2
    indexed = Array([Name.Indexed, Name.DeviceRGB, 1, pikepdf.String(b'\x00\x00\x00\xff\xff\xff')])
    bits = bytes((0xA5 if y % 2 else 0x3C) for y in range(8) for _ in range(2))
    add(16, 8, indexed, 1, bits, 16, 8)                                        # 3
    g16 = b''.join(bytes(((i * 4099) >> 8 & 0xFF, (i * 4099) & 0xFF)) for i in range(32))
    add(8, 4, Name.DeviceGray, 16, g16, 8, 4)                                  # 4
    add(16, 8, None, 1, bits, 16, 8, mask=True)                                # 5
    big = bytes((0xF0 if (y // 8) % 2 else 0x0F) for y in range(60) for _ in range(15))
    add(120, 60, Name.DeviceGray, 1, big, 14.4, 7.2)                           # 6: 600 dpi
    rgb = bytes(((x * 40 + y) & 0xFF, (y * 70) & 0xFF, (x * y * 11) & 0xFF)[c] for y in range(3) for x in range(5)
                for c in range(3))
    add(5, 3, Name.DeviceRGB, 8, rgb, 5, 3)                                    # 7
    with open(os.path.join(d, 'orient.ppm'), 'wb') as f:
        f.write(b'P6\n5 3\n255\n' + rgb)
    # 10 x 3 bitonal, 1 = white, and the same as a PGM for ImageMagick.
    pattern = [[(x * 3 + y * 5) % 7 < 3 for x in range(10)] for y in range(3)]
    packed = b''
    for row in pattern:
        v = 0
        for x, b in enumerate(row):
            if b:
                v |= 1 << (15 - x)
        packed += struct.pack('>H', v)
    add(10, 3, Name.DeviceGray, 1, packed, 10, 3)                              # 8
    with open(os.path.join(d, 'orient1.pgm'), 'wb') as f:
        f.write(b'P5\n10 3\n255\n' + bytes(255 if b else 0 for row in pattern for b in row))
    add(2000000000, 2000000000, Name.DeviceRGB, 8, b'\0' * 16, 10, 10)        # 9: hostile size
    add(64, 64, Name.DeviceGray, 8, b'\x80' * 10, 64, 64)                      # 10: short data
    pdf.save(os.path.join(d, 'helper.pdf'))


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    make_jpegs(d)
    make_pdfs(d)
    make_helper_pdf(d)


if __name__ == '__main__':
    main()
