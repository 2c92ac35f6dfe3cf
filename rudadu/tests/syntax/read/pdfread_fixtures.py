#!/usr/bin/env python3
"""Fixtures of the reading tests, and the comparison of our object dump with qpdf.

  base OUT                 a small hand-written PDF 1.4 file with classic cross-references
  big OUT PAGES [ANNOTS]   a large file: PAGES pages, each with a content stream and ANNOTS
                           annotation dictionaries (default 97: about 100 objects a page)
  hybrid OUT               a hybrid file: a classic table whose trailer names an XRefStm
                           stream for the objects kept in an object stream
  hybrid-update OUT        the hybrid file with an incremental update whose trailer names an
                           XRefStm stream (listing only the object it moves into an object
                           stream) and a Prev section
  hybrid-linearized OUT    a linearized hybrid file: a first-page table whose trailer names
                           the XRefStm stream of the objects in an object stream and, by Prev,
                           the main table at the end, which lists those objects as free
  encrypted-objstm OUT     an RC4-encrypted file (empty user password) whose catalog lies in
                           an object stream
  damage KIND IN OUT       a damaged copy of IN (kinds: see DAMAGES)
  compare OURS PDF [PW]    compares our dump (OURS, qpdf JSON form) with qpdf --json=2 of
                           PDF; prints the differences and exits 1 when there are any
"""
import base64
import json
import math
import re
import subprocess
import sys
import zlib


# --- Writing files ----------------------------------------------------------------------

def assemble(objects, version=b"1.4", trailer_extra=b"", header_junk=b""):
    """objects: list of (number, bytes of the value, optional stream data)."""
    out = bytearray(header_junk + b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number, value, data in objects:
        offsets[number] = len(out) - len(header_junk)
        out += b"%d 0 obj\n" % number + value
        if data is not None:
            out += b"\nstream\n" + data + b"\nendstream"
        out += b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out) - len(header_junk)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % size
    for n in range(1, size):
        if n in offsets:
            out += b"%010d 00000 n\r\n" % offsets[n]
        else:
            out += b"0000000000 65535 f\r\n"
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 2 0 R " % size + trailer_extra
    out += b"/ID [<0123456789abcdef0123456789abcdef> <fedcba9876543210fedcba9876543210>] >>\n"
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def stream_dict(data, extra=b""):
    return b"<< /Length %d " % len(data) + extra + b">>"


