#!/usr/bin/env python3
"""The file of annotation_appearance_bench: PAGES pages of 100 annotations each, none with
an appearance, in a fixed mix per page: 30 notes (four icons, three colours: twelve kinds),
15 squares, 15 circles, 15 lines, 10 ink annotations of one 200-point stroke and 15
highlights of one quadrilateral. Written directly as PDF text (pikepdf would take minutes
for a million objects). Usage: annotation_appearance_bench_fixtures.py OUT PAGES"""
import sys

ICONS = ["Note", "Comment", "Key", "Help"]
COLOURS = ["1 0 0", "0 0 1", "1 1 0"]


def annotations(page):
    out = []
    for i in range(100):
        x = 20 + (i % 10) * 55
        y = 40 + (i // 10) * 70
        k = (page + i) % 100
        if k < 30:
            out.append("<< /Type /Annot /Subtype /Text /Rect [%d %d %d %d] /Name /%s /C [%s] /F 28 >>"
                       % (x, y, x + 18, y + 20, ICONS[k % 4], COLOURS[k % 3]))
        elif k < 45:
            out.append("<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /C [1 0 0] /IC [0 1 0] "
                       "/BS << /W 2 >> >>" % (x, y, x + 50, y + 40))
        elif k < 60:
            out.append("<< /Type /Annot /Subtype /Circle /Rect [%d %d %d %d] /C [0 0 1] /BS << /W 1.5 >> >>"
                       % (x, y, x + 50, y + 40))
        elif k < 75:
            out.append("<< /Type /Annot /Subtype /Line /Rect [%d %d %d %d] /L [%d %d %d %d] /C [0 0 0] "
                       "/LE [/None /OpenArrow] /BS << /W 1 >> >>" % (x, y, x + 50, y + 40, x + 2, y + 2, x + 48,
                                                                    y + 38))
        elif k < 85:
            points = " ".join("%.2f %.2f" % (x + j * 0.25, y + 20 + 15 * ((j * 7919) % 13 - 6) / 6.0)
                              for j in range(200))
            out.append("<< /Type /Annot /Subtype /Ink /Rect [%d %d %d %d] /InkList [[%s]] /C [0 0.5 0] "
                       "/BS << /W 2 >> >>" % (x - 2, y - 2, x + 52, y + 42, points))
        else:
            out.append("<< /Type /Annot /Subtype /Highlight /Rect [%d %d %d %d] /QuadPoints [%d %d %d %d %d %d %d %d] "
                       "/C [1 1 0] >>" % (x, y, x + 50, y + 12, x, y + 12, x + 50, y + 12, x, y, x + 50, y))
    return out


def main(path, pages):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for page in range(pages):
        annots = annotations(page)
        first = len(objects) + 2
        kids.append(len(objects) + 1)
        refs = " ".join("%d 0 R" % (first + i) for i in range(len(annots)))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [%s] >>" % refs)
        objects.extend(annots)
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), pages)
    with open(path, "wb") as f:
        f.write(b"%PDF-1.7\n")
        offsets = []
        pos = 9
        for i, o in enumerate(objects):
            data = ("%d 0 obj\n%s\nendobj\n" % (i + 1, o)).encode("latin-1")
            offsets.append(pos)
            f.write(data)
            pos += len(data)
        f.write(("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode())
        f.write("".join("%010d 00000 n \n" % off for off in offsets).encode())
        f.write(("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                 % (len(objects) + 1, pos)).encode())


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
