#!/usr/bin/env python3
"""Writes the seed corpus of splmrg_forms_fuzz into corpus/splmrg_forms_fuzz/.
Each seed is an eight-byte header (first and last page of the first input, three bytes of
option bits, first and last page of the second input, flags) and two documents, each
behind a little-endian 16-bit length: AcroForms with every field type, same names in
both inputs, a 700-level "Kids" chain and cyclic "Kids" and "Parent" links, signed and
unsigned signatures, "NeedAppearances"; tagged documents with "MCID" content, "MCR",
"OBJR", a parent tree and different "Lang", structure elements whose "P" and "K"
lead in circles and a root whose kids stand under an unknown key; annotations of every kind with and without appearances, hidden ones,
links; the maker's stamp and font registries, also with same-named different fonts.
Run from this folder; the seeds are committed beside it."""
import os
import struct
import zlib

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "splmrg_forms_fuzz")

# Option bits (form fields and structure are always on in the target).
LINKS, ANNOTS, OUTLINES, DESTS = 0x1, 0x2, 0x8, 0x20
FLAT_ANNOTS, FLAT_FIELDS, FLAT_SIGNED, SHARE = 0x40, 0x80, 0x100, 0x200
RENAME, FLAT_LINKS, UNSIGNED, FLAT_UNSIGNED = 0x1000, 0x2000, 0x4000, 0x8000


def header(first=1, last=0, options=LINKS | ANNOTS, second_first=1, second_last=0, flags=0):
    return struct.pack("<Bb", first, last) + struct.pack("<I", options)[:3] + struct.pack("<BbB", second_first,
                                                                                           second_last, flags)


def seed(head, first, second=b""):
    assert len(first) < 65536 and len(second) < 65536, (len(first), len(second))
    return head + struct.pack("<H", len(first)) + first + struct.pack("<H", len(second)) + second


def doc(content, extra, annots=b"", catalog=b"", page=b"", resources=b"", pages=1):
    """Object 1 catalog, 2 pages, 3.. the pages, then their contents, then the extra
    objects, numbered from 3 + 2 * pages. Only the first page has the annotations."""
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(pages))
    objects = [b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d /MediaBox [0 0 300 300] >>" % pages]
    for i in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R /Resources << /Font << /Helv %d 0 R >> %s >> %s %s >>"
                       % (3 + pages + i, 3 + 2 * pages, resources, (b"/Annots [" + annots + b"]") if i == 0 and annots
                          else b"", page if i == 0 else b""))
    for i in range(pages):
        objects.append(stream(b"/Filter /FlateDecode", zlib.compress(content if i == 0 else b"0 0 1 rg 10 10 40 40 re f")))
    return pdf(objects + extra)


HELV = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
COUR = b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"


def form(ops, resources=b""):
    return stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << " + resources + b" >>", ops)


