#!/usr/bin/env python3
"""Generates the built-in CMYK output profile of the colour-management module.

Input:  nothing is read. The model below is fixed: the colours printed by the sixteen
        combinations of the four inks (sRGB, the table of the built-in module's Neugebauer
        conversion), the coverage of each ink per tristimulus channel at nine ink amounts
        (dot gain) and a Yule-Nielsen factor per channel. Its constants were fitted to the
        colours Ghostscript prints DeviceCMYK in (a 9 x 9 x 9 x 9 grid of ink amounts,
        single inks and overprints weighted most); pdftoppm prints the sixteen combinations
        in the same colours.
Output: libdoc/src/doccmscmyk.inc, included by libdoc/src/doccmslcms.cpp: the bytes of an
        ICC version 2.1 output ("prtr") profile from CMYK to the Lab connection space with
        the tags desc, cprt, wtpt, A2B1 (lut16, 9 grid points per ink, on the model's ink
        amounts) and B2A1 (lut16, 7 grid points per Lab axis); A2B0, A2B2, B2A0 and B2A2
        share the data of the colorimetric tables, so that every rendering intent finds a
        table.

The forward model (cellular-free Yule-Nielsen-modified Neugebauer): for each channel,
every ink covers a(t) of the paper (linear between the nine amounts); each of the sixteen
combinations is weighted by the product of the coverages of its inks and the uncovered
shares of the others, and the channel is (sum of weight x primary^(1/n))^n in linear light.
The grid points of no ink, of the single inks, of half black and of all four inks are
stored as fixed below; all four print L 0, so that black-point compensation finds the
profile's black at L 0. The inverse table holds, for every Lab grid point, the inks whose colour
under the model is closest, black generated from the grey component of the ink-only
solution.

Rerun from the top of the tree:
    python3 tools/gen_builtin_cmyk.py [--output PATH]
"""

import argparse
import math
import os
import struct

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(TOP, "libdoc", "src", "doccmscmyk.inc")

D50 = (0.9642, 1.0, 0.8249)
# sRGB primaries adapted to D50 (Bradford), as the sRGB profile the colours are shown in.
SRGB_TO_XYZ_D50 = ((0.4360747, 0.3850649, 0.1430804),
                   (0.2225045, 0.7168786, 0.0606169),
                   (0.0139322, 0.0971045, 0.7141733))
# The colours (sRGB) printed by each combination of inks, in the order of the built-in
# module's Neugebauer table.
PRIMARIES = [
    ("", (255, 255, 255)),
    ("C", (0, 174, 239)),
    ("M", (236, 0, 140)),
    ("Y", (255, 242, 0)),
    ("K", (35, 31, 32)),
    ("CM", (46, 48, 146)),
    ("CY", (0, 166, 80)),
    ("CK", (0, 14, 35)),
    ("MY", (237, 28, 36)),
    ("MK", (35, 0, 0)),
    ("YK", (27, 25, 0)),
    ("CMY", (54, 54, 57)),
    ("CMK", (0, 0, 1)),
    ("CYK", (0, 18, 0)),
    ("MYK", (34, 0, 0)),
    ("CMYK", (0, 0, 0)),
]
# Coverage of each ink, per channel, at the ink amounts 0, 1/8, ..., 1.
COVERAGE = {
    # red
    ("C", 0): (0.0, 0.0970, 0.1893, 0.2969, 0.4073, 0.5416, 0.7021, 0.8789, 1.0),
    ("M", 0): (0.0, 0.0540, 0.2239, 0.4835, 0.5527, 0.7552, 0.8675, 0.9735, 1.0),
    ("Y", 0): (0.0, 0.2578, 0.2578, 0.2578, 0.2578, 0.4398, 0.4923, 0.5215, 1.0),
    ("K", 0): (0.0, 0.1123, 0.2161, 0.3223, 0.4292, 0.5358, 0.6498, 0.7890, 1.0),
    # green
    ("C", 1): (0.0, 0.1961, 0.3582, 0.4998, 0.6268, 0.7279, 0.8248, 0.9188, 1.0),
    ("M", 1): (0.0, 0.1981, 0.3601, 0.5058, 0.6277, 0.7323, 0.8286, 0.9192, 1.0),
    ("Y", 1): (0.0, 0.1102, 0.2961, 0.4704, 0.6387, 0.7632, 0.9194, 1.0000, 1.0),
    ("K", 1): (0.0, 0.2081, 0.3758, 0.5255, 0.6512, 0.7553, 0.8460, 0.9282, 1.0),
    # blue
    ("C", 2): (0.0, 0.1265, 0.2844, 0.4604, 0.5958, 0.7435, 0.8438, 0.9178, 1.0),
    ("M", 2): (0.0, 0.1928, 0.3477, 0.4940, 0.6233, 0.7301, 0.8305, 0.9195, 1.0),
    ("Y", 2): (0.0, 0.2030, 0.3702, 0.5211, 0.6528, 0.7621, 0.8648, 0.9524, 1.0),
    ("K", 2): (0.0, 0.2126, 0.3847, 0.5359, 0.6635, 0.7673, 0.8571, 0.9360, 1.0),
}
# Yule-Nielsen factor per channel.
YULE_NIELSEN = (3.1457, 1.1570, 1.0747)
GRID = 9
# Grid points stored as given rather than modelled (Lab, D50): no ink, the single inks at
# full strength (wider than sRGB, which shows them as the sixteen colours above), black at
# half strength and all four inks, whose L 0 is the profile's black.
EXACT = {
    (0, 0, 0, 0): (100.0, 0.0, 0.0),
    (1, 0, 0, 0): (62.3, -44.2, -50.2),
    (0, 1, 0, 0): (52.0, 80.7, -7.1),
    (0, 0, 1, 0): (95.0, -6.5, 95.6),
    (0, 0, 0, 1): (12.1, 2.0, 0.1),
    (0, 0, 0, 0.5): (61.8, -0.4, -1.7),
    (1, 1, 1, 1): (0.0, 1.1, 0.4),
}
DESCRIPTION = "CMYK built-in profile"
COPYRIGHT = "No copyright, use freely"
CREATED = (2021, 7, 7, 14, 13, 15)


