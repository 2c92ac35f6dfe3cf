#!/usr/bin/python3
"""A plain reference of the up-sampling dithering: each input line "n width height hex"
(8-bit gray samples, rows top to bottom) gives one output line with the hex of the 1-bit
image n times as wide and high, rows of whole bytes, pixels from the high bit."""
import sys

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
BAYER8 = [[0, 48, 12, 60, 3, 51, 15, 63], [32, 16, 44, 28, 35, 19, 47, 31],
          [8, 56, 4, 52, 11, 59, 7, 55], [40, 24, 36, 20, 43, 27, 39, 23],
          [2, 50, 14, 62, 1, 49, 13, 61], [34, 18, 46, 30, 33, 17, 45, 29],
          [10, 58, 6, 54, 9, 57, 5, 53], [42, 26, 38, 22, 41, 25, 37, 21]]


def dither(n, width, height, samples):
    matrix = BAYER4 if n == 4 else BAYER8
    out = bytearray()
    for r in range(height * n):
        row = samples[(r // n) * width:(r // n + 1) * width]
        bits = []
        for v in row:
            t = (v + 8) >> 4 if n == 4 else (v + 2) >> 2
            for c in range(n):
                bits.append(1 if matrix[r % n][c] < t else 0)
        while len(bits) % 8:
            bits.append(0)
        for i in range(0, len(bits), 8):
            byte = 0
            for b in bits[i:i + 8]:
                byte = (byte << 1) | b
            out.append(byte)
    return bytes(out)


for line in sys.stdin:
    n, width, height, data = line.split()
    print(dither(int(n), int(width), int(height), bytes.fromhex(data)).hex())
