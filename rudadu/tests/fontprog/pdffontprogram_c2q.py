#!/usr/bin/python3
"""The cubic-to-quadratic approximation written out from its formulas, to judge the
library's: reads cubics (8 numbers a line: P0 P1 P2 P3) from stdin and prints, per line,
r followed by r (kind x y) triples for dst[1..r].

  --deviation   instead prints one line: the largest distance of our pieces from the
                cubics (sampled), and for cu2qu at the same tolerance its piece count and
                largest distance, for the report.
"""
import math
import sys


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b, s):
    return (a[0] + s * b[0], a[1] + s * b[1])


def cross(a, b):
    return a[0] * b[1] - a[1] * b[0]


def inside(t):
    return 0.1 < t < 0.9


def intersect(p0, p1, q0, q1):
    d = (p1[0] - p0[0]) * (q0[1] - q1[1]) - (p1[1] - p0[1]) * (q0[0] - q1[0])
    if d == 0:
        return None
    t1 = ((q0[1] - q1[1]) * (q0[0] - p0[0]) - (q0[0] - q1[0]) * (q0[1] - p0[1])) / d
    t2 = ((p1[0] - p0[0]) * (q0[1] - p0[1]) - (p1[1] - p0[1]) * (q0[0] - p0[0])) / d
    return t1, t2


def c2q(p0, p1, p2, p3):
    A = tuple(-p0[i] + 3 * p1[i] - 3 * p2[i] + p3[i] for i in range(2))
    B = tuple(3 * p0[i] - 6 * p1[i] + 3 * p2[i] for i in range(2))
    C = tuple(3 * (p1[i] - p0[i]) for i in range(2))
    T0 = sub(p1, p0)
    Q = lambda t: tuple(((A[i] * t + B[i]) * t + C[i]) * t + p0[i] for i in range(2))
    D = lambda t: tuple((3 * A[i] * t + 2 * B[i]) * t + C[i] for i in range(2))
    out = []
    if A == (0, 0):
        if B != (0, 0):
            return [(2, add(p0, T0, 1.5)), (2, p3)]
        return [(1, p3)]
    v = 6 * (A[1] * B[0] - A[0] * B[1])
    w = 6 * (C[0] * A[1] - C[1] * A[0])
    u = 2 * (C[0] * B[1] - C[1] * B[0])
    tau, two = 0.5, None
    if v != 0:
        m = -w / (2 * v)
        disc = m * m - u / v
        if disc > 0:
            s = math.sqrt(disc)
            r1, r2 = m + s, m - s
            if inside(r1) and inside(r2):
                two = (min(r1, r2), max(r1, r2))
            elif inside(r1):
                tau = r1
            else:
                tau = r2 if inside(r2) else 0.5
        elif disc == 0:
            tau = m if inside(m) else 0.5
    elif w == 0:
        return [(1, p3)]
    else:
        tau = -u / w
        if not inside(tau):
            tau = 0.5
    if two is None:
        M, V = Q(tau), D(tau)
        g = cross(T0, V)
        if g != 0 and cross(sub(M, p0), V) / g >= 0:
            out += [(2, add(p0, T0, cross(sub(M, p0), V) / g)), (2, M)]
        else:
            out += [(1, M)]
        h = cross(V, sub(p2, p3))
        if h != 0 and cross(V, sub(p2, M)) / h <= 1:
            out += [(2, add(p2, sub(p3, p2), cross(V, sub(p2, M)) / h)), (2, p3)]
        else:
            out += [(1, p3)]
        return out
    M1, V1, M2, V2 = Q(two[0]), D(two[0]), Q(two[1]), D(two[1])
    M1V, M2V = add(M1, V1, 1), add(M2, V2, 1)
    x = intersect(p0, p1, M1, M1V)
    out += [(2, add(p0, T0, x[0])), (2, M1)] if x and x[0] > 0 else [(1, M1)]
    x = intersect(M1, M1V, M2, M2V)
    out += [(2, add(M1, V1, x[0])), (2, M2)] if x else [(1, M2)]
    x = intersect(M2, M2V, p2, p3)
    out += [(2, add(p2, sub(p3, p2), x[1])), (2, p3)] if x and x[1] < 1 else [(1, p3)]
    return out


def cubic_at(c, t):
    mt = 1 - t
    return tuple(mt ** 3 * c[0][i] + 3 * mt * mt * t * c[1][i] + 3 * mt * t * t * c[2][i] + t ** 3 * c[3][i]
                 for i in range(2))


def pieces_points(start, pieces, n=24):
    pts, cur, i = [], start, 0
    while i < len(pieces):
        k, p = pieces[i]
        if k == 1:
            pts += [add(cur, sub(p, cur), j / n) for j in range(n + 1)]
            cur, i = p, i + 1
        else:
            q, e = p, pieces[i + 1][1]
            for j in range(n + 1):
                t = j / n
                pts.append(tuple((1 - t) ** 2 * cur[a] + 2 * (1 - t) * t * q[a] + t * t * e[a] for a in range(2)))
            cur, i = e, i + 2
    return pts


def distance_to_cubic(c, pts, n=200):
    samples = [cubic_at(c, j / n) for j in range(n + 1)]
    return max(min(math.hypot(p[0] - s[0], p[1] - s[1]) for s in samples) for p in pts)


def main():
    cubics = []
    for line in sys.stdin:
        v = [float(x) for x in line.split()]
        if len(v) == 8:
            cubics.append(((v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])))
    if "--deviation" in sys.argv:
        from fontTools.cu2qu import curve_to_quadratic
        ours = theirs = 0.0
        npieces = ntheirs = 0
        # The first 120 cubics are enough for a figure.
        for c in cubics[:120]:
            pieces = c2q(*c)
            npieces += sum(1 for k, _ in pieces if k == 1) + sum(1 for k, _ in pieces if k == 2) // 2
            ours = max(ours, distance_to_cubic(c, pieces_points(c[0], pieces)))
            q = curve_to_quadratic(c, 1.0)
            ntheirs += len(q) - 2
            spline = []
            offs = q[1:-1]
            for i, o in enumerate(offs):
                e = q[-1] if i == len(offs) - 1 else ((o[0] + offs[i + 1][0]) / 2, (o[1] + offs[i + 1][1]) / 2)
                spline += [(2, o), (2, e)]
            theirs = max(theirs, distance_to_cubic(c, pieces_points(c[0], spline)))
        print("ours %d pieces max deviation %.4f; cu2qu(max_err 1) %d pieces max deviation %.4f" %
              (npieces, ours, ntheirs, theirs))
        return
    for c in cubics:
        pieces = c2q(*c)
        print(" ".join([str(len(pieces))] + ["%d %.17g %.17g" % (k, p[0], p[1]) for k, p in pieces]))


main()
