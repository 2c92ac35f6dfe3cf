#!/usr/bin/env python3
"""Fax fixtures for the CCITT filter tests, made with libtiff's tiffcp.

  make DIR          bilevel test pages (min-is-white, 1 = black) as DIR/<name>.rows
                    plus, for each tiffcp compression, DIR/<name>.<mode>.strip (the coded
                    strip) and DIR/<name>.<mode>.rows (tiffcp -c none of it); DIR/index
                    lists "name width height" per page
  decode (IN W H COMPRESSION T4OPTIONS OUT)...
                    wraps each coded strip into a TIFF and writes the rows tiffcp -c none
                    decodes from it (T4OPTIONS "-": none)
"""
import os
import random
import struct
import subprocess
import sys

MODES = ["g3:1d", "g3:2d", "g3:2d:fill", "g4"]


def write_tiff(path, width, height, data, compression=1, t4options=None):
    tags = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, compression), (262, 3, 0),
            (273, 4, 0), (277, 3, 1), (278, 4, height), (279, 4, len(data))]
    if t4options is not None:
        tags.append((292, 4, t4options))
    tags.sort()
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(tags) + 4
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(tags))
    for tag, typ, value in tags:
        if tag == 273:
            value = data_offset
        if typ == 3:
            out += struct.pack("<HHIHH", tag, typ, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, 1, value)
    out += struct.pack("<I", 0)
    out += data
    with open(path, "wb") as f:
        f.write(out)


def read_strip(path):
    with open(path, "rb") as f:
        blob = f.read()
    endian = "<" if blob[:2] == b"II" else ">"
    (ifd,) = struct.unpack(endian + "I", blob[4:8])
    (count,) = struct.unpack(endian + "H", blob[ifd:ifd + 2])
    values = {}
    for i in range(count):
        entry = blob[ifd + 2 + 12 * i: ifd + 14 + 12 * i]
        tag, typ, n = struct.unpack(endian + "HHI", entry[:8])
        if typ == 3:
            (value,) = struct.unpack(endian + "H", entry[8:10])
        else:
            (value,) = struct.unpack(endian + "I", entry[8:12])
        if n != 1 and tag in (273, 279):
            raise SystemExit("%s: more than one strip" % path)
        values[tag] = value
    return blob[values[273]: values[273] + values[279]]


def page(width, height, seed):
    rng = random.Random(seed)
    stride = (width + 7) // 8
    pixels = [[0] * width for _ in range(height)]
    for y in range(height):
        kind = y % 8
        row = pixels[y]
        if kind == 1:
            row[:] = [1] * width
        elif kind == 2:
            # Pairs: libtiff's own decoder overflows on single-pixel alternation.
            for x in range(0, width, 4):
                row[x] = 1
                if x + 1 < width:
                    row[x + 1] = 1
        elif kind in (3, 4):
            for _ in range(rng.randint(1, 12)):
                x0 = rng.randrange(width)
                x1 = min(width, x0 + rng.choice([1, 2, 3, 5, 40, 63, 64, 65, 700, 1800, 2600]))
                for x in range(x0, x1):
                    row[x] = 1
        elif kind in (5, 6):
            for x in range(width):
                if rng.random() < 0.08:
                    row[x] = 1
        elif kind == 7 and y > 0:
            prev = pixels[y - 1]
            shift = rng.randint(-3, 3)
            for x in range(width):
                s = x + shift
                row[x] = prev[s] if 0 <= s < width else 0
    data = bytearray()
    for row in pixels:
        packed = bytearray(stride)
        for x, v in enumerate(row):
            if v:
                packed[x >> 3] |= 0x80 >> (x & 7)
        data += packed
    return bytes(data)


def tiffcp(args):
    subprocess.run(["tiffcp"] + args, check=True, stdout=subprocess.DEVNULL)


def make(directory):
    pages = [("a4", 1728, 48, 1), ("wide", 2600, 40, 2), ("narrow", 37, 30, 3), ("tiny", 1, 9, 4)]
    with open(os.path.join(directory, "index"), "w") as index:
        for name, width, height, seed in pages:
            data = page(width, height, seed)
            base = os.path.join(directory, name)
            with open(base + ".rows", "wb") as f:
                f.write(data)
            write_tiff(base + ".none.tif", width, height, data)
            for mode in MODES:
                coded = "%s.%s.tif" % (base, mode)
                tiffcp(["-c", mode, "-r", str(height), base + ".none.tif", coded])
                with open("%s.%s.strip" % (base, mode), "wb") as f:
                    f.write(read_strip(coded))
                tiffcp(["-c", "none", "-r", str(height), coded, coded + ".none.tif"])
                with open("%s.%s.rows" % (base, mode), "wb") as f:
                    f.write(read_strip(coded + ".none.tif"))
            index.write("%s %d %d\n" % (name, width, height))


def decode(source, width, height, compression, t4options, target):
    with open(source, "rb") as f:
        data = f.read()
    wrapped = target + ".coded.tif"
    write_tiff(wrapped, width, height, data, compression, t4options)
    tiffcp(["-c", "none", "-r", str(height), wrapped, target + ".none.tif"])
    with open(target, "wb") as f:
        f.write(read_strip(target + ".none.tif"))


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "decode":
        args = sys.argv[2:]
        for i in range(0, len(args), 6):
            source, width, height, compression, t4, target = args[i:i + 6]
            t4 = None if t4 == "-" else int(t4)
            decode(source, int(width), int(height), int(compression), t4, target)
    else:
        raise SystemExit("unknown mode")


if __name__ == "__main__":
    main()