def base_objects():
    content1 = b"BT /F1 24 Tf 72 700 Td (Hello, world) Tj ET\n0 0 1 rg 72 600 200 50 re f\n"
    content2 = zlib.compress(b"BT /F1 12 Tf 72 712 Td (Page two \\(compressed\\)) Tj ET\n" * 20)
    content3 = b"q 1 0 0 1 0 0 cm 0.5 g 10 10 m 100 100 l S Q\n"
    objects = [
        (1, b"<< /Type /Catalog /Pages 3 0 R /PageMode /UseNone /Names << /Dests << /Names [(a) [4 0 R /Fit]] >> >> >>", None),
        (2, b"<< /Title (A small \\(test\\) file) /Author <FEFF004A00F6007200670020> /Producer (pdfread fixtures)"
            b" /CreationDate (D:20240102030405+01'00') /Keywords (caf\\351 \\\\ tab\\there\\nline) >>", None),
        (3, b"<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 /MediaBox [0 0 612.0 792] >>", None),
        (4, b"<< /Type /Page /Parent 3 0 R /Contents 5 0 R /Resources << /Font << /F1 10 0 R >> /ProcSet [/PDF /Text] >>"
            b" /Rotate 0 /UserUnit 1.5 /Nested [[1 [2 [3 [4 -5.25]]]] << /A << /B << /C true /D false /E null >> >> >>] >>", None),
        (5, stream_dict(content1), content1),
        (6, b"<< /Type /Page /Parent 3 0 R /Contents 7 0 R /Resources << /Font << /F1 10 0 R >> >> /CropBox [10 10 600 780] >>", None),
        (7, stream_dict(content2, b"/Filter /FlateDecode "), content2),
        (8, b"<< /Type /Page /Parent 3 0 R /Contents [9 0 R 11 0 R] /Resources << >> /Annots [12 0 R] >>", None),
        (9, stream_dict(content3), content3),
        (10, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", None),
        (11, stream_dict(b""), b""),
        (12, b"<< /Type /Annot /Subtype /Link /Rect [72 72 144 144] /Border [0 0 0] /A << /S /URI /URI (http://example.com/a#b) >>"
             b" /NM <414243> /Odd /A#42#20c /Num -0.001 /Big 2147483648 >>", None),
    ]
    return objects


def make_base(path):
    with open(path, "wb") as f:
        f.write(assemble(base_objects()))


def make_big(path, pages, annots):
    # 1 catalog, 2 info, 3 font, 4 root of the page tree, then per group of pages one
    # intermediate node, then per page: page, content, annotations.
    objects = []
    objects.append((1, b"<< /Type /Catalog /Pages 4 0 R >>", None))
    objects.append((2, b"<< /Producer (pdfread fixtures big) >>", None))
    objects.append((3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", None))
    per_node = 50
    nodes = (pages + per_node - 1) // per_node
    next_number = 5 + nodes
    node_kids = []
    page_objects = []
    for node in range(nodes):
        kids = []
        for p in range(node * per_node, min(pages, (node + 1) * per_node)):
            page = next_number
            content = page + 1
            first_annot = page + 2
            next_number = first_annot + annots
            kids.append(page)
            annot_refs = b" ".join(b"%d 0 R" % (first_annot + a) for a in range(annots))
            page_objects.append((page, b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                                 b" /Resources << /Font << /F1 3 0 R >> >> /Annots [%s] >>" % (5 + node, content, annot_refs), None))
            data = b"BT /F1 12 Tf 72 712 Td (Page %d) Tj ET\n" % (p + 1)
            page_objects.append((content, stream_dict(data), data))
            for a in range(annots):
                page_objects.append((first_annot + a, b"<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /C [1 0 0]"
                                     b" /T (Note %d of page %d) /P %d 0 R >>" % (a, a, a + 10, a + 10, a, p + 1, page), None))
        node_kids.append(kids)
    kids = b" ".join(b"%d 0 R" % (5 + n) for n in range(nodes))
    objects.append((4, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages), None))
    for n in range(nodes):
        k = b" ".join(b"%d 0 R" % x for x in node_kids[n])
        objects.append((5 + n, b"<< /Type /Pages /Parent 4 0 R /Kids [%s] /Count %d >>" % (k, len(node_kids[n])), None))
    objects.extend(page_objects)
    objects.sort(key=lambda o: o[0])
    with open(path, "wb") as f:
        f.write(assemble(objects))


def xref_stream_bytes(entries, widths):
    """entries: list of (type, field2, field3) tuples in object-number order."""
    out = bytearray()
    for entry in entries:
        for value, width in zip(entry, widths):
            out += value.to_bytes(width, "big")
    return bytes(out)


def make_hybrid(path):
    # Objects 1 to 5 plain, 6 to 8 in object stream 9, cross-reference stream 10 for the
    # compressed ones; the classic table lists the plain ones.
    content = b"BT /F1 12 Tf 72 712 Td (Hybrid) Tj ET\n"
    plain = {
        1: b"<< /Type /Catalog /Pages 3 0 R /Outlines 6 0 R >>",
        2: b"<< /Title (hybrid) >>",
        3: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        4: b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> /X 8 0 R >>",
    }
    compressed = {
        6: b"<< /Type /Outlines /Count 0 >>",
        7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        8: b"[1 2 (three) /four 5.5]",
    }
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(plain):
        offsets[n] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (n, plain[n])
    offsets[5] = len(out)
    out += b"5 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (len(content), content)
    index = b""
    body = b""
    for n in sorted(compressed):
        index += b"%d %d " % (n, len(body))
        body += compressed[n] + b"\n"
    data = zlib.compress(index + body)
    offsets[9] = len(out)
    out += b"9 0 obj\n<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (
        len(compressed), len(index), len(data)) + data + b"\nendstream\nendobj\n"
    entries = [(0, 0, 0)] * 6 + [(2, 9, i) for i in range(3)]
    stm = zlib.compress(xref_stream_bytes(entries[6:9], (1, 2, 1)))
    offsets[10] = len(out)
    out += b"10 0 obj\n<< /Type /XRef /Size 11 /Index [6 3] /W [1 2 1] /Filter /FlateDecode /Length %d >>\nstream\n" % len(stm)
    out += stm + b"\nendstream\nendobj\n"
    xref = len(out)
    out += b"xref\n0 11\n0000000000 65535 f\r\n"
    for n in range(1, 11):
        if n in offsets and n not in compressed:
            out += b"%010d 00000 n\r\n" % offsets[n]
        else:
            out += b"0000000000 00000 f\r\n"
    out += b"trailer\n<< /Size 11 /Root 1 0 R /Info 2 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (offsets[10], xref)
    with open(path, "wb") as f:
        f.write(bytes(out))


def objstm_bytes(compressed):
    """The data of an object stream holding the values of compressed ({number: bytes}), and
    its First."""
    index = b""
    body = b""
    for n in sorted(compressed):
        index += b"%d %d " % (n, len(body))
        body += compressed[n] + b"\n"
    return zlib.compress(index + body), len(index)


def make_hybrid_update(path):
    # The update moves the font (7) into a new object stream 11 and rewrites the info (2).
    # Its classic table lists 2, 11 and 12 only; the XRefStm stream 12 lists 7 only. Every
    # other object is placed by the original section through Prev.
    make_hybrid(path)
    with open(path, "rb") as f:
        out = bytearray(f.read())
    prev = int(re.findall(rb"startxref\s+(\d+)", bytes(out))[-1])
    offsets = {}
    offsets[2] = len(out)
    out += b"2 0 obj\n<< /Title (hybrid, updated) >>\nendobj\n"
    data, first = objstm_bytes({7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"})
    offsets[11] = len(out)
    out += b"11 0 obj\n<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (
        first, len(data)) + data + b"\nendstream\nendobj\n"
    stm = xref_stream_bytes([(2, 11, 0)], (1, 2, 1))
    offsets[12] = len(out)
    out += b"12 0 obj\n<< /Type /XRef /Size 13 /Index [7 1] /W [1 2 1] /Length %d >>\nstream\n" % len(stm)
    out += stm + b"\nendstream\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f\r\n2 1\n%010d 00000 n\r\n11 2\n" % offsets[2]
    out += b"%010d 00000 n\r\n%010d 00000 n\r\n" % (offsets[11], offsets[12])
    out += b"trailer\n<< /Size 13 /Root 1 0 R /Info 2 0 R /Prev %d /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        prev, offsets[12], xref)
    with open(path, "wb") as f:
        f.write(bytes(out))


def make_hybrid_linearized(path):
    # The layout of a linearized file written by a hybrid-reference writer: the
    # linearization dictionary (10), the first-page table (10 to 14) whose trailer holds the
    # catalog and names the XRefStm stream 14 and the main table by Prev, its startxref 0,
    # the first page's objects; then the rest: info (1), page tree (2), object stream 3
    # holding 4 to 6, and the main table (0 to 6) listing 4 to 6 as free. The last startxref
    # names the first-page table. Numbers are written at fixed widths, so two passes place
    # everything. T is the end of the main table's first line, where readers that trust it
    # take the entries from; the hint stream is left out (H names nothing).
    content = b"BT /F1 12 Tf 72 712 Td (Linearized hybrid) Tj ET\n"
    data, first = objstm_bytes({
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        5: b"<< /Type /Outlines /Count 0 >>",
        6: b"[1 2 (three) /four 5.5]",
    })
    stm = zlib.compress(xref_stream_bytes([(2, 3, i) for i in range(3)], (1, 1, 1)))
    length = main = xref_stm = 0
    for _ in range(2):
        out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
        offsets = {10: len(out)}
        out += b"10 0 obj\n<< /Linearized 1 /L %010d /O 12 /E 0 /N 1 /T %010d /H [0 0] >>\nendobj\n" % (length, main + 9)
        first_xref = len(out)
        entries_at = len(out) + len(b"xref\n10 5\n")
        out += b"xref\n10 5\n" + b"0000000000 00000 n\r\n" * 5
        out += b"trailer\n<< /Size 15 /Root 11 0 R /Info 1 0 R /Prev %010d /XRefStm %010d" % (main, xref_stm)
        out += b" /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\nstartxref\n0\n%%EOF\n"
        offsets[11] = len(out)
        out += b"11 0 obj\n<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>\nendobj\n"
        offsets[12] = len(out)
        out += (b"12 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 13 0 R"
                b" /Resources << /Font << /F1 4 0 R >> >> /X 6 0 R >>\nendobj\n")
        offsets[13] = len(out)
        out += b"13 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (len(content), content)
        offsets[14] = xref_stm = len(out)
        out += b"14 0 obj\n<< /Type /XRef /Size 7 /Index [4 3] /W [1 1 1] /Filter /FlateDecode /Length %d >>\nstream\n" % len(stm)
        out += stm + b"\nendstream\nendobj\n"
        offsets[1] = len(out)
        out += b"1 0 obj\n<< /Title (linearized hybrid) >>\nendobj\n"
        offsets[2] = len(out)
        out += b"2 0 obj\n<< /Type /Pages /Kids [12 0 R] /Count 1 >>\nendobj\n"
        offsets[3] = len(out)
        out += b"3 0 obj\n<< /Type /ObjStm /N 3 /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (
            first, len(data)) + data + b"\nendstream\nendobj\n"
        main = len(out)
        out += b"xref\n0 7\n0000000000 65535 f\r\n"
        for n in range(1, 7):
            out += b"%010d 00000 n\r\n" % offsets[n] if n in (1, 2, 3) else b"0000000000 00001 f\r\n"
        out += b"trailer\n<< /Size 7 /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\n"
        out += b"startxref\n%d\n%%%%EOF\n" % first_xref
        for k, n in enumerate(range(10, 15)):
            at = entries_at + 20 * k
            out[at:at + 10] = b"%010d" % offsets[n]
        length = len(out)
    with open(path, "wb") as f:
        f.write(bytes(out))


# --- An encrypted file whose catalog lies in an object stream ---------------------------------

PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def make_encrypted_objstm(path):
    """RC4 40-bit (revision 2), empty user password, owner password "owner"; objects 1 to 3
    (the catalog among them) in object stream 4, which is encrypted as a whole."""
    import hashlib
    file_id = bytes.fromhex("0123456789abcdef0123456789abcdef")
    permissions = -4
    owner_key = hashlib.md5((b"owner" + PADDING)[:32]).digest()[:5]
    o_value = rc4(owner_key, PADDING)
    key = hashlib.md5(PADDING + o_value + (permissions & 0xFFFFFFFF).to_bytes(4, "little") + file_id).digest()[:5]
    u_value = rc4(key, PADDING)

    def object_key(n):
        return hashlib.md5(key + n.to_bytes(3, "little") + b"\x00\x00").digest()[:10]

    content = b"BT /F1 12 Tf 72 712 Td (Secret page) Tj ET\n"
    compressed = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Title (catalog title) >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Note (inside) >>",
    }
    index = b""
    body = b""
    for n in sorted(compressed):
        index += b"%d %d " % (n, len(body))
        body += compressed[n] + b"\n"
    objstm = rc4(object_key(4), zlib.compress(index + body))
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    offsets[4] = len(out)
    out += b"4 0 obj\n<< /Type /ObjStm /N 3 /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (
        len(index), len(objstm)) + objstm + b"\nendstream\nendobj\n"
    data = rc4(object_key(5), content)
    offsets[5] = len(out)
    out += b"5 0 obj\n<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj\n"
    offsets[6] = len(out)
    out += b"6 0 obj\n<< /Filter /Standard /V 1 /R 2 /Length 40 /O <%s> /U <%s> /P %d >>\nendobj\n" % (
        o_value.hex().encode(), u_value.hex().encode(), permissions)
    entries = [(0, 0, 255)] + [(2, 4, i) for i in range(3)] + [(1, offsets[4], 0), (1, offsets[5], 0),
                                                               (1, offsets[6], 0)]
    offsets[7] = len(out)
    entries.append((1, offsets[7], 0))
    stm = xref_stream_bytes(entries, (1, 4, 1))
    out += b"7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 1] /Root 1 0 R /Encrypt 6 0 R /ID [<%s> <%s>] /Length %d >>\n" % (
        file_id.hex().encode(), file_id.hex().encode(), len(stm))
    out += b"stream\n" + stm + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % offsets[7]
    with open(path, "wb") as f:
        f.write(bytes(out))


