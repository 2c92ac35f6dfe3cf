#!/usr/bin/env python3
"""Writes the seed corpus of type3_creator_fuzz into corpus/type3_creator_fuzz/.
Each seed is a code byte (bit 3 set: bits 0-2 pick one of 0, 65, 255, 256, -1, 2^30,
128, 32; else the byte is the code) followed by a small PDF file whose first objects are
Type 3 font dictionaries, with FirstChar, LastChar, Widths and Differences in and out of
0 to 255 (huge, negative, reversed, referenced, of the wrong kind). Run from this folder;
the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def pdf(objects):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def font(first, last, widths, differences, procs="<< >>"):
    entries = "/Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
    entries += " /CharProcs " + procs
    if differences is not None:
        entries += " /Encoding << /Type /Encoding /Differences " + differences + " >>"
    if first is not None:
        entries += " /FirstChar " + str(first)
    if last is not None:
        entries += " /LastChar " + str(last)
    if widths is not None:
        entries += " /Widths " + widths
    return "<< " + entries + " >>"


CATALOG = "<< /Type /Catalog >>"
FONTS = {
    "plain": [CATALOG, font(0, 255, "[]", "[]")],
    "runs": [CATALOG, font(32, 40, "[1 2 3 4 5 6 7 8 9]", "[32 /a /b 35 /c 254 /x /y /z /w]")],
    "negative": [CATALOG, font(-5, 3, "[1 2 3 4 5 6 7 8 9]", "[-3 /m /n /o /p -2147483648 /q]")],
    "huge": [CATALOG, font(2147483600, 2147483647, "[1 2 3]", "[2147483647 /a /b 1099511627776 /c]")],
    "wide": [CATALOG, font(-2147483648, 2147483647, "[" + " ".join(["7"] * 300) + "]", "[0 /a 300 /b]")],
    "reversed": [CATALOG, font(200, 10, "[1 2]", "[10 /a]")],
    "absent": [CATALOG, font(None, None, None, None)],
    "wrongkinds": [CATALOG, font("/X", "(y)", "<< >>", "<< /a 1 >>", "[1 2]"),
                   "<< /Encoding /WinAnsiEncoding /Widths 5 /FirstChar 1.5 /LastChar 300.7 >>"],
    "references": [CATALOG, font("3 0 R", "4 0 R", "5 0 R", "6 0 R"), "-7", "999", "[3 0 R 1 2]",
                   "[-1 /a 4 0 R /b 3 0 R /c]"],
    "selfref": [CATALOG, "<< /Encoding 2 0 R /Differences [1 /a 2 0 R] /Widths 2 0 R >>"],
}


def main():
    folder = os.path.join(HERE, "corpus", "type3_creator_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, objects in FONTS.items():
        data = pdf(objects)
        for selector in (65, 0x08 | 3, 0x08 | 4, 0x08 | 5, 255):
            with open(os.path.join(folder, "%s-%02x" % (name, selector)), "wb") as f:
                f.write(bytes([selector]) + data)


if __name__ == "__main__":
    main()