def xyz_to_lab(xyz):
    def f(t):
        return t ** (1.0 / 3.0) if t > (6.0 / 29.0) ** 3 else t / (3.0 * (6.0 / 29.0) ** 2) + 4.0 / 29.0

    fx, fy, fz = (f(max(v, 0.0) / w) for v, w in zip(xyz, D50))
    return (116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz))


def decode(v):
    v /= 255.0
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def coverage(ink, channel, t):
    knots = COVERAGE[(ink, channel)]
    t = min(max(t, 0.0), 1.0) * 8.0
    i = min(int(t), 7)
    return knots[i] + (knots[i + 1] - knots[i]) * (t - i)


def forward(c, m, y, k):
    """Lab printed by the inks (0 to 1 each) under the model."""
    rgb = []
    for ch in range(3):
        n = YULE_NIELSEN[ch]
        a = [coverage(ink, ch, t) for ink, t in zip("CMYK", (c, m, y, k))]
        total = 0.0
        for inks, colour in PRIMARIES:
            w = 1.0
            for i, ink in enumerate("CMYK"):
                w *= a[i] if ink in inks else 1.0 - a[i]
            total += w * decode(colour[ch]) ** (1.0 / n)
        rgb.append(min(max(total, 0.0), 1.0) ** n)
    xyz = [sum(SRGB_TO_XYZ_D50[r][j] * rgb[j] for j in range(3)) for r in range(3)]
    return xyz_to_lab(xyz)


def solve3(A, v):
    """Solves the 3 x 3 system A x = v (Cramer's rule); None when singular."""
    def det(m):
        return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))

    d = det(A)
    if abs(d) < 1e-18:
        return None
    out = []
    for col in range(3):
        m = [row[:] for row in A]
        for r in range(3):
            m[r][col] = v[r]
        out.append(det(m) / d)
    return out


def fit_cmy(target, k, start):
    """The inks c, m, y in [0, 1] whose colour with black k is closest to the target
    (Levenberg-Marquardt with bounds)."""
    p = list(start)

    def residual(q):
        lab = forward(q[0], q[1], q[2], k)
        return [lab[i] - target[i] for i in range(3)]

    r = residual(p)
    cost = sum(x * x for x in r)
    lam = 1e-3
    for _ in range(200):
        h = 1e-6
        J = [[0.0] * 3 for _ in range(3)]
        for j in range(3):
            q = p[:]
            q[j] = q[j] + h if q[j] + h <= 1.0 else q[j] - h
            step = q[j] - p[j]
            rq = residual(q)
            for i in range(3):
                J[i][j] = (rq[i] - r[i]) / step
        JtJ = [[sum(J[i][a] * J[i][b] for i in range(3)) for b in range(3)] for a in range(3)]
        Jtr = [sum(J[i][a] * r[i] for i in range(3)) for a in range(3)]
        improved = False
        for _ in range(20):
            A = [[JtJ[a][b] + (lam * (JtJ[a][a] + 1e-9) if a == b else 0.0) for b in range(3)] for a in range(3)]
            d = solve3(A, [-x for x in Jtr])
            if d is None:
                lam *= 10.0
                continue
            q = [min(max(p[i] + d[i], 0.0), 1.0) for i in range(3)]
            rq = residual(q)
            cq = sum(x * x for x in rq)
            if cq < cost:
                p, r, cost = q, rq, cq
                lam = max(lam / 10.0, 1e-9)
                improved = True
                break
            lam *= 10.0
        if not improved or cost < 1e-12:
            break
    return p, math.sqrt(cost)


def black_generation(grey):
    """Black for the grey component of the ink-only solution: none below a quarter, then
    rising to full black."""
    if grey <= 0.25:
        return 0.0
    return min(1.0, ((grey - 0.25) / 0.75) ** 1.2)


