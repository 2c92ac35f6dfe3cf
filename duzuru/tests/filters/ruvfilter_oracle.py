#!/usr/bin/env python3
"""Reference encoders and PDF fixtures for the codec filter tests.

Usage:
  ruvfilter_oracle.py zlib-compress IN OUT LEVEL WBITS MEMLEVEL
  ruvfilter_oracle.py zlib-decompress IN OUT WBITS
  ruvfilter_oracle.py zlib-fullflush IN OUT WBITS SPLIT
  ruvfilter_oracle.py zlib-dict IN OUT DICTIONARY
  ruvfilter_oracle.py lzw IN OUT EARLYCHANGE [lsb]
  ruvfilter_oracle.py lzw-prefixes IN OUT EARLYCHANGE
  ruvfilter_oracle.py png IN OUT COLORS BPC COLUMNS
  ruvfilter_oracle.py tiff IN OUT COLORS BPC COLUMNS
  ruvfilter_oracle.py pdf IN OUT ENTRIES

zlib-*: python's zlib (WBITS 15 for the zlib format, -15 for raw deflate);
  zlib-fullflush puts a full flush point after the first SPLIT bytes, zlib-dict
  compresses with a preset dictionary.
lzw: a plain dictionary LZW encoder as PDF's LZWDecode expects it (9 to 12 bit codes,
  most significant bit first, clear code 256 first and whenever the table is full, end
  code 257), the code width growing one code early with EARLYCHANGE 1.
png: PNG row filters, the filter type cycling 0, 1, 2, 3, 4 from row to row.
tiff: TIFF predictor 2 (horizontal differencing) for 1, 2, 4, 8 and 16 bits.
pdf: a one-page-less PDF whose object 3 is a stream holding the bytes of IN with the
  dictionary entries ENTRIES (e.g. "/Filter /LZWDecode"), for
  `qpdf --show-object=3 --filtered-stream-data OUT`.
"""
import sys
import zlib


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class BitWriter:
    def __init__(self, lsb=False):
        self.value = 0
        self.count = 0
        self.lsb = lsb
        self.out = bytearray()

    def put(self, code, width):
        if self.lsb:
            self.value |= code << self.count
            self.count += width
            while self.count >= 8:
                self.out.append(self.value & 0xFF)
                self.value >>= 8
                self.count -= 8
            return
        self.value = (self.value << width) | code
        self.count += width
        while self.count >= 8:
            self.count -= 8
            self.out.append((self.value >> self.count) & 0xFF)
        self.value &= (1 << self.count) - 1

    def finish(self):
        if self.count:
            if self.lsb:
                self.out.append(self.value & 0xFF)
            else:
                self.out.append((self.value << (8 - self.count)) & 0xFF)
        return bytes(self.out)

    def copy(self):
        other = BitWriter(self.lsb)
        other.value, other.count, other.out = self.value, self.count, bytearray(self.out)
        return other


def lzw_finish(bits, table, next_code, width, w, early):
    """The code of the pending string and the end code, on a copy of the writer."""
    bits = bits.copy()
    if w is None:
        bits.put(257, 9)
        return bits.finish()
    bits.put(table[w], width)
    # Reading the last code makes the decoder enter one more string.
    if next_code > 258 and next_code + 1 + early > (1 << width) and width < 12:
        width += 1
    bits.put(257, width)
    return bits.finish()


