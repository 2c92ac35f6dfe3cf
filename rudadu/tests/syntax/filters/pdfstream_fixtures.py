#!/usr/bin/env python3
"""Writes a small PDF whose stream objects exercise the stream filters, for the tests
that compare our decoding with qpdf's.

Usage: pdfstream_fixtures.py OUTDIR
       pdfstream_fixtures.py OUTDIR encrypt NAME QPDF-ARGUMENTS... (up to the "--" that ends --encrypt)

The first form writes OUTDIR/streams.pdf and OUTDIR/manifest.tsv, one line per stream
object: object number, offset of the stream data, its length, expected ("ok" when qpdf
and we must both decode it, "fail" when neither may), and the stream dictionary as one
line of PDF syntax (without /Length).

The second form encrypts OUTDIR/streams.pdf with qpdf (stream data kept as it is) into
OUTDIR/enc-NAME.pdf and writes OUTDIR/enc-NAME.tsv: a line "id", the first /ID string in
hexadecimal; a line "encrypt", the /Encrypt dictionary as qpdf shows it; then one line
per stream as above, with "?" as expected and the dictionary as qpdf shows it.

The encoders here are written from the format descriptions, independent of the library.
"""

import base64
import os
import random
import re
import subprocess
import sys
import zlib


# ---------------------------------------------------------------------------
# Encoders

def enc_hex(data, _parms):
    text = data.hex().upper()
    # Lines of 64 digits and a blank now and then: white space is ignored.
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return ("\n".join(lines) + " >").encode("ascii")


def enc_a85(data, _parms):
    return base64.a85encode(data, wrapcol=72) + b"~>"


def enc_rl(data, _parms):
    out = bytearray()
    i = 0
    n = len(data)
    while i < n:
        run = 1
        while i + run < n and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 2:
            out.append(257 - run)
            out.append(data[i])
            i += run
            continue
        start = i
        while i < n and i - start < 128 and not (i + 1 < n and data[i + 1] == data[i]):
            i += 1
        if i == start:
            i += 1
        out.append(i - start - 1)
        out += data[start:i]
    out.append(128)
    return bytes(out)


def enc_lzw(data, parms):
    early = parms.get("EarlyChange", 1)
    out = bytearray()
    acc = 0
    nbits = 0
    table = {}
    # Codes emitted since the last clear code; the decoder adds a table entry for
    # every code after the first, which fixes the width of the next code.
    emitted = 0

    def width():
        dec_next = 258 + max(0, emitted - 1)
        w = 9
        while w < 12 and dec_next + early >= (1 << w):
            w += 1
        return w

    def emit(code, count=True):
        nonlocal acc, nbits, emitted
        w = width()
        acc = (acc << w) | code
        nbits += w
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)
        acc &= (1 << nbits) - 1
        if count:
            emitted += 1

    def reset():
        nonlocal table, emitted
        table = {bytes([i]): i for i in range(256)}
        emitted = 0

    reset()
    emit(256, count=False)
    next_code = 258
    w = b""
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        table[wc] = next_code
        next_code += 1
        w = bytes([c])
        if next_code >= 3000:
            # Well before the table is full: a clear code is allowed at any time.
            emit(table[w])
            emit(256, count=False)
            reset()
            next_code = 258
            w = b""
    if w:
        emit(table[w])
    emit(257, count=False)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def enc_flate(data, _parms):
    return zlib.compress(data, 6)


