#!/usr/bin/env python3
"""Writes seeds of the split/merge fuzzing for resource and colour-space merging into
corpus/splmrg_fuzz/ (eight-byte header: first page, last page as a signed byte, the option
bits little endian, the rotation in quarter turns; then a PDF opened twice as input).

PDF/A-2b claims with output intents of one, three and four components (and of an invalid
count), device colours, OPM in graphics states, Separation, DeviceN, Indexed, Pattern and
ICCBased spaces, default colour spaces, Separations of one colourant on two pages, and
colour spaces that lead back to themselves or nest a hundred deep. Run from this folder;
the seeds are committed beside it."""
import os
import struct
import zlib

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_fuzz")


def header(first, last, options, rotate=0):
    return struct.pack("<BbIh", first, last, options, rotate)


def xmp(part, conformance):
    return (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
            b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
            b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="%d" pdfaid:conformance="%s"/>'
            b'</rdf:RDF></x:xmpmeta><?xpacket end="w"?>' % (part, conformance))


def profile(colour_space, n):
    """A minimal ICC header (128 bytes, no tags) of that data colour space."""
    head = bytearray(128)
    struct.pack_into(">I", head, 0, 128)
    head[8:12] = bytes([2, 0x10, 0, 0])
    head[12:16] = b"mntr" if n == 3 else b"prtr"
    head[16:20] = colour_space
    head[20:24] = b"XYZ "
    head[36:40] = b"acsp"
    return bytes(head)


ICC = {1: profile(b"GRAY", 1), 3: profile(b"RGB ", 3), 4: profile(b"CMYK", 4)}
CONTENT = (b"q /GS0 gs 0.2 0.4 0.6 rg 10 10 40 40 re f 0.1 0.2 0.3 0.4 k 60 10 40 40 re f 0.5 g 110 10 40 40 re f "
           b"/CS0 cs 0.7 scn 10 60 40 40 re f /CS1 cs 1 sc 60 60 40 40 re f /CS2 cs 0.5 0.5 scn 110 60 40 40 re f "
           b"/CS3 cs 0.3 scn 10 110 40 40 re f /CS4 cs 0.3 0.4 0.5 sc 60 110 40 40 re f "
           b"q 20 0 0 20 150 150 cm /Im0 Do Q Q")


def document(n, catalog_extra=b"", spaces=None, claim=True):
    """Catalog 1, pages 2, pages 3 and 4, content 5, metadata 6, intent 7, profile 8,
    tint 9, image 10, extra objects from 11."""
    spaces = spaces or (b"/CS0 [/Separation /Spot 9 0 R] /CS1 [/Indexed /DeviceRGB 1 <ff000000ff00>] "
                        b"/CS2 [/DeviceN [/Spot /Other] /DeviceCMYK 9 0 R << /Colorants << /Spot "
                        b"[/Separation /Spot /DeviceCMYK 9 0 R] >> >>] /CS3 [/Pattern /DeviceGray] "
                        b"/CS4 [/ICCBased 8 0 R] /DefaultRGB [/ICCBased 8 0 R]")
    spaces = spaces.replace(b"[/Separation /Spot 9 0 R]", b"[/Separation /Spot /DeviceCMYK 9 0 R]")
    resources = (b"<< /ColorSpace << " + spaces + b" >> /ExtGState << /GS0 << /OPM 1 /OP true >> >> "
                 b"/XObject << /Im0 10 0 R >> >>")
    catalog = b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [7 0 R] " + catalog_extra
    catalog += b" /Metadata 6 0 R >>" if claim else b" >>"
    data = bytes(range(0, 48))
    objects = [
        catalog,
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources " + resources + b" >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources " + resources + b" >>",
        stream(b"/Filter /FlateDecode", zlib.compress(CONTENT)),
        stream(b"/Type /Metadata /Subtype /XML", xmp(2, b"B")),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x) /DestOutputProfile 8 0 R >>",
        stream(b"/N %d" % n, ICC.get(n, ICC[3])),
        b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
        stream(b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
               bytes(64)),
    ]
    return objects, data


seeds = {}
for n in (1, 3, 4):
    objects, _ = document(n)
    seeds["intent%d" % n] = pdf(objects)
objects, _ = document(2)
seeds["intent-badn"] = pdf(objects)
objects, _ = document(4, claim=False)
seeds["intent-noclaim"] = pdf(objects)

# Spaces that lead back to themselves: an Indexed base, a Separation alternate, a pair,
# a DeviceN colourant, and a chain a hundred deep.
loops = (b"/CS0 11 0 R /CS1 12 0 R /CS2 13 0 R /CS3 [/Pattern 15 0 R] /CS4 16 0 R")
objects, _ = document(4, spaces=loops)
objects += [
    b"[/Indexed 11 0 R 1 <ff000000ff00>]",
    b"[/Separation /Loop 12 0 R 9 0 R]",
    b"[/Separation /Pair 14 0 R 9 0 R]",
    b"[/Indexed 13 0 R 1 <00ff>]",
    b"[/DeviceN [/A] /DeviceCMYK 9 0 R << /Colorants << /A 15 0 R >> >>]",
]
first = len(objects) + 1
for i in range(100):
    objects.append(b"[/Indexed %d 0 R 0 <00>]" % (first + i + 1))
objects.append(b"[/Indexed /DeviceRGB 0 <000000>]")
seeds["loops"] = pdf(objects)

os.makedirs(OUT, exist_ok=True)
headers = {
    "merge": header(1, 0, 0x0003),
    "shared": header(1, 1, 0x0203),
    "range": header(2, 2, 0x0803),
}
for name, body in seeds.items():
    for hname, head in headers.items():
        with open(os.path.join(OUT, "res-%s+%s" % (name, hname)), "wb") as f:
            f.write(head + body)