def fields_doc(value=b"a", sig_value=b"", need=b"true", pages=1):
    """Every field type; objects from 3 + 2 * pages: font, then the fields and widgets."""
    b = 3 + 2 * pages
    f = b + 1
    extra = [HELV,
             # text field with appearance
             b"<< /FT /Tx /T (name) /V (%s) /DA (/Helv 10 Tf 0 g) /Type /Annot /Subtype /Widget /Rect [10 250 150 270] "
             b"/AP << /N %d 0 R >> /F 4 >>" % (value, f + 9),
             # check box
             b"<< /FT /Btn /T (agree) /V /Yes /AS /Yes /Type /Annot /Subtype /Widget /Rect [10 220 30 240] "
             b"/AP << /N << /Yes %d 0 R /Off %d 0 R >> >> /MK << /CA (4) >> >>" % (f + 10, f + 10),
             # radio group with two widgets
             b"<< /FT /Btn /Ff 49152 /T (choice) /V /One /Kids [%d 0 R %d 0 R] >>" % (f + 3, f + 4),
             b"<< /Parent %d 0 R /Type /Annot /Subtype /Widget /Rect [40 220 60 240] /AS /One "
             b"/AP << /N << /One %d 0 R /Off %d 0 R >> >> >>" % (f + 2, f + 10, f + 10),
             b"<< /Parent %d 0 R /Type /Annot /Subtype /Widget /Rect [70 220 90 240] /AS /Off "
             b"/AP << /N << /Two %d 0 R /Off %d 0 R >> >> >>" % (f + 2, f + 10, f + 10),
             # combo box without appearance (NeedAppearances)
             b"<< /FT /Ch /Ff 131072 /T (list) /Opt [(x) (y) (z)] /V (y) /DA (/Helv 0 Tf 0 0 1 rg) /Type /Annot "
             b"/Subtype /Widget /Rect [10 180 150 200] /Q 1 >>",
             # parent with a dotted child name and a push button
             b"<< /T (group) /Kids [%d 0 R] /DA (/Helv 12 Tf 0 g) >>" % (f + 7),
             b"<< /FT /Btn /Ff 65536 /T (press) /Parent %d 0 R /Type /Annot /Subtype /Widget /Rect [10 150 80 170] "
             b"/MK << /CA (Go) /BG [0.8] >> /A << /S /ResetForm >> >>" % (f + 6),
             # signature field, signed or not
             b"<< /FT /Sig /T (sig) %s /Type /Annot /Subtype /Widget /Rect [10 100 150 140] /AP << /N %d 0 R >> >>"
             % ((b"/V << /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 1 2 3] >>" if sig_value
                 else b""), f + 9),
             form(b"/Tx BMC BT /Helv 10 Tf 2 5 Td (" + value + b") Tj ET EMC", b"/Font << /Helv %d 0 R >>" % b),
             form(b"0 0 1 rg 0 0 20 20 re f")]
    annots = b" ".join(b"%d 0 R" % n for n in (f, f + 1, f + 3, f + 4, f + 5, f + 7, f + 8))
    acro = (b"/AcroForm << /Fields [%d 0 R %d 0 R %d 0 R %d 0 R %d 0 R %d 0 R] /NeedAppearances %s "
            b"/DR << /Font << /Helv %d 0 R >> >> /DA (/Helv 0 Tf 0 g) /SigFlags 3 >>"
            % (f, f + 1, f + 2, f + 5, f + 6, f + 8, need, b))
    return doc(b"0 0 0 rg 0 0 5 5 re f", extra, annots=annots, catalog=acro, pages=pages)


def deep_doc(levels):
    b = 5  # font object number
    f = b + 1
    extra = [HELV]
    for i in range(levels):
        kid = b"/Kids [%d 0 R]" % (f + i + 1) if i + 1 < levels else b"/FT /Tx /Type /Annot /Subtype /Widget /Rect [0 0 9 9]"
        parent = b"/Parent %d 0 R" % (f + i - 1) if i else b""
        extra.append(b"<<%s/T(%d)%s>>" % (kid, i % 10, parent))
    return doc(b"", extra, annots=b"%d 0 R" % (f + levels - 1),
               catalog=b"/AcroForm << /Fields [%d 0 R] >>" % f)


def cyclic_doc():
    f = 6
    extra = [HELV,
             b"<< /T (a) /Kids [%d 0 R] /Parent %d 0 R >>" % (f + 1, f + 1),
             b"<< /T (b) /Kids [%d 0 R %d 0 R] /Parent %d 0 R >>" % (f, f + 2, f),
             b"<< /FT /Tx /T (c) /Parent %d 0 R /Kids [%d 0 R] /Type /Annot /Subtype /Widget /Rect [0 0 50 20] >>"
             % (f + 1, f + 2),
             b"<< /FT /Tx /Parent %d 0 R /Type /Annot /Subtype /Widget /Rect [0 30 50 50] >>" % (f + 4),
             b"<< /Kids [%d 0 R] >>" % (f + 3)]
    return doc(b"", extra, annots=b"%d 0 R %d 0 R" % (f + 2, f + 3),
               catalog=b"/AcroForm << /Fields [%d 0 R %d 0 R %d 0 R] >>" % (f, f, f + 4))


