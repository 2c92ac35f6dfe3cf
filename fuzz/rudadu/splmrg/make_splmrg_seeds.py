#!/usr/bin/env python3
"""Writes the seed corpus of splmrg_fuzz into corpus/splmrg_fuzz/.
Each seed is an eight-byte header (first page, last page as a signed byte, the option
bits little endian, the rotation in quarter turns as a signed 16-bit number) followed by
a PDF: pages with inherited attributes and a hostile "Rotate", annotations of every kind
the copier filters (links with GoTo actions and destinations, widgets, signed and
unsigned signature fields, a file attachment in a PDF/A-3 claim), "Parent", "Popup" and
"IRT" loops, a long "IRT" chain, optional content with base state OFF, output intents
with broken profiles, unrendered XFA, a portfolio cover, resources shared by pages, an
XObject of no known kind, and broken cross-reference tables. Run from this folder; the
seeds are committed beside it."""
import os
import struct

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_fuzz")


def header(first, last, options, rotate=0):
    return struct.pack("<BbIh", first, last, options, rotate)


PXML = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
        b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
        b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="3" pdfaid:conformance="B"/>'
        b'</rdf:RDF></x:xmpmeta><?xpacket end="w"?>')

CONTENT = stream(b"", b"0 0 1 rg 10 10 50 50 re f")

seeds = {}

# Inherited attributes; page 2 rotated by the largest integer, page 3 with empty contents.
seeds["inherit"] = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 300] /Rotate 270 "
    b"/Resources << /Font << /F1 7 0 R >> /ProcSet [/PDF /Text] >> >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 6 0 R /CropBox [10 10 200 200] /B [] /DPart 9 0 R /StructParents 0 >>",
    b"<< /Type /Page /Parent 2 0 R /Contents [6 0 R 6 0 R] /Rotate 2147483647 >>",
    b"<< /Type /Page /Parent 2 0 R /Contents [] /Rotate -2147483648 >>",
    stream(b"", b"BT /F1 12 Tf 20 20 Td (Hi) Tj ET"),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"null",
    b"<< /Type /DPart >>",
])

# Annotations of every kind; the GoTo link and the destination point at page 2.
annots = [
    b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R 10 0 R 11 0 R] >> >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R "
    b"11 0 R 12 0 R << /Type /Annot /Subtype /Circle /Rect [0 0 9 9] >> 13 0 R 14 0 R] >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots 15 0 R >>",
    CONTENT,
    b"<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /P 3 0 R /A << /S /GoTo /D [4 0 R /Fit] >> >>",
    b"<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /P 3 0 R /Dest [4 0 R /XYZ 0 0 0] /A << /S /URI /URI (x) >> >>",
    b"<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /P 3 0 R /Popup 12 0 R /AP << /N 16 0 R /D << /On 16 0 R >> >> "
    b"/A << /S /JavaScript /JS (1) /Next [<< /S /GoTo /D [4 0 R /Fit] >> << /S /Named /N /NextPage >>] >> "
    b"/AA << /E << /S /GoTo /D [3 0 R /Fit] >> >> /StructParent 3 /AF [17 0 R] >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [0 0 9 9] /P 3 0 R /AP << /N 16 0 R >> /MK << /I 16 0 R >> >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (s1) /Rect [0 0 9 9] /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (s2) /Rect [0 0 9 9] /P 3 0 R /V << /Type /Sig >> >>",
    b"<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 8 0 R /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 9 9] /FS 17 0 R >>",
    b"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /IRT 13 0 R /C [1 0 0] /IC [0 1 0] >>",
    b"[6 0 R 7 0 R]",
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /I 18 0 R >> >>", b"/I Do"),
    b"<< /Type /Filespec /F (a.txt) /EF << /F 19 0 R >> >>",
    stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
           b"/SMask 18 0 R", b"\x80"),
    stream(b"/Type /EmbeddedFile", b"hello"),
]
seeds["annots"] = pdf(annots)
seeds["annots-pdfa3"] = pdf(annots[:1] + annots[1:] + [stream(b"/Type /Metadata /Subtype /XML", PXML)]).replace(
    b"<< /Type /Catalog /Pages 2 0 R", b"<< /Type /Catalog /Pages 2 0 R /Metadata 20 0 R", 1)

