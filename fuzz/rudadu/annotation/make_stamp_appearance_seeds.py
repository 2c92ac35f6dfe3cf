#!/usr/bin/env python3
"""Writes the seed corpus of stamp_appearance_fuzz into corpus/stamp_appearance_fuzz/.

Each seed is a selector byte (bit 0: states; bit 1: stored; bit 2: written back; bit 3: a
new link, redaction, stamp and attachment added; bit 4: a creator; bit 5: PDF/A-1b; bit 6:
validated as PDF/A-1a; bit 7: the custom stamp draws the object), a signed row byte (0 to
17, 127 and outside), a signed scheme byte (0 to 2 and outside), two little-endian int32
(rotation: quarter turns, -90, 45, 360, 450; the object number of an image or form), six
little-endian doubles (the matrix: quarter turns, scales, a skew, a NaN, huge values), a
line of stamp name text (table names, suffix forms, custom names, empty) and object texts
separated by zero bytes: links with URI, GoTo and named actions, destinations of every
form, both "A" and "Dest", highlight modes, quadrilaterals complete and not, underline,
dashed and thin borders; redactions with interior colours, overlay texts, repeat and
degenerate quadrilaterals; stamps predefined and custom, rotated, with opacities from 0.5
to 1e20 and existing appearances; file attachments with every icon, file specs
and colours of 1 to 5 components; then an image and a form for the object stamps. Run from
this folder; the seeds are committed beside it."""
import os
import struct

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import FORM_TEXT as FORM
from seedpdf import MATRICES as SHARED_MATRICES

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ANNOTS = {
    "links": [
        "<< /Type /Annot /Subtype /Link /Rect [10 10 110 30] /A << /S /URI /URI (https://example.com/) >> "
        "/BS << /W 2 /S /U >> /H /O /PA << /S /URI /URI (https://old.example/) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 40 110 60] /A << /S /GoTo /D [3 0 R /Fit] >> "
        "/Dest [3 0 R /XYZ 0 792 0] /H /N /C [0 0 1] /Border [0 0 2 [3 1]] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 70 110 90] /Dest /Missing /H /X /C [0.5] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 100 110 120] /Dest (named) /A 5 "
        "/QuadPoints [10 100 110 100 110 120 10 120 1 2 3] /Border [0 0 1] >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 0 0] /A << /S /Named /N /NextPage >> "
        "/QuadPoints [1e308 -1e308 0 0 (x) 0 0 0] /C [0 0 0 1] /Border [0 0 0.5] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /A << /S /GoTo /D (named) >> /Dest [9 0 R] "
        "/C [1 2] /BS << /W 1e30 /S /D /D [2] >> >>",
    ],
    "redactions": [
        "<< /Type /Annot /Subtype /Redact /Rect [10 20 30 40] /IC [1 0 0] /OverlayText (Secret) /Repeat true "
        "/QuadPoints [10 40 30 40 10 20 30 20] >>",
        "<< /Type /Annot /Subtype /Redact /Rect [10 20 30 40] /QuadPoints [0 0 0 0 0 0 0 0 0 0 1 1 2 2 3 3 5] "
        "/OverlayText 5 /Repeat 1 /IC 3 >>",
        "<< /Type /Annot /Subtype /Redact /Rect [1e308 1e308 -1e308 -1e308] /IC [0.25 0.5 0.75 1 0] >>",
        "<< /Type /Annot /Subtype /Redact /Rect [0 0 0 0] /QuadPoints [5 0 10 5 5 10 0 5] /CA 0.5 >>",
    ],
    "stamps": [
        "<< /Type /Annot /Subtype /Stamp /Rect [100 100 290 150] /Name /Approved >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [100 200 290 250] /Name /SBNotApproved /Rotate 90 /CA 0.5 >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [100 300 290 350] /Name /Draft /Rotate 45 /CA 1e20 >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [100 400 290 450] /Name (MyStamp) /Rotate -90 /C [0 0 1] >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [0 0 0 0] /Name /TopSecret /Rotate 90.0 >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [0 0 1e30 1e30] /Name /Custom /Rotate 450 /CA -3 >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 60] /Name /Final /AP << /N 16 0 R >> /CA 0.25 >>",
    ],
    "attachments": [
        "<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /Name /Graph /C [1 0 0] "
        "/FS << /Type /Filespec /F (a.txt) /EF << /F 15 0 R >> >> >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [40 10 60 30] /Name /Paperclip /C [0.5] /CA 0.5 >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [70 10 90 30] /Name /Tag /C [0 0 0 1] /FS (b.txt) >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [100 10 120 30] /Name /PushPin /C [1 2] >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 0 0] /Name (Other) /C [0.1 0.2 0.3 0.4 0.5] /FS 7 >>",
    ],
}

# Object stamps: an image and a form, after the annotations (numbers found below).
IMAGE_DATA = "FF000000FF000000FFFFFFFF>"
IMAGE = ("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Filter /ASCIIHexDecode /Length %d >>\nstream\n%s\nendstream" % (len(IMAGE_DATA), IMAGE_DATA))
EMBEDDED = "<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream"

MATRICES = dict(SHARED_MATRICES, **{
    "turn30": (0.8660254037844387, 0.5, -0.5, 0.8660254037844387, 0, 0),
})

NAMES = ["SBApproved", "NotApproved", "Approved", "MyConfidential", "Custom stamp", "", "approved",
         "SBInformationOnly", "X" * 200]
ROWS = [0, 2, 17, 127, 18, -1, 100, 11]
SCHEMES = [0, 1, 2, 3, -1, 127]
ROTATIONS = [0, 90, -90, 45, 360, 450, 1 << 30, -(1 << 31)]


def seed(selector, row, scheme, rotate, matrix, name, objects):
    # The image and the form follow the annotations; an embedded file and the shared form.
    extra = [IMAGE, FORM, EMBEDDED]
    all_objects = objects + extra
    # Objects are numbered from 4; the annotations refer to 15 (file) and 16 (form) loosely,
    # so that some seeds meet the right kinds and others the wrong ones.
    number = 4 + len(objects) + (selector & 1)
    body = b"\x00".join(o.encode("latin-1") for o in all_objects)
    head = struct.pack("<Bbbii", selector, row, scheme, rotate, number) + struct.pack("<6d", *matrix)
    return head + name.encode("latin-1") + b"\n" + body


def main():
    folder = os.path.join(HERE, "corpus", "stamp_appearance_fuzz")
    os.makedirs(folder, exist_ok=True)
    selectors = (0x00, 0x83, 0x0F, 0x1B, 0x3A, 0x5E, 0xFF, 0xA6)
    for k, (kind, objects) in enumerate(sorted(ANNOTS.items())):
        for i, selector in enumerate(selectors):
            mname = sorted(MATRICES)[(i + k) % len(MATRICES)]
            data = seed(selector, ROWS[(i + k) % len(ROWS)], SCHEMES[(i + 2 * k) % len(SCHEMES)],
                        ROTATIONS[(i + k) % len(ROTATIONS)], MATRICES[mname], NAMES[(i + 3 * k) % len(NAMES)],
                        objects)
            with open(os.path.join(folder, "%s-%02x-%s.bin" % (kind, selector, mname)), "wb") as f:
                f.write(data)
    # Every kind on one page.
    everything = [o for kind in sorted(ANNOTS) for o in ANNOTS[kind]][:16]
    with open(os.path.join(folder, "all-ff-identity.bin"), "wb") as f:
        f.write(seed(0xFF, 0, 1, 90, MATRICES["identity"], "SBDraft", everything))


if __name__ == "__main__":
    main()
