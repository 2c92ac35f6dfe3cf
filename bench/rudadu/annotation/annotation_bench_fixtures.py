#!/usr/bin/env python3
"""The file of the annotation benchmark: PAGES pages of twenty annotations each, written
by a plain writer (pikepdf takes minutes for 200,000 objects).

    annotation_bench_fixtures.py OUT.pdf PAGES

Every page holds the same mix: four links with URI actions, four squares (one dashed),
a note with its pop-up and a reply to it, two highlights with opacity, two check boxes
with On/Off states in both keys (fields of the AcroForm), a free text, a stamp in CMYK, a
hidden grey circle, an ink and a line. Everything but links and pop-ups has its own
normal appearance; the check boxes share theirs. Pages turn 0, 90, 180 and 270 in turn.
"""
import sys


def main():
    out, pages = sys.argv[1], int(sys.argv[2])
    objects = {}  # number -> bytes of the object's body

    next_number = [1]

    def new():
        n = next_number[0]
        next_number[0] += 1
        return n

    def stream(n, dictionary, data):
        objects[n] = b"<<%s/Length %d>>stream\n%s\nendstream" % (dictionary, len(data), data)

    catalog, root_pages, acroform = new(), new(), new()
    on, off, down_on, down_off = new(), new(), new(), new()
    stream(on, b"/Type/XObject/Subtype/Form/BBox[0 0 12 12]", b"0 0 1 rg 1 1 10 10 re f")
    stream(off, b"/Type/XObject/Subtype/Form/BBox[0 0 12 12]", b"0 g 1 1 10 10 re S")
    stream(down_on, b"/Type/XObject/Subtype/Form/BBox[0 0 12 12]", b"0.5 g 1 1 10 10 re f")
    stream(down_off, b"/Type/XObject/Subtype/Form/BBox[0 0 12 12]", b"0.5 g 1 1 10 10 re S")

    fields = []
    # The page tree: nodes of at most 100 kids.
    leaves = []
    for p in range(pages):
        page, content = new(), new()
        leaves.append(page)
        stream(content, b"", b"0.95 g 0 0 612 792 re f 0 G 36 36 540 720 re S")
        annots = []
        numbers = [new() for _ in range(20)]

        def rect(i):
            x = 40 + (i % 5) * 110
            y = 60 + (i // 5) * 170
            return x, y, x + 90, y + 60

        def ap(i, body, extra=b""):
            s = new()
            x1, y1, x2, y2 = rect(i)
            stream(s, b"/Type/XObject/Subtype/Form/BBox[0 0 %d %d]%s" % (x2 - x1, y2 - y1, extra), body)
            return s

        def common(i, subtype, flags=4):
            x1, y1, x2, y2 = rect(i)
            return b"/Type/Annot/Subtype/%s/Rect[%d %d %d %d]/F %d/P %d 0 R/NM(p%d-a%d)/M(D:20260101120000Z)" % (
                subtype, x1, y1, x2, y2, flags, page, p, i)

        for i, n in enumerate(numbers):
            markup = b"/T(Author %d)/CreationDate(D:20260101120000Z)/Subj(Review)" % (i % 3)
            if i < 4:
                body = common(i, b"Link", 0 if i == 3 else 4) + (
                    b"/Border[0 0 0]/H/I/A<</S/URI/URI(https://example.com/%d/%d)>>" % (p, i))
            elif i < 8:
                border = b"/BS<</W 2/S/D/D[3 2]>>" if i == 4 else b"/BS<</W 1>>"
                body = common(i, b"Square") + markup + border + b"/C[%g 0.2 0.4]/IC[1 1 0.8]/Contents(Square %d)" % (
                    (i - 4) / 4, i) + b"/AP<</N %d 0 R>>" % ap(i, b"0.2 0.2 0.4 RG 2 w 1 1 88 58 re S")
            elif i == 8:
                body = common(i, b"Text", 28) + markup + b"/Name/Comment/C[1 1 0]/Contents(Note)/Open false" + (
                    b"/Popup %d 0 R/AP<</N %d 0 R>>" % (numbers[9], ap(i, b"1 1 0 rg 0 0 20 20 re f")))
            elif i == 9:
                body = common(i, b"Popup", 28) + b"/Parent %d 0 R/Open false" % numbers[8]
            elif i == 10:
                body = common(i, b"Text", 28) + markup + b"/IRT %d 0 R/RT/R/C[0 1 0]/Contents(Reply)" % numbers[8] + (
                    b"/AP<</N %d 0 R>>" % ap(i, b"0 1 0 rg 0 0 20 20 re f"))
            elif i < 13:
                x1, y1, x2, y2 = rect(i)
                body = common(i, b"Highlight") + markup + b"/C[1 1 0]/CA 0.5/QuadPoints[%d %d %d %d %d %d %d %d]" % (
                    x1, y2, x2, y2, x1, y1, x2, y1) + b"/AP<</N %d 0 R>>" % ap(
                        i, b"/GS0 gs 1 1 0 rg 0 0 90 60 re f",
                        b"/Resources<</ExtGState<</GS0<</CA 0.5/ca 0.5/BM/Multiply>>>>>>")
            elif i < 15:
                state = b"On" if (p + i) % 2 else b"Off"
                body = common(i, b"Widget") + b"/FT/Btn/T(cb%d_%d)/V/%s/AS/%s/MK<</BC[0 0 0]>>" % (
                    p, i, state, state) + b"/AP<</N<</On %d 0 R/Off %d 0 R>>/D<</On %d 0 R/Off %d 0 R>>>>" % (
                        on, off, down_on, down_off)
                fields.append(n)
            elif i == 15:
                body = common(i, b"FreeText") + markup + b"/DA(/Helv 12 Tf 0 g)/Q 0/Contents(Free text %d)" % p + (
                    b"/AP<</N %d 0 R>>" % ap(i, b"0 g 0 0 90 60 re S"))
            elif i == 16:
                body = common(i, b"Stamp") + markup + b"/Name/Approved/C[0 0.5 1 0]" + (
                    b"/AP<</N %d 0 R>>" % ap(i, b"0 0.5 1 0 k 0 0 90 60 re f"))
            elif i == 17:
                body = common(i, b"Circle", 6) + markup + b"/C[0.5]" + (
                    b"/AP<</N %d 0 R>>" % ap(i, b"0.5 G 45 30 m 45 55 l S"))
            elif i == 18:
                x1, y1, x2, y2 = rect(i)
                body = common(i, b"Ink") + markup + b"/C[0 0 1]/InkList[[%d %d %d %d %d %d]]" % (
                    x1 + 5, y1 + 5, x1 + 45, y2 - 5, x2 - 5, y1 + 5) + (
                        b"/AP<</N %d 0 R>>" % ap(i, b"0 0 1 RG 5 5 m 45 55 l 85 5 l S"))
            else:
                x1, y1, x2, y2 = rect(i)
                body = common(i, b"Line") + markup + b"/C[1 0 0]/L[%d %d %d %d]/LE[/None/OpenArrow]" % (
                    x1 + 5, y1 + 30, x2 - 5, y1 + 30) + (b"/AP<</N %d 0 R>>" % ap(i, b"1 0 0 RG 5 30 m 85 30 l S"))
            objects[n] = b"<<" + body + b">>"
            annots.append(n)
        objects[page] = b"<</Type/Page/MediaBox[0 0 612 792]/Rotate %d/Contents %d 0 R/Annots[%s]" % (
            (p % 4) * 90, content, b" ".join(b"%d 0 R" % a for a in annots))
        # The parent is filled in below.
        objects[page] += b"/Parent %PARENT%>>"

    # Intermediate nodes of 100 pages each under the root.
    nodes = []
    parent_of = {}
    for start in range(0, len(leaves), 100):
        node = new()
        kids = leaves[start:start + 100]
        for k in kids:
            parent_of[k] = node
        objects[node] = b"<</Type/Pages/Parent %d 0 R/Count %d/Kids[%s]>>" % (
            root_pages, len(kids), b" ".join(b"%d 0 R" % k for k in kids))
        nodes.append(node)
    for leaf in leaves:
        objects[leaf] = objects[leaf].replace(b"%PARENT%", b"%d 0 R" % parent_of[leaf])
    objects[root_pages] = b"<</Type/Pages/Count %d/Kids[%s]>>" % (
        len(leaves), b" ".join(b"%d 0 R" % k for k in nodes))
    objects[catalog] = b"<</Type/Catalog/Pages %d 0 R/AcroForm %d 0 R>>" % (root_pages, acroform)
    objects[acroform] = b"<</Fields[%s]/DA(/Helv 0 Tf 0 g)>>" % b" ".join(b"%d 0 R" % f for f in fields)

    count = next_number[0]
    offsets = [0] * count
    with open(out, "wb") as f:
        f.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        for n in range(1, count):
            offsets[n] = f.tell()
            f.write(b"%d 0 obj\n" % n)
            f.write(objects[n])
            f.write(b"\nendobj\n")
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % count)
        for n in range(1, count):
            f.write(b"%010d 00000 n \n" % offsets[n])
        f.write(b"trailer\n<</Size %d/Root %d 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (count, catalog, xref))


if __name__ == "__main__":
    main()