# Loops: a widget's "Parent" chain, a pop-up pointing back, an "IRT" cycle, a page whose
# "Parent" node refers to itself.
seeds["loops"] = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Annots [4 0 R 7 0 R] /Resources 9 0 R >>",
    b"<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent 5 0 R >>",
    b"<< /T (a) /Parent 6 0 R /Kids [4 0 R] >>",
    b"<< /T (b) /Parent 5 0 R /FT /Sig >>",
    b"<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Popup 8 0 R /IRT 7 0 R >>",
    b"<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 7 0 R /Popup 7 0 R >>",
    b"<< /XObject << /X 10 0 R >> /Pattern << /P 11 0 R >> >>",
    stream(b"/Subtype /Form /BBox [0 0 9 9] /Resources 9 0 R", b"/X Do"),
    stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9 /Resources 9 0 R", b""),
])

# A chain of 2000 notes through "IRT".
chain = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Annots [4 0 R] >>",
]
for i in range(2000):
    chain.append(b"<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /IRT %d 0 R >>" % (5 + i) if i < 1999
                 else b"<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>")
seeds["chain"] = pdf(chain)

# Optional content with base state OFF, output intents with a broken and a missing profile.
seeds["oc-intents"] = pdf([
    b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R 5 0 R] /D << /BaseState /OFF /ON [5 0 R] "
    b"/Order [4 0 R [5 0 R]] /RBGroups [[4 0 R 5 0 R]] /Locked [4 0 R] /AS [] >> /Configs [<< /Name (c) >>] >> "
    b"/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 6 0 R >> << /S /GTS_PDFX >> 7 0 R] >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Resources << /Properties << /oc 4 0 R /f [<< /Type "
    b"/Filespec >>] >> >> /Group << /S /Transparency >> >>",
    b"<< /Type /OCG /Name (a) >>",
    b"<< /Type /OCG /Name (b) >>",
    stream(b"/N 3", b"not an icc profile"),
    b"(not a dictionary)",
])

# Unrendered XFA, and a portfolio cover naming a missing initial document.
seeds["xfa"] = pdf([
    b"<< /Type /Catalog /Pages 2 0 R /NeedsRendering true /AcroForm << /Fields [] /XFA 4 0 R >> "
    b"/Collection << /View /D /D (missing.pdf) >> >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] >>",
    stream(b"", b"<xdp/>"),
])

# Shared resources, an XObject of no kind, an image used as image and as soft mask.
seeds["resources"] = pdf([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Resources 5 0 R /Contents 8 0 R >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Resources 5 0 R /Contents [8 0 R] >>",
    b"<< /XObject << /A 6 0 R /B 7 0 R /C 9 0 R >> /ExtGState << /G << /SMask << /G 9 0 R /S /Luminosity >> /OPM 1 >> >> "
    b"/ColorSpace << /CS [/ICCBased 10 0 R] /D [/DeviceN [/a] /DeviceRGB 11 0 R << /Colorants << /a [/Separation /a "
    b"/DeviceGray 11 0 R] >> >>] >> >>",
    stream(b"", b"odd"),
    stream(b"/Subtype /PS", b""),
    stream(b"", b"/A Do /B Do /C Do"),
    stream(b"/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 12 0 R", b"abc"),
    stream(b"/N 3", b"bad"),
    b"<< /FunctionType 2 /Domain [0 1] /N 1 >>",
    stream(b"/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", b"abc"),
])

# A broken cross-reference table: offsets off by a few bytes.
broken = bytearray(seeds["inherit"])
at = broken.find(b"xref")
seeds["broken-xref"] = bytes(broken[:at]) + bytes(broken[at:]).replace(b"0000000009", b"0000000013")

os.makedirs(OUT, exist_ok=True)
headers = {
    "all": header(1, 0, 0x0000FFFF & ~0xA1C0),
    "range": header(2, 3, 0x4007),
    "links": header(1, -1, 0x0001, 1),
    "annots-only": header(1, 1, 0x0002, -3),
    "flatten": header(1, 0, 0x00A1C0 | 0x20000),
    "oc": header(1, 0, 0x0800 | 0x0010 | 0x0400 | 0x0200),
    "noxfa": header(1, 0, 0x80000002),
    "objstm": header(1, 0, 0x40000203),
    "bad-range": header(5, 2, 0x0003),
}
for name, body in seeds.items():
    for hname, head in headers.items():
        # The long chain once with annotations and once without.
        if name == "chain" and hname not in ("all", "links"):
            continue
        with open(os.path.join(OUT, "%s+%s" % (name, hname)), "wb") as f:
            f.write(head + body)
