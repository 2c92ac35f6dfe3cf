"""Writes a PDF of two pages for the encoding-update tests: page 1 shows codes 41 to 44
in Helvetica with a ToUnicode map (41-44 to a-d, or the CMap file given), page 2 the
same codes in Courier without ToUnicode (or with the second CMap file given).

    pdfdocencodingupdate_fixtures.py OUT.pdf [CMAP1 [CMAP2]]
"""

import sys

TOUNICODE = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CMapName /Test-UCS def
/CMapType 2 def
1 begincodespacerange
<00> <FF>
endcodespacerange
1 beginbfrange
<41> <44> <0061>
endbfrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""


def main():
    out = sys.argv[1]
    maps = [open(p, "rb").read() for p in sys.argv[2:4]]
    first = maps[0] if len(maps) > 0 else TOUNICODE
    second = maps[1] if len(maps) > 1 else None
    objects = []

    def new(body):
        objects.append(body)
        return len(objects)

    def stream(data):
        return new(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")

    catalog = new(None)
    pages = new(None)
    kids = []
    for base, cmap in (("Helvetica", first), ("Courier", second)):
        extra = b""
        if cmap is not None:
            extra = b" /ToUnicode %d 0 R" % stream(cmap)
        font = new(b"<< /Type /Font /Subtype /Type1 /BaseFont /" + base.encode() +
                   b" /Encoding /WinAnsiEncoding" + extra + b" >>")
        content = b"BT /F1 12 Tf 72 700 Td <41> Tj 60 0 Td <42> Tj 60 0 Td <43> Tj 60 0 Td <44> Tj ET"
        contents = stream(content)
        kids.append(new(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] "
                        b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (pages, font, contents)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages
    objects[pages - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % k for k in kids).encode(), len(kids))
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


if __name__ == "__main__":
    main()
