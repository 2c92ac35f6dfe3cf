#!/usr/bin/python3
"""Writes the seed corpus of tiffpage_fuzz into corpus/tiffpage_fuzz/: plain gray and
bitonal pages (every orientation), mixed raster content pages (a 1-bit mask with
NewSubfileType 16 and sub-images of ImageLayer background, foreground and cut-out
pictures with their positions), each with a recognition result as XML (upright, turned
and barcode text, a damaged one), behind the setting byte and XML length that
tiffpage_fuzz.cpp describes. Run from this folder; the seeds are committed beside it."""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "tiffpage_fuzz")


def ifd_bytes(entries, data_at, next_at, blobs_at):
    """One directory of (tag, type, values) at its final offsets."""
    out = struct.pack("<H", len(entries))
    size = {3: 2, 4: 4, 5: 8}
    for tag, typ, values in entries:
        raw = blobs_at.get(tag)
        if raw is not None:
            out += struct.pack("<HHII", tag, typ, len(values) if typ != 5 else len(values) // 2, raw)
        else:
            packed = b"".join(struct.pack("<H" if typ == 3 else "<I", v) for v in values)
            out += struct.pack("<HHI", tag, typ, len(values)) + packed.ljust(4, b"\0")
    return out + struct.pack("<I", next_at)


def tiff(images):
    """images: list of (entries, data); the first is the page, the others its sub-images
    (listed in SubIFDs 330 of the page)."""
    buf = bytearray(b"II*\0\0\0\0\0")
    data_offsets = []
    for _, data in images:
        data_offsets.append(len(buf))
        buf += data
        if len(buf) & 1:
            buf.append(0)
    # Sub-images first, so that the page can list them.
    ifd_offsets = [0] * len(images)
    for index in list(range(1, len(images))) + [0]:
        entries, data = images[index]
        entries = [e for e in entries]
        entries.append((273, 4, [data_offsets[index]]))
        entries.append((279, 4, [len(data)]))
        if index == 0 and len(images) > 1:
            entries.append((330, 4, ifd_offsets[1:]))
        entries.sort()
        blobs = {}
        for tag, typ, values in entries:
            n = len(values) * (2 if typ == 3 else 4)
            if n > 4:
                blobs[tag] = len(buf)
                buf += b"".join(struct.pack("<H" if typ == 3 else "<I", v) for v in values)
        ifd_offsets[index] = len(buf)
        buf += ifd_bytes(entries, data_offsets[index], 0, blobs)
    struct.pack_into("<I", buf, 4, ifd_offsets[0])
    return bytes(buf)


def image(width, height, spp, bits, photometric, data, dpi=100, extra=()):
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * spp), (259, 3, [1]),
               (262, 3, [photometric]), (277, 3, [spp]), (278, 4, [height]), (296, 3, [2]),
               (282, 5, [dpi, 1]), (283, 5, [dpi, 1])]
    entries += list(extra)
    return entries, data


def gray(width, height, orientation=1):
    data = bytes((x * 7 + y * 13) & 0xFF for y in range(height) for x in range(width))
    return image(width, height, 1, 8, 1, data, extra=[(274, 3, [orientation])])


def rgb(width, height, layer, order, x=0, y=0):
    data = bytes(((i * 3) & 0xFF) for i in range(width * height * 3))
    extra = [(34732, 3, [layer, order])]
    if x or y:
        extra += [(286, 5, [x, 10]), (287, 5, [y, 10])]
    return image(width, height, 3, 8, 2, data, extra=extra)


def mask(width, height):
    stride = (width + 7) // 8
    data = bytes((0x0F if (y // 4) % 2 else 0xF0) for y in range(height) for _ in range(stride))
    return image(width, height, 1, 1, 0, data, extra=[(254, 4, [16])])


NS = "http://ns.vorlex.com/ocr/1.0/"


def xml(body, w, h):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<page xmlns="%s" version="4" bb="0 0 %d %d" res="100 100">'
            '<page-content bb="0 0 %d %d" font-name="Arial" font-family="sans" font-size="12"><section>%s'
            '</section></page-content></page>' % (NS, w, h, w, h, body)).encode() + b"\0"


WORDS = ('<textblock><paragraph bb="0 0 0 0"><word bb="4 4 40 16"><text tf="1 0 0 1 4 14" bb="0 -10 36 2">'
         'Scan</text></word><word bb="44 4 60 16"><text tf="1 0 0 1 44 14" bb="0 -10 16 2" font-styles="bold">'
         'ab\u2200</text></word></paragraph></textblock>')
TURNED = ('<textblock><paragraph bb="0 0 0 0"><word bb="4 4 16 40"><text tf="0 -1 1 0 14 40" bb="0 -10 36 2">'
          'Up</text></word><word bb="20 4 50 16"><text tf="-1 0 0 -1 50 6" bb="0 -10 30 2" font-family="mono">'
          'Down</text></word></paragraph></textblock>')
BARCODE = '<barcode bb="2 2 30 20" type="QRCode">hello</barcode>'


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = []
    plain = tiff([gray(64, 20)])
    for body, setting in [(WORDS, 0x00), (TURNED, 0x02), (BARCODE, 0x04), (WORDS[:90], 0x06)]:
        x = xml(body, 64, 20)
        seeds.append(bytes([setting]) + struct.pack("<H", len(x)) + x + plain)
    for v in range(1, 9):
        x = xml(WORDS, 64, 20)
        seeds.append(bytes([0x20 if v % 2 else 0x09]) + struct.pack("<H", len(x)) + x + tiff([gray(64, 20, v)]))
    mrc = tiff([mask(64, 32), rgb(32, 16, 1, 1), rgb(64, 32, 3, 1), rgb(8, 8, 3, 2, 1, 2), rgb(6, 4, 3, 3, 3, 1)])
    for setting in (0x00, 0x01, 0x10, 0x21):
        x = xml(WORDS + BARCODE, 64, 32)
        seeds.append(bytes([setting]) + struct.pack("<H", len(x)) + x + mrc)
    # A foreground without a background, and a mask alone.
    seeds.append(b"\0\0\0" + tiff([mask(64, 32), rgb(64, 32, 3, 1)]))
    seeds.append(b"\0\0\0" + tiff([mask(64, 32)]))
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(seed)
    print("%d seeds" % len(seeds))


if __name__ == "__main__":
    main()