def tagged_doc(lang, cycle=False, pages=1):
    """Objects from 3 + 2 * pages: font, root, document element, two paragraphs, a link
    element, the link annotation, the parent tree's array."""
    b = 3 + 2 * pages
    r = b + 1
    content = (b"/P <</MCID 0>> BDC BT /Helv 12 Tf 20 250 Td (Hello) Tj ET EMC "
               b"/P <</MCID 1>> BDC BT /Helv 12 Tf 20 220 Td (World) Tj ET EMC "
               b"/Link <</MCID 2>> BDC 0 0 1 rg 20 180 60 15 re f EMC")
    kp = b"[%d 0 R %d 0 R]" % (r + 1, r) if cycle else b"[%d 0 R %d 0 R %d 0 R]" % (r + 2, r + 3, r + 4)
    extra = [HELV,
             b"<< /Type /StructTreeRoot /K %d 0 R /ParentTree << /Nums [0 %d 0 R 1 %d 0 R] >> /ParentTreeNextKey 2 "
             b"/RoleMap << /Para /P >> >>" % (r + 1, r + 6, r + 4),
             b"<< /Type /StructElem /S /Document /P %d 0 R /K %s >>" % (r + 2 if cycle else r, kp),
             b"<< /Type /StructElem /S /P /P %d 0 R /Pg 3 0 R /K %s >>"
             % (r + 1, b"[%d 0 R]" % (r + 1) if cycle else b"0"),
             b"<< /Type /StructElem /S /Para /P %d 0 R /K << /Type /MCR /Pg 3 0 R /MCID 1 >> >>" % (r + 1),
             b"<< /Type /StructElem /S /Link /P %d 0 R /Pg 3 0 R /K [2 << /Type /OBJR /Obj %d 0 R >>] >>"
             % (r + 1, r + 5),
             b"<< /Type /Annot /Subtype /Link /Rect [20 180 80 195] /StructParent 1 /Border [0 0 1] "
             b"/Dest [3 0 R /Fit] >>",
             b"[%d 0 R %d 0 R %d 0 R]" % (r + 2, r + 3, r + 4)]
    return doc(content, extra, annots=b"%d 0 R" % (r + 5),
               catalog=b"/StructTreeRoot %d 0 R /MarkInfo << /Marked true >> /Lang (%s)" % (r, lang),
               page=b"/StructParents 0", pages=pages)


def annots_doc():
    b = 5
    a = b + 1
    ap = a + 12
    extra = [HELV,
             b"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) /C [1 1 0] >>",
             b"<< /Type /Annot /Subtype /FreeText /Rect [40 10 140 40] /Contents (free) /DA (/Helv 9 Tf 1 0 0 rg) >>",
             b"<< /Type /Annot /Subtype /Square /Rect [10 50 60 100] /C [0 0 1] /AP << /N %d 0 R >> >>" % ap,
             b"<< /Type /Annot /Subtype /Circle /Rect [70 50 120 100] /C [1 0 0] /IC [0 1 0] >>",
             b"<< /Type /Annot /Subtype /Link /Rect [10 110 60 130] /A << /S /URI /URI (http://a) >> /Border [0 0 2] >>",
             b"<< /Type /Annot /Subtype /Highlight /Rect [10 140 90 160] /QuadPoints [10 160 90 160 10 140 90 140] "
             b"/C [1 1 0] >>",
             b"<< /Type /Annot /Subtype /Ink /Rect [100 110 200 200] /InkList [[100 110 150 190 200 120]] /C [0 0 0] >>",
             b"<< /Type /Annot /Subtype /Stamp /Rect [150 10 250 40] /Name /Approved /AP << /N %d 0 R >> >>" % ap,
             b"<< /Type /Annot /Subtype /Square /Rect [200 200 250 250] /F 2 /AP << /N %d 0 R >> >>" % ap,
             b"<< /Type /Annot /Subtype /Line /L [10 280 200 280] /Rect [10 270 200 290] /LE [/OpenArrow /None] >>",
             b"<< /Type /Annot /Subtype /Polygon /Rect [210 100 290 180] /Vertices [210 100 290 100 250 180] >>",
             b"<< /Type /Annot /Subtype /Square /Rect [99999999 -99999999 0 0] /AP << /N %d 0 R /D 7 >> /AS /Missing >>" % ap,
             form(b"q 0 0 1 RG 2 w 1 1 98 18 re S Q BT /Helv 8 Tf 5 5 Td (ap) Tj ET", b"/Font << /Helv 5 0 R >>")]
    return doc(b"0.5 g 0 0 300 300 re f", extra, annots=b" ".join(b"%d 0 R" % n for n in range(a, a + 12)),
               catalog=b"/AcroForm << /Fields [] /NeedAppearances true >>")


