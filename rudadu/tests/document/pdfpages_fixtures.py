#!/usr/bin/python3
"""Page-tree fixtures for the page tests: sound and hostile trees, boxes and rotation,
transparency, and the large trees of the benchmarks.

    pdfpages_fixtures.py OUTDIR            the test fixtures
    pdfpages_fixtures.py --big OUTDIR N    balanced.pdf and flat.pdf of N pages
"""
import os
import sys
import zlib


def pdf(objects, root=1, extra_trailer=""):
    """A classic file of the objects (numbered from 1); None leaves a number free."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        if body is None:
            offsets.append(None)
            continue
        offsets.append(len(out))
        if isinstance(body, str):
            body = body.encode("latin-1")
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"0000000000 00000 f \n" if off is None else b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, root, extra_trailer.encode(), xref)
    return bytes(out)


def stream(dictionary, data, compress=False):
    if isinstance(data, str):
        data = data.encode("latin-1")
    if compress:
        data = zlib.compress(data)
        dictionary += " /Filter /FlateDecode"
    return b"<< " + dictionary.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def page(parent, extra=""):
    return "<< /Type /Page /Parent %d 0 R %s >>" % (parent, extra)


def write(outdir, name, data):
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(data)


def hostile(outdir):
    # 1 catalog, 2 root, pages from 3.
    # Kids loop: the root lists a node that lists the root again.
    write(outdir, "kids-loop.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page(2, "/MediaBox [0 0 100 100]"),
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 1 >>",
        page(4, "/MediaBox [0 0 101 100]"),
    ]))
    # A node lists itself, counts believed.
    write(outdir, "self-kid.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
        page(2),
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>",
        page(4),
    ]))
    # Parent loop: two nodes naming each other as parent.
    write(outdir, "parent-loop.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>",
        page(3),
        page(3),
    ]))
    # Count lies at the root.
    three = lambda count: pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count %s >>" % count,
        page(2), page(2), page(2),
    ])
    write(outdir, "count-huge.pdf", three("2147483647"))
    write(outdir, "count-negative.pdf", three("-5"))
    write(outdir, "count-real.pdf", three("3.0"))
    write(outdir, "count-name.pdf", three("/Three"))
    # Wrong intermediate counts: X claims one page and holds three; the root agrees
    # with X's claim.
    write(outdir, "wrong-intermediate.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 1 >>",
        page(3, "/MediaBox [0 0 101 100]"), page(3, "/MediaBox [0 0 102 100]"),
        page(3, "/MediaBox [0 0 103 100]"),
        page(2, "/MediaBox [0 0 104 100]"),
    ]))
    # X claims four and holds two, Y claims one and holds two; the root claims five.
    write(outdir, "wrong-intermediate2.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 5 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 4 >>",
        page(3), page(3),
        "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 1 >>",
        page(6), page(6),
    ]))
    # Kids that are no dictionaries, missing objects, an empty node, a page listed
    # twice, a node whose Parent names another node, a page typed /Pages.
    write(outdir, "odd-kids.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R null 42 99 0 R 4 0 R 5 0 R 3 0 R 6 0 R] /Count 9 >>",
        page(2),
        "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>",
        "<< /Type /Pages /Parent 4 0 R /Kids [7 0 R] /Count 1 >>",
        "<< /Type /Pages /Parent 2 0 R >>",
        page(5),
    ]))
    # No count at all.
    write(outdir, "count-missing.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
        page(2),
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] >>",
        page(4), page(4),
    ]))
    # A deep chain of nodes.
    objects = ["<< /Type /Catalog /Pages 2 0 R >>"]
    depth = 100
    for i in range(depth):
        n = 2 + i
        parent = "" if i == 0 else "/Parent %d 0 R" % (n - 1)
        objects.append("<< /Type /Pages %s /Kids [%d 0 R] /Count 1 >>" % (parent, n + 1))
    objects.append(page(depth + 1))
    write(outdir, "deep.pdf", pdf(objects))


def boxes(outdir):
    # Inherited media box, crop box and rotation; bleed, trim and art boxes on a node
    # (which pages do not inherit) and on pages.
    write(outdir, "boxes.pdf", pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /Count 7 /MediaBox [0 0 500 700] "
        "/CropBox [10 10 490 690] /Rotate 90 /BleedBox [1 1 2 2] /TrimBox [3 3 4 4] >>",
        page(2),
        page(2, "/MediaBox [0 0 612 792] /CropBox [-50 -50 700 900] /Rotate 450 "
                "/BleedBox [5 5 600 780] /TrimBox [10 10 590 770] /ArtBox [20 20 580 760]"),
        page(2, "/CropBox [600 800 700 900] /Rotate -90"),
        page(2, "/MediaBox [0 0 612] /Rotate 180"),
        page(2, "/MediaBox [100 200 400 600] /CropBox [0 0 300 350] /Rotate 270"),
        page(2, "/CropBox [50 60 150] /Rotate 0"),
        # Bleed, trim and art boxes beyond the media box (clipped to it, not to the crop box),
        # one wholly outside, one inverted.
        page(2, "/MediaBox [0 0 300 400] /CropBox [5 5 295 395] /BleedBox [-20 -5 250 410] /TrimBox [310 -10 400 50] "
                "/ArtBox [350 500 -10 -20]"),
    ]))


def transparency(outdir):
    # Each page uses one kind of transparency, or none.
    mask8 = stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8", b"\x00\x80")
    mask8opaque = stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8", b"\x00\xff")
    content = lambda ops: stream("", ops)
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",                                  # 1
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /Count 7 "
        "/MediaBox [0 0 200 200] >>",                                         # 2
        page(2, "/Resources << /ExtGState << /G0 << /ca 0.5 >> >> >> /Contents 10 0 R"),   # 3
        page(2, "/Resources << /ExtGState << /G0 << /BM /Multiply /CA 1.0 >> >> >> /Contents 11 0 R"),  # 4
        page(2, "/Resources << /ExtGState << /G0 << /BM [/Normal] /CA 1 >> >> >> /Contents 11 0 R"),  # 5
        page(2, "/Resources << /XObject << /Im0 12 0 R >> >> /Contents 13 0 R"),  # 6 soft mask 128
        page(2, "/Resources << /XObject << /Im0 14 0 R >> >> /Contents 13 0 R"),  # 7 soft mask 0/255
        page(2, "/Resources << /XObject << /Fm0 15 0 R >> >> /Contents 16 0 R"),  # 8 form with SMask gs
        page(2, "/Contents 17 0 R"),                                          # 9 opaque
        content("/G0 gs 0 0 100 100 re f"),                                  # 10
        content("/G0 gs 0 0 100 100 re f"),                                  # 11
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /SMask 18 0 R", b"\x10\x20"),            # 12
        content("q 100 0 0 100 0 0 cm /Im0 Do Q"),                           # 13
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /SMask 19 0 R", b"\x10\x20"),            # 14
        stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /ExtGState << /S0 "
               "<< /SMask << /S /Luminosity /G 20 0 R >> >> >> /XObject << /Self 15 0 R >> >>",
               "/S0 gs 0 0 50 50 re f"),                                      # 15
        content("/Fm0 Do"),                                                  # 16
        content("0 0 100 100 re f"),                                         # 17
        mask8,                                                               # 18
        mask8opaque,                                                         # 19
        stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>",
               "1 g 0 0 100 100 re f"),                                       # 20
    ]
    write(outdir, "transparency.pdf", pdf(objects))


def big(outdir, n):
    # A balanced tree of twenty kids a node, and one flat Kids array.
    def tree_file(flat):
        objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
        content = len(objects) + 1
        objects.append(stream("", "0 0 10 10 re f"))
        pages = []
        for k in range(n):
            pages.append(len(objects) + 1)
            objects.append(None)
        if flat:
            kids = " ".join("%d 0 R" % p for p in pages)
            objects[1] = "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (kids, n)
            for p in pages:
                objects[p - 1] = "<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>" % content
            return pdf(objects)
        # Level by level from the pages up; the last level is object 2.
        level = [(p, 1) for p in pages]
        parents = {}
        while len(level) > 20:
            upper = []
            for i in range(0, len(level), 20):
                group = level[i:i + 20]
                num = len(objects) + 1
                objects.append(None)
                for kid, _ in group:
                    parents[kid] = num
                upper.append((num, sum(c for _, c in group), group))
            for num, count, group in upper:
                objects[num - 1] = "<< /Type /Pages /Parent %%(p%d)s /Kids [%s] /Count %d >>" % (
                    num, " ".join("%d 0 R" % k for k, _ in group), count)
            level = [(num, count) for num, count, _ in upper]
        objects[1] = "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (
            " ".join("%d 0 R" % k for k, _ in level), sum(c for _, c in level))
        for kid, _ in level:
            parents[kid] = 2
        for p in pages:
            objects[p - 1] = "<< /Type /Page /Parent %d 0 R /Contents %d 0 R >>" % (parents[p], content)
        for i, body in enumerate(objects):
            if isinstance(body, str) and "%(p" in body:
                num = i + 1
                objects[i] = body % {"p%d" % num: "%d 0 R" % parents[num]}
        return pdf(objects)

    write(outdir, "balanced.pdf", tree_file(False))
    write(outdir, "flat.pdf", tree_file(True))


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--big":
        outdir, n = sys.argv[2], int(sys.argv[3])
        os.makedirs(outdir, exist_ok=True)
        big(outdir, n)
        return
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    hostile(outdir)
    boxes(outdir)
    transparency(outdir)


if __name__ == "__main__":
    main()
