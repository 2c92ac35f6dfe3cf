#!/usr/bin/env python3
"""Generates the built-in CMYK output profile of the colour-management module.

Input:  the colours printed by the primaries, fixed below (Lab, D50): no ink (100, 0, 0),
        cyan (62.3, -44.2, -50.2), magenta (52.0, 80.7, -7.1), yellow (95.0, -6.5, 95.6),
        black (12.1, 2.0, 0.1), half black (61.8, -0.4, -1.7) and all four inks
        (0.0, 1.1, 0.4). Nothing else is read.
Output: libdoc/src/doccmscmyk.inc, included by libdoc/src/doccmslcms.cpp: the bytes of an
        ICC version 2.1 output ("prtr") profile from CMYK to the Lab connection space with
        the tags desc, cprt, wtpt, A2B1 (lut16, 3 grid points per ink) and B2A1 (lut16,
        7 grid points per Lab axis); A2B0, A2B2, B2A0 and B2A2 share the data of the
        colorimetric tables, so that every rendering intent finds a table.

The forward model: each ink covers a(t) = 1 - (1 - t)^gamma of the paper (dot gain, gamma
of black from the half-black colour), and inks filter each tristimulus channel
multiplicatively, the fully covered fraction passing the primary's share of the white
(Neugebauer primaries of overprints as products of the single inks). The grid points of
the seven colours above are stored exactly. The inverse table holds, for every Lab grid
point, the inks whose colour under the model is closest, black generated from the grey
component of the ink-only solution.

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
PAPER = (100.0, 0.0, 0.0)
PRIMARIES = {
    "C": (62.3, -44.2, -50.2),
    "M": (52.0, 80.7, -7.1),
    "Y": (95.0, -6.5, 95.6),
    "K": (12.1, 2.0, 0.1),
}
HALF_BLACK = (61.8, -0.4, -1.7)
ALL_INKS = (0.0, 1.1, 0.4)
GAMMA_CMY = 1.6
DESCRIPTION = "CMYK built-in profile"
COPYRIGHT = "No copyright, use freely"
CREATED = (2021, 7, 7, 14, 13, 15)


def lab_to_xyz(lab):
    L, a, b = lab
    fy = (L + 16.0) / 116.0
    fx = fy + a / 500.0
    fz = fy - b / 200.0

    def g(t):
        return t ** 3 if t > 6.0 / 29.0 else (t - 4.0 / 29.0) * 3.0 * (6.0 / 29.0) ** 2

    return tuple(w * g(t) for w, t in zip(D50, (fx, fy, fz)))


def xyz_to_lab(xyz):
    def f(t):
        return t ** (1.0 / 3.0) if t > (6.0 / 29.0) ** 3 else t / (3.0 * (6.0 / 29.0) ** 2) + 4.0 / 29.0

    fx, fy, fz = (f(max(v, 0.0) / w) for v, w in zip(xyz, D50))
    return (116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz))


# Share of the white that each fully covered ink passes, per channel.
RHO = {ink: tuple(v / w for v, w in zip(lab_to_xyz(lab), D50)) for ink, lab in PRIMARIES.items()}
# Dot gain of black from the half-black colour: the coverage that gives its lightness.
_y_half = lab_to_xyz(HALF_BLACK)[1]
_a_half = (1.0 - _y_half) / (1.0 - RHO["K"][1])
GAMMA_K = math.log(1.0 - _a_half) / math.log(0.5)
GAMMAS = {"C": GAMMA_CMY, "M": GAMMA_CMY, "Y": GAMMA_CMY, "K": GAMMA_K}


def forward(c, m, y, k):
    """Lab printed by the inks (0 to 1 each) under the model."""
    xyz = list(D50)
    for ink, t in zip("CMYK", (c, m, y, k)):
        t = min(max(t, 0.0), 1.0)
        a = 1.0 - (1.0 - t) ** GAMMAS[ink]
        for ch in range(3):
            xyz[ch] *= 1.0 - a * (1.0 - RHO[ink][ch])
    return xyz_to_lab(xyz)


def exact_points():
    points = {(0, 0, 0, 0): PAPER, (0, 0, 0, 1): HALF_BLACK, (2, 2, 2, 2): ALL_INKS}
    for i, ink in enumerate("CMYK"):
        node = [0, 0, 0, 0]
        node[i] = 2
        points[tuple(node)] = PRIMARIES[ink]
    return points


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
    exact = exact_points()
    clut = []
    for c in range(3):
        for m in range(3):
            for y in range(3):
                for k in range(3):
                    node = (c, m, y, k)
                    lab = exact.get(node) or forward(c / 2.0, m / 2.0, y / 2.0, k / 2.0)
                    clut.extend(encode_lab_v2(lab))
    return lut16(4, 3, 3, clut)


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
