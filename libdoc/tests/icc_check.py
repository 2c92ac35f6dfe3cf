#!/usr/bin/env python3
"""Reads an ICC profile on its own (header and tag table, as ICC.1 lays them out) and
prints one line: size_ok version class colour_space pcs tag,tag,...

Usage: icc_check.py FILE
       icc_check.py --types FILE
size_ok is 1 when the size in the header is the file's size, the "acsp" signature is in
place and every tag lies inside the file; version is major.minor (e.g. 2.1).
With --types: one line "sig=type ..." of each tag's signature and data type, then a line
"versions_ok" (1 or 0): every type exists in the header's major version (no multi-
localised text, parametric curves, A/B or multi-process tables and dictionaries in
version 2; no text descriptions in version 4).
"""
import struct
import sys


V4_ONLY = {"mluc", "para", "mAB ", "mBA ", "mpet", "dict"}
V2_ONLY = {"desc"}


def types(data):
    count, = struct.unpack(">I", data[128:132])
    out = []
    for i in range(count):
        off = 132 + 12 * i
        sig = data[off:off + 4].decode("latin-1")
        start, = struct.unpack(">I", data[off + 4:off + 8])
        out.append((sig, data[start:start + 4].decode("latin-1")))
    major = data[8]
    forbidden = V4_ONLY if major == 2 else V2_ONLY if major == 4 else set()
    ok = all(t not in forbidden for _, t in out)
    print(" ".join("%s=%s" % (s.strip(), t.strip()) for s, t in out))
    print(1 if ok else 0)
    return 0


def main():
    if sys.argv[1] == "--types":
        return types(open(sys.argv[2], "rb").read())
    data = open(sys.argv[1], "rb").read()
    if len(data) < 132:
        print("0 0 - - - -")
        return 0
    size, = struct.unpack(">I", data[0:4])
    major, minor = data[8], data[9] >> 4
    klass = data[12:16].decode("latin-1").strip()
    space = data[16:20].decode("latin-1").strip()
    pcs = data[20:24].decode("latin-1").strip()
    ok = size == len(data) and data[36:40] == b"acsp"
    count, = struct.unpack(">I", data[128:132])
    tags = []
    for i in range(count):
        off = 132 + 12 * i
        if off + 12 > len(data):
            ok = False
            break
        sig = data[off:off + 4].decode("latin-1")
        start, length = struct.unpack(">II", data[off + 4:off + 12])
        if start + length > len(data):
            ok = False
        tags.append(sig.strip())
    print("%d %d.%d %s %s %s %s" % (1 if ok else 0, major, minor, klass, space, pcs, ",".join(tags) or "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