# --- Damage -------------------------------------------------------------------------------

def last_startxref(data):
    m = list(re.finditer(rb"startxref\s+(\d+)", data))[-1]
    return m, int(m.group(1))


def damage(kind, data):
    if kind == "wrong-startxref":
        m, value = last_startxref(data)
        return data[:m.start(1)] + b"%d" % (value + 7) + data[m.end(1):]
    if kind == "no-startxref":
        m, value = last_startxref(data)
        return data[:m.start()] + data[m.end():]
    if kind == "missing-xref":
        # The table goes; the trailer dictionary and startxref stay.
        start = data.rindex(b"xref\n0 ")
        end = data.index(b"trailer", start)
        return data[:start] + data[end:]
    if kind == "junk-before-header":
        return b"\x00garbage\r\n" * 30 + data
    if kind == "junk-after-header":
        # Bytes inserted after the header line: every offset of the table is wrong.
        cut = data.index(b"\n") + 1
        return data[:cut] + b"% inserted junk " * 8 + b"\n" + data[cut:]
    if kind == "truncated":
        # The end of the file is lost: no table, no trailer.
        return data[:int(len(data) * 0.85)]
    if kind == "duplicate-headers":
        # An incremental update without cross-reference section that rewrites object 10,
        # and a startxref that points nowhere, so the file must be scanned.
        m, value = last_startxref(data)
        newer = b"10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Rewritten true >>\nendobj\n"
        out = data[:m.start(1)] + b"%d" % (len(data) + 100000) + data[m.end(1):]
        return out + newer
    if kind == "prev-self":
        # The trailer's Prev names its own section.
        m, value = last_startxref(data)
        t = data.rindex(b"trailer")
        close = data.index(b">>", t)
        return data[:close] + b" /Prev %d " % value + data[close:]
    if kind == "wrong-offset-7":
        # The table entry of object 7 points at object 6.
        lines = data.split(b"\r\n")
        start = [i for i, l in enumerate(lines) if l.startswith(b"xref\n0 ") or l == b"0 13" or l.endswith(b"\n0 13")]
        x = data.rindex(b"xref\n0 ")
        table = data[x:]
        entries = re.findall(rb"(\d{10}) (\d{5}) ([nf])\r\n", table)
        six = entries[6][0]
        seven = entries[7][0]
        return data[:x] + table.replace(seven + b" 00000 n", six + b" 00000 n", 1)
    if kind == "stream-only-damaged":
        # A file whose only cross-reference data is a stream, with a startxref that
        # points nowhere: the scan must take the trailer values from the stream.
        m, value = last_startxref(data)
        return data[:m.start(1)] + b"%d" % (value + 3) + data[m.end(1):]
    if kind == "bad-length":
        # Stream 5 declares 10 bytes.
        i = data.index(b"5 0 obj\n<< /Length ")
        j = data.index(b" ", i + len(b"5 0 obj\n<< /Length "))
        return data[:i + len(b"5 0 obj\n<< /Length ")] + b"10" + data[j:]
    raise SystemExit("unknown damage " + kind)