def inverse(target):
    cmy, _ = fit_cmy(target, 0.0, (0.3, 0.3, 0.3))
    k = black_generation(min(cmy))
    start = [max(v - k, 0.0) for v in cmy]
    best, err = fit_cmy(target, k, start)
    best_k = k
    # Colours the generated black cannot reach (the darkest ones) take more black, and
    # full inks where needed: the darkest grid point must print the darkest colour, or
    # black-point compensation would take a lighter colour for the profile's black.
    if err > 1.0:
        for step in range(1, 21):
            kk = k + (1.0 - k) * step / 20.0
            for s in (start, (1.0, 1.0, 1.0)):
                q, e = fit_cmy(target, kk, s)
                if e < err - 1e-9:
                    best, err, best_k = q, e, kk
    return (best[0], best[1], best[2], best_k)


def u16(v):
    return max(0, min(65535, int(round(v))))


def encode_lab_v2(lab):
    L, a, b = lab
    L = min(max(L, 0.0), 100.0 * 65535.0 / 65280.0)
    a = min(max(a, -128.0), 127.99609375 + 0.0)
    b = min(max(b, -128.0), 127.99609375 + 0.0)
    return (u16(L * 65280.0 / 100.0), u16((a + 128.0) * 256.0), u16((b + 128.0) * 256.0))


def lut16(n_in, n_out, grid, clut):
    data = b"mft2" + b"\0" * 4 + struct.pack(">BBBB", n_in, n_out, grid, 0)
    for r in range(3):
        for c in range(3):
            data += struct.pack(">i", 65536 if r == c else 0)
    data += struct.pack(">HH", 2, 2)
    data += struct.pack(">HH", 0, 65535) * n_in
    data += b"".join(struct.pack(">H", v) for v in clut)
    data += struct.pack(">HH", 0, 65535) * n_out
    return data


def a2b():
    clut = []
    for c in range(GRID):
        for m in range(GRID):
            for y in range(GRID):
                for k in range(GRID):
                    d = GRID - 1.0
                    inks = (c / d, m / d, y / d, k / d)
                    clut.extend(encode_lab_v2(EXACT.get(inks) or forward(*inks)))
    return lut16(4, 3, GRID, clut)


def b2a():
    clut = []
    for i in range(7):
        for j in range(7):
            for l in range(7):
                # The Lab of the grid point in the version 2 encoding of lut16 tables.
                e = [v * 65535.0 / 6.0 for v in (i, j, l)]
                target = (e[0] * 100.0 / 65280.0, e[1] / 256.0 - 128.0, e[2] / 256.0 - 128.0)
                clut.extend(u16(v * 65535.0) for v in inverse(target))
    return lut16(3, 4, 7, clut)


def s15(v):
    return struct.pack(">i", int(round(v * 65536.0)))


def text_description(text):
    ascii_text = text.encode("ascii") + b"\0"
    return (b"desc" + b"\0" * 4 + struct.pack(">I", len(ascii_text)) + ascii_text +
            struct.pack(">II", 0, 0) + struct.pack(">HB", 0, 0) + b"\0" * 67)


def profile():
    tags = [
        (b"desc", text_description(DESCRIPTION)),
        (b"cprt", b"text" + b"\0" * 4 + COPYRIGHT.encode("ascii") + b"\0"),
        (b"wtpt", b"XYZ " + b"\0" * 4 + b"".join(s15(v) for v in D50)),
        (b"A2B1", a2b()),
        (b"B2A1", b2a()),
    ]
    links = [(b"A2B0", b"A2B1"), (b"A2B2", b"A2B1"), (b"B2A0", b"B2A1"), (b"B2A2", b"B2A1")]
    count = len(tags) + len(links)
    offset = 128 + 4 + 12 * count
    table = []
    body = b""
    where = {}
    for sig, data in tags:
        while (offset + len(body)) % 4:
            body += b"\0"
        where[sig] = (offset + len(body), len(data))
        table.append((sig, where[sig]))
        body += data
    for sig, target in links:
        table.append((sig, where[target]))
    size = offset + len(body)
    header = struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000)
    header += b"prtr" + b"CMYK" + b"Lab "
    header += struct.pack(">6H", *CREATED)
    header += b"acsp" + b"\0" * 4 + struct.pack(">I", 0) + b"\0" * 8 + b"\0" * 8
    header += struct.pack(">I", 1)  # relative colorimetric
    header += b"".join(s15(v) for v in D50)
    header += b"\0" * 4 + b"\0" * 16 + b"\0" * 28
    assert len(header) == 128
    tag_table = struct.pack(">I", count) + b"".join(sig + struct.pack(">II", o, n) for sig, (o, n) in table)
    return header + tag_table + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    data = profile()
    lines = ["// Generated by tools/gen_builtin_cmyk.py; do not edit.",
             "// The built-in CMYK output profile (ICC version 2.1, %d bytes)." % len(data),
             "unsigned char const g_aBuiltinCMYKProfile[] = {"]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    with open(args.output, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
