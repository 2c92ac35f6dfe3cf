"""A generated form for the form field benchmark: FIELDS terminal fields, ten per page, each
page's fields the kids of a non-terminal field pN (full names pN.fK). Of every five
fields two are text fields, one a check box, one a radio group of two buttons and one a
choice field (combo and list boxes by turns); text and choice fields and check boxes are
merged with their widgets, the radio buttons are kids of their group. The buttons share
one small appearance stream. The page tree is flat (one node over every page, as qpdf and
pikepdf write it) or, with "balanced", nodes of at most ten kids. Written as plain PDF
text (classic cross-reference table).

Usage: formfields_bench_fixtures.py PATH FIELDS [flat|balanced]
"""
import sys

PER_PAGE = 10


def main():
    path, nfields = sys.argv[1], int(sys.argv[2])
    balanced = len(sys.argv) > 3 and sys.argv[3] == "balanced"
    npages = (nfields + PER_PAGE - 1) // PER_PAGE
    objects = {}
    # 1 catalog, 2 pages, 3 AcroForm, 4 font, 5 appearance form; pages from 6.
    next_number = [6]

    def new():
        n = next_number[0]
        next_number[0] += 1
        return n

    page_numbers = [new() for _ in range(npages)]
    tops = []
    field = 0
    for p, page in enumerate(page_numbers):
        top = new()
        tops.append(top)
        kids = []
        annots = []
        for k in range(PER_PAGE):
            if field >= nfields:
                break
            kind = field % 5
            y = 750 - 70 * k
            rect = "/Rect [50 %d 250 %d]" % (y - 20, y)
            common = "/Type /Annot /Subtype /Widget /P %d 0 R /Parent %d 0 R /T (f%d) /F 4" % (page, top, k)
            n = new()
            kids.append(n)
            if kind in (0, 1):
                objects[n] = "<< %s %s /FT /Tx /V (value %d) /MaxLen 40 >>" % (common, rect, field)
                annots.append(n)
            elif kind == 2:
                objects[n] = ("<< %s /Rect [50 %d 70 %d] /FT /Btn /V /Off /AS /Off "
                              "/AP << /N << /Yes 5 0 R /Off 5 0 R >> >> >>" % (common, y - 20, y))
                annots.append(n)
            elif kind == 3:
                widgets = [new(), new()]
                objects[n] = ("<< /Parent %d 0 R /T (f%d) /FT /Btn /Ff 49152 /V /a /Kids [%d 0 R %d 0 R] >>"
                              % (top, k, widgets[0], widgets[1]))
                for i, (w, state) in enumerate(zip(widgets, ["a", "b"])):
                    objects[w] = ("<< /Type /Annot /Subtype /Widget /P %d 0 R /Parent %d 0 R /F 4 "
                                  "/Rect [%d %d %d %d] /AS /%s /AP << /N << /%s 5 0 R /Off 5 0 R >> >> >>"
                                  % (page, n, 50 + 30 * i, y - 20, 70 + 30 * i, y, "a" if i == 0 else "Off",
                                     state))
                    annots.append(w)
            else:
                combo = (field // 5) % 2 == 0
                flags = "/Ff 131072" if combo else ""
                objects[n] = ("<< %s %s /FT /Ch %s /Opt [(one) (two) (three)] /V (one) >>"
                              % (common, rect, flags))
                annots.append(n)
            field += 1
        objects[top] = "<< /T (p%d) /Kids [%s] >>" % (p, " ".join("%d 0 R" % n for n in kids))
        objects[page] = ("<< /Type /Page /Parent %%d 0 R /MediaBox [0 0 612 792] /Annots [%s] >>"
                         % " ".join("%d 0 R" % n for n in annots))
    # The page tree: the pages under object 2, or under nodes of at most ten kids.
    level = [(n, 1) for n in page_numbers]
    while balanced and len(level) > PER_PAGE:
        upper = []
        for i in range(0, len(level), PER_PAGE):
            group = level[i:i + PER_PAGE]
            node = new()
            upper.append((node, sum(c for _, c in group)))
            objects[node] = [g for g, _ in group]
        level = upper
    parents = {}

    def adopt(kids, parent):
        for kid, _ in kids:
            parents[kid] = parent

    adopt(level, 2)
    for node in [n for n in objects if isinstance(objects[n], list)]:
        kids = objects[node]
        adopt([(k, 0) for k in kids], node)
    counts = {}

    def count(n):
        if n not in counts:
            counts[n] = sum(count(k) for k in objects[n]) if isinstance(objects.get(n), list) else 1
        return counts[n]

    for node in [n for n in objects if isinstance(objects[n], list)]:
        kids = objects[node]
        objects[node] = "<< /Type /Pages /Parent %d 0 R /Kids [%s] /Count %d >>" % (
            parents[node], " ".join("%d 0 R" % k for k in kids), count(node))
    for page in page_numbers:
        objects[page] = objects[page] % parents[page]
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"
    objects[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % n for n, _ in level), npages)
    objects[3] = ("<< /Fields [%s] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> >>"
                  % " ".join("%d 0 R" % n for n in tops))
    objects[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects[5] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 16 >>\nstream\n0 0 20 20 re f\n\nendstream"

    count = next_number[0]
    out = bytearray(b"%PDF-1.7\n")
    offsets = [0] * count
    for n in range(1, count):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n].encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    out += b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, count))
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
