#!/usr/bin/python3
"""Writes the annotation and action seeds of schema_walk_fuzz into corpus/schema_walk/
(file names start with "annot-" and "action-"): the PyMuPDF file of the annotation tests
(an annotation of every subtype with replies, pop-ups, links, widgets, attachments, rich
media and an embedded file) and its object-stream twin, and small hostile files: pop-up,
reply and widget-parent loops, an action chain that leads back to itself, hide targets and
form-action field lists naming themselves, values of the wrong kind under every typed key
of the annotation and action rows, a rich-media asset tree that is its own kid, related
files of odd length and a collection folder ring.

    /usr/bin/python3 fuzz/rudadu/schema/make_schema_annotation_seeds.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "schema_walk")
sys.path.insert(0, os.path.join(ROOT, "rudadu", "tests", "schema"))


def write_objects(name, objects):
    """A classic file of the objects numbered from 1 (object 1 the catalog)."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def stream(dictionary, data=""):
    return "%s /Length %d >>\nstream\n%s\nendstream" % (dictionary.rstrip()[:-2], len(data), data)


def main():
    os.makedirs(HERE, exist_ok=True)
    try:
        import pdfcontext_annotation_fixtures as fixtures
    except ImportError:
        fixtures = None
    if fixtures:
        with tempfile.TemporaryDirectory() as tmp:
            every = os.path.join(tmp, "every.pdf")
            fixtures.make(every)
            shutil.copy(every, os.path.join(HERE, "annot-every-subtype.pdf"))
            if shutil.which("qpdf"):
                subprocess.run(["qpdf", "--object-streams=generate", every,
                                os.path.join(HERE, "annot-every-subtype-objstm.pdf")], check=True)
    else:
        print("PyMuPDF missing: the every-subtype seeds are left as they are", file=sys.stderr)

    # Pop-ups, replies and widgets that lead back to themselves.
    write_objects("annot-loops.pdf", [
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R 8 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 9 0 R 3 0 R] >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Popup 5 0 R /IRT 6 0 R /P 3 0 R /AP << /N 10 0 R >> >>",
        "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 5 0 R /Popup 4 0 R /IRT 5 0 R >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /IRT 4 0 R /Popup 6 0 R /BE 6 0 R /BS 4 0 R /RC 6 0 R >>",
        "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 8 0 R /A << /S /Hide /T [7 0 R 4 0 R (x) 9] "
        "/Next 11 0 R >> /MK << /I 10 0 R /RI 7 0 R /IX 3 0 R >> /I [1 2 3] >>",
        "<< /Kids [7 0 R 8 0 R] /Parent 7 0 R /T (loop) >>",
        "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 9 0 R /Kids [9 0 R] /AA << /K 11 0 R /X 9 0 R >> >>",
        stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X 10 0 R >> >> "
               "/Group << /S /Transparency >> >>", "/X Do"),
        "<< /S /SubmitForm /Fields [7 0 R 8 0 R (name) /x] /Next [11 0 R << /S /ResetForm /Fields 11 0 R >>] >>",
    ])
    # Values of the wrong kind under every typed key of the annotation rows.
    write_objects("annot-wrong-kinds.pdf", [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R "
        "<< /Subtype 3 >> << /Subtype /Link /A /URI /Dest << >> /PA [1] >> 12 (x) null] >>",
        "<< /Subtype /FreeText /Popup 7 /RC [1] /CreationDate << >> /IRT (x) /BE /S /BS 1 /AP 3 >>",
        "<< /Subtype /Widget /MK 11 0 R /A [1 2] /AA 1 /Dest 2 /BS [] /I << >> /RI /x /IX 1 /AP << /N /Off /R 3 "
        "/D [1] >> /Parent (p) /FT 5 /T /name >>",
        "<< /Subtype /Movie /Movie 11 0 R /A 11 0 R >>",
        "<< /Subtype /FileAttachment /FS 12 /Popup (x) >>",
        "<< /Subtype /RichMedia /RichMediaContent << /Assets << /Kids [13 0 R 1] /Names [1 2 (a) 11 0 R (b)] "
        "/Limits 5 >> >> >>",
        "<< /Subtype /Sound /Sound << >> >>",
        "<< /Subtype /Screen /MK [1] /A 3 0 R /AA << /PO /x /PC 4 0 R >> >>",
        stream("<< /F [1] /Poster << >> /I 5 /RI 11 0 R >>", "x"),
        "[1 2 3]",
        "<< /Kids [13 0 R] /Names [(a) << /EF 11 0 R /AFRelationship /Data >> (b) << /EF << /F 11 0 R >> >>] >>",
    ])
    # Actions and file specs: chains, hide targets, related files, collections.
    write_objects("action-chains.pdf", [
        "<< /Type /Catalog /Pages 2 0 R /OpenAction 4 0 R /AA << /WC 5 0 R /WS 4 0 R /DC [1] >> /AF [8 0 R 9 0 R 3] "
        "/Collection 10 0 R /Names << /EmbeddedFiles << /Names [(a) 8 0 R (b) 9 0 R (c) 7 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /AA << /O 4 0 R /C 5 0 R >> >>",
        "<< /S /GoToE /F 8 0 R /T << /R /C /N (x) /T << /R /P >> >> /D [3 0 R /XYZ 1 2 3 4 5] /Next [5 0 R 4 0 R 6] >>",
        "<< /S /Hide /T [5 0 R 4 0 R (f) 3 0 R [1]] /Next 4 0 R /F (x.pdf) /D (dest) >>",
        "<< /S /URI /URI (http://example.org/) /Next << /S /JavaScript /JS 7 0 R /Next 6 0 R >> >>",
        stream("<< /Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size (5) /CheckSum 3 /ModDate 1 "
               "/CreationDate [] /Mac << >> >> >>", "hello"),
        "<< /Type /Filespec /F << >> /UF 3 /EF << /F 7 0 R /UF 8 0 R /DOS 7 0 R /Mac 1 /Unix [] >> "
        "/RF << /F [(a) 7 0 R (b)] /Unix [7 0 R (a) 7 0 R] /DOS 7 0 R >> >>",
        "<< /Type /Filespec /F (b) /EF << /F 7 0 R >> /AFRelationship /Source >>",
        "<< /Type /Collection /Schema << /A << /Subtype /S >> /B 1 >> /Sort [1] /Folders 11 0 R >>",
        "<< /Type /Folder /Name (root) /Child 12 0 R /Next 11 0 R /Parent 11 0 R /Thumb 7 0 R "
        "/CreationDate (D:2024) /ModDate 3 >>",
        "<< /Type /Folder /Name (kid) /Parent 11 0 R /Next 12 0 R /Child 11 0 R >>",
    ])


if __name__ == "__main__":
    main()