def stamps_doc(base_font=HELV, name=b"Approved", colour=b"1 0 0"):
    b = 5
    s = b + 1
    extra = [base_font,
             form(colour + b" rg 0 0 100 20 re f BT /F1 10 Tf 5 5 Td (STAMP) Tj ET", b"/Font << /F1 5 0 R >>"),
             form(b"0 0 50 10 re f"),
             b"<< /LastModified (D:20240101) /Private << /Stamps %d 0 R /Fonts %d 0 R >> >>" % (s + 3, s + 4),
             b"<< /%s << /X %d 0 R /XObject %d 0 R /M (D:20240102) >> /Odd 7 /Unused << /X %d 0 R >> >>"
             % (name, s, s + 1, s + 1),
             b"<< /F1 5 0 R /Dangling 99 0 R >>"]
    return doc(b"q 1 0 0 1 50 100 cm /S1 Do Q", extra, resources=b"/XObject << /S1 %d 0 R >>" % s,
               catalog=b"/PieceInfo << /Vorlex#20AG %d 0 R /Other << /Private 1 >> >>" % (s + 2))


def broken_private_doc():
    return doc(b"", [HELV, b"<< /Private << /Stamps 9 /Fonts [1 2] >> >>"],
               catalog=b"/PieceInfo << /Vorlex#20AG 6 0 R >>")


os.makedirs(OUT, exist_ok=True)
for old in os.listdir(OUT):
    os.remove(os.path.join(OUT, old))

fields_a = fields_doc(b"alpha")
fields_b = fields_doc(b"beta", sig_value=b"signed", need=b"false", pages=2)
tagged_en = tagged_doc(b"en-GB")
tagged_de = tagged_doc(b"de-DE", pages=2)
seeds = {
    "fields-merge": seed(header(options=0), fields_a, fields_b),
    "fields-rename": seed(header(options=RENAME | UNSIGNED), fields_a, fields_b),
    "fields-flatten": seed(header(options=FLAT_FIELDS | FLAT_SIGNED | FLAT_UNSIGNED), fields_a, fields_b),
    "fields-twice": seed(header(options=RENAME, flags=2 | 16), fields_a),
    "fields-flatten-share": seed(header(options=FLAT_FIELDS | SHARE, second_first=2, second_last=2), fields_b, fields_a),
    "fields-deep": seed(header(options=RENAME), deep_doc(700), fields_a),
    "fields-cyclic": seed(header(options=FLAT_FIELDS, flags=4), cyclic_doc(), cyclic_doc()),
    "tagged": seed(header(options=LINKS | DESTS), tagged_en, tagged_de),
    "tagged-flatten-links": seed(header(options=FLAT_LINKS | OUTLINES, flags=2), tagged_en, tagged_de),
    "tagged-cycle": seed(header(options=LINKS, flags=4), tagged_doc(b"en", cycle=True), tagged_en),
    "tagged-pdfa": seed(header(options=ANNOTS, flags=1 | 8), tagged_de, fields_a),
    "annots-copy": seed(header(options=ANNOTS | LINKS), annots_doc(), fields_a),
    "annots-flatten": seed(header(options=FLAT_ANNOTS | FLAT_LINKS | FLAT_FIELDS), annots_doc(), fields_b),
    "annots-flatten-all": seed(header(options=0xF3EB), annots_doc(), tagged_en),
    "stamps-equal": seed(header(options=0, flags=8), stamps_doc(), stamps_doc()),
    "stamps-conflict": seed(header(options=SHARE), stamps_doc(), stamps_doc(colour=b"0 0 1")),
    "stamps-fonts": seed(header(options=0), stamps_doc(), stamps_doc(base_font=COUR, name=b"Signed")),
    "stamps-broken": seed(header(options=0, flags=2), broken_private_doc(), stamps_doc()),
    # The root's kids under an unknown key: copying the root's other entries must not
    # drag the elements, their pages and the input's page tree in before the range's
    # pages are made (the page went missing from the output's page tree).
    "tagged-root-unknown-key": seed(header(options=0), tagged_doc(b"en").replace(
        b"<< /Type /StructTreeRoot /K ", b"<< /Type /StructTreeRoot /XK "), fields_a),
    "mixed-range": seed(header(first=2, last=-1, options=RENAME | FLAT_ANNOTS, second_first=3, second_last=1),
                        fields_b, tagged_de),
}
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
