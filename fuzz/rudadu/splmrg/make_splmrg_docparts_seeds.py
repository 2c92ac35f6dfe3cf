#!/usr/bin/env python3
"""Writes the document-parts seeds of splmrg_merge_fuzz into corpus/splmrg_merge_fuzz/
(files docparts-*): inputs whose embedded files, viewer settings, page-piece data, output
intents and metadata the merge carries over. Embedded-file name trees with equal names,
"Kids" that lead back to the root and to themselves, a subtree shared 2^24 ways, a chain
deeper than a name tree may be, names that are not strings, an odd "Names" array, file
file specs that are not dictionaries; catalog "AF" of every shape; "PieceInfo" with
the maker's entry; open actions as destination arrays, GoTo actions and JavaScript
actions whose "Next" holds a GoTo (alone and in an array); viewer preferences, a
collection and a default optional-content configuration with a name and list mode;
output intents with a truncated profile. Each seed is the target's twelve-byte header
(first page 1, last page 0, level 0, fit 0, no extra options, output page 1, plain
output, coordinates) and the two documents behind 16-bit lengths (an empty second one
reuses the first), then an outline title. Run from this folder; the seeds are committed
beside it."""
import os
import struct
import zlib

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_merge_fuzz")


def header(pdfa=0):
    return struct.pack("<BbbBHBB4b", 1, 0, 0, 0, 0, 1, pdfa, 10, 20, 30, 40)


CONTENT = stream(b"/Filter /FlateDecode", zlib.compress(b"0 0 1 rg 10 10 50 50 re f"))


def spec(name, data):
    return (b"<< /Type /Filespec /F (%s) /UF (%s) /EF << /F %%d 0 R >> >>" % (name, name),
            stream(b"/Type /EmbeddedFile /Params << /Size %d >>" % len(data), data))


def document(catalog, extra):
    """Objects 1-4 catalog, pages, page, content; 5 onwards the extra objects."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        CONTENT,
    ] + extra)


def specs(first, names):
    """File specs from object number first on: two objects each."""
    objects = []
    for i, name in enumerate(names):
        dictionary, data = spec(name, b"data of " + name)
        objects += [dictionary % (first + 2 * i + 1), data]
    return objects


SEEDS = {}


def write(name, data, second=b"", pdfa=0):
    SEEDS[name] = data
    title = "Parts".encode("utf-16-le")
    with open(os.path.join(OUT, "docparts-" + name), "wb") as f:
        f.write(header(pdfa) + struct.pack("<H", len(data)) + data + struct.pack("<H", len(second)) + second + title)


os.makedirs(OUT, exist_ok=True)

# Equal names, a flat tree and associated files.
write("flat", document(
    b"/Names << /EmbeddedFiles << /Names [(a.pdf) 5 0 R (a.pdf) 7 0 R (b.txt) 9 0 R] >> >> /AF [5 0 R 9 0 R]",
    specs(5, [b"a.pdf", b"a.pdf", b"b.txt"])))

# Kids loops: the root (5) holds 6, which holds the root, itself and the leaf 7.
write("loop", document(
    b"/Names << /EmbeddedFiles 5 0 R >>",
    [b"<< /Kids [6 0 R 7 0 R] >>", b"<< /Kids [5 0 R 6 0 R 7 0 R] >>", b"<< /Names [(l.txt) 8 0 R] >>"]
    + specs(8, [b"l.txt"])))

# A subtree shared 2^24 ways (6 the leaf, 7 to 30 each naming the one below twice) and a
# chain 100 levels deep (31 the end, 32 to 131 each naming the one below).
objects = [b"<< /Kids [30 0 R 131 0 R] >>", b"<< /Names [(s.txt) 132 0 R] >>"]
objects += [b"<< /Kids [%d 0 R %d 0 R] >>" % (n - 1, n - 1) for n in range(7, 31)]
objects.append(b"<< /Names [(deep.txt) 132 0 R] >>")
objects += [b"<< /Kids [%d 0 R] >>" % (n - 1) for n in range(32, 132)]
write("shared", document(b"/Names << /EmbeddedFiles 5 0 R >>", objects + specs(132, [b"s.txt"])))

# Names that are not strings, an odd array, file specs that are not dictionaries.
write("oddnames", document(
    b"/Names << /EmbeddedFiles << /Names [/a.pdf 5 0 R (x) 42 (y) (z) 5 0 R (dangling)] >> >> /AF 5 0 R",
    specs(5, [b"a.pdf"])))

# Viewer settings, page-piece data with the maker's entry, JavaScript with a GoTo next.
write("viewer", document(
    b"/PageMode /UseOutlines /PageLayout /TwoColumnLeft /ViewerPreferences << /HideToolbar true"
    b" /PrintPageRange [1 1] /Direction /R2L >> /Collection << /View /D /D (a.pdf) >>"
    b" /PieceInfo << /App << /Private (p) >> /Vorlex#20AG << /Private << /Stamps 5 0 R /Tag (t) >> >> >>"
    b" /OpenAction << /S /JavaScript /JS (1;) /Next [<< /S /GoTo /D [3 0 R /Fit] >> << /S /Named /N /NextPage >>] >>"
    b" /OCProperties << /OCGs [6 0 R] /D << /Name (cfg) /ListMode /VisiblePages /Order [6 0 R] >> >>",
    [b"<< /Type /Stamps >>", b"<< /Type /OCG /Name (L) >>"]))

write("openaction-goto", document(
    b"/OpenAction << /S /GoTo /D [3 0 R /XYZ 0 200 2] /Next << /S /GoTo /D [3 0 R /Fit] >> >>"
    b" /PieceInfo 5 0 R",
    [b"<< /App << /Private (q) >> >>"]))

write("openaction-array", document(b"/OpenAction [3 0 R /FitH 100] /ViewerPreferences 5 0 R", [b"[/not /a /dict]"]))

# An output intent whose profile is cut short, metadata and Info.
xmp = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
       b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
       b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:dc="http://purl.org/dc/elements/1.1/" '
       b'pdfaid:part="2" pdfaid:conformance="B"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">T</rdf:li>'
       b'</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')
write("intent", document(
    b"/Metadata 5 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (x)"
    b" /DestOutputProfile 6 0 R >>]",
    [stream(b"/Type /Metadata /Subtype /XML", xmp),
     stream(b"/N 3", b"\x00\x00\x02\x0cappl\x02\x10\x00\x00mntrRGB XYZ ")]))

# Two different inputs: equal names across them, viewer settings of both, and the intent
# into a PDF/A output.
write("flat-viewer", SEEDS["flat"], SEEDS["viewer"])
write("viewer-loop", SEEDS["viewer"], SEEDS["loop"])
write("intent-pdfa", SEEDS["intent"], SEEDS["flat"], pdfa=1)
