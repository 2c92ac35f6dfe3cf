#!/usr/bin/env python3
"""Writes the page renderer's and converter's fixture files into the folder given.

a4.pdf         page 1 A4 with fills and strokes, page 2 US letter (612 x 792)
narrow.pdf     a page 500 x 700 points
landscape.pdf  a page 842 x 595 points
rotated.pdf    one asymmetric drawing with /Rotate 0, 90, 180, 270, and one cropped page
annots.pdf     annotations: one with an appearance, two without (square and circle), a
               hidden one, one with a turned appearance matrix
transparent.pdf  page 1 a DeviceGray transparency group with translucent fills and empty
               background, page 2 plain
cmyk.pdf       cyan, magenta, yellow and black squares in DeviceCMYK
cropfax.pdf    a letter page cropped to 400 x 600 points, black over the whole media box
               and beyond, with an annotation outside the crop box
Plain PDF text, no modules needed.
"""
import sys


def stream(entries, data):
    data = data.encode("latin-1") if isinstance(data, str) else data
    return b"<< " + entries.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def write(path, objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, obj in enumerate(objects):
        offsets.append(len(out))
        obj = obj.encode() if isinstance(obj, str) else obj
        out += b"%d 0 obj\n" % (i + 1) + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def pages_file(path, pages, extra=None):
    """pages: list of (page entries, content); extra: more objects, numbered after them."""
    n = len(pages)
    kids = " ".join("%d 0 R" % (3 + 2 * i) for i in range(n))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, (entries, content) in enumerate(pages):
        objects.append("<< /Type /Page /Parent 2 0 R %s /Contents %d 0 R >>" % (entries, 4 + 2 * i))
        objects.append(stream("", content))
    objects += extra or []
    write(path, objects)


def drawing(w, h):
    # An asymmetric drawing: a red block at the lower left, a blue bar along the top, a green
    # stroked circle right of centre, a black triangle at the lower right.
    k = 0.5523
    cx, cy, r = w * 0.62, h * 0.55, min(w, h) * 0.18
    circle = "%f %f m " % (cx + r, cy)
    for (x0, y0, x1, y1, x2, y2) in [
        (cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r),
        (cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy),
        (cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r),
        (cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy),
    ]:
        circle += "%f %f %f %f %f %f c " % (x0, y0, x1, y1, x2, y2)
    return (
        "1 0 0 rg %f %f %f %f re f\n" % (w * 0.08, h * 0.06, w * 0.3, h * 0.22)
        + "0 0 1 rg %f %f %f %f re f\n" % (w * 0.05, h * 0.88, w * 0.9, h * 0.05)
        + "0 0.6 0 RG 6 w " + circle + "S\n"
        + "0 g %f %f m %f %f l %f %f l h f\n" % (w * 0.6, h * 0.05, w * 0.95, h * 0.05, w * 0.95, h * 0.3)
    )


def main(folder):
    a4 = "/MediaBox [0 0 595.276 841.89]"
    pages_file(folder + "/a4.pdf", [(a4, drawing(595.276, 841.89)), ("/MediaBox [0 0 612 792]", drawing(612, 792))])
    pages_file(folder + "/narrow.pdf", [("/MediaBox [0 0 500 700]", drawing(500, 700))])
    pages_file(folder + "/landscape.pdf", [("/MediaBox [0 0 842 595]", drawing(842, 595))])

    box = "/MediaBox [0 0 432 288]"
    pages_file(
        folder + "/rotated.pdf",
        [(box + " /Rotate %d" % r, drawing(432, 288)) for r in (0, 90, 180, 270)]
        + [(box + " /CropBox [54 36 342 252]", drawing(432, 288))],
    )

    # Annotations: 5 the one with an appearance (a filled rounded shape), 6 a square without
    # appearance, 7 a circle without appearance, 8 hidden, 9 an appearance with a turned
    # matrix; 10 and 11 their forms.
    annots_page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 288] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>"
    write(
        folder + "/annots.pdf",
        [
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            annots_page,
            stream("", "0.9 0.9 0.6 rg 20 20 360 260 re f"),
            "<< /Type /Annot /Subtype /Square /Rect [40 180 160 260] /F 4 /AP << /N 10 0 R >> >>",
            "<< /Type /Annot /Subtype /Square /Rect [200 180 340 260] /F 4 /C [0 0 1] /IC [1 0.5 0] /BS << /W 4 >> >>",
            "<< /Type /Annot /Subtype /Circle /Rect [40 40 160 140] /F 4 /C [1 0 0] /BS << /W 3 >> >>",
            "<< /Type /Annot /Subtype /Square /Rect [0 0 400 300] /F 2 /AP << /N 10 0 R >> >>",
            "<< /Type /Annot /Subtype /Square /Rect [220 40 340 140] /F 4 /AP << /N 11 0 R >> >>",
            stream("/Type /XObject /Subtype /Form /BBox [0 0 120 80]", "0 0.5 0 rg 0 0 120 80 re f 1 1 1 rg 20 20 80 40 re f"),
            stream(
                "/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0]",
                "0.5 0 0.5 rg 0 0 100 50 re f 0 g 0 0 50 25 re f",
            ),
        ],
    )

    gray_group = "/Group << /S /Transparency /CS /DeviceGray >> /Resources << /ExtGState << /A << /ca 0.5 >> >> >>"
    pages_file(
        folder + "/transparent.pdf",
        [
            ("/MediaBox [0 0 200 100] " + gray_group, "/A gs 0 g 20 20 100 60 re f 0.5 g 80 10 100 50 re f"),
            ("/MediaBox [0 0 200 100]", "1 0 0 rg 10 10 80 80 re f"),
        ],
    )

    pages_file(
        folder + "/cmyk.pdf",
        [
            (
                "/MediaBox [0 0 200 50]",
                "1 0 0 0 k 0 0 50 50 re f 0 1 0 0 k 50 0 50 50 re f 0 0 1 0 k 100 0 50 50 re f "
                "0 0 0 1 k 150 0 50 50 re f",
            )
        ],
    )

    # Content on every side of the crop box: only the crop box may show.
    write(
        folder + "/cropfax.pdf",
        [
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [100 100 500 700] /Contents 4 0 R"
            " /Annots [5 0 R] >>",
            stream("", "0 g -100 -100 812 992 re f"),
            "<< /Type /Annot /Subtype /Square /Rect [10 10 90 90] /F 4 /AP << /N 6 0 R >> >>",
            stream("/Type /XObject /Subtype /Form /BBox [0 0 80 80]", "0 g 0 0 80 80 re f"),
        ],
    )


if __name__ == "__main__":
    main(sys.argv[1])
