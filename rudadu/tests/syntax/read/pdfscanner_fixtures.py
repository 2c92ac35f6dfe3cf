#!/usr/bin/env python3
"""Writes a small PDF whose objects hold the awkward forms of PDF syntax, for the tests
that compare what our scanner reads with what qpdf reads.

Usage: pdfscanner_fixtures.py OUT.pdf

Object 1 is an array of strings (escapes, octal, line continuations, nested parentheses,
hexadecimal forms), names with number-sign escapes, numbers, keywords, nested arrays and
dictionaries and references. Objects 3 to 7 are streams whose data holds bytes that look
like syntax: "endstr", "endstrea", "stream", parentheses, CR and LF. Objects are separated
by comments and odd white space. The cross-reference table is exact.
"""

import random
import sys


def array_object():
    items = [
        b"(plain)", b"(a\\)b)", b"(a(b)c)", b"(\\101\\7x)", b"(\\0053)", b"(\\777)",
        b"(\\n\\r\\t\\b\\f\\(\\)\\\\)", b"(\\q)", b"(a\r\nb)", b"(a\rb)", b"(a\r\rb)",
        b"(line\\\r\ncontinued)", b"(line\\\ncontinued)", b"(line\\\rcontinued)",
        b"(\x00\x01\xff binary)", b"()", b"(((deep)))", b"(%not a comment)",
        b"<4142>", b"<4 1 42>", b"<414>", b"<>", b"<aBcD\n\tEf>",
        b"/Name", b"/A#42", b"/A#20B", b"/#2F#28#29", b"/", b"/a.b-c_d*e", b"/\xe9t\xe9",
        b"0", b"-17", b"+5", b"123456789", b"2147483648", b"-.5", b"5.", b"0.1", b"-3.625",
        b"123.456", b"000.0001", b"4.", b"+.75",
        b"true", b"false", b"null", b"2 0 R",
        b"[1 [2 [3]] <</K [4]>>]", b"<</A 1 /B (x) /C <</D /E>>>>",
    ]
    body = b"["
    for i, item in enumerate(items):
        sep = [b" ", b"\n", b"\r\n", b"\t", b"  ", b"%c\n", b""][i % 7]
        # Nothing may glue two tokens into one.
        if sep == b"" and not (item[:1] in b"([</" or body[-1:] in b")]>"):
            sep = b" "
        body += sep + item
    return body + b"]"


def stream_data(seed):
    random.seed(seed)
    fragments = [b"endstr", b"endstrea", b"stream", b"(", b")", b"\r", b"\n", b"endobj", b"%",
              b"obj", b"e", b"en"]
    out = bytearray()
    while len(out) < 3000:
        if random.random() < 0.3:
            out += random.choice(fragments)
        else:
            b = random.randrange(256)
            out.append(b)
    # The data may not hold the keyword itself.
    return bytes(out).replace(b"endstream", b"endstreaX")


def main():
    out = sys.argv[1]
    objects = {1: array_object(), 2: b"<</Type /Placeholder /Value 42>>"}
    for n in range(3, 8):
        data = stream_data(n)
        if n == 6:
            data += b"endstr"  # the data ends in a prefix of the keyword
        if n == 7:
            data = b""
        eol = b"\r\n" if n % 2 else b"\n"
        objects[n] = (b"<</Length " + str(len(data)).encode() + b">>\nstream" + eol + data +
                      b"\nendstream")
    objects[8] = b"<</Type /Catalog /Pages 9 0 R /Extra 1 0 R /Other 2 0 R /S [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R]>>"
    objects[9] = b"<</Type /Pages /Kids [] /Count 0>>"

    pdf = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        pdf += b"% object follows\r\n" if n % 3 == 0 else b""
        offsets[n] = len(pdf)
        pdf += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(pdf)
    size = max(objects) + 1
    pdf += b"xref\n0 %d\n0000000000 65535 f\r\n" % size
    for n in range(1, size):
        pdf += b"%010d 00000 n\r\n" % offsets[n]
    pdf += b"trailer\n<</Size %d /Root 8 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(out, "wb") as f:
        f.write(pdf)


if __name__ == "__main__":
    main()
