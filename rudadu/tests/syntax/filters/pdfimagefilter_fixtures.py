#!/usr/bin/env python3
"""PDFs with fax and JPEG images, for the image-filter tests of the factory.

  pdfimagefilter_fixtures.py DIR

Each PDF in DIR has one page exactly as large as its image at 72 dpi, so that a
renderer at 72 dpi puts one image sample on one pixel. DIR/index has a line per image:

  pdf kind where width height components rows

kind is "ccitt" or "dct"; where is "obj N" for an image XObject (object N) or
"inline OFFSET LENGTH DICTFILE" for an inline image, whose data lies at that offset of
the file (the page's content stream is unfiltered) and whose dictionary, with the
abbreviated keys and names of inline images, is in DICTFILE; rows is the file with the samples the image must decode to (made by libtiff's
tiffcp -c none, by djpeg -pnm of the raw stream data qpdf gives, or "-" where only the
renderers judge); components is what the decoded samples hold per pixel.

Fax strips come from tiffcp (G3 1D and 2D, with fill bits, G4), from fax2tiff (raw G3
data re-coded as G3 1D and G4) and from Pillow's tiff_ccitt (modified
Huffman); JPEG data from cjpeg (gray, 4:2:0, 4:4:4, progressive, restart intervals,
arithmetic coding).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "duzuru", "tests", "filters"))
import ruvfilterccitt_peer as fax  # noqa: E402


def write_pdf(path, width, height, content, xobject=None):
    """A one-page PDF; xobject is (dictionary text, data) of /Im0 or None."""
    objects = []
    objects.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    resources = b"<< >>"
    if xobject is not None:
        resources = b"<< /XObject << /Im0 5 0 R >> >>"
    objects.append(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents 4 0 R >>"
                   % (width, height, resources))
    objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    if xobject is not None:
        dictionary, data = xobject
        objects.append(b"<< /Type /XObject /Subtype /Image " + dictionary.encode() + b" /Length %d >>\nstream\n"
                       % len(data) + data + b"\nendstream")
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    content_offset = None
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        head = b"%d 0 obj\n" % number
        if number == 4:
            content_offset = len(out) + len(head) + body.index(b"stream\n") + len(b"stream\n")
        out += head + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)
    return content_offset


def draw(width, height):
    return b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (width, height)


class Index:
    def __init__(self, directory):
        self.directory = directory
        self.lines = []

    def xobject(self, name, kind, width, height, components, dictionary, data, rows):
        write_pdf(os.path.join(self.directory, name + ".pdf"), width, height, draw(width, height),
                  (dictionary, data))
        self.lines.append("%s.pdf %s obj 5 %d %d %d %s" % (name, kind, width, height, components, rows))

    def inline(self, name, kind, width, height, components, short_dictionary, data, rows):
        head = b"q %d 0 0 %d 0 0 cm BI %s ID " % (width, height, short_dictionary.encode())
        content = head + data + b"\nEI Q"
        offset = write_pdf(os.path.join(self.directory, name + ".pdf"), width, height, content)
        with open(os.path.join(self.directory, name + ".dict"), "w") as f:
            f.write("<< %s >>" % short_dictionary)
        self.lines.append("%s.pdf %s inline %d %d %s.dict %d %d %d %s"
                          % (name, kind, offset + len(head), len(data), name, width, height, components, rows))

    def write(self):
        with open(os.path.join(self.directory, "index"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


def invert(data, width):
    """The rows with every pixel inverted; the spare bits of each row stay 0."""
    stride = (width + 7) // 8
    last = (0xFF00 >> (width % 8 or 8)) & 0xFF
    out = bytearray(b ^ 0xFF for b in data)
    for i in range(stride - 1, len(out), stride):
        out[i] &= last
    return bytes(out)


def ccitt(index, directory):
    faxdir = os.path.join(directory, "fax")
    os.makedirs(faxdir, exist_ok=True)
    fax.make(faxdir)
    pages = []
    with open(os.path.join(faxdir, "index")) as f:
        for line in f:
            name, width, height = line.split()
            pages.append((name, int(width), int(height)))
    modes = [("g4", "/K -1"), ("g3:1d", "/K 0 /EndOfLine true"), ("g3:2d", "/K 1 /EndOfLine true"),
             ("g3:2d:fill", "/K 8 /EndOfLine true /EncodedByteAlign true")]
    for name, width, height in pages:
        if width < 8:
            continue  # a one-pixel page is too narrow for the renderers
        for mode, parms in modes:
            base = os.path.join(faxdir, "%s.%s" % (name, mode))
            with open(base + ".strip", "rb") as f:
                strip = f.read()
            rows = base + ".rows"  # 1 = black, as tiffcp decodes min-is-white
            inverted = base + ".inverted"
            with open(rows, "rb") as f, open(inverted, "wb") as g:
                g.write(invert(f.read(), width))
            tag = "%s-%s" % (name, mode.replace(":", "-"))
            image = "/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1" % (width, height)
            # BlackIs1 with an inverted Decode: the samples are the strip's bits.
            index.xobject(tag + "-black1", "ccitt", width, height, 1,
                          "%s /Decode [1 0] /Filter /CCITTFaxDecode /DecodeParms << %s /Columns %d /BlackIs1 true >>"
                          % (image, parms, width), strip, rows)
            # The default: 0 is black.
            index.xobject(tag + "-default", "ccitt", width, height, 1,
                          "%s /Filter /CCITTFaxDecode /DecodeParms << %s /Columns %d >>" % (image, parms, width),
                          strip, inverted)
            # No end-of-block marker expected: the rows are counted, from Rows or the height.
            index.xobject(tag + "-rows", "ccitt", width, height, 1,
                          "%s /Filter [/CCITTFaxDecode] /DecodeParms [<< %s /Columns %d /EndOfBlock false /Rows %d >>]"
                          % (image, parms, width, height), strip, inverted)
            index.xobject(tag + "-height", "ccitt", width, height, 1,
                          "%s /Filter /CCITTFaxDecode /DecodeParms << %s /Columns %d /EndOfBlock false >>"
                          % (image, parms, width), strip, inverted)
            if name == "narrow":
                short = "/W %d /H %d /CS /G /BPC 1 /F /CCF /DP << %s /Columns %d >>" % (width, height, parms, width)
                index.inline(tag + "-inline", "ccitt", width, height, 1, short, strip, inverted)

    # Modified Huffman (TIFF compression 2): byte-aligned rows, no EOL, no end marker.
    name, width, height = "a4", 1728, 48
    mh_image = "/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1" % (width, height)
    mh_parms = "/K 0 /Columns %d /EncodedByteAlign true /EndOfBlock false /Rows %d" % (width, height)
    sources = []
    try:
        subprocess.run(["/usr/bin/python3", "-c", PIL_CCITT, os.path.join(faxdir, "a4.rows"), str(width), str(height),
                        os.path.join(faxdir, "a4.pil.tif")], check=True, stderr=subprocess.DEVNULL)
        sources.append(("pil", os.path.join(faxdir, "a4.pil.tif")))
    except (OSError, subprocess.CalledProcessError):
        pass  # Pillow without libtiff: the other producers remain
    # fax2tiff re-codes raw G3 data (tiffcp's 1D strip) as modified Huffman and as G4.
    raw = os.path.join(faxdir, "a4.g3:1d.strip")
    for flag, tag in (("-7", "fax2tiff-g3"), ("-8", "fax2tiff-g4")):
        target = os.path.join(faxdir, "a4.%s.tif" % tag)
        subprocess.run(["fax2tiff", "-1", "-M", "-X", str(width), "-o", target, flag, raw], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sources.append((tag, target))
    for tag, path in sources:
        # One strip, bits in PDF's order (fax2tiff writes the least significant bit first).
        single = path + ".strip.tif"
        fax.tiffcp(["-f", "msb2lsb", "-r", str(height), path, single])
        compression = tiff_compression(single)
        strip = fax.read_strip(single)
        # libtiff decodes white runs to 0 bits whatever the photometric; the filter's
        # default gives black runs as 0.
        fax.tiffcp(["-c", "none", "-r", str(height), single, single + ".none.tif"])
        expected = os.path.join(faxdir, "a4.%s.rows" % tag)
        with open(expected, "wb") as f:
            f.write(invert(fax.read_strip(single + ".none.tif"), width))
        parms = {2: mh_parms, 3: "/K 0 /EndOfLine true /Columns %d" % width, 4: "/K -1 /Columns %d" % width}
        index.xobject("a4-" + tag, "ccitt", width, height, 1,
                      "%s /Filter /CCITTFaxDecode /DecodeParms << %s >>" % (mh_image, parms[compression]), strip,
                      expected)


# Pillow writes a '1' image (1 = white) with its libtiff's modified Huffman coder.
PIL_CCITT = """
import sys
from PIL import Image
rows, width, height, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = bytes(b ^ 0xFF for b in open(rows, 'rb').read())
Image.frombytes('1', (width, height), data).save(target, compression='tiff_ccitt')
"""


def tiff_compression(path):
    import struct
    with open(path, "rb") as f:
        blob = f.read()
    endian = "<" if blob[:2] == b"II" else ">"
    (ifd,) = struct.unpack(endian + "I", blob[4:8])
    (count,) = struct.unpack(endian + "H", blob[ifd:ifd + 2])
    for i in range(count):
        tag, typ = struct.unpack(endian + "HH", blob[ifd + 2 + 12 * i: ifd + 6 + 12 * i])
        if tag == 259:
            return struct.unpack(endian + "H", blob[ifd + 10 + 12 * i: ifd + 12 + 12 * i])[0]
    return 1


def picture(width, height, components):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(components):
                data.append((x * (3 + c) + y * (5 - c) + ((x // 9 + y // 7) % 2) * 90) & 0xFF)
    return bytes(data)


def pnm(width, height, components, data):
    return b"P%d\n%d %d\n255\n" % (5 if components == 1 else 6, width, height) + data


def pnm_samples(blob):
    fields = []
    i = 2
    while len(fields) < 3:
        while blob[i:i + 1].isspace():
            i += 1
        j = i
        while blob[j:j + 1].isdigit():
            j += 1
        fields.append(int(blob[i:j]))
        i = j
    return blob[i + 1:]


def dct(index, directory):
    jpegdir = os.path.join(directory, "jpeg")
    os.makedirs(jpegdir, exist_ok=True)
    width, height = 75, 43
    cases = [("gray", 1, ["-grayscale", "-quality", "80"]), ("420", 3, ["-sample", "2x2", "-quality", "60"]),
             ("444", 3, ["-sample", "1x1"]), ("progressive", 3, ["-progressive"]),
             ("restart", 3, ["-restart", "1"]), ("arithmetic", 3, ["-arithmetic"])]
    for name, components, options in cases:
        source = os.path.join(jpegdir, name + ".pnm")
        with open(source, "wb") as f:
            f.write(pnm(width, height, 3, picture(width, height, 3)))
        jpeg = subprocess.run(["cjpeg"] + options + [source], check=True, stdout=subprocess.PIPE).stdout
        space = "/DeviceGray" if components == 1 else "/DeviceRGB"
        image = "/Width %d /Height %d /ColorSpace %s /BitsPerComponent 8" % (width, height, space)
        pdf = name + ".pdf"
        index.xobject(name, "dct", width, height, components, image + " /Filter /DCTDecode", jpeg, "@raw")
        # The data qpdf gives back, decoded by djpeg, is what the image must decode to.
        raw = subprocess.run(["qpdf", "--show-object=5", "--raw-stream-data", os.path.join(directory, pdf)],
                             check=True, stdout=subprocess.PIPE).stdout
        rows = os.path.join(jpegdir, name + ".rows")
        with open(rows, "wb") as f:
            f.write(pnm_samples(subprocess.run(["djpeg", "-pnm"], input=raw, check=True,
                                               stdout=subprocess.PIPE).stdout))
        index.lines[-1] = index.lines[-1].replace("@raw", rows)
        if components == 3:
            # ColorTransform 0: the YCbCr samples pass unconverted; only the renderers judge.
            index.xobject(name + "-ct0", "dct", width, height, 3,
                          image + " /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >>", jpeg, "-")
            index.xobject(name + "-ct1", "dct", width, height, 3,
                          image + " /Filter /DCTDecode /DecodeParms << /ColorTransform 1 >>", jpeg, rows)
        if name in ("gray", "420"):
            gray = components == 1
            short = "/W %d /H %d /CS %s /BPC 8 /F /DCT" % (width, height, "/G" if gray else "/RGB")
            index.inline(name + "-inline", "dct", width, height, components, short, jpeg, rows)


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    index = Index(directory)
    ccitt(index, directory)
    dct(index, directory)
    index.write()


if __name__ == "__main__":
    main()
