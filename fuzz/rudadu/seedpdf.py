"""The small PDF writer the seed scripts share: numbered objects in order, a classic
cross-reference table and a trailer whose Root is object 1; and the object texts and
matrices the annotation appearance seeds share."""
import zlib


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf(objects):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def page(content, resources, extra, catalog=b""):
    """Objects 1-3 catalog, pages, page; 4 the content; 5 onwards the extra objects."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>" if catalog else b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " + resources + b" >> >>",
        stream(b"/Filter /FlateDecode", zlib.compress(content)),
    ] + extra)


# A form of a red square as object text, for the appearance seeds' existing appearances.
FORM_OPS = "1 0 0 rg 0 0 10 10 re f"
FORM_TEXT = ("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length %d >>\nstream\n%s\nendstream"
             % (len(FORM_OPS), FORM_OPS))

# The matrices the annotation appearance seeds transform by: quarter turns, scales, a
# skew, a NaN, huge values.
MATRICES = {
    "identity": (1, 0, 0, 1, 0, 0),
    "quarter": (0, 1, -1, 0, 10, 20),
    "scale": (2, 0, 0, 0.5, 5, 5),
    "skew": (1, 0, 0.5, 1, 0, 0),
    "nan": (float("nan"), 0, 0, 1, 0, 0),
    "huge": (1e308, 0, 0, -1e308, float("inf"), 0),
}
