#!/usr/bin/env python3
"""Reference arithmetic of the built-in colour-management engine, written from its
formulas with numpy, to judge the engine's rows.

Usage:
  doccms_reference.py digests        one line "name md5" per integer conversion:
      rgb_gray, rgb_cmyk  every RGB byte triple (red slowest, blue fastest)
      cmyk_rgb, cmyk_gray the CMYK grid of 17 steps per ink (i * 255 // 16, cyan slowest)
      neugebauer_rgb      the same grid through the built-in Neugebauer table to RGB
  doccms_reference.py bytes NAME     the converted bytes of a floating-point path:
      rgb_lab    the RGB grid of 17 steps into Lab with the white point D50
      lab_rgb    the Lab byte grid of 17 steps (white point D50) into sRGB
      cmyk_lab   the CMYK grid (no table) into Lab with the white point D50
      calgray_gray  every gray byte from CalGray (white D65, gamma 1.8) into gray
"""
import hashlib
import sys

import numpy as np

TO_XYZ = np.array([[0.4124, 0.3576, 0.1805], [0.2126, 0.7152, 0.0722], [0.0193, 0.1192, 0.9505]])
FROM_XYZ = np.array([[3.241, -1.5374, -0.4986], [-0.9692, 1.876, 0.0416], [0.0556, -0.204, 1.057]])
BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
SRGB_WHITE = np.array([0.9505, 1.0, 1.089])
D50 = np.array([0.9642, 1.0, 0.8249])
D65 = np.array([0.9505, 1.0, 1.089])

# Row inks: bit 0 cyan, 1 magenta, 2 yellow, 3 black.
ROW_INKS = [0, 1, 2, 4, 8, 3, 5, 9, 6, 10, 12, 7, 11, 13, 14, 15]
TABLE_BYTES = [(255, 255, 255), (0, 174, 239), (236, 0, 140), (255, 242, 0), (35, 31, 32), (46, 48, 146),
               (0, 166, 80), (0, 14, 35), (237, 28, 36), (35, 0, 0), (27, 25, 0), (54, 54, 57), (0, 0, 1),
               (0, 18, 0), (34, 0, 0), (0, 0, 0)]
# Six significant digits of each quotient, held in single precision.
TABLE = [[float(np.float32(float("%.6g" % (v / 255.0)))) for v in row] for row in TABLE_BYTES]


def gray_of(r, g, b):
    return (306 * r + 601 * g + 116 * b + 512) >> 10


def all_rgb():
    v = np.arange(256, dtype=np.int64)
    r, g, b = np.meshgrid(v, v, v, indexing="ij")
    return r.ravel(), g.ravel(), b.ravel()


def cmyk_grid():
    v = np.arange(17, dtype=np.int64) * 255 // 16
    c, m, y, k = np.meshgrid(v, v, v, v, indexing="ij")
    return c.ravel(), m.ravel(), y.ravel(), k.ravel()


def rgb_gray():
    r, g, b = all_rgb()
    return gray_of(r, g, b).astype(np.uint8).tobytes()


