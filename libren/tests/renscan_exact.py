#!/usr/bin/env python3
"""Exact pixel coverage of random polygons, the reference of the anti-aliasing converter.

    renscan_exact.py OUT [SEED [COUNT]]

Writes COUNT cases (default 24) to OUT. Each polygon set is made of random closed polygons
with vertices snapped to 1/256 pixel, mostly self-intersecting, some reaching left, right,
above and below the clip. For every pixel of the clip and both fill rules the file gives
the exact covered area (with fractions) and the exact integral of the winding number over
the pixel, both times 256. The lines:

    case <rule: 0 non-zero, 1 even-odd> <clip x0 y0 x1 y1>
    poly <n> <x y> * n          (units of 1/256 pixel, closed: the last point is the first)
    end
    px <x> <y> <area*256> <winding integral*256>     one per pixel of the clip, row by row

Standard library only.
"""

import random
import sys
from fractions import Fraction as F


def make_case(rnd):
    polys = []
    for _ in range(rnd.randint(1, 3)):
        n = rnd.randint(3, 7)
        cx, cy = rnd.uniform(-2, 18), rnd.uniform(-2, 18)
        pts = []
        for _ in range(n):
            x = int((cx + rnd.uniform(-9, 9)) * 256)
            y = int((cy + rnd.uniform(-9, 9)) * 256)
            pts.append((x, y))
        pts.append(pts[0])
        polys.append(pts)
    clip = (rnd.randint(0, 4), rnd.randint(0, 4), rnd.randint(10, 16), rnd.randint(10, 16))
    return polys, clip


def edges_of(polys):
    out = []
    for pts in polys:
        for (x1, y1), (x2, y2) in zip(pts, pts[1:]):
            if y1 != y2:
                out.append((F(x1, 256), F(y1, 256), F(x2, 256), F(y2, 256)))
    return out


def x_at(e, y):
    x1, y1, x2, y2 = e
    return x1 + (y - y1) * (x2 - x1) / (y2 - y1)


def clamp_integral(xa, xb, ya, yb, lo, hi):
    """Integral over y in [ya, yb] of clamp(x(y), lo, hi), x linear from xa to xb."""
    cuts = [F(0), F(1)]
    if xa != xb:
        for v in (lo, hi):
            t = (v - xa) / (xb - xa)
            if 0 < t < 1:
                cuts.append(t)
    cuts.sort()
    total = F(0)
    for t0, t1 in zip(cuts, cuts[1:]):
        c0 = min(max(xa + (xb - xa) * t0, lo), hi)
        c1 = min(max(xa + (xb - xa) * t1, lo), hi)
        total += (c0 + c1) / 2 * (t1 - t0)
    return total * (yb - ya)


def coverage(polys, clip):
    """{(x, y): (area under non-zero, area under even-odd, winding integral)} over the clip."""
    edges = edges_of(polys)
    x0, y0, x1, y1 = clip
    result = {}
    for j in range(y0, y1):
        for i in range(x0, x1):
            result[(i, j)] = [F(0), F(0), F(0)]
        band = [e for e in edges if min(e[1], e[3]) < j + 1 and max(e[1], e[3]) > j]
        ys = {F(j), F(j + 1)}
        for e in band:
            for y in (e[1], e[3]):
                if j < y < j + 1:
                    ys.add(y)
        for a in range(len(band)):
            for b in range(a + 1, len(band)):
                ea, eb = band[a], band[b]
                # x_a(y) - x_b(y) is linear: its root, if inside both edges and the band.
                lo = max(min(ea[1], ea[3]), min(eb[1], eb[3]), F(j))
                hi = min(max(ea[1], ea[3]), max(eb[1], eb[3]), F(j + 1))
                if lo >= hi:
                    continue
                da, db = x_at(ea, lo) - x_at(eb, lo), x_at(ea, hi) - x_at(eb, hi)
                if (da < 0 < db) or (db < 0 < da):
                    ys.add(lo + (hi - lo) * da / (da - db))
        ys = sorted(ys)
        for ya, yb in zip(ys, ys[1:]):
            ym = (ya + yb) / 2
            act = [e for e in band if min(e[1], e[3]) <= ya and max(e[1], e[3]) >= yb]
            act.sort(key=lambda e: x_at(e, ym))
            w = 0
            for k in range(len(act) - 1):
                w += 1 if act[k][3] > act[k][1] else -1
                if w == 0:
                    continue
                la, lb = x_at(act[k], ya), x_at(act[k], yb)
                ra, rb = x_at(act[k + 1], ya), x_at(act[k + 1], yb)
                first = max(x0, int(min(la, lb)) - 1)
                last = min(x1 - 1, int(max(ra, rb)) + 1)
                nz = 1
                eo = w & 1
                for i in range(first, last + 1):
                    a = clamp_integral(ra, rb, ya, yb, F(i), F(i + 1)) - \
                        clamp_integral(la, lb, ya, yb, F(i), F(i + 1))
                    if a == 0:
                        continue
                    cell = result[(i, j)]
                    cell[0] += a * nz
                    cell[1] += a * eo
                    cell[2] += a * w
    return result


def main():
    out = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 24
    rnd = random.Random(seed)
    with open(out, "w") as f:
        for _ in range(count):
            polys, clip = make_case(rnd)
            cov = coverage(polys, clip)
            for rule in (0, 1):
                f.write("case %d %d %d %d %d\n" % ((rule,) + clip))
                for pts in polys:
                    f.write("poly %d %s\n" % (len(pts), " ".join("%d %d" % p for p in pts)))
                f.write("end\n")
                for j in range(clip[1], clip[3]):
                    for i in range(clip[0], clip[2]):
                        c = cov[(i, j)]
                        f.write("px %d %d %.6f %.6f\n" % (i, j, float(c[rule] * 256), float(c[2] * 256)))


if __name__ == "__main__":
    main()
