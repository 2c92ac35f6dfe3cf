#!/usr/bin/env python3
"""Seeds of java_values_fuzz: one program per kind of operation and a few mixed ones.
make_seeds.py OUTDIR"""
import os
import struct
import sys


def i32(v):
    return struct.pack("<i", v)


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        "text": bytes([0, 5]) + b"\x80A\x00\x80\xac\x20\x01\x00\x80B\x00\x80C\x00",
        "date_out": bytes([1]) + struct.pack("<9H", 2024, 1, 2, 3, 4, 5, 2, 5, 30),
        "date_far": bytes([1]) + struct.pack("<9H", 2024, 1, 2, 3, 4, 5, 2, 19, 0),
        "date_in": bytes([2]) + i32(-5430) + i32(2001) + i32(2) + i32(3) + i32(4) + i32(5) + i32(6),
        "optional": bytes([3]) + i32(-42) + bytes([1]) + i32(99) + bytes([7]),
        "stream": bytes([4]) + i32(5000) + bytes([0, 0]) + i32(100) + bytes([5]) + i32(4096) + bytes([0]) +
                  i32(300) + bytes([1]) + i32(0) + bytes([2]) + i32(0) + bytes([4]),
        "stream_bad": bytes([4]) + i32(10) + bytes([3, 1]) + i32(0) + bytes([3]) + i32(16) + bytes([0]) +
                      i32(16) + bytes([2]) + i32(0) + bytes([1]),
        "handlers": bytes([5, 12, 0x80, 0x81, 0x82, 0x40, 0, 0x40, 0, 0x41, 1, 0x00, 0]) + i32(12345) +
                    bytes([0x20, 0, 0x42, 2, 0x42, 2]),
    }
    seeds["mixed"] = b"".join(seeds[k] for k in ("text", "handlers", "stream", "date_out"))
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
