#!/usr/bin/python3
"""Fixtures and peer listings of the annotation schema tests (PyMuPDF).

    pdfcontext_annotation_fixtures.py make OUT.pdf
        a file with an annotation of every subtype: what PyMuPDF writes itself (markup
        annotations, replies and pop-ups, links, widgets, a file attachment, a redaction)
        on page 1, and hand-made sound, movie, screen, 3D, rich media, watermark, trap
        network, printer mark and projection annotations on page 2; an embedded file in
        the names dictionary besides the attachment's.
    pdfcontext_annotation_fixtures.py list IN.pdf...
        PyMuPDF's view of each file, after a line "file 0 PATH": "annot XREF SUBTYPE" for every annotation of every page
        (widgets and links included); with pikepdf, "embedded XREF" for every embedded file
        stream of the embedded-files tree and of file attachment annotations, and "asset
        XREF" for those of rich media assets.
"""

import sys

import fitz


def annotation_names():
    names = {}
    for attribute in dir(fitz):
        if attribute.startswith("PDF_ANNOT_") and not attribute.startswith(("PDF_ANNOT_IS_", "PDF_ANNOT_LE_")):
            names[getattr(fitz, attribute)] = attribute
    return names


def add_raw_annotation(doc, page, body, stream=None):
    xref = doc.get_new_xref()
    doc.update_object(xref, body)
    if stream is not None:
        doc.update_stream(xref, stream, new=True)
    kind, annots = doc.xref_get_key(page.xref, "Annots")
    items = annots.strip("[]").strip() if kind == "array" else ""
    doc.xref_set_key(page.xref, "Annots", "[%s %d 0 R]" % (items, xref))
    return xref


def new_stream(doc, body, data):
    xref = doc.get_new_xref()
    doc.update_object(xref, body)
    doc.update_stream(xref, data, new=True)
    return xref


def make(out):
    doc = fitz.open()
    doc.new_page(width=612, height=792)
    doc.new_page(width=612, height=792)
    page, second = doc[0], doc[1]
    page.insert_text((72, 72), "Annotations of every subtype", fontsize=12)
    # PyMuPDF 1.21 fails to add annotations once an earlier one is collected: all are kept.
    keep = []
    quad = fitz.Rect(72, 60, 250, 76).quad
    keep.append(page.add_highlight_annot(quads=quad))
    keep.append(page.add_underline_annot(quads=quad))
    keep.append(page.add_squiggly_annot(quads=quad))
    keep.append(page.add_strikeout_annot(quads=quad))

    note = page.add_text_annot((20, 20), "A note")
    note.set_popup(fitz.Rect(200, 20, 400, 120))
    note.update()
    reply = page.add_text_annot((40, 20), "A reply")
    reply.set_irt_xref(note.xref)
    reply.update()
    keep.append(page.add_freetext_annot(fitz.Rect(72, 100, 300, 140), "Free text", fontsize=10))
    keep.append(page.add_line_annot((72, 160), (300, 170)))
    keep.append(page.add_rect_annot(fitz.Rect(72, 180, 150, 220)))
    keep.append(page.add_circle_annot(fitz.Rect(160, 180, 240, 220)))
    keep.append(page.add_polygon_annot([(72, 240), (120, 260), (90, 300)]))
    keep.append(page.add_polyline_annot([(150, 240), (200, 260), (170, 300)]))
    keep.append(page.add_stamp_annot(fitz.Rect(300, 180, 450, 230), stamp=0))
    keep.append(page.add_caret_annot((320, 250)))
    keep.append(page.add_ink_annot([[(300, 300), (320, 320), (340, 300)]]))
    keep.append(page.add_file_annot((400, 300), b"attached bytes\n", "attached.txt"))
    keep.append(page.add_redact_annot(fitz.Rect(72, 320, 150, 340)))

    page.insert_link({"kind": fitz.LINK_URI, "from": fitz.Rect(72, 360, 200, 380), "uri": "https://example.org/first"})
    page.insert_link({"kind": fitz.LINK_URI, "from": fitz.Rect(72, 390, 200, 410), "uri": "https://example.org/second?x=1"})
    page.insert_link({"kind": fitz.LINK_GOTO, "from": fitz.Rect(72, 420, 200, 440), "page": 1})

    field = fitz.Widget()
    field.field_type = fitz.PDF_WIDGET_TYPE_TEXT
    field.field_name = "name"
    field.field_value = "value"
    field.rect = fitz.Rect(72, 460, 250, 480)
    page.add_widget(field)
    box = fitz.Widget()
    box.field_type = fitz.PDF_WIDGET_TYPE_CHECKBOX
    box.field_name = "agree"
    box.rect = fitz.Rect(72, 490, 90, 508)
    page.add_widget(box)

    sound = new_stream(doc, "<< /Type /Sound /R 8000 /C 1 /B 8 /E /Raw >>", b"\x80" * 64)
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /Sound /Rect [10 10 30 30] /Sound %d 0 R "
                       "/CreationDate (D:20240101000000Z) >>" % sound)
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /Movie /Rect [40 10 80 50] /Movie << /F (clip.mov) "
                       "/Poster true >> /A << /ShowControls true >> >>")
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /Screen /Rect [90 10 130 50] /MK << /CA (Play) >> "
                       "/A << /S /JavaScript /JS (this.print) >> >>")
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /3D /Rect [140 10 180 50] >>")
    media = new_stream(doc, "<< /Type /EmbeddedFile >>", b"media bytes")
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /RichMedia /Rect [190 10 230 50] /RichMediaContent "
                       "<< /Assets << /Names [(clip.swf) << /Type /Filespec /F (clip.swf) /EF << /F %d 0 R >> >>] >> >> >>"
                       % media)
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /Watermark /Rect [240 10 280 50] "
                       "/FixedPrint << /Type /FixedPrint /Matrix [1 0 0 1 0 0] >> >>")
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /TrapNet /Rect [290 10 330 50] >>")
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /PrinterMark /Rect [340 10 380 50] >>")
    add_raw_annotation(doc, second, "<< /Type /Annot /Subtype /Projection /Rect [390 10 430 50] >>")

    doc.embfile_add("data.txt", b"embedded in the names dictionary\n", filename="data.txt")
    doc.save(out)


