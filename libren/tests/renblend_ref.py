#!/usr/bin/python3
"""Reference of the blend functions in the renderer's 8-bit arithmetic: reads records of
(mode, n, n backdrop bytes, n source bytes) and writes the n result bytes of each.

usage: renblend_ref.py in.bin out.bin
"""
import math
import sys


def d(t):
    return (t + (t >> 8) + 1) >> 8


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def mul(a, b):
    if a == 0 or b == 0:
        return 0
    if a == 255:
        return b
    if b == 255:
        return a
    return d(a * b)


def screen(a, b):
    if a == 0 or b == 0:
        return a + b
    if a == 255 or b == 255:
        return 255
    return a + b - d(a * b)


def soft_light(cb, cs):
    if 2 * cs <= 255:
        if cb == 0:
            return 0
        if cb == 255:
            return cb
        t = cb if cs == 0 else d((255 - 2 * cs) * cb)
        if t == 0:
            return cb
        return cb - d(t * (255 - cb))
    x = cb / 255.0
    r = ((16 * x - 12) * x + 4) * x if x <= 0.25 else math.sqrt(x)
    d8 = int(r * 255.0 + 0.5)
    if d8 == cb:
        return cb
    if cs == 255:
        return d8
    if d8 - cb == 255:
        return cb + 2 * cs - 255
    return cb + d((d8 - cb) * (2 * cs - 255))


def separable(mode, cb, cs):
    if mode == 1:
        return mul(cb, cs)
    if mode == 2:
        return screen(cb, cs)
    if mode == 3:
        return mul(cs, 2 * cb) if 2 * cb <= 255 else screen(cs, 2 * cb - 255)
    if mode == 4:
        return min(cb, cs)
    if mode == 5:
        return max(cb, cs)
    if mode == 6:
        if cb == 0:
            return 0
        if cb >= 255 - cs:
            return 255
        return 255 * cb // (255 - cs)
    if mode == 7:
        if cb == 255:
            return 255
        if cs <= 255 - cb:
            return 0
        return 255 - 255 * (255 - cb) // cs
    if mode == 8:
        return mul(cb, 2 * cs) if 2 * cs <= 255 else screen(cb, 2 * cs - 255)
    if mode == 9:
        return soft_light(cb, cs)
    if mode == 10:
        return abs(cb - cs)
    if mode == 11:
        return cb + cs - mul(2 * cb, cs)
    return cs


def lum(c):
    return d(76 * c[0] + 150 * c[1] + 29 * c[2])


def clip_color(c):
    l = lum(c)
    n = min(c)
    x = max(c)
    if n < 0:
        c = [l + tdiv((v - l) * l, l - n) for v in c]
    if x > 255:
        c = [l + tdiv((v - l) * (255 - l), x - l) for v in c]
    return c


def set_lum(c, l):
    delta = l - lum(c)
    return clip_color([v + delta for v in c])


def sat(c):
    return max(c) - min(c)


def set_sat(c, s):
    c = list(c)
    order = sorted(range(3), key=lambda i: c[i])
    lo, mid, hi = order
    if c[hi] > c[lo]:
        c[mid] = (c[mid] - c[lo]) * s // (c[hi] - c[lo])
        c[hi] = s
    else:
        c[mid] = c[hi] = 0
    c[lo] = 0
    return c


def non_separable(mode, b, s):
    if mode == 12:
        return set_lum(set_sat(s, sat(b)), lum(b))
    if mode == 13:
        return set_lum(set_sat(b, sat(s)), lum(b))
    if mode == 14:
        return set_lum(s, lum(b))
    return set_lum(b, lum(s))


def blend(mode, cb, cs):
    n = len(cb)
    if 12 <= mode <= 15:
        if n == 1:
            return [non_separable(mode, [cb[0]] * 3, [cs[0]] * 3)[0]]
        if n in (3, 4):
            r = non_separable(mode, cb[:3], cs[:3])
            if n == 4:
                r.append(cs[3] if mode == 15 else cb[3])
            return r
        return list(cs)
    return [separable(mode, b, s) for b, s in zip(cb, cs)]


def main():
    data = open(sys.argv[1], "rb").read()
    out = bytearray()
    i = 0
    while i < len(data):
        mode, n = data[i], data[i + 1]
        cb = list(data[i + 2:i + 2 + n])
        cs = list(data[i + 2 + n:i + 2 + 2 * n])
        i += 2 + 2 * n
        out.extend(max(0, min(255, v)) for v in blend(mode, cb, cs))
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
