#!/usr/bin/env python3
"""Writes the seed corpus of fontcache_fuzz into corpus/fontcache/: cache files for a
directory without font files (so the digest is SHA-1 of nothing), with records, a short
one, a wrong count and a wrong version. Run from this folder; the seeds are committed."""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def string(text):
    if not text:
        return struct.pack("<I", 0)
    units = text.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units + b"\0\0"


def record(path, family, style, name, others):
    chars = struct.pack("<Q7d8B", 1, 905, -212, 519, 729, 1176, 400, 0, 0, 0, 0, 0, 0, 0, 0, 1)
    out = chars + struct.pack("<I", len(path)) + (path + b"\0" if path else b"")
    out += string(family) + string(style) + string(name) + struct.pack("<I", len(others))
    for other in others:
        out += string(other)
    return out


def header(count, version=7):
    return bytes([version]) + struct.pack("<II", 72, 20) + hashlib.sha1(b"").digest() + struct.pack("<I", count)


ONE = record(b"/usr/share/fonts/a.ttf", "Liberation Sans", "Regular", "LiberationSans",
             ["LiberationSans", "LiberationSansRegular"])
TWO = record(b"/usr/share/fonts/b.ttf", "", "", "B", [])
SEEDS = {
    "empty": header(0),
    "two": header(2) + ONE + TWO,
    "short": header(1) + ONE[:-30],
    "extra": header(1) + ONE + TWO,
    "version6": header(0, 6),
    "unfinished": header(0xFFFFFFFF) + ONE,
    "records": ONE + TWO,
}

if __name__ == "__main__":
    folder = os.path.join(HERE, "corpus", "fontcache")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def installed_font_seeds():
    """Seeds of installedfont_fuzz: an options byte, then a font file (real fonts cut to
    their first 64 KiB, and a tiny collection header)."""
    folder = os.path.join(HERE, "corpus", "installedfont")
    os.makedirs(folder, exist_ok=True)
    fonts = {
        "liberation": "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "dejavumono": "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    }
    for name, path in fonts.items():
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"\0" + data[:65536])
    collection = b"ttcf" + struct.pack(">IIII", 0x10000, 2, 20, 32) + b"\0\1\0\0\0\0" + b"\0" * 10 + b"OTTO" + b"\0" * 8
    with open(os.path.join(folder, "collection"), "wb") as f:
        f.write(b"\1" + collection)
    with open(os.path.join(folder, "type1"), "wb") as f:
        f.write(b"\0%!PS-AdobeFont-1.0: Name-Bold 001.000\n/FontName /Name-Bold def\n")
    # Added to a collection (options bit 2): a real two-member collection of one-glyph
    # subsets, when fontTools is there.
    members = collection_of_subsets()
    if members:
        with open(os.path.join(folder, "members"), "wb") as f:
            f.write(b"\2" + members)
        with open(os.path.join(folder, "members-named"), "wb") as f:
            f.write(b"\3" + members)


def collection_of_subsets():
    try:
        import io
        from fontTools import subset
        from fontTools.ttLib import TTCollection, TTFont
    except ImportError:
        return None
    sources = [
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    ]
    if not all(os.path.exists(p) for p in sources):
        return None
    fonts = []
    for path in sources:
        font = TTFont(path)
        options = subset.Options()
        options.hinting = False
        sub = subset.Subsetter(options)
        sub.populate(unicodes=[0x41])
        sub.subset(font)
        fonts.append(font)
    ttc = TTCollection()
    ttc.fonts = fonts
    buf = io.BytesIO()
    ttc.save(buf)
    return buf.getvalue()


if __name__ == "__main__":
    installed_font_seeds()
