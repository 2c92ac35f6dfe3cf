#!/usr/bin/env python3
"""Cases for the MRC compressor's sample filters, with the expected output of each
computed by numpy from the filters' formulas (not from their cell patterns).

    tif_mrcfilters.py make DIR

DIR/index lists one case per line; NAME.src holds the source samples and NAME.ref the
expected output (absent when the filter must be invalid):
  resample NAME W H BITS SPP FACTOR     (FACTOR as given to SetDownSamplingFactor)
  gray NAME W H
  segment NAME W H SPP BLOCK FG QUALITY COMPRESSION TOLERANCE
           (with NAME.mask, NAME.mark and NAME.paper)
"""
import os
import sys

import numpy as np


def c_int(v):
    """int() of C: truncation towards zero."""
    return int(v)


def unpack_rows(data, w, h, bits, spp):
    """Samples (h, w * spp) of rows packed most significant bit first, each row padded
    to whole bytes; missing bytes read as 0."""
    row = (w * spp * bits + 7) // 8
    buf = np.zeros(row * h, dtype=np.uint8)
    n = min(len(data), row * h)
    buf[:n] = np.frombuffer(data[:n], dtype=np.uint8)
    rows = buf.reshape(h, row)
    if bits == 8:
        return rows.astype(np.int64)
    bitarr = np.unpackbits(rows, axis=1)[:, : w * spp * bits]
    bitarr = bitarr.reshape(h, w * spp, bits).astype(np.int64)
    weights = 1 << np.arange(bits - 1, -1, -1, dtype=np.int64)
    return (bitarr * weights).sum(axis=2)


def pack_rows(values, w, bits, spp):
    h = values.shape[0]
    if bits == 8:
        return values.astype(np.uint8).tobytes()
    shifts = np.arange(bits - 1, -1, -1, dtype=np.int64)
    bitarr = ((values[:, :, None] >> shifts) & 1).reshape(h, w * spp * bits).astype(np.uint8)
    return np.packbits(bitarr, axis=1).tobytes()


def boundaries(n, out, d):
    """Start of each output cell: int(i d); the last cell runs to the end."""
    return np.array([c_int(i * d) for i in range(out)], dtype=np.int64)


def resample(data, w, h, bits, spp, factor):
    step = c_int(16 * factor + 0.5)
    d = step * 0.0625
    if step < 16:
        return None
    ow, oh = c_int(w / d + 0.5), c_int(h / d + 0.5)
    if w <= 1 or h <= 1 or ow <= 1 or oh <= 1:
        return None
    samples = unpack_rows(data, w, h, bits, spp).reshape(h, w, spp)
    bx, by = boundaries(w, ow, d), boundaries(h, oh, d)
    sums = np.add.reduceat(np.add.reduceat(samples, by, axis=0), bx, axis=1)
    cw = np.diff(np.append(bx, w))
    ch = np.diff(np.append(by, h))
    area = ch[:, None] * cw[None, :]
    out = sums // area[:, :, None]
    return pack_rows(out.reshape(oh, ow * spp), ow, bits, spp)


