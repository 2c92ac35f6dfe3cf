#!/usr/bin/env python3
"""What the peers say about the built-in font tables, for the table tests.

    pdftables_peer.py agl         "NAME XXXX" per Adobe Glyph List 2.0 name (fontTools.agl;
                                  a sequence gives its last code point); exit 77 without fontTools
    pdftables_peer.py codepages   "CODEPAGE CODE XXXX" per byte that Python's codecs decode
                                  (cp874, cp1250 to cp1257, mac_roman), codes 0x20 and up
"""

import sys


def agl():
    try:
        from fontTools import agl as fontools_agl
    except ImportError:
        sys.stderr.write("fontTools is not installed\n")
        sys.exit(77)
    for name, values in sorted(fontools_agl.LEGACY_AGL2UV.items()):
        print("%s %04X" % (name, values[-1]))


def codepages():
    for codec in ["cp874", "cp1250", "cp1251", "cp1253", "cp1254", "cp1255", "cp1256", "cp1257", "mac_roman"]:
        for code in range(0x20, 0x100):
            try:
                text = bytes([code]).decode(codec)
            except UnicodeDecodeError:
                continue
            print("%s %02X %04X" % (codec, code, ord(text)))


if __name__ == "__main__":
    {"agl": agl, "codepages": codepages}[sys.argv[1]]()