def rgb_cmyk():
    r, g, b = all_rgb()
    c, m, y = 255 - r, 255 - g, 255 - b
    k = np.minimum(np.minimum(c, m), y)
    div = np.where(k == 255, 1, 255 - k)
    out = np.stack([(c - k) * 255 // div, (m - k) * 255 // div, (y - k) * 255 // div, k], axis=1)
    out[k == 255] = 255
    return out.astype(np.uint8).tobytes()


def cmyk_rgb_ints():
    c, m, y, k = cmyk_grid()
    rest = 255 - k
    return (255 - c) * rest // 255, (255 - m) * rest // 255, (255 - y) * rest // 255


def cmyk_rgb():
    return np.stack(cmyk_rgb_ints(), axis=1).astype(np.uint8).tobytes()


def cmyk_gray():
    return gray_of(*cmyk_rgb_ints()).astype(np.uint8).tobytes()


def to_byte(v, top=255):
    v = np.nan_to_num(v, nan=0.0)
    return np.clip(np.trunc(v), 0, top)


def neugebauer_rgb():
    c, m, y, k = (x / 255.0 for x in cmyk_grid())
    inks = [c, m, y, k]
    rgb = [np.zeros_like(c) for _ in range(3)]
    for row in range(16):
        weight = np.ones_like(c)
        for i in range(4):
            weight = weight * (inks[i] if (ROW_INKS[row] >> i) & 1 else 1.0 - inks[i])
        for ch in range(3):
            rgb[ch] = rgb[ch] + TABLE[row][ch] * weight
    out = np.stack([to_byte(255.0 * np.clip(v, 0.0, 1.0)) for v in rgb], axis=1)
    return out.astype(np.uint8).tobytes()


def decode(v):
    return np.where(v < 0.03928, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def encode(v):
    return np.where(v <= 0.00304, 12.92 * v, 1.055 * v ** (1.0 / 2.4) - 0.055)


def apply(matrix, x, y, z):
    return tuple(matrix[i][0] * x + matrix[i][1] * y + matrix[i][2] * z for i in range(3))


def adaptation(source, destination):
    s = BRADFORD @ source
    d = BRADFORD @ destination
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD


def f_lab(t):
    return np.where(t >= 0.008856451679035631, np.cbrt(t), 7.787037037037037 * t + 0.13793103448275862)


def f_lab_inverse(t):
    return np.where(t >= 0.20689655172413793, t * t * t, (t - 0.13793103448275862) * 0.12841854934601665)


def xyz_to_lab_bytes(x, y, z, white):
    fx, fy, fz = f_lab(x / white[0]), f_lab(y / white[1]), f_lab(z / white[2])
    L = np.clip(116.0 * fy - 16.0, 0.0, 100.0)
    a = np.clip(500.0 * (fx - fy), -128.0, 127.0)
    b = np.clip(200.0 * (fy - fz), -128.0, 127.0)
    return np.stack([to_byte(255.0 * L / 100.0), to_byte(a + 128.0), to_byte(b + 128.0)], axis=1)


def grid3():
    v = np.arange(17, dtype=np.int64) * 255 // 16
    a, b, c = np.meshgrid(v, v, v, indexing="ij")
    return a.ravel(), b.ravel(), c.ravel()


def rgb_lab():
    r, g, b = (decode(v / 255.0) for v in grid3())
    x, y, z = apply(TO_XYZ, r, g, b)
    x, y, z = apply(adaptation(SRGB_WHITE, D50), x, y, z)
    return xyz_to_lab_bytes(x, y, z, D50).astype(np.uint8).tobytes()


def lab_rgb():
    Lb, ab, bb = grid3()
    L, a, b = Lb * 100.0 / 255.0, ab - 128.0, bb - 128.0
    fy = (L + 16.0) / 116.0
    x = D50[0] * f_lab_inverse(fy + a / 500.0)
    y = D50[1] * f_lab_inverse(fy)
    z = D50[2] * f_lab_inverse(fy - b / 200.0)
    x, y, z = apply(adaptation(D50, SRGB_WHITE), x, y, z)
    rgb = apply(FROM_XYZ, x, y, z)
    out = np.stack([to_byte(255.0 * encode(np.clip(v, 0.0, 1.0))) for v in rgb], axis=1)
    return out.astype(np.uint8).tobytes()


def cmyk_lab():
    c, m, y, k = (v / 255.0 for v in cmyk_grid())
    rgb = [decode((1.0 - v) * (1.0 - k)) for v in (c, m, y)]
    x, yy, z = apply(TO_XYZ, *rgb)
    x, yy, z = apply(adaptation(SRGB_WHITE, D50), x, yy, z)
    return xyz_to_lab_bytes(x, yy, z, D50).astype(np.uint8).tobytes()


def calgray_gray():
    v = np.arange(256) / 255.0
    lum = v ** 1.8
    # Same white point as the module's gray profile: no adaptation.
    return to_byte(255.0 * encode(np.clip(lum, 0.0, 1.0))).astype(np.uint8).tobytes()


DIGESTS = {"rgb_gray": rgb_gray, "rgb_cmyk": rgb_cmyk, "cmyk_rgb": cmyk_rgb, "cmyk_gray": cmyk_gray,
           "neugebauer_rgb": neugebauer_rgb}
BYTES = {"rgb_lab": rgb_lab, "lab_rgb": lab_rgb, "cmyk_lab": cmyk_lab, "calgray_gray": calgray_gray}


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "digests":
        for name, fn in DIGESTS.items():
            print(name, hashlib.md5(fn()).hexdigest())
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "bytes" and sys.argv[2] in BYTES:
        sys.stdout.buffer.write(BYTES[sys.argv[2]]())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
