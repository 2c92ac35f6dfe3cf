#!/usr/bin/env python3
"""Writes small JBIG2 streams for the codec's tests: segment headers, an MQ coder, an MMR
(T.6) coder and a Huffman coder over the standard tables, and the region coders built on
them. Standard library only.

    jbig2_fixtures.py list               names of the cases
    jbig2_fixtures.py CASE OUT.jb2       writes one case
    jbig2_fixtures.py wrap IN.jb2 OUT    wraps a bitmap PBM (OUT.pbm given) ...

Every case is a complete JBIG2 file (or an embedded stream where the name says so); the tests
decode it with the codec and with jbig2dec and compare the pages.
"""
import random
import struct
import sys

# ---- bitmaps -------------------------------------------------------------------------------


class Bitmap:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.rows = [[0] * w for _ in range(h)]

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.rows[y][x]
        return 0

    def set(self, x, y, v=1):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.rows[y][x] = v

    def packed_row(self, y):
        out = bytearray((self.w + 7) // 8)
        for x, v in enumerate(self.rows[y]):
            if v:
                out[x >> 3] |= 0x80 >> (x & 7)
        return bytes(out)


def shapes(w, h, seed, count=None, blank_rows=True):
    """Blobs, bars and noise: enough structure for contexts, typical prediction and runs."""
    r = random.Random(seed)
    b = Bitmap(w, h)
    count = count or max(3, (w * h) // 400)
    for _ in range(count):
        kind = r.randrange(3)
        cx, cy = r.randrange(w), r.randrange(h)
        if kind == 0:
            rw, rh = r.randrange(1, max(2, w // 6)), r.randrange(1, max(2, h // 6))
            for y in range(cy, min(h, cy + rh)):
                for x in range(cx, min(w, cx + rw)):
                    b.rows[y][x] = 1
        elif kind == 1:
            rad = r.randrange(1, max(2, min(w, h) // 6))
            for y in range(max(0, cy - rad), min(h, cy + rad + 1)):
                for x in range(max(0, cx - rad), min(w, cx + rad + 1)):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
                        b.rows[y][x] ^= 1
        else:
            for _ in range(r.randrange(1, 20)):
                b.set(r.randrange(w), r.randrange(h))
    if blank_rows:
        for y in range(0, h, 7):
            b.rows[y] = list(b.rows[y - 1]) if y > 0 and r.random() < 0.5 else [0] * w
    return b


def glyph(w, h, seed):
    r = random.Random(seed)
    b = Bitmap(w, h)
    for y in range(h):
        for x in range(w):
            b.rows[y][x] = 1 if (x in (0, w - 1) or y in (0, h - 1) or r.random() < 0.35) else 0
    return b


# ---- MQ coder (T.88 Annex E) ----------------------------------------------------------------

QE = [(0x5601, 1, 1, 1), (0x3401, 2, 6, 0), (0x1801, 3, 9, 0), (0x0AC1, 4, 12, 0), (0x0521, 5, 29, 0),
      (0x0221, 38, 33, 0), (0x5601, 7, 6, 1), (0x5401, 8, 14, 0), (0x4801, 9, 14, 0), (0x3801, 10, 14, 0),
      (0x3001, 11, 17, 0), (0x2401, 12, 18, 0), (0x1C01, 13, 20, 0), (0x1601, 29, 21, 0), (0x5601, 15, 14, 1),
      (0x5401, 16, 14, 0), (0x5101, 17, 15, 0), (0x4801, 18, 16, 0), (0x3801, 19, 17, 0), (0x3401, 20, 18, 0),
      (0x3001, 21, 19, 0), (0x2801, 22, 19, 0), (0x2401, 23, 20, 0), (0x2201, 24, 21, 0), (0x1C01, 25, 22, 0),
      (0x1801, 26, 23, 0), (0x1601, 27, 24, 0), (0x1401, 28, 25, 0), (0x1201, 29, 26, 0), (0x1101, 30, 27, 0),
      (0x0AC1, 31, 28, 0), (0x09C1, 32, 29, 0), (0x08A1, 33, 30, 0), (0x0521, 34, 31, 0), (0x0441, 35, 32, 0),
      (0x02A1, 36, 33, 0), (0x0221, 37, 34, 0), (0x0141, 38, 35, 0), (0x0111, 39, 36, 0), (0x0085, 40, 37, 0),
      (0x0049, 41, 38, 0), (0x0025, 42, 39, 0), (0x0015, 43, 40, 0), (0x0009, 44, 41, 0), (0x0005, 45, 42, 0),
      (0x0001, 45, 43, 0), (0x5601, 46, 46, 0)]


class MQEncoder:
    def __init__(self):
        self.a, self.c, self.ct, self.b = 0x8000, 0, 12, 0
        self.out = bytearray()
        self.first = True
        self.cx = {}

    def _emit(self):
        if not self.first:
            self.out.append(self.b)
        self.first = False

    def _byteout(self):
        if self.b == 0xFF:
            self._emit()
            self.b = self.c >> 20
            self.c &= 0xFFFFF
            self.ct = 7
        elif self.c < 0x8000000:
            self._emit()
            self.b = self.c >> 19
            self.c &= 0x7FFFF
            self.ct = 8
        else:
            # the carry goes into the byte being formed
            self.b += 1
            self.c &= 0x7FFFFFF
            if self.b == 0xFF:
                self._emit()
                self.b = self.c >> 20
                self.c &= 0xFFFFF
                self.ct = 7
            else:
                self._emit()
                self.b = self.c >> 19
                self.c &= 0x7FFFF
                self.ct = 8

    def _renorm(self):
        while True:
            self.a = (self.a << 1) & 0xFFFFFFFF
            self.c = (self.c << 1) & 0xFFFFFFFF
            self.ct -= 1
            if self.ct == 0:
                self._byteout()
            if self.a & 0x8000:
                break

    def encode(self, ctx, bit):
        i, mps = self.cx.get(ctx, (0, 0))
        qe, nmps, nlps, sw = QE[i]
        self.a -= qe
        if bit == mps:
            if self.a & 0x8000 == 0:
                if self.a < qe:
                    self.a = qe
                else:
                    self.c += qe
                self.cx[ctx] = (nmps, mps)
                self._renorm()
            else:
                self.c += qe
        else:
            if self.a < qe:
                self.c += qe
            else:
                self.a = qe
            self.cx[ctx] = (nlps, 1 - mps if sw else mps)
            self._renorm()

    def integer(self, base, value):
        """T.88 A.2; None codes OOB."""
        prev = [1]

        def bit(d):
            self.encode(base + prev[0], d)
            p = prev[0]
            prev[0] = ((p << 1) | d) if p < 256 else ((((p << 1) | d) & 511) | 256)
        if value is None:
            sign, mag = 1, 0
        else:
            sign, mag = (1, -value) if value < 0 else (0, value)
        bit(sign)
        for low, nbits, prefix in ((0, 2, [0]), (4, 4, [1, 0]), (20, 6, [1, 1, 0]), (84, 8, [1, 1, 1, 0]),
                                   (340, 12, [1, 1, 1, 1, 0]), (4436, 32, [1, 1, 1, 1, 1])):
            if mag < low + (1 << nbits) or nbits == 32:
                for d in prefix:
                    bit(d)
                v = mag - low
                for k in range(nbits - 1, -1, -1):
                    bit((v >> k) & 1)
                return

    def iaid(self, base, value, length):
        prev = 1
        for k in range(length - 1, -1, -1):
            d = (value >> k) & 1
            self.encode(base + prev, d)
            prev = (prev << 1) | d

    def flush(self):
        tempc = self.c + self.a
        self.c |= 0xFFFF
        if self.c >= tempc:
            self.c -= 0x8000
        self.c = (self.c << self.ct) & 0xFFFFFFFF
        self._byteout()
        self.c = (self.c << self.ct) & 0xFFFFFFFF
        self._byteout()
        if self.b != 0xFF:
            self._emit()
            self.b = 0xFF
        self._emit()
        self.b = 0xAC
        self._emit()
        return bytes(self.out)


IAAI, IADH, IADS, IADT, IADW, IAEX, IAFS, IAIT, IARDH, IARDW, IARDX, IARDY, IARI = range(0, 6656, 512)
IAID_BASE = 0x100000
GENERIC = 0x10000
REFINE = 0x2000

# ---- generic and refinement contexts ---------------------------------------------------------

NOMINAL_AT = {0: [(3, -1), (-3, -1), (2, -2), (-2, -2)], 1: [(3, -1)], 2: [(2, -1)], 3: [(2, -1)]}


def generic_context(b, x, y, template, at):
    g = b.get
    if template == 0:
        px = [(-1, 0), (-2, 0), (-3, 0), (-4, 0), at[0], (2, -1), (1, -1), (0, -1), (-1, -1), (-2, -1), at[1], at[2],
              (1, -2), (0, -2), (-1, -2), at[3]]
    elif template == 1:
        px = [(-1, 0), (-2, 0), (-3, 0), at[0], (2, -1), (1, -1), (0, -1), (-1, -1), (-2, -1), (2, -2), (1, -2),
              (0, -2), (-1, -2)]
    elif template == 2:
        px = [(-1, 0), (-2, 0), at[0], (1, -1), (0, -1), (-1, -1), (-2, -1), (1, -2), (0, -2), (-1, -2)]
    else:
        px = [(-1, 0), (-2, 0), (-3, 0), (-4, 0), at[0], (1, -1), (0, -1), (-1, -1), (-2, -1), (-3, -1)]
    ctx = 0
    for n, (dx, dy) in enumerate(px):
        ctx |= g(x + dx, y + dy) << n
    return ctx


SLTP = {0: 0x9B25, 1: 0x0795, 2: 0x00E5, 3: 0x0195}


def encode_generic(mq, b, template, at=None, tpgdon=False, skip=None):
    at = at or NOMINAL_AT[template]
    ltp = 0
    for y in range(b.h):
        if tpgdon:
            same = y > 0 and b.rows[y] == b.rows[y - 1] or (y == 0 and not any(b.rows[0]))
            sltp = 1 if same != ltp else 0
            ltp = same
            mq.encode(GENERIC + SLTP[template], sltp)
            if ltp:
                continue
        for x in range(b.w):
            if skip is not None and skip.get(x, y):
                continue
            mq.encode(GENERIC + generic_context(b, x, y, template, at), b.rows[y][x])


def refine_context(b, ref, x, y, template, dx, dy, rat):
    g, r = b.get, (lambda xx, yy: ref.get(xx - dx, yy - dy))
    if template == 0:
        coded = [(-1, 0), (1, -1), (0, -1), rat[0]]
        refpx = [(1, 1), (0, 1), (-1, 1), (1, 0), (0, 0), (-1, 0), (1, -1), (0, -1), rat[1]]
    else:
        coded = [(-1, 0), (1, -1), (0, -1), (-1, -1)]
        refpx = [(1, 1), (0, 1), (1, 0), (0, 0), (-1, 0), (0, -1)]
    ctx = 0
    for n, (ax, ay) in enumerate(coded):
        ctx |= g(x + ax, y + ay) << n
    for n, (ax, ay) in enumerate(refpx):
        ctx |= r(x + ax, y + ay) << (n + 4)
    return ctx


def encode_refinement(mq, b, ref, template, dx, dy, rat=((-1, -1), (-1, -1))):
    for y in range(b.h):
        for x in range(b.w):
            mq.encode(REFINE + refine_context(b, ref, x, y, template, dx, dy, rat), b.rows[y][x])


# ---- MMR (T.6) --------------------------------------------------------------------------------

WHITE_TERM = ["00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111",
              "01000", "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000",
              "0010111", "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010",
              "00000011", "00011010", "00011011", "00010010", "00010011", "00010100", "00010101", "00010110",
              "00010111", "00101000", "00101001", "00101010", "00101011", "00101100", "00101101", "00000100",
              "00000101", "00001010", "00001011", "01010010", "01010011", "01010100", "01010101", "00100100",
              "00100101", "01011000", "01011001", "01011010", "01011011", "01001010", "01001011", "00110010",
              "00110011", "00110100"]
WHITE_MAKEUP = ["11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000",
                "01100111", "011001100", "011001101", "011010010", "011010011", "011010100", "011010101",
                "011010110", "011010111", "011011000", "011011001", "011011010", "011011011", "010011000",
                "010011001", "010011010", "011000", "010011011"]
BLACK_TERM = ["0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100",
              "0000101", "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000",
              "00001100111", "00001101000", "00001101100", "00000110111", "00000101000", "00000010111",
              "00000011000", "000011001010", "000011001011", "000011001100", "000011001101", "000001101000",
              "000001101001", "000001101010", "000001101011", "000011010010", "000011010011", "000011010100",
              "000011010101", "000011010110", "000011010111", "000001101100", "000001101101", "000011011010",
              "000011011011", "000001010100", "000001010101", "000001010110", "000001010111", "000001100100",
              "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
              "000000100111", "000000101000", "000001011000", "000001011001", "000000101011", "000000101100",
              "000001011010", "000001100110", "000001100111"]
BLACK_MAKEUP = ["0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
                "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011",
                "0000001001100", "0000001001101", "0000001110010", "0000001110011", "0000001110100",
                "0000001110101", "0000001110110", "0000001110111", "0000001010010", "0000001010011",
                "0000001010100", "0000001010101", "0000001011010", "0000001011011", "0000001100100",
                "0000001100101"]
EXT_MAKEUP = ["00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100",
              "000000010101", "000000010110", "000000010111", "000000011100", "000000011101", "000000011110",
              "000000011111"]


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, s):
        self.bits.extend(int(c) for c in s)

    def value(self, v, n):
        for k in range(n - 1, -1, -1):
            self.bits.append((v >> k) & 1)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def bytes(self):
        self.align()
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            v = 0
            for bit in self.bits[i:i + 8]:
                v = (v << 1) | bit
            out.append(v)
        return bytes(out)


def mmr_run(bw, run, black):
    term, makeup = (BLACK_TERM, BLACK_MAKEUP) if black else (WHITE_TERM, WHITE_MAKEUP)
    while run > 2560:
        bw.put(EXT_MAKEUP[-1])
        run -= 2560
    if run >= 1792:
        bw.put(EXT_MAKEUP[(run - 1792) // 64])
        run %= 64
    elif run >= 64:
        bw.put(makeup[run // 64 - 1])
        run %= 64
    bw.put(term[run])


def changes(row, w):
    out, prev = [], 0
    for x in range(w):
        if row[x] != prev:
            out.append(x)
            prev = row[x]
    return out


def encode_mmr(bw, b, eofb=False):
    ref = []
    for y in range(b.h):
        cur = changes(b.rows[y], b.w)
        w = b.w
        a0, color = -1, 0

        def nxt(lst, pos, col):
            # first change right of pos whose new colour is col (even index = to black)
            for i, v in enumerate(lst):
                if v > pos and (i % 2 == 0) == (col == 1):
                    return v, i
            return w, len(lst) + (0 if ((len(lst) % 2 == 0) == (col == 1)) else 1)

        while a0 < w:
            a1, _ = nxt(cur, a0, 1 - color)
            b1, bi = nxt(ref, a0, 1 - color)
            b2 = ref[bi + 1] if bi + 1 < len(ref) else w
            if b2 < a1:
                bw.put("0001")
                a0 = b2
            elif abs(a1 - b1) <= 3:
                bw.put({0: "1", 1: "011", 2: "000011", 3: "0000011", -1: "010", -2: "000010", -3: "0000010"}[a1 - b1])
                a0 = a1
                color = 1 - color
            else:
                a2, _ = nxt(cur, a1, color)
                bw.put("001")
                start = max(a0, 0)
                mmr_run(bw, a1 - start, color)
                mmr_run(bw, a2 - a1, 1 - color)
                a0 = a2
        ref = cur
    if eofb:
        bw.put("000000000001000000000001")


# ---- Huffman (standard tables) ------------------------------------------------------------------

# (PREFLEN, RANGELEN, RANGELOW) with lower range, upper range and OOB lines last, as in Annex B.
STD = {
    1: [(1, 4, 0), (2, 8, 16), (3, 16, 272), (0, 32, -1), (3, 32, 65808), (0, 0, 0)],
    2: [(1, 0, 0), (2, 0, 1), (3, 0, 2), (4, 3, 3), (5, 6, 11), (0, 32, -1), (6, 32, 75), (6, 0, 0)],
    4: [(1, 0, 1), (2, 0, 2), (3, 0, 3), (4, 3, 4), (5, 6, 12), (0, 32, -1), (5, 32, 76), (0, 0, 0)],
    6: [(5, 10, -2048), (4, 9, -1024), (4, 8, -512), (4, 7, -256), (5, 6, -128), (5, 5, -64), (4, 5, -32),
        (2, 7, 0), (3, 7, 128), (3, 8, 256), (4, 9, 512), (4, 10, 1024), (6, 32, -2049), (6, 32, 2048), (0, 0, 0)],
    8: [(8, 3, -15), (9, 1, -7), (8, 1, -5), (9, 0, -3), (7, 0, -2), (4, 0, -1), (2, 1, 0), (5, 0, 2), (6, 0, 3),
        (3, 4, 4), (6, 1, 20), (4, 4, 22), (4, 5, 38), (5, 6, 70), (5, 7, 134), (6, 7, 262), (7, 8, 390),
        (6, 10, 646), (9, 32, -16), (9, 32, 1670), (2, 0, 0)],
    11: [(1, 0, 1), (2, 1, 2), (4, 0, 4), (4, 1, 5), (5, 1, 7), (5, 2, 9), (6, 2, 13), (7, 2, 17), (7, 3, 21),
         (7, 4, 29), (7, 5, 45), (7, 6, 77), (0, 32, -1), (7, 32, 141), (0, 0, 0)],
    15: [(7, 4, -24), (6, 2, -8), (5, 1, -4), (4, 0, -2), (3, 0, -1), (1, 0, 0), (3, 0, 1), (4, 0, 2), (5, 1, 3),
         (6, 2, 5), (7, 4, 9), (7, 32, -25), (7, 32, 25), (0, 0, 0)],
}


def assign_codes(lines):
    lens = [l[0] for l in lines]
    codes = [None] * len(lines)
    first = 0
    count = {}
    for n in lens:
        if n:
            count[n] = count.get(n, 0) + 1
    for cur in range(1, 33):
        first = (first + count.get(cur - 1, 0)) << 1 if cur > 1 else 0
        code = first
        for i, n in enumerate(lens):
            if n == cur:
                codes[i] = code
                code += 1
    return codes


class Huffman:
    def __init__(self, lines):
        self.lines = lines
        self.codes = assign_codes(lines)

    def put(self, bw, value):
        n = len(self.lines)
        if value is None:
            i = n - 1
            bw.value(self.codes[i], self.lines[i][0])
            return
        for i in range(n - 3):
            pl, rl, low = self.lines[i]
            if pl and low <= value < low + (1 << rl):
                bw.value(self.codes[i], pl)
                if rl:
                    bw.value(value - low, rl)
                return
        pl, rl, low = self.lines[n - 3]
        if pl and value <= low:
            bw.value(self.codes[n - 3], pl)
            bw.value(low - value, 32)
            return
        pl, rl, low = self.lines[n - 2]
        assert pl and value >= low, value
        bw.value(self.codes[n - 2], pl)
        bw.value(value - low, 32)


def user_table(lines, htoob, htlow, hthigh, htps=4, htrs=4):
    """A tables segment's data: normal (PREFLEN, RANGELEN) lines from htlow up to hthigh,
    then the lower, upper and OOB prefix lengths."""
    bw = BitWriter()
    bw.value(((htrs - 1) << 4) | ((htps - 1) << 1) | (1 if htoob else 0), 8)
    bw.value(htlow & 0xFFFFFFFF, 32)
    bw.value(hthigh & 0xFFFFFFFF, 32)
    table, cur = [], htlow
    for pl, rl in lines[:-3]:
        bw.value(pl, htps)
        bw.value(rl, htrs)
        table.append((pl, rl, cur))
        cur += 1 << rl
    assert cur >= hthigh
    low_pl, high_pl, oob_pl = lines[-3][0], lines[-2][0], lines[-1][0]
    bw.value(low_pl, htps)
    bw.value(high_pl, htps)
    if htoob:
        bw.value(oob_pl, htps)
    table += [(low_pl, 32, htlow - 1), (high_pl, 32, hthigh), (oob_pl if htoob else 0, 0, 0)]
    # jbig2dec's table reader fetches whole 32-bit words: give it room after the last line
    return bw.bytes() + bytes(4), Huffman(table)


# ---- segments and files --------------------------------------------------------------------

class Seg:
    def __init__(self, number, stype, page, data, refs=(), retain=0, length=None):
        self.number, self.type, self.page, self.data = number, stype, page, data
        self.refs, self.retain, self.length = list(refs), retain, length

    def header(self):
        out = bytearray(struct.pack(">I", self.number))
        longpage = self.page > 255
        out.append((0x40 if longpage else 0) | self.type)
        n = len(self.refs)
        if n <= 4:
            out.append((n << 5) | self.retain)
        else:
            out += struct.pack(">I", 0xE0000000 | n)
            out += bytes((n + 8) // 8)
        w = 1 if self.number <= 256 else 2 if self.number <= 65536 else 4
        for r in self.refs:
            out += r.to_bytes(w, "big")
        out += struct.pack(">I", self.page) if longpage else bytes([self.page])
        out += struct.pack(">I", len(self.data) if self.length is None else self.length)
        return bytes(out)


def jbig2_file(segs, sequential=True, pages=1, embedded=False):
    if embedded:
        return b"".join(s.header() + s.data for s in segs)
    out = bytearray(b"\x97JB2\r\n\x1a\n")
    out.append((1 if sequential else 0) | (0 if pages else 2))
    if pages:
        out += struct.pack(">I", pages)
    if sequential:
        for s in segs:
            out += s.header() + s.data
    else:
        for s in segs:
            out += s.header()
        for s in segs:
            out += s.data
    return bytes(out)


def page_info(w, h, flags=0, striping=0, xres=0, yres=0):
    return struct.pack(">IIIIBH", w, h, xres, yres, flags, striping)


def region_info(w, h, x, y, op):
    return struct.pack(">IIIIB", w, h, x, y, op)


def at_bytes(pairs):
    return b"".join(struct.pack(">bb", x, y) for x, y in pairs)


def generic_region(b, x=0, y=0, op=0, template=0, at=None, tpgdon=False, mmr=False):
    if mmr:
        # the data ends with EOFB, as the region may (poppler relies on it)
        bw = BitWriter()
        encode_mmr(bw, b, eofb=True)
        return region_info(b.w, b.h, x, y, op) + bytes([1]) + bw.bytes()
    at = at or NOMINAL_AT[template]
    mq = MQEncoder()
    encode_generic(mq, b, template, at, tpgdon)
    flags = (template << 1) | (8 if tpgdon else 0)
    return region_info(b.w, b.h, x, y, op) + bytes([flags]) + at_bytes(at) + mq.flush()


def end_segments(n, page=1):
    return [Seg(n, 49, page, b""), Seg(n + 1, 51, 0, b"")]


# ---- symbol dictionaries and text regions ----------------------------------------------------

def ceil_log2(n):
    k = 0
    while (1 << k) < n:
        k += 1
    return k


def sd_arith(symbols, template=0, at=None, export=None, ninsyms=0, refagg=None, rtemplate=0, rat=None, avail_in=None):
    """Arithmetic symbol dictionary. symbols: Bitmaps in height-class order. refagg: per symbol
    None (generic) or ('refine', id, dx, dy) or ('agg', [(id, x, y)...]) (needs SDREFAGG)."""
    at = at or NOMINAL_AT[template]
    mq = MQEncoder()
    classes = []
    for i, s in enumerate(symbols):
        if classes and classes[-1][0] == s.h:
            classes[-1][1].append(i)
        else:
            classes.append((s.h, [i]))
    total = ninsyms + len(symbols)
    codelen = ceil_log2(total)
    avail = (list(avail_in) if avail_in else [None] * ninsyms) + list(symbols)
    height = 0
    for h, members in classes:
        mq.integer(IADH, h - height)
        height = h
        width = 0
        for i in members:
            s = symbols[i]
            mq.integer(IADW, s.w - width)
            width = s.w
            if refagg is None:
                encode_generic(mq, s, template, at)
            else:
                how = refagg[i]
                if how[0] == "agg":
                    parts = how[1]
                    mq.integer(IAAI, len(parts))
                    encode_text_instances(mq, s, parts, codelen, avail)
                else:
                    _, rid, dx, dy = how
                    mq.integer(IAAI, 1)
                    if codelen:
                        mq.iaid(IAID_BASE, rid, codelen)
                    mq.integer(IARDX, dx)
                    mq.integer(IARDY, dy)
                    encode_refinement(mq, s, avail[rid], rtemplate, dx, dy, rat or ((-1, -1), (-1, -1)))
        mq.integer(IADW, None)
    export = export if export is not None else [ninsyms, len(symbols)]
    for run in export:
        mq.integer(IAEX, run)
    flags = (template << 10) | ((rtemplate << 12) if refagg is not None else 0) | (2 if refagg is not None else 0)
    head = struct.pack(">H", flags) + at_bytes(at)
    if refagg is not None and rtemplate == 0:
        head += at_bytes(rat or ((-1, -1), (-1, -1)))
    nexp = sum(export[1::2])
    return head + struct.pack(">II", nexp, len(symbols)) + mq.flush()


def encode_text_instances(mq, region, parts, codelen, avail):
    """An aggregate's instances (symbol id, x, y): one strip per row y, top-left corner, OR."""
    strips = {}
    for part in parts:
        strips.setdefault(part[2], []).append(part)
    mq.integer(IADT, 0)
    stript = firsts = 0
    for y in sorted(strips):
        mq.integer(IADT, y - stript)
        stript = y
        curs = None
        for k, (sid, x, _) in enumerate(sorted(strips[y], key=lambda p: p[1])):
            if k == 0:
                mq.integer(IAFS, x - firsts)
                firsts = x
            else:
                mq.integer(IADS, x - curs)
            if codelen:
                mq.iaid(IAID_BASE, sid, codelen)
            mq.integer(IARI, 0)
            curs = x + avail[sid].w - 1
        mq.integer(IADS, None)
    for yy in range(region.h):
        for xx in range(region.w):
            region.rows[yy][xx] = 0
    for sid, x, y in parts:
        sym = avail[sid]
        for yy in range(sym.h):
            for xx in range(sym.w):
                if sym.rows[yy][xx]:
                    region.set(x + xx, y + yy, 1)


def place(region, sym, x, y, op):
    for yy in range(sym.h):
        for xx in range(sym.w):
            px, py = x + xx, y + yy
            if 0 <= px < region.w and 0 <= py < region.h:
                a, b = region.rows[py][px], sym.rows[yy][xx]
                region.rows[py][px] = [a | b, a & b, a ^ b, 1 - (a ^ b)][op]


def text_region_arith(w, h, symbols, instances, x=0, y=0, op=0, strips=1, refcorner=1, transposed=False,
                      combop=0, defpixel=0, dsoffset=0, refine=None, rtemplate=0, rat=None, sbrefine=False):
    """instances: list of (strip T, S reference position, symbol id, optional refinement
    (bitmap, rdw, rdh, rdx, rdy)); the instances are sorted by strip here."""
    mq = MQEncoder()
    logstrips = {1: 0, 2: 1, 4: 2, 8: 3}[strips]
    codelen = ceil_log2(len(symbols))
    strip_of = {}
    for inst in instances:
        strip_of.setdefault(inst[0] // strips * strips, []).append(inst)
    mq.integer(IADT, 0)
    stript = 0
    firsts = 0
    for st in sorted(strip_of):
        mq.integer(IADT, (st - stript) // strips)
        stript = st
        items = sorted(strip_of[st], key=lambda i: i[1])
        curs = None
        for k, (t, s, sid, ref) in enumerate(items):
            sym = symbols[sid]
            W, H = sym.w, sym.h
            if ref:
                W, H = W + ref[1], H + ref[2]
            pre = (W - 1 if not transposed and refcorner in (2, 3) else
                   H - 1 if transposed and refcorner in (0, 2) else 0)
            start = s - pre
            if k == 0:
                mq.integer(IAFS, start - firsts)
                firsts = start
            else:
                mq.integer(IADS, start - curs - dsoffset)
            if strips > 1:
                mq.integer(IAIT, t - st)
            if codelen:
                mq.iaid(IAID_BASE, sid, codelen)
            if sbrefine:
                mq.integer(IARI, 1 if ref else 0)
            if ref:
                bmp, rdw, rdh, rdx, rdy = ref
                for base, v in ((IARDW, rdw), (IARDH, rdh), (IARDX, rdx), (IARDY, rdy)):
                    mq.integer(base, v)
                if bmp is not None:  # None: the deltas only, no refined bitmap after them
                    encode_refinement(mq, bmp, sym, rtemplate, (rdw >> 1) + rdx, (rdh >> 1) + rdy,
                                      rat or ((-1, -1), (-1, -1)))
            post = (W - 1 if not transposed and refcorner in (0, 1) else
                    H - 1 if transposed and refcorner in (1, 3) else 0)
            curs = s + post
        mq.integer(IADS, None)
    flags = (1 << 1 if sbrefine else 0) | (logstrips << 2) | (refcorner << 4) | (64 if transposed else 0) | \
        (combop << 7) | (defpixel << 9) | ((dsoffset & 31) << 10) | (rtemplate << 15)
    data = region_info(w, h, x, y, op) + struct.pack(">H", flags)
    if sbrefine and rtemplate == 0:
        data += at_bytes(rat or ((-1, -1), (-1, -1)))
    return data + struct.pack(">I", len(instances)) + mq.flush()


def render_text(w, h, symbols, instances, refcorner=1, transposed=False, combop=0, defpixel=0):
    region = Bitmap(w, h)
    if defpixel:
        region.rows = [[1] * w for _ in range(h)]
    for t, s, sid, ref in instances:
        sym = ref[0] if ref else symbols[sid]
        W, H = sym.w, sym.h
        x, y = (t, s) if transposed else (s, t)
        if refcorner in (0, 2):
            y -= H - 1
        if refcorner in (2, 3):
            x -= W - 1
        place(region, sym, x, y, combop)
    return region


# ---- cases --------------------------------------------------------------------------------------

def page_with(regions, w, h, flags=0, extra=(), embedded=False, sequential=True):
    segs = [Seg(0, 48, 1, page_info(w, h, flags))]
    for e in extra:
        segs.append(e)
    n = len(segs)
    for i, data in enumerate(regions):
        segs.append(Seg(n + i, 38, 1, data))
    segs += end_segments(len(segs))
    return jbig2_file(segs, sequential=sequential, embedded=embedded)


def case_generic(template, tpgdon=False, at=None, mmr=False, seed=1, w=97, h=61, op=0):
    b = shapes(w, h, seed)
    return page_with([generic_region(b, 3, 2, op, template, at, tpgdon, mmr)], w + 10, h + 5)


CASES = {}


def case(name):
    def reg(f):
        CASES[name] = f
        return f
    return reg


for t in range(4):
    CASES["generic_t%d" % t] = (lambda t: lambda: case_generic(t, seed=10 + t))(t)
    CASES["generic_t%d_tpgdon" % t] = (lambda t: lambda: case_generic(t, tpgdon=True, seed=20 + t))(t)
CASES["generic_t0_at"] = lambda: case_generic(0, at=[(-5, -2), (4, -1), (-7, 0), (1, -3)], seed=31)
CASES["generic_t1_at"] = lambda: case_generic(1, at=[(-2, -4)], seed=32)
CASES["generic_t2_at"] = lambda: case_generic(2, at=[(5, -1)], seed=33)
CASES["generic_t3_at"] = lambda: case_generic(3, at=[(-8, -1)], tpgdon=True, seed=34)
CASES["generic_mmr"] = lambda: case_generic(0, mmr=True, seed=40, w=203, h=77)
CASES["generic_mmr_wide_runs"] = lambda: case_generic(0, mmr=True, seed=41, w=3000, h=9)


@case("generic_ops")
def _():
    w, h = 80, 40
    regions = [generic_region(shapes(60, 30, 50 + op), 5 + op * 3, 2 + op, op, 0) for op in range(5)]
    return page_with(regions, w, h, flags=0x40 | 4)


@case("page_default_operator")
def _():
    # bit 6 clear: every region is combined with the page's operator (XOR), whatever its own says
    regions = [generic_region(shapes(40, 20, 60 + k), 4 * k, 2 * k, 1, 1) for k in range(3)]
    return page_with(regions, 60, 30, flags=(2 << 3))


@case("page_default_operator_control")
def _():
    # the same regions carrying XOR themselves, on a page that lets regions choose
    regions = [generic_region(shapes(40, 20, 60 + k), 4 * k, 2 * k, 2, 1) for k in range(3)]
    return page_with(regions, 60, 30, flags=0x40 | (1 << 3))


@case("generic_unknown_length")
def _():
    b = shapes(70, 33, 70)
    data = generic_region(b, 0, 0, 0, 0, tpgdon=True)
    segs = [Seg(0, 48, 1, page_info(70, 33)), Seg(1, 38, 1, data + struct.pack(">I", b.h), length=0xFFFFFFFF)]
    segs += end_segments(2)
    return jbig2_file(segs)


@case("generic_unknown_length_mmr")
def _():
    b = shapes(70, 33, 71)
    bw = BitWriter()
    encode_mmr(bw, b)
    data = region_info(b.w, b.h, 0, 0, 0) + bytes([1]) + bw.bytes() + b"\x00\x00" + struct.pack(">I", b.h)
    segs = [Seg(0, 48, 1, page_info(70, 33)), Seg(1, 38, 1, data, length=0xFFFFFFFF)]
    segs += end_segments(2)
    return jbig2_file(segs)


@case("random_access")
def _():
    b = shapes(50, 40, 80)
    segs = [Seg(0, 48, 1, page_info(50, 40)), Seg(1, 38, 1, generic_region(b, 0, 0, 0, 2))] + end_segments(2)
    return jbig2_file(segs, sequential=False)


@case("embedded")
def _():
    b = shapes(50, 40, 81)
    return page_with([generic_region(b, 0, 0, 0, 1)], 50, 40, embedded=True)


@case("striped_unknown_height")
def _():
    segs = [Seg(0, 48, 1, page_info(64, 0xFFFFFFFF, 0, 0x8000 | 32))]
    n = 1
    for k in range(3):
        b = shapes(64, 32, 90 + k)
        segs.append(Seg(n, 38, 1, generic_region(b, 0, 32 * k, 0, 0)))
        segs.append(Seg(n + 1, 50, 1, struct.pack(">I", 32 * k + 31 - (4 if k == 2 else 0))))
        n += 2
    segs += end_segments(n)
    return jbig2_file(segs)


@case("two_pages_globals")
def _():
    segs = [Seg(0, 48, 1, page_info(40, 30)), Seg(1, 38, 1, generic_region(shapes(40, 30, 95), 0, 0, 0, 0)),
            Seg(2, 49, 1, b""), Seg(3, 48, 2, page_info(30, 20, 0x44)),
            Seg(4, 38, 2, generic_region(shapes(20, 10, 96), 5, 5, 2, 3)), Seg(5, 49, 2, b""), Seg(6, 51, 0, b"")]
    return jbig2_file(segs, pages=2)


def _text_case(refcorner=1, transposed=False, strips=1, combop=0, defpixel=0, dsoffset=0, refine=False,
               rtemplate=0, rat=None, seed=100, sd_template=0, sd_at=None, op=0):
    r = random.Random(seed)
    symbols = [glyph(r.randrange(3, 12), h, seed * 7 + k) for k, h in enumerate([5, 5, 7, 7, 7, 9, 12])]
    symbols.sort(key=lambda s: s.h)
    sd = sd_arith(symbols, template=sd_template, at=sd_at)
    instances = []
    for k in range(30):
        t = r.randrange(-3, 60)
        s = r.randrange(-5, 90)
        sid = r.randrange(len(symbols))
        ref = None
        if refine and r.random() < 0.5:
            base = symbols[sid]
            rdw, rdh = r.randrange(-2, 3), r.randrange(-2, 3)
            if base.w + rdw < 1 or base.h + rdh < 1:
                rdw = rdh = 0
            bmp = glyph(base.w + rdw, base.h + rdh, seed + 1000 + k)
            for yy in range(min(bmp.h, base.h)):
                for xx in range(min(bmp.w, base.w)):
                    if r.random() < 0.8:
                        bmp.rows[yy][xx] = base.rows[yy][xx]
            ref = (bmp, rdw, rdh, r.randrange(-2, 3), r.randrange(-2, 3))
        instances.append((t, s, sid, ref))
    # one instance per (strip, S) so the strip order is the S order
    seen, uniq = set(), []
    for inst in instances:
        key = (inst[0] // strips, inst[1])
        if key not in seen:
            seen.add(key)
            uniq.append(inst)
    tr = text_region_arith(90, 60, symbols, uniq, 4, 3, op, strips, refcorner, transposed, combop, defpixel,
                           dsoffset, rtemplate=rtemplate, rat=rat, sbrefine=refine)
    segs = [Seg(0, 48, 1, page_info(100, 70, 0x40)), Seg(1, 0, 1, sd), Seg(2, 6, 1, tr, refs=[1])]
    segs[1].retain = 1
    segs += end_segments(3)
    return jbig2_file(segs)


@case("hostile_refined_wide")
def _():
    # a refined instance 2^30 + 5 pixels wide and 7 high: its deltas, then nothing a refinement
    # of that size could be decoded from
    symbols = [glyph(5, 7, 170)]
    sd = sd_arith(symbols)
    tr = text_region_arith(40, 20, symbols, [(2, 3, 0, (None, 1 << 30, 0, 0, 0))], sbrefine=True)
    segs = [Seg(0, 48, 1, page_info(50, 30, 0x40)), Seg(1, 0, 1, sd), Seg(2, 6, 1, tr, refs=[1])]
    segs[1].retain = 1
    segs += end_segments(3)
    return jbig2_file(segs)


def _sd_huffman_one_class(height, widths, bmsize, data):
    # one Huffman height class as a damaged file declares it, with the collective bitmap's
    # size and bytes given rather than coded from symbols
    bw = BitWriter()
    DH, DW, BM, EX = Huffman(STD[4]), Huffman(STD[2]), Huffman(STD[1]), Huffman(STD[1])
    DH.put(bw, height)
    width = 0
    for w in widths:
        DW.put(bw, w - width)
        width = w
    DW.put(bw, None)
    BM.put(bw, bmsize)
    bw.align()
    bw.put("".join(format(c, "08b") for c in data))
    EX.put(bw, 0)
    EX.put(bw, len(widths))
    return struct.pack(">HII", 1, len(widths), len(widths)) + bw.bytes()


def _huffman_class_case(height, widths, bmsize, data):
    sd = _sd_huffman_one_class(height, widths, bmsize, data)
    # one instance of the first symbol, so that the dictionary is decoded (only sizes are read)
    shapes = [Bitmap(0, 0) for _ in widths]
    for b, w in zip(shapes, widths):
        b.w, b.h = w, height
    tr = text_region_arith(40, 20, shapes, [(2, 3, 0, None)])
    segs = [Seg(0, 48, 1, page_info(50, 30, 0x40)), Seg(1, 0, 1, sd), Seg(2, 6, 1, tr, refs=[1])]
    segs[1].retain = 1
    segs += end_segments(3)
    return jbig2_file(segs)


# eight stored symbols of 2^20 x 2048 pixels (2 GB) with no bytes behind them
CASES["hostile_huffman_stored_short"] = lambda: _huffman_class_case(2048, [1 << 20] * 8, 0, b"")
# one MMR-coded class 2^20 rows high (540 MB) over four bytes: a row costs at least a bit
CASES["hostile_huffman_mmr_tall"] = lambda: _huffman_class_case(1 << 20, [4096], 4, b"\xff\xff\xff\xff")


for corner in range(4):
    for tr in (False, True):
        CASES["text_corner%d%s" % (corner, "_transposed" if tr else "")] = \
            (lambda c, t: lambda: _text_case(refcorner=c, transposed=t, seed=110 + c * 2 + t))(corner, tr)
for st in (2, 4, 8):
    CASES["text_strips%d" % st] = (lambda st: lambda: _text_case(strips=st, seed=130 + st))(st)
CASES["text_dsoffset"] = lambda: _text_case(dsoffset=-3, seed=140)
CASES["text_dsoffset_positive"] = lambda: _text_case(dsoffset=5, seed=141)
CASES["text_combop_xor_defpixel"] = lambda: _text_case(combop=2, defpixel=1, seed=142)
CASES["text_combop_and"] = lambda: _text_case(combop=1, defpixel=1, seed=143)
CASES["text_combop_xnor"] = lambda: _text_case(combop=3, seed=144)
CASES["text_refine_t0"] = lambda: _text_case(refine=True, rtemplate=0, seed=150)
CASES["text_refine_t0_at"] = lambda: _text_case(refine=True, rtemplate=0, rat=((-2, -1), (1, -2)), seed=151)
CASES["text_refine_t1"] = lambda: _text_case(refine=True, rtemplate=1, seed=152)
CASES["text_refine_transposed_corner3"] = lambda: _text_case(refine=True, refcorner=3, transposed=True, seed=153)
CASES["text_sd_template2_at"] = lambda: _text_case(sd_template=2, sd_at=[(-3, -1)], seed=154)
CASES["text_sd_template3"] = lambda: _text_case(sd_template=3, seed=155)


@case("sd_refine_aggregate")
def _():
    # dictionary 2 refines and aggregates the symbols of dictionary 1
    r = random.Random(160)
    base = [glyph(6, 8, 161), glyph(7, 8, 162)]
    refined = glyph(6, 9, 163)
    for yy in range(8):
        for xx in range(6):
            if r.random() < 0.85:
                refined.rows[yy][xx] = base[0].rows[yy][xx]
    agg = Bitmap(15, 9)
    sd1 = sd_arith(base)
    avail = base + [refined, agg]
    how = [("refine", 0, 0, 1), ("agg", [(0, 0, 0), (1, 7, 1), (2, 3, 0)])]
    sd2 = sd_arith([refined, agg], ninsyms=2, refagg=how, export=[0, 4], avail_in=base)
    instances = [(5, 3, 0, None), (5, 20, 1, None), (20, 4, 2, None), (20, 30, 3, None)]
    tr = text_region_arith(60, 40, avail, instances, 0, 0, 0)
    segs = [Seg(0, 48, 1, page_info(60, 40)), Seg(1, 0, 1, sd1, retain=1), Seg(2, 0, 1, sd2, refs=[1], retain=1),
            Seg(3, 6, 1, tr, refs=[2])]
    segs += end_segments(4)
    return jbig2_file(segs)


@case("sd_export_runs_chain")
def _():
    # dictionary 2 refers to dictionary 1, exports some of both; a text region uses them
    a = [glyph(5, 6, 170 + k) for k in range(4)]
    b = [glyph(7, 9, 180 + k) for k in range(3)]
    sd1 = sd_arith(a, export=[0, 4])
    sd2 = sd_arith(b, ninsyms=4, export=[1, 2, 1, 2, 1])  # exports a[1], a[2], b[0], b[1]
    symbols = [a[1], a[2], b[0], b[1]]
    instances = [(8, 2 + 12 * k, k, None) for k in range(4)]
    tr = text_region_arith(60, 20, symbols, instances)
    segs = [Seg(0, 48, 1, page_info(60, 20)), Seg(1, 0, 1, sd1, retain=1), Seg(2, 0, 1, sd2, refs=[1], retain=1),
            Seg(3, 6, 1, tr, refs=[2])]
    segs += end_segments(4)
    return jbig2_file(segs)


# Huffman text region and dictionary ---------------------------------------------------------

def sd_huffman(symbols, mmr_classes=(), dh_user=None):
    bw = BitWriter()
    DH, DW, BM, EX = Huffman(STD[4]), Huffman(STD[2]), Huffman(STD[1]), Huffman(STD[1])
    if dh_user:
        DH = dh_user
    classes = []
    for i, s in enumerate(symbols):
        if classes and classes[-1][0] == s.h:
            classes[-1][1].append(i)
        else:
            classes.append((s.h, [i]))
    height = 0
    for ci, (h, members) in enumerate(classes):
        DH.put(bw, h - height)
        height = h
        width = 0
        for i in members:
            DW.put(bw, symbols[i].w - width)
            width = symbols[i].w
        DW.put(bw, None)
        tot = sum(symbols[i].w for i in members)
        coll = Bitmap(tot, h)
        x0 = 0
        for i in members:
            for yy in range(h):
                for xx in range(symbols[i].w):
                    coll.rows[yy][x0 + xx] = symbols[i].rows[yy][xx]
            x0 += symbols[i].w
        if ci in mmr_classes:
            mw = BitWriter()
            encode_mmr(mw, coll)
            data = mw.bytes()
            BM.put(bw, len(data))
            bw.align()
            bw.put("".join(format(c, "08b") for c in data))
        else:
            BM.put(bw, 0)
            bw.align()
            for yy in range(h):
                bw.put("".join(format(c, "08b") for c in coll.packed_row(yy)))
    EX.put(bw, 0)
    EX.put(bw, len(symbols))
    flags = 1 | ((3 if dh_user else 0) << 2)
    return struct.pack(">HII", flags, len(symbols), len(symbols)) + bw.bytes()


def text_region_huffman(w, h, symbols, instances, fs_user=None, refine=False):
    bw = BitWriter()
    n = len(symbols)
    L = max(1, ceil_log2(n))
    # run-code table: the literal L has the code '0' (the repeat codes 33 and 34 fill the code
    # space); then every symbol gets length L
    for v in range(35):
        bw.value(1 if v == L else 2 if v in (33, 34) else 0, 4)
    for _ in range(n):
        bw.put("0")
    bw.align()
    DT, FS, DS = Huffman(STD[11]), fs_user or Huffman(STD[6]), Huffman(STD[8])
    RD, RSIZE = Huffman(STD[15]), Huffman(STD[1])
    strips = {}
    for inst in instances:
        strips.setdefault(inst[0], []).append(inst)
    contexts = {}  # refinement contexts carry over from one refined instance to the next
    # the strip deltas of Table B.11 start at 1: the first strip begins at -1
    DT.put(bw, 1)
    stript, firsts = -1, 0
    for st in sorted(strips):
        DT.put(bw, st - stript)
        stript = st
        curs = None
        for k, (t, s, sid, ref) in enumerate(sorted(strips[st], key=lambda i: i[1])):
            if k == 0:
                FS.put(bw, s - firsts)
                firsts = s
            else:
                DS.put(bw, s - curs)
            bw.value(sid, L)
            if refine:
                bw.value(1 if ref else 0, 1)
            W = symbols[sid].w
            if ref:
                bmp, rdw, rdh, rdx, rdy = ref
                for v in (rdw, rdh, rdx, rdy):
                    RD.put(bw, v)
                mq = MQEncoder()
                mq.cx = contexts
                encode_refinement(mq, bmp, symbols[sid], 0, (rdw >> 1) + rdx, (rdh >> 1) + rdy)
                data = mq.flush()
                RSIZE.put(bw, len(data))
                bw.align()
                bw.put("".join(format(c, "08b") for c in data))
                W = bmp.w
            curs = s + W - 1
        DS.put(bw, None)
    hflags = (3 if fs_user else 0) | ((1 << 6 | 1 << 8 | 1 << 10 | 1 << 12) if refine else 0)
    flags = 1 | (2 if refine else 0) | (1 << 4)
    data = region_info(w, h, 0, 0, 0) + struct.pack(">HH", flags, hflags)
    if refine:
        data += at_bytes(((-1, -1), (-1, -1)))
    return data + struct.pack(">I", len(instances)) + bw.bytes()


def _huffman_case(mmr_classes=(), user=False, refine=False, seed=200):
    r = random.Random(seed)
    # height classes ascending, widths ascending within a class (Tables B.4 and B.2 have no
    # negative values)
    symbols = sorted([glyph(r.randrange(2, 14), h, seed + k) for k, h in enumerate([4, 4, 6, 6, 6, 9, 9, 13])],
                     key=lambda s: (s.h, s.w))
    extra, refs = [], [1]
    dh_user = fs_user = None
    if user:
        # a tables segment for the dictionary's heights and one for the region's first S
        tdata, dh_user = user_table([(2, 2), (2, 3), (2, 4), (0,), (2,), (0,)], False, 0, 28)
        tdata2, fs_user = user_table([(2, 6), (2, 6), (2, 7), (3,), (3,), (0,)], False, 0, 256)
        extra = [Seg(1, 53, 1, tdata, retain=1), Seg(2, 53, 1, tdata2, retain=1)]
    sd = sd_huffman(symbols, mmr_classes, dh_user)
    n = 1 + len(extra)
    instances = []
    for k in range(25):
        sid = r.randrange(len(symbols))
        ref = None
        if refine and r.random() < 0.5:
            base = symbols[sid]
            bmp = glyph(base.w + 1, base.h, seed + 500 + k)
            ref = (bmp, 1, 0, 0, 1)
        instances.append((r.randrange(0, 50), r.randrange(0, 80), sid, ref))
    seen, uniq = set(), []
    for inst in instances:
        if (inst[0], inst[1]) not in seen:
            seen.add((inst[0], inst[1]))
            uniq.append(inst)
    tr = text_region_huffman(100, 64, symbols, uniq, fs_user, refine)
    segs = [Seg(0, 48, 1, page_info(100, 64))] + extra
    segs.append(Seg(n, 0, 1, sd, refs=[1] if user else [], retain=1))
    segs.append(Seg(n + 1, 6, 1, tr, refs=[n] + ([2] if user else [])))
    segs += end_segments(n + 2)
    return jbig2_file(segs)


CASES["huffman_stored"] = lambda: _huffman_case(seed=201)
CASES["huffman_mmr_collective"] = lambda: _huffman_case(mmr_classes=(0, 2), seed=202)
CASES["huffman_user_tables"] = lambda: _huffman_case(user=True, seed=203)
CASES["huffman_refine"] = lambda: _huffman_case(refine=True, seed=204)


@case("text_refine_wide_offset")
def _():
    # a refinement whose GRREFERENCEDX lies outside -128..127: the reference sits 200 pixels away
    sym = glyph(6, 7, 210)
    bmp = glyph(10, 7, 211)
    instances = [(3, 10, 0, (bmp, 4, 0, 198, 0)), (3, 40, 0, None)]
    tr = text_region_arith(240, 20, [sym], instances, sbrefine=True)
    segs = [Seg(0, 48, 1, page_info(240, 20)), Seg(1, 0, 1, sd_arith([sym]), retain=1), Seg(2, 6, 1, tr, refs=[1])]
    segs += end_segments(3)
    return jbig2_file(segs)


@case("sd_long_chain")
def _():
    # 3000 dictionaries, each re-exporting everything of the one before and adding a symbol
    segs = [Seg(0, 48, 1, page_info(40, 20))]
    glyphs = []
    n = 3000
    for k in range(n):
        g = glyph(3 + k % 5, 5, 600 + k % 50)
        glyphs.append(g)
        sd = sd_arith([g], ninsyms=k, export=[0, k + 1])
        segs.append(Seg(1 + k, 0, 1, sd, refs=[k] if k else [], retain=1))
    instances = [(2, 1, n - 1, None), (10, 20, 0, None)]
    tr = text_region_arith(40, 20, glyphs, instances)
    segs.append(Seg(n + 1, 6, 1, tr, refs=[n]))
    segs += end_segments(n + 2)
    return jbig2_file(segs)


# Halftone -----------------------------------------------------------------------------------

def pattern_dict(patterns, mmr=False, template=0):
    hdpw, hdph = patterns[0].w, patterns[0].h
    coll = Bitmap(hdpw * len(patterns), hdph)
    for k, p in enumerate(patterns):
        for y in range(hdph):
            for x in range(hdpw):
                coll.rows[y][k * hdpw + x] = p.rows[y][x]
    head = bytes([(template << 1) | (1 if mmr else 0), hdpw, hdph]) + struct.pack(">I", len(patterns) - 1)
    if mmr:
        bw = BitWriter()
        encode_mmr(bw, coll)
        return head + bw.bytes()
    mq = MQEncoder()
    at = [(-hdpw, 0)] + NOMINAL_AT[template][1:]
    encode_generic(mq, coll, template, at)
    return head + mq.flush()


def halftone_region(w, h, gray, gw, gh, hgx, hgy, hrx, hry, bpp, x=0, y=0, op=0, mmr=False, template=0,
                    skip=False, combop=0, defpixel=0, hpw=4, hph=4):
    flags = (1 if mmr else 0) | (template << 1) | (8 if skip else 0) | (combop << 4) | (defpixel << 7)
    head = region_info(w, h, x, y, op) + bytes([flags]) + struct.pack(">IIiiHH", gw, gh, hgx, hgy, hrx, hry)
    skipmap = None
    if skip:
        skipmap = Bitmap(gw, gh)
        for mg in range(gh):
            for ng in range(gw):
                cx = (hgx + mg * hry + ng * hrx) >> 8
                cy = (hgy + mg * hrx - ng * hry) >> 8
                if cx + hpw <= 0 or cx >= w or cy + hph <= 0 or cy >= h:
                    skipmap.rows[mg][ng] = 1
    # Gray-coded planes, most significant first
    planes = []
    for j in range(bpp - 1, -1, -1):
        p = Bitmap(gw, gh)
        for mg in range(gh):
            for ng in range(gw):
                v = 0 if (skipmap and skipmap.rows[mg][ng]) else gray[mg][ng]
                g = v ^ (v >> 1)
                p.rows[mg][ng] = (g >> j) & 1
        planes.append(p)
    if mmr:
        bw = BitWriter()
        for p in planes:
            encode_mmr(bw, p, eofb=True)
            bw.align()
        return head + bw.bytes()
    mq = MQEncoder()
    for p in planes:
        encode_generic(mq, p, template, NOMINAL_AT[template], skip=skipmap)
    return head + mq.flush()


def _halftone_case(mmr=False, template=0, skip=False, combop=0, defpixel=0, graymax=7, seed=300, vector=(256, 0),
                   origin=(0, 0), op=0, over_graymax=False):
    r = random.Random(seed)
    hpw, hph = 4, 4
    patterns = []
    for k in range(graymax + 1):
        p = Bitmap(hpw, hph)
        cells = list(range(hpw * hph))
        r.shuffle(cells)
        for c in cells[: (k * hpw * hph) // max(graymax, 1)]:
            p.rows[c // hpw][c % hpw] = 1
        patterns.append(p)
    pd = pattern_dict(patterns, mmr=mmr, template=template)
    gw, gh = 14, 11
    bpp = ceil_log2(graymax + 1)
    top = (1 << bpp) - 1 if over_graymax else graymax
    gray = [[r.randrange(top + 1) for _ in range(gw)] for _ in range(gh)]
    hrx, hry = vector
    hgx, hgy = origin
    hr = halftone_region(50, 40, gray, gw, gh, hgx, hgy, hrx, hry, bpp, 3, 2, op, mmr, template, skip, combop,
                         defpixel, hpw, hph)
    segs = [Seg(0, 48, 1, page_info(60, 50, 0x40)), Seg(1, 16, 1, pd, retain=1), Seg(2, 22, 1, hr, refs=[1])]
    segs += end_segments(3)
    return jbig2_file(segs)


def _pattern_dict_declared(hdpw, hdph, npatterns, mmr, data):
    # a pattern dictionary as a damaged file declares it, over the bytes given, and a one-cell
    # halftone region that needs it
    pd = bytes([1 if mmr else 0, hdpw, hdph]) + struct.pack(">I", npatterns - 1) + data
    bpp = ceil_log2(npatterns)
    hr = halftone_region(20, 10, [[0]], 1, 1, 0, 0, 256, 0, bpp, mmr=mmr, hpw=hdpw, hph=hdph)
    segs = [Seg(0, 48, 1, page_info(30, 20, 0x40)), Seg(1, 16, 1, pd, retain=1), Seg(2, 22, 1, hr, refs=[1])]
    segs += end_segments(3)
    return jbig2_file(segs)


# 65536 arithmetic-coded patterns of 128 x 16 pixels (2^27 pixels, 16 MB) over ten bytes
CASES["hostile_pattern_dict_arith"] = lambda: _pattern_dict_declared(128, 16, 1 << 16, False, b"\x00" * 10)
# 70000 MMR-coded all-white patterns of 128 x 255 pixels (285 MB) over 32 bytes, a bit a row
CASES["hostile_pattern_dict_mmr_wide"] = lambda: _pattern_dict_declared(128, 255, 70000, True, b"\xff" * 32)


CASES["halftone_arith"] = lambda: _halftone_case(seed=301)
CASES["halftone_arith_t1_skip"] = lambda: _halftone_case(template=1, skip=True, origin=(-2000, -900),
                                                          vector=(300, 40), seed=302)
CASES["halftone_mmr"] = lambda: _halftone_case(mmr=True, seed=303)
CASES["halftone_mmr_rotated"] = lambda: _halftone_case(mmr=True, vector=(200, 80), origin=(-500, 300), seed=304)
CASES["halftone_combop_and_defpixel"] = lambda: _halftone_case(combop=1, defpixel=1, template=2, seed=305)
CASES["halftone_defpixel_or"] = lambda: _halftone_case(combop=0, defpixel=1, seed=309)
CASES["halftone_graymax0"] = lambda: _halftone_case(graymax=0, seed=306)
CASES["halftone_graymax4_over"] = lambda: _halftone_case(graymax=4, over_graymax=True, seed=307)
CASES["halftone_t3_xor"] = lambda: _halftone_case(template=3, combop=2, seed=308)


# Refused region types (not drawn) ----------------------------------------------------------------

@case("refused_regions")
def _():
    base = shapes(40, 30, 400)
    other = shapes(40, 30, 401)
    g = generic_region(base, 0, 0, 0, 0)
    segs = [Seg(0, 48, 1, page_info(50, 40, 0x40)), Seg(1, 38, 1, g)]
    # an intermediate generic region and a refinement region of the page: both passed over
    segs.append(Seg(2, 36, 1, generic_region(other, 2, 2, 0, 0)))
    mq = MQEncoder()
    encode_refinement(mq, other, base, 0, 0, 0)
    segs.append(Seg(3, 42, 1, region_info(40, 30, 0, 0, 4) + bytes([0]) + at_bytes(((-1, -1), (-1, -1))) + mq.flush(),
                    refs=[1]))
    segs[1].retain = 1
    segs += end_segments(4)
    return jbig2_file(segs)


@case("refused_regions_control")
def _():
    segs = [Seg(0, 48, 1, page_info(50, 40, 0x40)), Seg(1, 38, 1, generic_region(shapes(40, 30, 400), 0, 0, 0, 0))]
    segs += end_segments(2)
    return jbig2_file(segs)


@case("bench_page")
def _():
    # a 2480 x 3508 page of text-like lines coded as one MMR generic region
    w, h = 2480, 3508
    r = random.Random(500)
    b = Bitmap(w, h)
    for line in range(60):
        y0 = 150 + line * 54
        x = 150
        while x < w - 200 and y0 + 30 < h:
            cw, ch = r.randrange(12, 30), r.randrange(18, 30)
            for yy in range(y0 + 30 - ch, y0 + 30):
                row = b.rows[yy]
                for xx in range(x, x + cw):
                    if (xx - x) in (0, 1, cw - 1, cw - 2) or (yy - y0) % 9 < 2:
                        row[xx] = 1
            x += cw + r.randrange(3, 20)
    return page_with([generic_region(b, 0, 0, 0, mmr=True)], w, h)


def expected(name):
    """The page a text-region case draws, from the model (bitmaps placed as coded)."""
    seen = []
    orig_a, orig_h = text_region_arith, text_region_huffman

    def cap_a(w, h, symbols, instances, x=0, y=0, op=0, strips=1, refcorner=1, transposed=False, combop=0,
              defpixel=0, *a, **k):
        seen.append((w, h, symbols, instances, x, y, refcorner, transposed, combop, defpixel))
        return orig_a(w, h, symbols, instances, x, y, op, strips, refcorner, transposed, combop, defpixel, *a, **k)

    def cap_h(w, h, symbols, instances, *a, **k):
        seen.append((w, h, symbols, instances, 0, 0, 1, False, 0, 0))
        return orig_h(w, h, symbols, instances, *a, **k)
    g = globals()
    g["text_region_arith"], g["text_region_huffman"] = cap_a, cap_h
    try:
        data = CASES[name]()
    finally:
        g["text_region_arith"], g["text_region_huffman"] = orig_a, orig_h
    pw, ph = struct.unpack(">II", data[13 + 11:13 + 19])
    page = Bitmap(pw, ph)
    for w, h, symbols, instances, x0, y0, rc, tr, cop, dp in seen:
        reg = render_text(w, h, symbols, instances, rc, tr, cop, dp)
        for yy in range(h):
            for xx in range(w):
                if reg.rows[yy][xx]:
                    page.set(x0 + xx, y0 + yy, 1)
    return b"P4\n%d %d\n" % (pw, ph) + b"".join(page.packed_row(y) for y in range(ph))


# ---- hostile input: declared sizes far beyond the data, and data that is not JBIG2 -------------

def _generic_over(w, h, tpgdon):
    # an arithmetic generic region whose two coded bytes are only the end marker
    return region_info(w, h, 0, 0, 0) + bytes([8 if tpgdon else 0]) + at_bytes(NOMINAL_AT[0]) + b"\xff\xac"


def _sd_past_end(h, w):
    # a symbol dictionary whose one symbol of h x w pixels has no coded bitmap: only its
    # height and width are written before the end marker
    mq = MQEncoder()
    mq.integer(IADH, h)
    mq.integer(IADW, w)
    return struct.pack(">H", 0) + at_bytes(NOMINAL_AT[0]) + struct.pack(">II", 1, 1) + mq.flush()


HOSTILE = {
    # zlib-compressed bytes read as an embedded stream
    "zlib": lambda: __import__("zlib").compress(bytes(range(256)) * 40),
    # an empty page of 213 x 426,209 in a few bytes: rows below every region take no memory
    "empty_tall": lambda: jbig2_file([Seg(0, 48, 1, page_info(213, 426209))] + end_segments(1)),
    # a page of 8 x 2^30 with a generic region over all of it and no data
    "tall_region": lambda: jbig2_file([Seg(0, 48, 1, page_info(8, 1 << 30)),
                                       Seg(1, 38, 1, _generic_over(8, 1 << 30, True))] + end_segments(2)),
    # a region of 8 x 2^24 rows over no data: the coder runs past its end
    # a symbol of 4000 x 4000 pixels declared in a few coded bytes: the coder runs past its end
    "symbol_past_end": lambda: jbig2_file([Seg(0, 48, 1, page_info(64, 64)), Seg(1, 0, 1, _sd_past_end(4000, 4000)),
                                           Seg(2, 6, 1, text_region_arith(64, 64, [Bitmap(4, 4)], [(8, 2, 0, None)]),
                                               refs=[1])] + end_segments(3)),
    "region_past_end": lambda: jbig2_file([Seg(0, 48, 1, page_info(8, 1 << 24)),
                                           Seg(1, 38, 1, _generic_over(8, 1 << 24, False))] + end_segments(2)),
}


def main(argv):
    if len(argv) == 4 and argv[1] == "hostile" and argv[2] in HOSTILE:
        with open(argv[3], "wb") as f:
            f.write(HOSTILE[argv[2]]())
        return 0
    if len(argv) >= 2 and argv[1] == "list":
        print("\n".join(sorted(CASES)))
        return 0
    if len(argv) == 3 and argv[1] in CASES:
        with open(argv[2], "wb") as f:
            f.write(CASES[argv[1]]())
        return 0
    if len(argv) == 4 and argv[1] == "expect" and argv[2] in CASES:
        with open(argv[3], "wb") as f:
            f.write(expected(argv[2]))
        return 0
    if len(argv) == 4 and argv[1] == "tiff":
        return write_tiff(argv[2], argv[3])
    if len(argv) == 5 and argv[1] == "tiff-strip":
        # wraps the G4 data of a single-strip TIFF (from tiffcp -c g4) as an MMR generic region
        return wrap_tiff(argv[2], argv[3], int(argv[4]))
    sys.stderr.write(__doc__)
    return 2


def write_tiff(seed, out_path):
    """An uncompressed bilevel TIFF (min-is-white, one strip) of a shapes bitmap, for tiffcp."""
    b = shapes(413, 97, int(seed))
    rows = b"".join(b.packed_row(y) for y in range(b.h))
    entries = [(256, 3, 1, b.w), (257, 3, 1, b.h), (258, 3, 1, 1), (259, 3, 1, 1), (262, 3, 1, 0),
               (273, 4, 1, 8 + 2 + 12 * 10 + 4), (277, 3, 1, 1), (278, 3, 1, b.h), (279, 4, 1, len(rows)),
               (284, 3, 1, 1)]
    ifd = struct.pack("<H", len(entries))
    for tag, typ, cnt, val in entries:
        ifd += struct.pack("<HHI", tag, typ, cnt) + (struct.pack("<HH", val, 0) if typ == 3 else struct.pack("<I", val))
    ifd += struct.pack("<I", 0)
    with open(out_path, "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", 8) + ifd + rows)
    with open(out_path + ".pbm", "wb") as f:
        f.write(b"P4\n%d %d\n" % (b.w, b.h) + rows)
    return 0


def wrap_tiff(tiff_path, out_path, _unused):
    data = open(tiff_path, "rb").read()
    end = "<" if data[:2] == b"II" else ">"
    off = struct.unpack(end + "I", data[4:8])[0]
    n = struct.unpack(end + "H", data[off:off + 2])[0]
    tags = {}
    for i in range(n):
        e = data[off + 2 + 12 * i: off + 14 + 12 * i]
        tag, typ, cnt = struct.unpack(end + "HHI", e[:8])
        val = struct.unpack(end + ("H" if typ == 3 else "I"), e[8:10] if typ == 3 else e[8:12])[0]
        tags[tag] = val
    w, h = tags[256], tags[257]
    strip, size = tags[273], tags[279]
    assert tags[259] == 4, "not G4"
    g4 = data[strip:strip + size]
    # 1 is black in the codec; TIFF min-is-white (262 = 0) matches
    region = region_info(w, h, 0, 0, 0) + bytes([1]) + g4
    segs = [Seg(0, 48, 1, page_info(w, h)), Seg(1, 38, 1, region)] + end_segments(2)
    with open(out_path, "wb") as f:
        f.write(jbig2_file(segs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
