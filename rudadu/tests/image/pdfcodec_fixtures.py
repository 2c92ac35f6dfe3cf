#!/usr/bin/python3
"""Fixtures of the image-codec tests that no peer writes (standard library only).

  jif ROWS WIDTH HEIGHT OUT
        the colour indices in ROWS (top row first) as a "JIF99a" file: a GIF whose image
        data is one byte and sub-blocks of zlib data, with a gray global table
  rle WIDTH HEIGHT BITS OUT [delta]
        an RLE8 (BITS 8) or RLE4 (BITS 4) bitmap with encoded runs, absolute runs (odd
        lengths, so padded), end-of-line and end-of-bitmap escapes, and with "delta" a
        delta escape over row 2
  huge KIND OUT
        a file whose header declares far more pixels than it holds: "bmp", a 70-byte
        24-bit bitmap of 2^31 - 1 x 1 pixels with 16 bytes of pixels; "pbm", a PPM of
        2^31 - 1 x 1 pixels with 16 bytes of samples; "png", an RGB PNG of 2^31 - 1 x 1
        pixels with 16 bytes of pixel data; "pngbomb", a legal gray PNG of 16400 x 16384
        pixels (256 MiB of samples) whose 275 KB of IDAT inflate to all of them
"""
import struct
import sys
import zlib


def jif(rows, width, height, out):
    with open(rows, "rb") as f:
        data = zlib.compress(f.read())
    table = b"".join(bytes((k, k, k)) for k in range(256))
    head = b"JIF99a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + table
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08"
    blocks = b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255))
    with open(out, "wb") as f:
        f.write(head + image + blocks + b"\x00;")


def rle(width, height, bits, out, delta):
    colours = 256 if bits == 8 else 16
    data = bytearray()
    start = 0
    for y in range(height):
        x, start = start, 0
        if delta and y == 2 and height > 4:
            # A delta: two right, one down, so row 2 and the start of row 3 keep index 0.
            data += bytes((0, 2, 2, 1))
            start = 2
            continue
        while x < width:
            n = min(width - x, 5 + (y % 3))
            if (x // 5) % 2 == 0 and n >= 3:
                # An absolute run of n pixels, padded to 16 bits.
                values = [(x + y + k) % colours for k in range(n)]
                if bits == 8:
                    run = bytes(values)
                else:
                    run = bytes(((values[k] << 4) | (values[k + 1] if k + 1 < n else 0)) for k in range(0, n, 2))
                data += bytes((0, n)) + run + (b"\x00" if len(run) % 2 else b"")
            else:
                v = (y * 7) % colours
                data += bytes((n, v if bits == 8 else (v << 4) | ((v + 1) % 16)))
            x += n
        if y + 1 < height:
            data += b"\x00\x00"
    data += b"\x00\x01"
    table = b"".join(bytes(((k * 3) % 256, (k * 5) % 256, (k * 11) % 256, 0)) for k in range(colours))
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if bits == 8 else 2, len(data), 2835, 2835,
                       colours, 0)
    with open(out, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data)


def huge(kind, out):
    width = 2**31 - 1
    if kind == "bmp":
        info = struct.pack("<IiiHHIIiiII", 40, width, 1, 1, 24, 0, 0, 2835, 2835, 0, 0)
        data = bytes(range(16))
        header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(data), 0, 0, 14 + len(info))
        body = header + info + data
        assert len(body) == 70
    elif kind == "pbm":
        body = b"P6\n%d 1\n255\n" % width + bytes(range(16))
    elif kind == "png":
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        body = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, 1, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(16))) + chunk(b"IEND", b""))
    elif kind == "pngbomb":
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        width, height = 16400, 16384
        rows = bytes(width + 1) * 16
        # One deflate block of 16 rows, flushed, repeated: fast to make.
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        block = c.compress(rows) + c.flush(zlib.Z_FULL_FLUSH)
        adler = 1
        for _ in range(height // 16):
            adler = zlib.adler32(rows, adler)
        idat = b"\x78\xda" + block * (height // 16) + c.flush(zlib.Z_FINISH) + struct.pack(">I", adler)
        body = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", idat) + chunk(b"IEND", b""))
    else:
        raise SystemExit("unknown kind " + kind)
    with open(out, "wb") as f:
        f.write(body)


def main():
    mode = sys.argv[1]
    if mode == "jif":
        jif(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif mode == "rle":
        rle(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], "delta" in sys.argv[6:])
    elif mode == "huge":
        huge(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