DAMAGES = ["wrong-startxref", "no-startxref", "missing-xref", "junk-before-header", "junk-after-header",
           "truncated", "duplicate-headers", "prev-self", "wrong-offset-7", "stream-only-damaged", "bad-length"]


# --- Comparison with qpdf -------------------------------------------------------------------

PDFDOC = {0x18: 0x02D8, 0x19: 0x02C7, 0x1A: 0x02C6, 0x1B: 0x02D9, 0x1C: 0x02DD, 0x1D: 0x02DB, 0x1E: 0x02DA,
          0x1F: 0x02DC, 0x80: 0x2022, 0x81: 0x2020, 0x82: 0x2021, 0x83: 0x2026, 0x84: 0x2014, 0x85: 0x2013,
          0x86: 0x0192, 0x87: 0x2044, 0x88: 0x2039, 0x89: 0x203A, 0x8A: 0x2212, 0x8B: 0x2030, 0x8C: 0x201E,
          0x8D: 0x201C, 0x8E: 0x201D, 0x8F: 0x2018, 0x90: 0x2019, 0x91: 0x201A, 0x92: 0x2122, 0x93: 0xFB01,
          0x94: 0xFB02, 0x95: 0x0141, 0x96: 0x0152, 0x97: 0x0160, 0x98: 0x0178, 0x99: 0x017D, 0x9A: 0x0131,
          0x9B: 0x0142, 0x9C: 0x0153, 0x9D: 0x0161, 0x9E: 0x017E, 0xA0: 0x20AC}


