#!/usr/bin/env python3
"""Which Windows code pages contain each character of the Basic Multilingual Plane.

The bits are those of the OS/2 ulCodePageRange1 field: 0 = 1252, 1 = 1250, 2 = 1251,
3 = 1253, 4 = 1254, 5 = 1255, 6 = 1256, 7 = 1257, 8 = 1258, 16 = 874 from Python's codecs
(every byte that decodes), 17 = 932, 18 = 936, 19 = 949, 20 = 950 from glibc's iconv (every
one- and two-byte sequence that converts to one character; private-use characters
E000-F8FF are left out, they are the converters' own additions).

Used by tools/gen_font_tables.py, and by the tests, which re-derive the map with it:
    python3 tools/codepage_coverage.py      prints "XXXX bits" (hexadecimal) per character
"""

import ctypes
import ctypes.util
import sys

SINGLE_BYTE = [(1252, 0), (1250, 1), (1251, 2), (1253, 3), (1254, 4), (1255, 5), (1256, 6), (1257, 7),
               (1258, 8), (874, 16)]
DOUBLE_BYTE = [("CP932", 17), ("CP936", 18), ("CP949", 19), ("CP950", 20)]


def _libc():
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                           ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
    libc.iconv_close.argtypes = [ctypes.c_void_p]
    return libc


def iconv_characters(charset):
    """The characters that one- and two-byte sequences of the charset convert to."""
    libc = _libc()
    handle = libc.iconv_open(b"UTF-32LE", charset.encode("ascii"))
    if handle in (None, ctypes.c_void_p(-1).value):
        raise SystemExit("iconv cannot convert from %s" % charset)
    found = set()
    out = ctypes.create_string_buffer(16)
    sequences = [bytes([b]) for b in range(256)] + [bytes([a, b]) for a in range(0x80, 0x100) for b in range(256)]
    for seq in sequences:
        libc.iconv(handle, None, None, None, None)
        inbuf = ctypes.c_char_p(seq)
        inleft = ctypes.c_size_t(len(seq))
        outbuf = ctypes.c_char_p(ctypes.addressof(out))
        outleft = ctypes.c_size_t(16)
        result = libc.iconv(handle, ctypes.byref(inbuf), ctypes.byref(inleft), ctypes.byref(outbuf),
                            ctypes.byref(outleft))
        if result == ctypes.c_size_t(-1).value or inleft.value != 0 or outleft.value != 12:
            continue
        # Exactly one character came out (two single-byte characters leave 8 bytes).
        cp = int.from_bytes(out.raw[:4], "little")
        if cp < 0x10000 and not 0xE000 <= cp <= 0xF8FF:
            found.add(cp)
    libc.iconv_close(handle)
    return found


def codec_characters(code_page):
    found = set()
    for b in range(256):
        try:
            text = bytes([b]).decode("cp%d" % code_page)
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            found.add(ord(text))
    return found


def coverage():
    """{character: bits} for every BMP character some code page contains."""
    bits = {}
    for code_page, bit in SINGLE_BYTE:
        for cp in codec_characters(code_page):
            bits[cp] = bits.get(cp, 0) | (1 << bit)
    for charset, bit in DOUBLE_BYTE:
        for cp in iconv_characters(charset):
            bits[cp] = bits.get(cp, 0) | (1 << bit)
    return bits


def main():
    out = sys.stdout
    for cp, value in sorted(coverage().items()):
        out.write("%04X %X\n" % (cp, value))


if __name__ == "__main__":
    main()
