#!/usr/bin/python3
"""Makes the hostile inputs too large to keep, or cheapest to make on the spot, into a folder:

  scripts/make_hostile_inputs.py OUT_DIR

then scripts/hostile_check.sh BUILD_DIR OUT_DIR runs them through every engine. Needs
opj_compress (libopenjp2-tools) for the tiled JPEG 2000 image.

- pdf-filter-chain-png-columns-2e26.pdf: a page content stream under LZW with a PNG
  predictor of 2^26 columns, two CCITT fax filters and ASCIIHex, over 18 bytes of data;
  pdfstreamdecode_png_columns_2e26.bin is the same chain as a stream-decode fuzz input.
- pdf-image-png-columns-2e26.pdf: an image with that predictor.
- pdf-jpx-65535-tiles.pdf: a 4080 x 4112 JPEG 2000 image in 65,535 tiles of 16 x 16.
- pdf-jpx-claims-65535-tile-rows.pdf: a codestream declaring 65535 x 65535 in 65,535 tile rows.
- ref_chain_dict_1m.pdf, ref_chain_array_1m.pdf: a million objects, each referring to the
  next from a dictionary (an array), hung from the page.
- pagetree-cycle-*.pdf: a node among its own Kids, a kid whose Kids holds its parent, a loop
  three nodes deep, a loop met only past page 1; every engine that fails names the cycle.
- encrypt-v4-r2.pdf (a standard handler whose /R does not go with its /V), encrypt-missing.pdf
  (/Encrypt naming no object: read as not encrypted), ccitt-columns-2e31.pdf (an image of
  /Columns 2147483647), objstm-flate-bomb.pdf (an object stream inflating past its bound),
  tiff-65536-pages.tif: failures that must name their cause.
- png-32768x32768-gray.png (1 MB whose IDAT inflates to 1 GiB), tounicode-1e5-full-ranges.pdf
  (12 KB of ToUnicode map, 10^5 ranges over every code; also under a Type0 font),
  runlength-under-flate-64gib.pdf (1 MB of RunLength runs under Flate, 64 GiB decoded): work
  that must stay bounded by the data present. Their bounds are 5 s and 500 MB in the
  sanitizer build (hostile_check.sh BUILD_DIR OUT_DIR 5 500): the object-stream bomb holds
  its 256 MiB bound in memory, and a PDF/A conversion reads the 1.1 GB the RunLength chain
  may make twice.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def pdf(objs, path):
    # objs: list of bytes bodies, object i+1
    b = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offs = []
    for i, body in enumerate(objs):
        offs.append(len(b))
        b += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    x = len(b)
    b += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offs:
        b += b"%010d 00000 n \n" % o
    b += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    open(path, "wb").write(b)

def stream(d, data):
    return b"<< " + d + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"

def lzw(data):
    # 9-bit codes only: clear, literals, end (short inputs never reach 10 bits).
    codes = [256] + list(data) + [257]
    bits = "".join(format(c, "09b") for c in codes)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

# The 39-byte filter chain: the stream-decode fuzz target's input form.
data = lzw(b"\x02" + b"0123456789abc")
assert len(data) == 18, len(data)
seed = bytes([4, 6, 2, 0, 3, 244, 13, 0, 0, 0, 0, 13, 0, 0, 0, 0, 1, 0, 0, 0, 0]) + data
assert len(seed) == 39
open(os.path.join(out, "pdfstreamdecode_png_columns_2e26.bin"), "wb").write(seed)
chain = (b"/Filter [/LZWDecode /CCITTFaxDecode /CCITTFaxDecode /ASCIIHexDecode] "
         b"/DecodeParms [<< /Predictor 10 /Colors 1 /BitsPerComponent 8 /Columns 67108864 /EarlyChange 0 >> null null null]")
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>",
     stream(chain, data)], os.path.join(out, "pdf-filter-chain-png-columns-2e26.pdf"))
# The same chain under an image.
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>",
     stream(b"", b"q 100 0 0 100 50 50 cm /Im1 Do Q"),
     stream(b"/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            b"/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 67108864 >>", data)],
    os.path.join(out, "pdf-image-png-columns-2e26.pdf"))

# References a million deep: a dictionary chain and an array chain, hung from the page.
def chain_pdf(path, n, array):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Chain 4 0 R >>"]
    for i in range(n):
        nxt = 4 + i + 1
        if i == n - 1:
            objs.append(b"null")
        elif array:
            objs.append(b"[%d 0 R]" % nxt)
        else:
            objs.append(b"<< /Next %d 0 R >>" % nxt)
    pdf(objs, path)
chain_pdf(os.path.join(out, "ref_chain_dict_1m.pdf"), 1000000, False)
chain_pdf(os.path.join(out, "ref_chain_array_1m.pdf"), 1000000, True)

# JPEG 2000: a codestream declaring 65535 x 65535 in 65,535 tile rows (a tile height of 1).
def siz_cod_qcd(w, h, tw, th):
    siz = b"\xff\x51" + struct.pack(">HHIIIIIIIIH", 41, 0, w, h, 0, 0, tw, th, 0, 0, 1) + b"\x07\x01\x01"
    cod = b"\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01"
    qcd = b"\xff\x5c\x00\x13\x40" + b"\x48" * 16
    return siz + cod + qcd
tile0 = b"\xff\x90\x00\x0a\x00\x00\x00\x00\x00\x16\x00\x01\xff\x93" + b"\x00" * 8
declared = b"\xff\x4f" + siz_cod_qcd(65535, 65535, 65535, 1) + tile0 + b"\xff\xd9"
open(os.path.join(out, "jpx_claims_65535_tile_rows.j2k"), "wb").write(declared)
def jpx_pdf(path, w, h, cs):
    pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
         stream(b"", b"q 612 0 0 792 0 0 cm /Im Do Q"),
         stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /JPXDecode" % (w, h), cs)], path)
jpx_pdf(os.path.join(out, "pdf-jpx-claims-65535-tile-rows.pdf"), 65535, 65535, declared)
# Real tiles: 4080 x 4112 in tiles of 16 x 16, 255 x 257 = 65,535 of them.
with tempfile.TemporaryDirectory() as t:
    w, h = 4080, 4112
    row = bytes((x * 7) & 0xFF for x in range(w))
    with open(t + "/in.pgm", "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (w, h))
        for y in range(h):
            f.write(row[y % 97:] + row[:y % 97])
    subprocess.run(["opj_compress", "-i", t + "/in.pgm", "-o", t + "/t.j2k", "-t", "16,16", "-n", "1", "-r", "16"],
                   check=True, stdout=subprocess.DEVNULL)
    cs = open(t + "/t.j2k", "rb").read()
open(os.path.join(out, "jpx_65535_tiles.j2k"), "wb").write(cs)
jpx_pdf(os.path.join(out, "pdf-jpx-65535-tiles.pdf"), 4080, 4112, cs)

# Page-tree cycles: the tree is cut where a node repeats.
text_page = b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"
text_content = stream(b"", b"BT /F1 12 Tf 20 100 Td (Hello) Tj ET")
helvetica = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
pdf([catalog, b"<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>", text_page % 2, text_content, helvetica],
    os.path.join(out, "pagetree-cycle-own-kid.pdf"))
pdf([catalog, b"<< /Type /Pages /Kids [6 0 R] /Count 2 >>", text_page % 6, text_content, helvetica,
     b"<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 2 >>"],
    os.path.join(out, "pagetree-cycle-kid-lists-parent.pdf"))
pdf([catalog, b"<< /Type /Pages /Kids [6 0 R] /Count 2 >>", text_page % 8, text_content, helvetica,
     b"<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 2 >>",
     b"<< /Type /Pages /Parent 6 0 R /Kids [8 0 R] /Count 2 >>",
     b"<< /Type /Pages /Parent 7 0 R /Kids [3 0 R 6 0 R] /Count 2 >>"],
    os.path.join(out, "pagetree-cycle-deep.pdf"))
pdf([catalog, b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>", text_page % 2, text_content, helvetica,
     b"<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 2 0 R] /Count 2 >>", text_page % 6],
    os.path.join(out, "pagetree-cycle-past-page-1.pdf"))

# Deflate data of a chunk repeated count times, made from one block repeated (fast to make).
def repeated_deflate(chunk, count):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH)
    tail = c.flush(zlib.Z_FINISH)
    adler = 1
    for _ in range(count):
        adler = zlib.adler32(chunk, adler)
    return b"\x78\xda" + block * count + tail + struct.pack(">I", adler)

text_id = b"/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] "
def pdf_trailer(objs, path, extra):
    b = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offs = []
    for i, body in enumerate(objs):
        offs.append(len(b))
        b += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    x = len(b)
    b += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offs:
        b += b"%010d 00000 n \n" % o
    b += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, extra, x)
    open(path, "wb").write(b)
text_objs = [catalog, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", text_page % 2, text_content, helvetica]
pdf_trailer(text_objs + [b"<< /Filter /Standard /V 4 /R 2 /Length 128 /P -4 /O <" + b"00" * 32 + b"> /U <" +
                         b"00" * 32 + b"> >>"], os.path.join(out, "encrypt-v4-r2.pdf"), b"/Encrypt 6 0 R " + text_id)
pdf_trailer(text_objs, os.path.join(out, "encrypt-missing.pdf"), b"/Encrypt 99 0 R " + text_id)
pdf([catalog, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
     stream(b"", b"q 100 0 0 100 50 50 cm /Im Do Q"),
     stream(b"/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 1 "
            b"/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 2147483647 /Rows 64 >>", b"\x00" * 64)],
    os.path.join(out, "ccitt-columns-2e31.pdf"))

# An object stream whose objects are followed by 1 GiB of spaces (refused past 256 MiB).
def objstm_bomb(path):
    index = b""
    body = b""
    for i, o in enumerate([b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", text_page % 2]):
        index += b"%d %d " % (i + 2, len(body))
        body += o + b" "
    head = index + body
    c = zlib.compressobj(9)
    z = c.compress(head) + c.flush(zlib.Z_FULL_FLUSH)
    spaces = repeated_deflate(b" " * (1 << 20), 1024)
    adler = zlib.adler32(head)
    for _ in range(1024):
        adler = zlib.adler32(b" " * (1 << 20), adler)
    z += spaces[2:-4] + struct.pack(">I", adler)
    b = bytearray(b"%PDF-1.7\n")
    o1 = len(b)
    b += b"1 0 obj\n" + catalog + b"\nendobj\n"
    o4 = len(b)
    b += b"4 0 obj\n" + stream(b"/Type /ObjStm /N 2 /First %d /Filter /FlateDecode" % len(index), z) + b"\nendobj\n"
    o5 = len(b)
    o6 = len(b)
    b += b"5 0 obj\n" + stream(b"", b"BT /F1 12 Tf 20 100 Td (Hello) Tj ET") + b"\nendobj\n"
    o6 = len(b)
    b += b"6 0 obj\n" + helvetica + b"\nendobj\n"
    o7 = len(b)
    rows = [(0, 0, 65535), (1, o1, 0), (2, 4, 0), (2, 4, 1), (1, o4, 0), (1, o5, 0), (1, o6, 0), (1, o7, 0)]
    data = b"".join(struct.pack(">BIH", *r) for r in rows)
    b += b"7 0 obj\n" + stream(b"/Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R", data) + b"\nendobj\n"
    b += b"startxref\n%d\n%%%%EOF\n" % o7
    open(path, "wb").write(b)
objstm_bomb(os.path.join(out, "objstm-flate-bomb.pdf"))

# 65,536 directories (one page more than a TIFF may hold): 1 x 1 bilevel pages.
def tiff_pages(n):
    entries = [(256, 3, 1), (257, 3, 1), (258, 3, 1), (259, 3, 1), (262, 3, 1), (273, 4, None), (278, 3, 1), (279, 4, 1)]
    size = 2 + len(entries) * 12 + 4
    data_at = 8 + n * size
    b = bytearray(b"II*\x00" + struct.pack("<I", 8))
    for i in range(n):
        b += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            value = data_at if value is None else value
            b += struct.pack("<HHIHH", tag, kind, 1, value, 0) if kind == 3 else struct.pack("<HHII", tag, kind, 1, value)
        b += struct.pack("<I", 8 + (i + 1) * size if i + 1 < n else 0)
    return bytes(b + b"\x00")
open(os.path.join(out, "tiff-65536-pages.tif"), "wb").write(tiff_pages(65536))

# A legal PNG header of 32768 x 32768 gray pixels over 1 MB of IDAT that inflates to 1 GiB.
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
side = 32768
idat = repeated_deflate(b"\x00" * (side + 1) * 8, side // 8)
open(os.path.join(out, "png-32768x32768-gray.png"), "wb").write(
    b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)) +
    png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))

# A ToUnicode map of 10^5 lines, each a range over every two-byte code (12 KB compressed).
lines = b"<0000> <FFFF> <0041>\n" * 100
cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
        (b"100 beginbfrange\n" + lines + b"endbfrange\n") * 1000 +
        b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
tounicode = stream(b"/Filter /FlateDecode", zlib.compress(cmap, 9))
pdf([catalog, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", text_page % 2, text_content,
     b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>", tounicode],
    os.path.join(out, "tounicode-1e5-full-ranges.pdf"))
pdf([catalog, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", text_page % 2,
     stream(b"", b"BT /F1 12 Tf 20 100 Td <00410042> Tj ET"),
     b"<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [7 0 R] "
     b"/ToUnicode 6 0 R >>", tounicode,
     b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica "
     b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>"],
    os.path.join(out, "tounicode-1e5-full-ranges-type0.pdf"))

# 1 MB of RunLength runs of 128 under Flate: 1 GiB of runs, 64 GiB decoded.
pdf([catalog, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", text_page % 2,
     stream(b"/Filter [/FlateDecode /RunLengthDecode]", repeated_deflate(b"\x81\x00" * (1 << 19), 1024)), helvetica],
    os.path.join(out, "runlength-under-flate-64gib.pdf"))