def embedded_streams(path):
    """The embedded file streams of the embedded-files tree and of file attachment
    annotations, and those of rich media assets (pikepdf)."""
    import pikepdf

    embedded, assets = set(), set()

    def stream_of(spec, into):
        if isinstance(spec, pikepdf.Dictionary) and "/EF" in spec and "/F" in spec.EF:
            into.add(spec.EF.F.objgen[0])

    def tree_values(node, depth=0):
        if depth > 32 or not isinstance(node, pikepdf.Dictionary):
            return
        names = node.get("/Names")
        if isinstance(names, pikepdf.Array):
            for i in range(1, len(names), 2):
                yield names[i]
        kids = node.get("/Kids")
        if isinstance(kids, pikepdf.Array):
            for kid in kids:
                yield from tree_values(kid, depth + 1)

    with pikepdf.open(path) as pdf:
        root_names = pdf.Root.get("/Names")
        if isinstance(root_names, pikepdf.Dictionary):
            for spec in tree_values(root_names.get("/EmbeddedFiles")):
                stream_of(spec, embedded)
        for page in pdf.pages:
            for annot in page.obj.get("/Annots", []):
                subtype = annot.get("/Subtype")
                if subtype == "/FileAttachment":
                    stream_of(annot.get("/FS"), embedded)
                elif subtype == "/RichMedia":
                    content = annot.get("/RichMediaContent")
                    if isinstance(content, pikepdf.Dictionary):
                        for spec in tree_values(content.get("/Assets")):
                            stream_of(spec, assets)
    return sorted(embedded), sorted(assets - embedded)


def list_file(path):
    names = annotation_names()
    doc = fitz.open(path)
    for page in doc:
        for xref, kind, _ in page.annot_xrefs():
            print("annot", xref, names.get(kind, "PDF_ANNOT_UNKNOWN"))
    embedded, assets = embedded_streams(path)
    for xref in embedded:
        print("embedded", xref)
    for xref in assets:
        print("asset", xref)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "list":
        for path in sys.argv[2:]:
            print("file", 0, path)
            try:
                list_file(path)
            except Exception as error:  # a file PyMuPDF cannot read: listed as such
                print("unreadable", 0, type(error).__name__)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
