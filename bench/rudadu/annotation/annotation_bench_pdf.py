"""What the annotation benchmarks' fixture scripts share: a PDF string literal, the
objects of pages that hold only annotations, and the file of objects numbered from 1
with a classic cross-reference table, written directly as PDF text (pikepdf would take
minutes for a million objects). The scripts import it from beside them."""


def pdf_string(s):
    return "(" + s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def annotated_pages(pages):
    """The objects of a file whose pages hold the annotations of each item of pages: 1 the
    catalog, 2 the page tree, then each page followed by its annotations."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for annots in pages:
        first = len(objects) + 2
        kids.append(len(objects) + 1)
        refs = " ".join("%d 0 R" % (first + i) for i in range(len(annots)))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [%s] >>" % refs)
        objects.extend(annots)
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    return objects


def write_pdf(path, objects):
    """The objects, numbered from 1 with object 1 the catalog, as a PDF 1.7 file."""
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
