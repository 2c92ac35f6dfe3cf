"""Writes a PDF of one simple font without ToUnicode per page, its Differences naming the
shown codes by numbered glyph names (C and G forms) or uni names, for the guessed-map
tests.

    pdffont_guess_fixtures.py OUT.pdf
prints one line per page: "page N CODE..." (codes in hexadecimal).
"""

import sys

CASES = [
    ["C72", "C105", "C33"],
    ["G48", "G4A", "G4B"],
    ["uni0048", "uni0069", "uni20AC"],
    ["g48", "g4a", "g4b"],
]


def main():
    out = sys.argv[1]
    objects = []

    def new(body):
        objects.append(body)
        return len(objects)

    catalog = new(None)
    pages = new(None)
    kids = []
    lines = []
    for n, names in enumerate(CASES, 1):
        codes = list(range(1, len(names) + 1))
        diff = "[1 " + " ".join("/" + x for x in names) + "]"
        font = new(
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
            b"/Encoding << /Type /Encoding /Differences " + diff.encode() + b" >> >>"
        )
        text = "".join("%02X" % c for c in codes)
        content = ("BT /F1 12 Tf 72 700 Td <%s> Tj ET" % text).encode()
        stream = new(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        page = new(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] "
            b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (pages, font, stream)
        )
        kids.append(page)
        lines.append("page %d %s" % (n, " ".join("%X" % c for c in codes)))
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