def text_forms(raw):
    forms = set()
    if raw[:2] == b"\xfe\xff":
        try:
            forms.add(raw[2:].decode("utf-16-be"))
        except UnicodeDecodeError:
            pass
    if raw[:2] == b"\xff\xfe":
        try:
            forms.add(raw[2:].decode("utf-16-le"))
        except UnicodeDecodeError:
            pass
    if raw[:3] == b"\xef\xbb\xbf":
        try:
            forms.add(raw[3:].decode("utf-8"))
        except UnicodeDecodeError:
            pass
    forms.add("".join(chr(PDFDOC.get(b, b)) for b in raw))
    return forms


def name_bytes(text):
    if text.startswith("n:"):
        text = text[2:]
        raw = bytearray()
        i = 0
        t = text.encode("utf-8", "surrogateescape")
        while i < len(t):
            if t[i:i + 1] == b"#" and i + 2 < len(t) + 1:
                raw.append(int(t[i + 1:i + 3], 16))
                i += 3
            else:
                raw.append(t[i])
                i += 1
        return bytes(raw)
    return text.encode("utf-8", "surrogateescape")


def same(ours, theirs, where, diffs):
    if isinstance(theirs, bool) or isinstance(ours, bool):
        if ours is not theirs:
            diffs.append("%s: %r != %r" % (where, ours, theirs))
        return
    if isinstance(theirs, (int, float)):
        if not isinstance(ours, (int, float)) or not math.isclose(float(ours), float(theirs), rel_tol=1e-9, abs_tol=1e-9):
            diffs.append("%s: %r != %r" % (where, ours, theirs))
        return
    if theirs is None:
        if ours is not None:
            diffs.append("%s: %r != null" % (where, ours))
        return
    if isinstance(theirs, str):
        if not isinstance(ours, str):
            diffs.append("%s: %r != %r" % (where, ours, theirs))
            return
        if theirs.startswith("b:") or theirs.startswith("u:"):
            if not ours.startswith("b:"):
                diffs.append("%s: %r != %r" % (where, ours, theirs))
                return
            raw = bytes.fromhex(ours[2:])
            if theirs.startswith("b:"):
                if raw != bytes.fromhex(theirs[2:]):
                    diffs.append("%s: %r != %r" % (where, ours, theirs))
            elif theirs[2:] not in text_forms(raw):
                diffs.append("%s: %r != %r" % (where, raw, theirs))
            return
        if theirs.startswith("/") or theirs.startswith("n:"):
            if name_bytes(ours) != name_bytes(theirs):
                diffs.append("%s: %r != %r" % (where, ours, theirs))
            return
        if ours != theirs:
            diffs.append("%s: %r != %r" % (where, ours, theirs))
        return
    if isinstance(theirs, list):
        if not isinstance(ours, list) or len(ours) != len(theirs):
            diffs.append("%s: %r != %r" % (where, ours, theirs))
            return
        for i, (a, b) in enumerate(zip(ours, theirs)):
            same(a, b, "%s[%d]" % (where, i), diffs)
        return
    if isinstance(theirs, dict):
        if not isinstance(ours, dict):
            diffs.append("%s: %r != %r" % (where, ours, theirs))
            return
        t = {k: v for k, v in theirs.items() if v is not None}
        o = {k: v for k, v in ours.items() if v is not None}
        if set(t) != set(o):
            diffs.append("%s: keys %s != %s" % (where, sorted(o), sorted(t)))
            return
        for k in t:
            same(o[k], t[k], "%s%s" % (where, k), diffs)
        return
    diffs.append("%s: unexpected %r" % (where, theirs))


