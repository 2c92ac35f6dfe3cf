"""Writes a PDF whose fonts have no ToUnicode and whose text can only be recovered through
an installed font of the same name (Liberation Sans, fonts-liberation2), for the
guessed-map tests of the installed-font step. Needs fontTools.

    pdffont_guess_installed.py OUT.pdf FONT.ttf
prints one line per page: "page N CODES... = UNICODES..." (hexadecimal; codes are CIDs
of two bytes for Type 0 fonts, single bytes otherwise). The expected values come from
the installed font's own cmap.

Pages:
  1. Type 0, Identity-H, CIDFontType2 named ABCDEF+Arial, not embedded: CIDs are the
     installed font's glyph numbers.
  2. Type 0, Identity-H, CIDFontType2 named ABCDEF+LiberationSans with an embedded
     subset whose glyphs are renumbered: only the outlines tell which glyph is which.
  3. Simple symbolic TrueType named Arial, not embedded: single-byte codes.
  4. The subset of page 2 named after an installed Type 1 font: nothing can be taken
     from a font of another kind.
"""

import io
import sys

try:
    from fontTools.ttLib import TTFont
    from fontTools import subset
    from fontTools.ttLib.tables._g_l_y_f import Glyph
except ImportError:
    sys.exit("fontTools is not available")

TEXT = "Hello world"


def main():
    out, source = sys.argv[1], sys.argv[2]
    font = TTFont(source)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    gid = {name: i for i, name in enumerate(order)}

    # A subset of the same letters, glyphs renumbered, no cmap left to read.
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.recalc_bounds = False
    options.hinting = True
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(c) for c in TEXT])
    small = TTFont(source, recalcBBoxes=False)
    sub.subset(small)
    # Keep each glyph's bytes as they are (as PDF producers copy them): the subsetter may
    # re-encode some, and the glyphs are then no longer alike byte for byte.
    raw = TTFont(source)
    for name in small.getGlyphOrder():
        original = raw["glyf"].glyphs[name]
        if getattr(original, "data", None) is not None and original.data[:2] != b"\xff\xff":
            small["glyf"].glyphs[name] = Glyph(original.data)
    sub_order = small.getGlyphOrder()
    sub_gid = {name: i for i, name in enumerate(sub_order)}
    del small["cmap"]
    buf = io.BytesIO()
    small.save(buf)
    sub_bytes = buf.getvalue()

    objects = []

    def new(body):
        objects.append(body)
        return len(objects)

    def stream(data, extra=b""):
        return new(b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream")

    def type0(base, descriptor):
        info = b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
        desc = new(
            b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo %s "
            b"/FontDescriptor %d 0 R /CIDToGIDMap /Identity >>" % (base, info, descriptor)
        )
        return new(
            b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H "
            b"/DescendantFonts [%d 0 R] >>" % (base, desc)
        )

    def descriptor(name, flags, fontfile=None):
        ff = b" /FontFile2 %d 0 R" % fontfile if fontfile else b""
        return new(
            b"<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [0 -200 1000 900] "
            b"/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80%s >>" % (name, flags, ff)
        )

    pages_spec = []
    letters = [c for c in TEXT]
    # 1: installed glyph numbers.
    d1 = descriptor(b"ABCDEF+Arial", 32)
    f1 = type0(b"ABCDEF+Arial", d1)
    codes1 = [gid[cmap[ord(c)]] for c in letters]
    pages_spec.append((f1, codes1, 2))
    # 2: embedded renumbered subset.
    ff = stream(sub_bytes, b"/Length1 %d " % len(sub_bytes))
    d2 = descriptor(b"ABCDEF+LiberationSans", 32, ff)
    f2 = type0(b"ABCDEF+LiberationSans", d2)
    codes2 = [sub_gid[cmap[ord(c)]] for c in letters]
    pages_spec.append((f2, codes2, 2))
    # 3: simple symbolic TrueType.
    d3 = descriptor(b"Arial", 4)
    f3 = new(
        b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 "
        b"/Widths [%s] /FontDescriptor %d 0 R >>" % (b" ".join([b"500"] * 95), d3)
    )
    codes3 = [ord(c) for c in letters]
    pages_spec.append((f3, codes3, 1))
    # 4: the embedded TrueType subset under the name of an installed Type 1 font.
    d4 = descriptor(b"ABCDEF+NimbusMonoPS-Regular", 32, ff)
    f4 = type0(b"ABCDEF+NimbusMonoPS-Regular", d4)
    pages_spec.append((f4, codes2, 2))

    catalog = new(None)
    pages = new(None)
    kids = []
    lines = []
    for n, (f, codes, width) in enumerate(pages_spec, 1):
        text = "".join(("%04X" if width == 2 else "%02X") % c for c in codes)
        content = ("BT /F1 24 Tf 72 700 Td <%s> Tj ET" % text).encode()
        s = stream(content)
        page = new(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] "
            b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (pages, f, s)
        )
        kids.append(page)
        lines.append(
            "page %d %s = %s"
            % (n, " ".join("%X" % c for c in codes), " ".join("%X" % ord(c) for c in letters))
        )
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages
    objects[pages - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % k for k in kids).encode(),
        len(kids),
    )
    data = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(out, "wb") as f:
        f.write(data)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
