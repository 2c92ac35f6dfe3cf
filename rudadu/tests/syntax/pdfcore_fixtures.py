#!/usr/bin/env python3
"""Fixtures of the object-layer tests, made at test time.

  pdfdoc PATH                 a one-page PDF whose /Title holds every byte 0x18 to 0xFF
                              that PDFDocEncoding defines (for pdfinfo to decode)
  deflate IN OUT [COLUMNS]    writes to OUT the zlib form of the bytes of IN; with
                              COLUMNS the rows first get the PNG "Up" predictor (type 2)
  objstm-xref DIR COUNT       a file of COUNT small objects rewritten by
                              `qpdf --object-streams=generate`; prints, one item per
                              line, the cross-reference stream's W, Index, Size,
                              predictor parameters and raw data, and the lines of
                              `qpdf --show-xref`
"""

import os
import random
import re
import subprocess
import sys
import zlib


def write_pdf(path, bodies, trailer_extra=b""):
    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for body in bodies:
        offsets.append(len(out))
        out += b"%d 0 obj\n" % len(offsets) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, trailer_extra, xref)
    with open(path, "wb") as f:
        f.write(out)


def pdfdoc(path):
    defined = [b for b in range(0x18, 0x100) if b not in (0x7F, 0x9F, 0xAD)]
    title = b"(" + b"".join(b"\\%03o" % b for b in defined) + b")"
    write_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Title " + title + b" >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    ], b"/Info 3 0 R ")
    print(" ".join("%02X" % b for b in defined))


def deflate(source, target, columns=None):
    with open(source, "rb") as f:
        data = f.read()
    if columns:
        columns = int(columns)
        rows = [data[i:i + columns] for i in range(0, len(data), columns)]
        previous = bytes(columns)
        encoded = b""
        for row in rows:
            row = row.ljust(columns, b"\0")
            encoded += b"\x02" + bytes((a - b) & 0xFF for a, b in zip(row, previous))
            previous = row
        data = encoded
    with open(target, "wb") as f:
        f.write(zlib.compress(data))


def number(dictionary, key):
    m = re.search(rb"/" + key + rb"\s+(\d+)", dictionary)
    return int(m.group(1)) if m else None


def array(dictionary, key):
    m = re.search(rb"/" + key + rb"\s*\[([^\]]*)\]", dictionary)
    return [int(v) for v in m.group(1).split()] if m else None


def objstm_xref(folder, count):
    base = os.path.join(folder, "base.pdf")
    generated = os.path.join(folder, "generated.pdf")
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
        b"<< /Length 8 >>\nstream\n0 0 m S\n\nendstream",
    ]
    # Objects the page refers to, so that qpdf keeps them; some in arrays, some padded
    # so that offsets need more than two bytes.
    refs = b" ".join(b"%d 0 R" % (5 + i) for i in range(count))
    bodies[2] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Extra [" + refs + b"] >>"
    for i in range(count):
        if i % 7 == 3:
            noise = random.Random(i).randbytes(2000)
            bodies.append(b"<< /Length 2000 >>\nstream\n" + noise + b"\nendstream")
        else:
            bodies.append(b"[ %d (value %d) ]" % (i, i))
    write_pdf(base, bodies)
    subprocess.run(["qpdf", "--object-streams=generate", base, generated], check=True)
    with open(generated, "rb") as f:
        content = f.read()
    startxref = int(re.findall(rb"startxref\s+(\d+)", content)[-1])
    m = re.compile(rb"\d+\s+\d+\s+obj\s*(<<.*?>>)\s*stream\r?\n", re.S).match(content, startxref)
    dictionary = m.group(1)
    length = number(dictionary, b"Length")
    data = content[m.end():m.end() + length]
    show = subprocess.run(["qpdf", "--show-xref", generated], check=True, capture_output=True, text=True).stdout
    # One item per line, for the C++ test to read without a JSON parser.
    print("W", *array(dictionary, b"W"))
    index = array(dictionary, b"Index")
    print("INDEX", *(index if index else ["-"]))
    print("SIZE", number(dictionary, b"Size"))
    print("PREDICTOR", number(dictionary, b"Predictor") or 1, number(dictionary, b"Columns") or 1)
    print("DATA", data.hex())
    for line in show.splitlines():
        print("XREF", line)


def main():
    command = sys.argv[1]
    if command == "pdfdoc":
        pdfdoc(sys.argv[2])
    elif command == "deflate":
        deflate(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    elif command == "objstm-xref":
        objstm_xref(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