def objects_of(document):
    objects = {}
    for part in document["qpdf"][1:]:
        for key, value in part.items():
            if key.startswith("obj:"):
                objects[key[4:]] = value
    return objects


def compare(ours_path, pdf_path, password=None):
    command = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=generalized"]
    if password:
        command.append("--password=" + password)
    command.append(pdf_path)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode not in (0, 3):
        print("qpdf failed: %s" % result.stderr.decode(errors="replace"))
        return 1
    theirs = objects_of(json.loads(result.stdout))
    with open(ours_path, "rb") as f:
        ours = objects_of(json.loads(f.read().decode("utf-8", "surrogateescape")))
    diffs = []
    missing = sorted(set(theirs) - set(ours))
    extra = sorted(set(ours) - set(theirs))
    if missing:
        diffs.append("missing objects: %s" % missing[:20])
    if extra:
        diffs.append("extra objects: %s" % extra[:20])
    for key in sorted(set(theirs) & set(ours)):
        t = theirs[key]
        o = ours[key]
        if "stream" in t:
            if "stream" not in o:
                diffs.append("%s: not a stream" % key)
                continue
            td = dict(t["stream"]["dict"])
            od = dict(o["stream"]["dict"])
            for k in ("/Length",):
                td.pop(k, None)
                od.pop(k, None)
            if "data" in t["stream"] and "/Filter" not in td:
                od.pop("/Filter", None)
                od.pop("/DecodeParms", None)
            same(od, td, key, diffs)
            if "data" in t["stream"]:
                if "data" not in o["stream"]:
                    diffs.append("%s: no data" % key)
                elif base64.b64decode(o["stream"]["data"]) != base64.b64decode(t["stream"]["data"]):
                    diffs.append("%s: data differs (%d != %d bytes)" % (
                        key, len(base64.b64decode(o["stream"]["data"])), len(base64.b64decode(t["stream"]["data"]))))
        else:
            if "value" not in o:
                diffs.append("%s: a stream" % key)
                continue
            same(o["value"], t["value"], key, diffs)
    for d in diffs[:40]:
        print(d)
    return 1 if diffs else 0


def main():
    command = sys.argv[1]
    if command == "base":
        make_base(sys.argv[2])
    elif command == "big":
        make_big(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 97)
    elif command == "hybrid":
        make_hybrid(sys.argv[2])
    elif command == "hybrid-update":
        make_hybrid_update(sys.argv[2])
    elif command == "hybrid-linearized":
        make_hybrid_linearized(sys.argv[2])
    elif command == "encrypted-objstm":
        make_encrypted_objstm(sys.argv[2])
    elif command == "damage":
        with open(sys.argv[3], "rb") as f:
            data = f.read()
        with open(sys.argv[4], "wb") as f:
            f.write(damage(sys.argv[2], data))
    elif command == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
