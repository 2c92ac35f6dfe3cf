#!/usr/bin/env python3
"""Seeds of java_natives_fuzz: a small two-page PDF with text and a URI link and a small
PNG, followed by programs of steps for each action (the PDF/A conversion takes the PNG's
bytes as its invoice and associated file). make_natives_seeds.py OUTDIR"""
import os
import struct
import sys
import zlib


def pdf():
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >>"
        b" /Annots [7 0 R] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Rotate 90 /Contents 5 0 R"
        b" /Resources << /Font << /F1 6 0 R >> >> >>",
        None,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Annot /Subtype /Link /Rect [10 10 90 30] /A << /S /URI /URI (http://example.com/) >> >>",
    ]
    content = b"BT /F1 12 Tf 10 40 Td (Hello fuzz) Tj ET 0 0 1 rg 10 60 50 20 re f"
    objs[4] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return bytes(out)


def png(w, h):
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes([(x * 40) & 255, (y * 60) & 255, 128] * 1) for y in range(h) for x in range(1)) \
        if w == 1 else b"".join(b"\x00" + b"".join(bytes([(x * 40) & 255, (y * 60) & 255, 128]) for x in range(w))
                                for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main(out):
    os.makedirs(out, exist_ok=True)
    doc = pdf()
    img = png(6, 4)
    head = struct.pack("<H", len(doc)) + doc + struct.pack("<H", len(img)) + img
    ok = 0  # Pick: the right handle
    programs = {
        "optimize": bytes([0, 0, 180, 2, ok, ok, 5, ok]),
        "optimize_null_stream": bytes([0, 1, 1, ok, ok, 0, ok]),
        "optimize_foreign": bytes([0, 2, 0, 250, 251, 3, 252]),
        "render_page": bytes([1, 0, 2, 0, 1, ok, 30, 20, ok, ok, 4, ok, 1]),
        "render_fax": bytes([1, 1, ok, ok, 5, ok]),
        "image2pdf": bytes([2, 0, 1, 10, 10, 10, 10, ok, 0, ok, ok, 3, ok]),
        "image2pdf_list": bytes([2, 1, 0, 1, 2, ok, ok, ok, ok, 4, ok]),
        "extract": bytes([3, 120, 200, 129, ok, ok, 4, ok]),
        "obfuscate": bytes([4, 1, ok, ok, 3, ok]),
        "assemble": bytes([5, 1, 3, 255, 2, 200, 130, ok, ok, ok, ok, 0, 0, ok, ok, ok, ok, 1]),
        "assemble_bad_pages": bytes([5, 2, 129, 4, 0, 135, 129, ok, ok, ok, ok, 0]),
    }
    # Convert: level, strict, validator, document, analysis options, handlers (throw byte,
    # target each), invoice (flag, input, type, relationship, no-relationship, target),
    # associated file (flag, input, strings, associate, relationship, no-relationship,
    # no-date, year to second, offset, target), options (flag, level, not-set, target,
    # copy metadata, quality, target), output options, then converter, analysis, document,
    # output, options and output options of the call.
    no_files = bytes([0, 0])
    options_2b = bytes([1, 1, 200, ok, 1, 160, ok])
    call = bytes([1, ok, ok, ok, 5, ok, ok])
    programs["convert_2b"] = bytes([6, 1, 1, ok, ok, ok, 1, 0, ok]) + no_files + options_2b + call
    programs["convert_1b_no_options"] = bytes([6, 0, 0, ok, ok, ok, 0]) + no_files + bytes([0]) + call
    programs["convert_3b_files"] = (bytes([6, 2, 1, ok, ok, ok, 1, 0, ok]) +
                                    bytes([1, 5, 2, 3, 0, ok]) +
                                    bytes([1, 5, 7, 129, 2, 0, 0, 34, 5, 6, 7, 8, 9, 10, ok]) +
                                    bytes([1, 2, 200, ok, 0, 100, ok]) + call)
    programs["convert_3b_file"] = (bytes([6, 2, 1, ok, ok, ok, 1, 0, ok]) + bytes([0]) +
                                   bytes([1, 5, 7, 129, 2, 0, 0, 34, 5, 6, 7, 8, 9, 10, ok]) +
                                   bytes([1, 2, 200, ok, 0, 100, ok]) + call)
    programs["convert_throwing"] = bytes([6, 1, 1, ok, ok, ok, 3, 0, ok, 5, ok, 0, ok]) + no_files + options_2b + call
    programs["convert_foreign"] = (bytes([6, 1, 1, 250, ok, 251, 2, 1, 252, 0, ok]) + no_files +
                                   bytes([1, 250, 10, 253, 1, 0, 254]) + bytes([0, 250, 251, 252, 5, 253, 254]))
    programs["convert_null_output"] = bytes([6, 1, 1, ok, ok, ok, 1, 3, ok]) + no_files + options_2b + \
        bytes([1, ok, ok, ok, 0, ok, ok])
    programs["convert_bad_options"] = (bytes([6, 250, 1, ok, ok, ok, 0]) + no_files +
                                       bytes([1, 245, 10, ok, 1, 0, ok]) + bytes([0, ok, ok, ok, 5, ok, ok]))
    programs["all"] = b"".join(programs[k] for k in ("optimize", "render_page", "image2pdf", "extract", "obfuscate",
                                                    "assemble", "convert_2b"))
    for name, prog in programs.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(head + prog)
    with open(os.path.join(out, "broken_inputs"), "wb") as f:
        f.write(struct.pack("<H", 40) + doc[:40] + struct.pack("<H", 30) + img[:30] + programs["all"])


if __name__ == "__main__":
    main(sys.argv[1])