def predict(data, parms):
    predictor = parms.get("Predictor", 1)
    if predictor == 1:
        return data
    colors = parms.get("Colors", 1)
    bpc = parms.get("BitsPerComponent", 8)
    columns = parms.get("Columns", 1)
    row = (colors * bpc * columns + 7) // 8
    bpp = max(1, (colors * bpc + 7) // 8)
    out = bytearray()
    prev = bytes(row)
    rows = [data[i:i + row] for i in range(0, len(data), row)]
    for index, cur in enumerate(rows):
        if predictor == 2:
            if bpc == 8:
                line = bytearray(cur)
                for i in range(len(cur) - 1, colors - 1, -1):
                    line[i] = (cur[i] - cur[i - colors]) & 0xFF
                out += line
            elif bpc == 16:
                line = bytearray(cur)
                step = colors * 2
                for i in range(len(cur) - 2, step - 1, -2):
                    v = (cur[i] << 8 | cur[i + 1]) - (cur[i - step] << 8 | cur[i - step + 1])
                    v &= 0xFFFF
                    line[i] = v >> 8
                    line[i + 1] = v & 0xFF
                out += line
            else:
                raise ValueError("TIFF predictor depth")
            continue
        # PNG: the type of each row cycles through the five filters.
        ftype = index % 5 if predictor == 15 else predictor - 10
        cur = cur + bytes(row - len(cur)) if len(cur) < row else cur
        line = bytearray([ftype])
        for i in range(row):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 0:
                p = 0
            elif ftype == 1:
                p = a
            elif ftype == 2:
                p = b
            elif ftype == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line.append((cur[i] - p) & 0xFF)
        out += line
        prev = cur
    return bytes(out)


ENCODERS = {
    "ASCIIHexDecode": enc_hex, "AHx": enc_hex,
    "ASCII85Decode": enc_a85, "A85": enc_a85,
    "RunLengthDecode": enc_rl, "RL": enc_rl,
    "LZWDecode": enc_lzw, "LZW": enc_lzw,
    "FlateDecode": enc_flate, "Fl": enc_flate,
}


def pdf_value(v):
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        return v  # already PDF syntax (names)
    if isinstance(v, dict):
        return "<<" + " ".join("/%s %s" % (k, pdf_value(x)) for k, x in v.items()) + ">>"
    if isinstance(v, list):
        return "[" + " ".join(pdf_value(x) for x in v) + "]"
    raise TypeError(v)


def encode_chain(data, filters):
    """filters: list of (name, parms) in decoding order; encodes in reverse."""
    for name, parms in reversed(filters):
        parms = parms or {}
        if name in ("LZWDecode", "LZW", "FlateDecode", "Fl"):
            data = predict(data, parms)
        data = ENCODERS[name](data, parms)
    return data


# ---------------------------------------------------------------------------
# Cases

def sample_data():
    rnd = random.Random(1234)
    text = (b"BT /F1 12 Tf 72 712 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n" * 40)
    image = bytes((x * 7 + y * 3) & 0xFF for y in range(32) for x in range(30))
    noise = bytes(rnd.getrandbits(8) for _ in range(5000))
    runs = b"".join(bytes([rnd.getrandbits(8)]) * rnd.randint(1, 300) for _ in range(200))
    big = bytes(rnd.choice(b"abcdefgh \n") for _ in range(150000))
    return text, image, noise, runs, big


def build_cases():
    text, image, noise, runs, big = sample_data()
    cases = []  # (dict entries text, raw bytes, expected)

    def chain(filters, data, form="auto", expected="ok"):
        raw = encode_chain(data, filters)
        names = ["/" + f for f, _ in filters]
        parms = [p for _, p in filters]
        if form == "auto":
            form = "single" if len(filters) == 1 else "array"
        entries = ""
        if form == "single":
            entries = "/Filter " + names[0]
            if parms[0]:
                entries += " /DecodeParms " + pdf_value(parms[0])
        else:
            entries = "/Filter [" + " ".join(names) + "]"
            if any(parms):
                entries += " /DecodeParms " + pdf_value([p if p else None for p in parms])
        cases.append((entries, raw, expected))

    # The document's metadata (object 3, named by the catalog) and a page's metadata:
    # with clear-text metadata only the first stays unencrypted.
    xmp = b"<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>"
    cases.append(("/Type /Metadata /Subtype /XML", xmp, "ok"))
    cases.append(("/Type /Metadata /Subtype /XML", xmp + b" ", "ok"))
    cases.append(("", text, "ok"))  # no filter
    for name in ("ASCIIHexDecode", "ASCII85Decode", "RunLengthDecode", "LZWDecode", "FlateDecode"):
        for data in (text, noise, runs, b"", b"x"):
            chain([(name, None)], data)
    chain([("FlateDecode", None)], big)
    chain([("LZWDecode", None)], big)
    chain([("LZWDecode", {"EarlyChange": 0})], noise)
    chain([("LZWDecode", {"EarlyChange": 0})], text)
    # Predictors over Flate and LZW.
    for predictor in (2, 10, 11, 12, 13, 14, 15):
        chain([("FlateDecode", {"Predictor": predictor, "Columns": 30})], image)
    chain([("FlateDecode", {"Predictor": 15, "Colors": 3, "Columns": 10})], image)
    chain([("FlateDecode", {"Predictor": 12, "Colors": 2, "BitsPerComponent": 16, "Columns": 5})], image[:600])
    chain([("FlateDecode", {"Predictor": 15, "Colors": 1, "BitsPerComponent": 4, "Columns": 60})], image)
    chain([("FlateDecode", {"Predictor": 15, "Colors": 1, "BitsPerComponent": 1, "Columns": 240})], image)
    chain([("FlateDecode", {"Predictor": 2, "Colors": 3, "Columns": 10})], image)
    chain([("FlateDecode", {"Predictor": 2, "Colors": 1, "BitsPerComponent": 16, "Columns": 15})], image)
    chain([("LZWDecode", {"Predictor": 12, "Columns": 30})], image)
    chain([("FlateDecode", {"Predictor": 1, "Columns": 30})], image)
    chain([("FlateDecode", {"Predictor": 12, "Columns": 7})], noise)  # last row partial
    # Chains, with null and dictionary entries in DecodeParms.
    chain([("ASCIIHexDecode", None), ("FlateDecode", {"Predictor": 12, "Columns": 4})], image[:400])
    chain([("ASCII85Decode", None), ("FlateDecode", None)], text)
    chain([("ASCII85Decode", None), ("LZWDecode", {"EarlyChange": 0}), ("RunLengthDecode", None)], runs)
    chain([("FlateDecode", None), ("FlateDecode", None), ("ASCIIHexDecode", None)], noise[:700])
    chain([("FlateDecode", None)], text, form="array")
    # Abbreviated names in an ordinary stream.
    chain([("AHx", None), ("Fl", {"Predictor": 12, "Columns": 5})], image[:500])
    chain([("A85", None), ("LZW", None), ("RL", None)], runs)
    # A parameters array with a null for the filter that has no parameters.
    raw = encode_chain(text, [("FlateDecode", None)])
    cases.append(("/Filter [/FlateDecode] /DecodeParms [null]", raw, "ok"))
    # An empty filter array decodes to the raw data.
    cases.append(("/Filter []", text[:300], "ok"))
    # Malformed encoded data that both decoders end early on.
    cases.append(("/Filter /ASCIIHexDecode", b"48656C6C6F>trailing junk", "ok"))
    cases.append(("/Filter /ASCIIHexDecode", b"48 65 6c 6C 6>", "ok"))
    cases.append(("/Filter /ASCII85Decode", base64.a85encode(b"Hello, world!") + b"~>junk", "ok"))
    cases.append(("/Filter /FlateDecode", zlib.compress(noise)[:-100], "ok"))
    cases.append(("/Filter /FlateDecode", zlib.compress(text) + b"junk after the end", "ok"))
    # Unknown and not decodable here: both refuse.
    cases.append(("/Filter /Foo", b"whatever", "fail"))
    cases.append(("/Filter [/FlateDecode /Foo]", zlib.compress(b"abc"), "fail"))
    return cases


def qpdf_show(path, what):
    return subprocess.run(["qpdf", "--show-object=" + what, path], check=True,
                          capture_output=True).stdout.decode("latin-1")


def encrypt(outdir, name, arguments):
    source = os.path.join(outdir, "streams.pdf")
    target = os.path.join(outdir, "enc-%s.pdf" % name)
    subprocess.run(["qpdf"] + arguments + ["--", "--object-streams=disable",
                    "--preserve-unreferenced", "--stream-data=preserve", source, target], check=True)
    trailer = qpdf_show(target, "trailer")
    data = open(target, "rb").read()
    # The ID from the file itself: qpdf writes it in hex, but shows a random ID that happens to
    # hold six printable bytes in a row as a literal string.
    lines = ["id\t" + re.findall(rb"/ID \[<([0-9a-fA-F]*)>", data)[-1].decode("ascii")]
    encrypt_num = re.search(r"/Encrypt (\d+) 0 R", trailer).group(1)
    lines.append("encrypt\t" + qpdf_show(target, encrypt_num).strip())
    for match in re.finditer(rb"(?m)^(\d+) 0 obj\b", data):
        num = int(match.group(1))
        end = data.find(b"endobj", match.end())
        at = data.find(b"stream", match.end(), end)
        if at < 0 or num == int(encrypt_num):
            continue
        at += len(b"stream")
        at += 2 if data[at:at + 2] == b"\r\n" else 1
        shown = qpdf_show(target, str(num))
        dictionary = shown[shown.index("<<"):].strip()
        length = int(re.search(r"/Length (\d+)", dictionary).group(1))
        dictionary = re.sub(r"\s*/Length \d+", "", dictionary)
        lines.append("%d\t%d\t%d\t?\t%s" % (num, at, length, dictionary))
    with open(os.path.join(outdir, "enc-%s.tsv" % name), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    outdir = sys.argv[1]
    if len(sys.argv) > 3 and sys.argv[2] == "encrypt":
        encrypt(outdir, sys.argv[3], sys.argv[4:])
        return
    os.makedirs(outdir, exist_ok=True)
    cases = build_cases()
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    manifest = []
    first = 3
    offsets[1] = len(out)
    out += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>\nendobj\n"
    offsets[2] = len(out)
    out += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    for index, (entries, raw, expected) in enumerate(cases):
        num = first + index
        offsets[num] = len(out)
        dict_text = "<< " + entries + (" " if entries else "") + ">>"
        head = "%d 0 obj\n<< %s%s/Length %d >>\nstream\n" % (num, entries, " " if entries else "", len(raw))
        out += head.encode("latin-1")
        data_offset = len(out)
        out += raw + b"\nendstream\nendobj\n"
        manifest.append("%d\t%d\t%d\t%s\t%s" % (num, data_offset, len(raw), expected, dict_text))
    count = first + len(cases)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for num in range(1, count):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(os.path.join(outdir, "streams.pdf"), "wb") as f:
        f.write(out)
    with open(os.path.join(outdir, "manifest.tsv"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