def gray(data, w, h):
    r = 3 * w
    nrows = (len(data) + r - 1) // r
    row = np.zeros(r, dtype=np.int64)
    out = bytearray()
    for y in range(nrows):
        chunk = np.frombuffer(data[y * r:(y + 1) * r], dtype=np.uint8).astype(np.int64)
        # A short read leaves the rest of the row as the previous one left it.
        row[: len(chunk)] = chunk
        px = row.reshape(w, 3)
        out += ((76 * px[:, 0] + 150 * px[:, 1] + 29 * px[:, 2]) // 255).astype(np.uint8).tobytes()
    return bytes(out)


def tolerance(quality, compression):
    if compression not in (6, 7, 34712):
        return 0
    if quality <= 20:
        return 100
    return max(0, min(100, 125 - (5 * quality + 2) // 4))


def luminance(px):
    return (306 * px[..., 0] + 601 * px[..., 1] + 116 * px[..., 2] + 512) >> 10


def pull(c, col, t):
    num = t * (col - c) + 50
    q = np.where(num >= 0, num // 100, -((-num) // 100))
    return (c + q) & 0xFF


def segment(src, mask, mark, paper, w, h, spp, bs, fg, t):
    ps = 3 if spp == 3 else 1
    buf = np.full(w * h * ps, 255, dtype=np.int64)
    n = min(len(src), w * h * ps)
    buf[:n] = np.frombuffer(src[:n], dtype=np.uint8)
    s = buf.reshape(h, w, ps)
    m = (w + 7) // 8
    bits = np.unpackbits(np.frombuffer(mask, dtype=np.uint8).reshape(h, m), axis=1)[:, :w].astype(bool)
    nbx = (w + bs - 1) // bs
    ys, xs = np.mgrid[0:h, 0:w]
    k = xs // bs + (ys // bs) * nbx
    M = np.frombuffer(mark, dtype=np.uint8).reshape(-1, ps).astype(np.int64)[k]
    P = np.frombuffer(paper, dtype=np.uint8).reshape(-1, ps).astype(np.int64)[k]
    if ps == 3:
        ls, lm, lp = luminance(s), luminance(M), luminance(P)
    else:
        ls, lm, lp = s[..., 0], M[..., 0], P[..., 0]
    if fg:
        kept = ~bits
        pulled = kept & (ls > lm)
        out = np.where(kept[..., None], np.where(pulled[..., None], pull(s, M, t), s), M)
    else:
        kept = bits
        pulled = kept & (ls < lp)
        out = np.where(kept[..., None], np.where(pulled[..., None], pull(s, P, t), s), P)
    return out.astype(np.uint8).tobytes()


def make(d):
    rng = np.random.default_rng(20261230)
    index = []

    def put(name, suffix, data):
        with open(os.path.join(d, name + "." + suffix), "wb") as f:
            f.write(data)

    def add_resample(name, w, h, bits, spp, factor, drop=0, data=None):
        row = (w * spp * bits + 7) // 8
        if data is None:
            data = rng.integers(0, 256, row * h, dtype=np.uint8).tobytes()
        data = data[: len(data) - drop]
        put(name, "src", data)
        ref = resample(data, w, h, bits, spp, factor)
        if ref is not None:
            put(name, "ref", ref)
        index.append("resample %s %d %d %d %d %r" % (name, w, h, bits, spp, factor))

    for bits in range(1, 17):
        for spp in (1, 3):
            for factor in (1.0, 1.5, 2.0, 3.0):
                add_resample("r%d_%d_%g" % (bits, spp, factor), 13, 11, bits, spp, factor)
    add_resample("r_100x101", 100, 101, 8, 1, 2.0)
    add_resample("r_10x10", 10, 10, 8, 3, 1.5)
    add_resample("r_step16", 37, 23, 8, 3, 1.02)
    add_resample("r_step17", 50, 41, 4, 1, 1.0625)
    add_resample("r_step117", 50, 40, 8, 3, 7.3)
    add_resample("r_wide", 301, 7, 16, 2, 2.5)
    add_resample("r_spp4", 31, 29, 2, 4, 2.0)
    add_resample("r_big", 1203, 37, 8, 3, 1.75)
    add_resample("r_short8", 40, 30, 8, 3, 2.0, drop=500)
    add_resample("r_short1", 45, 30, 1, 1, 3.0, drop=37)
    add_resample("r_short16", 21, 19, 16, 1, 1.5, drop=99)
    ones = bytes([0xFF]) * (((16 + 7) // 8) * 8)
    add_resample("r_ones1", 16, 8, 1, 1, 2.0, data=ones)
    # Sizes that leave one output column or row make the filter invalid.
    add_resample("r_onecol", 3, 10, 8, 1, 2.5)
    add_resample("r_onerow", 10, 3, 8, 1, 2.5)
    add_resample("r_enlarge", 10, 10, 8, 1, 0.5)

    for name, w, h, drop in (("g_small", 5, 4, 0), ("g_wide", 3000, 3, 0), ("g_short", 17, 6, 20),
                             ("g_one", 1, 9, 0), ("g_tail", 9, 5, 26)):
        data = rng.integers(0, 256, w * h * 3, dtype=np.uint8).tobytes()
        data = data[: len(data) - drop]
        put(name, "src", data)
        put(name, "ref", gray(data, w, h))
        index.append("gray %s %d %d" % (name, w, h))

    def add_segment(name, w, h, spp, bs, fg, quality, compression, drop=0, tone=None, mask=None, colors=None):
        ps = 3 if spp == 3 else 1
        nb = ((w + bs - 1) // bs) * ((h + bs - 1) // bs)
        if tone is None:
            src = rng.integers(0, 256, w * h * ps, dtype=np.uint8)
        else:
            # Samples near the colours, so that pulls and keeps both happen often.
            src = np.clip(rng.normal(tone, 40, w * h * ps), 0, 255).astype(np.uint8)
        src = src.tobytes()[: w * h * ps - drop]
        m = (w + 7) // 8
        if mask is None:
            mask = rng.integers(0, 256, m * h, dtype=np.uint8).tobytes()
        elif isinstance(mask, int):
            mask = bytes([mask]) * (m * h)
        else:
            mask = mask(w, h)
        if colors is None:
            mark = rng.integers(0, 120, nb * ps, dtype=np.uint8).tobytes()
            paper = rng.integers(140, 256, nb * ps, dtype=np.uint8).tobytes()
        else:
            mark, paper = (bytes(c[:ps]) * nb for c in colors)
        for suffix, data in (("src", src), ("mask", mask), ("mark", mark), ("paper", paper)):
            put(name, suffix, data)
        t = tolerance(quality, compression)
        put(name, "ref", segment(src, mask, mark, paper, w, h, spp, bs, fg, t))
        index.append("segment %s %d %d %d %d %d %d %d %d" % (name, w, h, spp, bs, int(fg), quality, compression, t))

    n = 0
    for spp in (1, 3):
        for fg in (True, False):
            for (quality, compression) in ((75, 5), (10, 7), (21, 6), (50, 34712), (80, 7), (100, 7), (75, 1)):
                for (w, h, bs) in ((37, 29, 8), (64, 48, 16), (101, 33, 20)):
                    n += 1
                    add_segment("s%d" % n, w, h, spp, bs, fg, quality, compression, tone=128 if n % 2 else None)
    # Fixed masks and colours over random pages: all paper, all marks, and a page of
    # stripes and a box, as text and a frame would give.
    def stripes(w, h):
        bits = np.ones((h, ((w + 7) // 8) * 8), dtype=np.uint8)
        bits[::5, :] = 0
        bits[h // 4: h // 2, w // 3: w // 2] = 0
        return np.packbits(bits, axis=1).tobytes()
    fixed = ((20, 30, 40), (240, 235, 230))
    for mask_name, mask in (("paper", 0xFF), ("marks", 0x00), ("stripes", stripes)):
        for spp in (1, 3):
            for fg in (True, False):
                for (quality, compression) in ((30, 7), (75, 5)):
                    add_segment("f_%s_%d_%d_%d" % (mask_name, spp, int(fg), compression), 53, 41, spp, 16, fg,
                                quality, compression, tone=140, mask=mask, colors=fixed)
    add_segment("s_short_fg", 30, 20, 3, 16, True, 10, 7, drop=77)
    add_segment("s_short_bg", 30, 20, 1, 8, False, 50, 7, drop=33)
    add_segment("s_wide", 2500, 3, 3, 32, False, 30, 7, tone=200)

    with open(os.path.join(d, "index"), "w") as f:
        f.write("\n".join(index) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "make":
        sys.exit(__doc__)
    make(sys.argv[2])
