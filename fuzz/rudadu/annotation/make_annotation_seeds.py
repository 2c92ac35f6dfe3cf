#!/usr/bin/env python3
"""Writes the seed corpus of annotation_fuzz into corpus/annotation_fuzz/. Each seed is a
selector byte (bit 0: opened for update; bit 1: setters run; bit 2: stored; bit 3: a state
set; bit 4: the first annotation deleted; bit 5: a new note added; bit 6: resized,
transformed and quad points set; bit 7: the normal appearance wrapped for opacity) followed
by a small PDF file with annotations: every subtype, borders of both kinds, border effects,
actions of every kind with scripts in three encodings, reply chains, a reply cycle, a
self-reply and pop-ups, and lines and polylines with every line ending, interior colours of
each kind, quad points, NoRotate flags, opacities and appearances in several colour forms. Run from this folder; the seeds are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SUBTYPES = ["Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine",
            "Highlight", "Underline", "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup",
            "FileAttachment", "Sound", "Movie", "Widget", "Screen", "PrinterMark", "TrapNet",
            "Watermark", "3D", "Redact", "RichMedia"]
ACTIONS = ["GoTo", "GoToR", "GoToE", "Launch", "Thread", "URI", "Sound", "Movie", "Hide", "Named",
           "SubmitForm", "ResetForm", "ImportData", "JavaScript", "Rendition"]


def pdf(objects):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objects):
        if isinstance(o, str):
            o = o.encode("latin-1")
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def one_page(annots):
    """Catalog, pages, one page whose Annots are objects 4 onwards."""
    refs = " ".join("%d 0 R" % (4 + i) for i in range(len(annots)))
    return pdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [%s] >>" % refs]
               + annots)


def seeds():
    out = {}
    subtypes = ["<< /Type /Annot /Subtype /%s /Rect [%d 10 %d 40] /F %d /C [1 0 0] /Contents (c%d) "
                "/NM (n%d) /AS /On /AP << /N << /On 3 0 R >> >> /BS << /W 2 /S /D /D [3 1] >> >>"
                % (s, i, i + 30, i % 300, i, i) for i, s in enumerate(SUBTYPES)]
    out["subtypes"] = one_page(subtypes)
    borders = ["<< /Subtype /Square /Rect [0 0 1 1] /Border [0 0 2 [3 0]] >>",
               "<< /Subtype /Square /Rect [0 0 1 1] /Border [0 0 2 [%s]] >>" % " ".join(["1"] * 20),
               "<< /Subtype /Circle /Rect [5 5 0 0] /BE << /S /C /I 9 >> /BS << /S /U /D 3 >> >>",
               "<< /Subtype /Circle /Rect [5 5 0 0] /BE << /S 1 >> /C 0.5 >>",
               "<< /Subtype /Ink /C [] /F 2 /StructParent 4 /M (D:20240101) >>"]
    out["borders"] = one_page(borders)
    actions = ["<< /Subtype /Link /Rect [0 0 1 1] /A << /S /%s /D [3 0 R /Fit] /URI (http://x/) /NewWindow true "
               "/JS (app.launchURL\\(\"http://y/\"\\);\\nx) /Next << /S /GoTo >> >> >>" % a for a in ACTIONS]
    actions.append("<< /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript /JS <FEFF0061007000700020> >> >>")
    actions.append("<< /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript /JS <FFFE61007000> >> >>")
    actions.append("<< /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript /JS <80A0187FAD> >> >>")
    out["actions"] = one_page(actions)
    # Replies: a chain, a cycle, a self-reply and a pop-up with its parent.
    n = 40
    chain = ["<< /Subtype /Text /Rect [0 0 1 1] /IRT %d 0 R /RT /R >>" % (5 + i) for i in range(n - 1)]
    chain.append("<< /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /T (cycle) >>")
    chain.append("<< /Subtype /Text /Rect [0 0 1 1] /IRT %d 0 R >>" % (4 + n))
    chain.append("<< /Subtype /Popup /Rect [0 0 9 9] /Parent %d 0 R /Open true >>" % (4 + n + 2))
    chain.append("<< /Subtype /Square /Rect [0 0 1 1] /Popup %d 0 R /IRT %d 0 R /RT /Group >>" % (4 + n + 1, 4 + n + 2))
    out["replies"] = one_page(chain)
    endings = ["None", "OpenArrow", "ClosedArrow", "Square", "Circle", "Diamond", "Butt", "ROpenArrow",
               "RClosedArrow", "Slash", "circle", "X"]
    colours = ["[0 1 0]", "[0.5]", "[0 0 0 1]", "[]", "[1 2]"]
    geometry = ["<< /Subtype /%s /Rect [%d 20 %d 80] /F %d /LE [/%s /%s] /IC %s /C [1 0 0] /CA %s /BS << /W %d >> "
                "/QuadPoints [10 80 60 80 10 20 60 20] /AP << /N 3 0 R >> >>"
                % ("Line" if i % 2 else "PolyLine", 10 * i, 10 * i + 50, 20 if i % 3 == 0 else 4, endings[i],
                   endings[(i + 5) % len(endings)], colours[i % len(colours)], "0.5" if i % 2 else "1", i % 4)
                for i in range(len(endings))]
    geometry.append("<< /Subtype /Square /Rect [0 0 0 0] /QuadPoints [1 2 3] /C [0.5 0.5 0.5] "
                    "/AP << /N << /On 3 0 R >> >> /AS /On >>")
    geometry.append("<< /Subtype /Highlight /Rect [100 100 50 50] /F 16 /C [0 0 0 1] /IC [0.1 0.2 0.3 0.4] >>")
    # The appearance all of them share, with colours in several operator forms.
    ops = "/GS1 gs 1 0 0 RG 0.5 g 0.5 0.5 0.5 rg 1 0 0 scn 10 10 50 50 re B"
    form = ("<< /Type /XObject /Subtype /Form /BBox [10 10 60 60] /Resources << /ExtGState << /GS1 << /CA 1 >> >> >> "
            "/Length %d >>\nstream\n%s\nendstream" % (len(ops), ops))
    n = 4 + len(geometry)
    geometry = [g.replace("3 0 R", "%d 0 R" % n) for g in geometry]
    out["geometry"] = one_page(geometry + [form])
    return out


def main():
    folder = os.path.join(HERE, "corpus", "annotation_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        for selector in (0x00, 0x07, 0x3F, 0x0E, 0x47, 0xC6, 0xFF):
            with open(os.path.join(folder, "%s-%02x.bin" % (name, selector)), "wb") as f:
                f.write(bytes([selector]) + data)


if __name__ == "__main__":
    main()
