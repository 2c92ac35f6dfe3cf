#!/usr/bin/python3
"""Fixtures of the image-as-TIFF view tests (standard library only).

  pdfimagetiff_fixtures.py DIR
        DIR/images.pdf: one image a page, Flate-compressed, one of each colour space
        the view describes (DeviceGray 1 and 8 bits, DeviceRGB, DeviceCMYK, CalRGB,
        ICCBased with 3 and 4 components, Indexed, an image mask, Separation).
        DIR/index lists one image a line:
            name object page width height bits samples photometric peer samplesfile
        photometric is the TIFF PhotometricInterpretation the view answers, peer says
        how `pdfimages -tiff` writes the image: "same" samples, "inverted" (stencil
        masks, painted pixels 1), or another form ("-" RGB from a palette or a spot
        colour, "calibrated" colours converted); samplesfile holds the rows as stored
        in the PDF.
"""
import os
import struct
import sys
import zlib


def rows(width, height, bits, spp, seed):
    """Packed rows, every row padded to a whole byte, with a varied pattern."""
    out = bytearray()
    row_bytes = (width * spp * bits + 7) // 8
    for y in range(height):
        if bits == 8:
            for x in range(width):
                for c in range(spp):
                    out.append((x * 7 + y * 13 + c * 61 + seed * 17) & 0xFF)
        else:
            mask = (1 << bits) - 1
            acc = 0
            n = 0
            row = bytearray()
            for x in range(width):
                for c in range(spp):
                    acc = (acc << bits) | ((x + y * 3 + c + seed) * 5 & mask)
                    n += bits
                    while n >= 8:
                        row.append((acc >> (n - 8)) & 0xFF)
                        n -= 8
            if n:
                row.append((acc << (8 - n)) & 0xFF)
            out += row[:row_bytes]
    return bytes(out)


def icc_profile(space):
    """A small well-formed ICC header with an empty tag table (the alternate space
    describes the samples)."""
    body = bytearray(132)
    struct.pack_into('>I', body, 0, 132)
    body[4:8] = b'none'
    struct.pack_into('>I', body, 8, 0x02100000)
    body[12:16] = b'prtr' if space == b'CMYK' else b'mntr'
    body[16:20] = space
    body[20:24] = b'XYZ '
    body[36:40] = b'acsp'
    struct.pack_into('>iii', body, 68, 63190, 65536, 54061)
    struct.pack_into('>I', body, 128, 0)
    return bytes(body)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    w, h = 23, 11
    # name, colour space (PDF text), bits, samples, photometric, peer, extra objects
    cases = [
        ('gray8', '/DeviceGray', 8, 1, 1, 'same'),
        ('gray1', '/DeviceGray', 1, 1, 1, 'same'),
        ('rgb', '/DeviceRGB', 8, 3, 2, 'same'),
        ('cmyk', '/DeviceCMYK', 8, 4, 5, 'same'),
        ('calrgb', '[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]', 8, 3, 2, 'calibrated'),
        ('icc3', 'ICC3', 8, 3, 2, 'same'),
        ('icc4', 'ICC4', 8, 4, 5, 'same'),
        ('indexed', '[/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>]', 2, 1, 1, '-'),
        ('mask', None, 1, 1, 1, 'inverted'),
        ('separation', 'SEP', 8, 1, 5, '-'),
    ]
    objects = {}
    next_number = [3]

    def new_object():
        n = next_number[0]
        next_number[0] += 1
        return n

    def stream(dictionary, data):
        return dictionary.encode() + b'\nstream\n' + data + b'\nendstream'

    pages = []
    index = []
    for i, (name, space, bits, spp, photometric, peer) in enumerate(cases):
        data = rows(w, h, bits, spp, i)
        if space == 'ICC3' or space == 'ICC4':
            profile = icc_profile(b'RGB ' if space == 'ICC3' else b'CMYK')
            n_icc = new_object()
            alternate = '/DeviceRGB' if space == 'ICC3' else '/DeviceCMYK'
            objects[n_icc] = stream('<< /N %d /Alternate %s /Length %d >>' % (spp, alternate, len(profile)), profile)
            space = '[/ICCBased %d 0 R]' % n_icc
        elif space == 'SEP':
            n_fn = new_object()
            objects[n_fn] = b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>'
            space = '[/Separation /Spot /DeviceCMYK %d 0 R]' % n_fn
        packed = zlib.compress(data)
        n_image = new_object()
        if space is None:
            head = '<< /Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true' % (w, h)
        else:
            head = '<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s /BitsPerComponent %d' % (
                w, h, space, bits)
        objects[n_image] = stream(head + ' /Filter /FlateDecode /Length %d >>' % len(packed), packed)
        content = b'q 230 0 0 110 10 10 cm /Im0 Do Q'
        n_content = new_object()
        objects[n_content] = stream('<< /Length %d >>' % len(content), content)
        n_page = new_object()
        objects[n_page] = ('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 250 130] /Resources << /XObject << /Im0 %d 0 R >> >> '
                           '/Contents %d 0 R >>' % (n_image, n_content)).encode()
        pages.append(n_page)
        with open(os.path.join(folder, name + '.samples'), 'wb') as f:
            f.write(data)
        index.append('%s %d %d %d %d %d %d %d %s %s.samples' % (name, n_image, i + 1, w, h, bits, spp, photometric, peer,
                                                               name))
    objects[1] = b'<< /Type /Catalog /Pages 2 0 R >>'
    objects[2] = ('<< /Type /Pages /Kids [%s] /Count %d >>' % (' '.join('%d 0 R' % p for p in pages), len(pages))).encode()
    out = bytearray(b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n')
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b'%d 0 obj\n' % n + objects[n] + b'\nendobj\n'
    count = max(objects) + 1
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % count
    for n in range(1, count):
        out += b'%010d 00000 n \n' % offsets[n]
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (count, xref)
    with open(os.path.join(folder, 'images.pdf'), 'wb') as f:
        f.write(out)
    with open(os.path.join(folder, 'index'), 'w') as f:
        f.write('\n'.join(index) + '\n')


main()