def lzw_encode(data, early, lsb=False, each_prefix=None):
    bits = BitWriter(lsb)

    def reset():
        return {bytes([i]): i for i in range(256)}, 258, 9

    table, next_code, width = reset()
    w = None
    if each_prefix is not None:
        each_prefix(lzw_finish(bits, table, next_code, width, w, early))
    for c in data:
        if w is None:
            bits.put(256, width)
            w = bytes([c])
        else:
            wc = w + bytes([c])
            if wc in table:
                w = wc
            else:
                bits.put(table[w], width)
                if next_code == 4095:
                    bits.put(256, width)
                    table, next_code, width = reset()
                else:
                    table[wc] = next_code
                    next_code += 1
                    # The decoder, one entry behind, widens after entering next_code - 1.
                    if next_code + early > (1 << width) and width < 12:
                        width += 1
                w = bytes([c])
        if each_prefix is not None:
            each_prefix(lzw_finish(bits, table, next_code, width, w, early))
    return lzw_finish(bits, table, next_code, width, w, early)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_encode(data, colors, bpc, columns):
    row_len = (colors * bpc * columns + 7) // 8
    bpp = max(1, (colors * bpc + 7) // 8)
    out = bytearray()
    prev = bytes(row_len)
    for r in range(0, len(data), row_len):
        row = data[r:r + row_len]
        t = (r // row_len) % 5
        out.append(t)
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][t]
            out.append((x - pred) & 0xFF)
        prev = row
    return bytes(out)


def tiff_encode(data, colors, bpc, columns):
    row_len = (colors * bpc * columns + 7) // 8
    out = bytearray()
    mask = (1 << bpc) - 1
    for r in range(0, len(data), row_len):
        row = data[r:r + row_len]
        value = int.from_bytes(row, "big")
        nbits = len(row) * 8
        samples = [(value >> (nbits - (i + 1) * bpc)) & mask for i in range(colors * columns)]
        diffs = [samples[i] if i < colors else (samples[i] - samples[i - colors]) & mask
                 for i in range(len(samples))]
        packed = 0
        for s in diffs:
            packed = (packed << bpc) | s
        packed <<= nbits - len(diffs) * bpc
        # Bits after the last sample stay as they were.
        packed |= value & ((1 << (nbits - len(diffs) * bpc)) - 1)
        out += packed.to_bytes(len(row), "big")
    return bytes(out)


def make_pdf(data, entries):
    parts = [b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"]
    offsets = []

    def obj(number, body):
        offsets.append(sum(len(p) for p in parts))
        parts.append(b"%d 0 obj\n" % number + body + b"\nendobj\n")

    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [] /Count 0 >>")
    obj(3, b"<< /Length %d %s >>\nstream\n" % (len(data), entries.encode()) + data + b"\nendstream")
    xref = sum(len(p) for p in parts)
    parts.append(b"xref\n0 4\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets))
    parts.append(b"trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref)
    return b"".join(parts)


def main(argv):
    command, src, dst = argv[1], argv[2], argv[3]
    data = read(src)
    if command == "zlib-compress":
        level, wbits, memlevel = int(argv[4]), int(argv[5]), int(argv[6])
        c = zlib.compressobj(level, zlib.DEFLATED, wbits, memlevel)
        write(dst, c.compress(data) + c.flush())
    elif command == "zlib-decompress":
        d = zlib.decompressobj(int(argv[4]))
        write(dst, d.decompress(data) + d.flush())
    elif command == "zlib-fullflush":
        wbits, split = int(argv[4]), int(argv[5])
        c = zlib.compressobj(6, zlib.DEFLATED, wbits)
        out = c.compress(data[:split]) + c.flush(zlib.Z_FULL_FLUSH)
        write(dst, out + c.compress(data[split:]) + c.flush())
    elif command == "zlib-dict":
        c = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY, argv[4].encode())
        write(dst, c.compress(data) + c.flush())
    elif command == "lzw":
        write(dst, lzw_encode(data, int(argv[4]), len(argv) > 5 and argv[5] == "lsb"))
    elif command == "lzw-prefixes":
        out = bytearray()

        def add(encoded):
            out.extend(len(encoded).to_bytes(4, "big"))
            out.extend(encoded)

        lzw_encode(data, int(argv[4]), each_prefix=add)
        write(dst, bytes(out))
    elif command == "png":
        write(dst, png_encode(data, int(argv[4]), int(argv[5]), int(argv[6])))
    elif command == "tiff":
        write(dst, tiff_encode(data, int(argv[4]), int(argv[5]), int(argv[6])))
    elif command == "pdf":
        write(dst, make_pdf(data, argv[4]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
