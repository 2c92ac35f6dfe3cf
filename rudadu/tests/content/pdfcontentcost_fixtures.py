#!/usr/bin/python3
"""Files whose content costs too much when parsed naively (tests and bench/pdfcontent_bench).

  pdfcontentcost_fixtures.py formchain PATH FORMS    each form paints the next four times
  pdfcontentcost_fixtures.py nested PATH OP COUNT    COUNT nested OP (BT, BDC, BMC or BX)
  pdfcontentcost_fixtures.py images PATH DRAWS       one progressive JPEG drawn DRAWS times
  pdfcontentcost_fixtures.py icc PATH SPACES [ICC]   SPACES ICC-based spaces (one profile
                                                     copied; PIL's sRGB without ICC), each
                                                     set once
"""
import io
import sys
import zlib


def write_pdf(path, objects):
    out = b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(data, extra=b"", compress=False):
    if compress:
        data = zlib.compress(data)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def page(content, resources, extra=(), compress=False):
    # objects 1 to 4: catalog, pages, page, content; extra objects from 5 on
    return [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
            b" /Contents 4 0 R >>",
            stream(content, compress=compress)] + list(extra)


def formchain(path, forms):
    # Form i (object 5 + i) paints form i + 1 four times; the last one fills with a
    # calibrated RGB grey, so that a colour check must visit every form to answer.
    extra = []
    for i in range(forms):
        if i + 1 < forms:
            body = b"q /F Do Q q /F Do Q q /F Do Q q /F Do Q"
            res = b"<< /XObject << /F %d 0 R >> >>" % (6 + i)
        else:
            body = b"/CS0 cs 0.5 0.5 0.5 sc 0 0 1 1 re f"
            res = b"<< /ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>"
        extra.append(stream(body, b"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + res))
    write_pdf(path, page(b"/F Do", b"<< /XObject << /F 5 0 R >> >>", extra))


def nested(path, op, count):
    opens = {"BT": b"BT ", "BDC": b"/P << /MCID 0 >> BDC ", "BMC": b"/P BMC ", "BX": b"BX "}
    closes = {"BT": b"ET ", "BDC": b"EMC ", "BMC": b"EMC ", "BX": b"EX "}
    body = opens[op] * count + b"0 0 1 1 re f " + closes[op] * count
    write_pdf(path, page(body, b"<< >>", compress=True))


def images(path, draws):
    from PIL import Image
    img = Image.new("RGB", (600, 400))
    px = img.load()
    for y in range(400):
        for x in range(600):
            px[x, y] = ((x * 7) & 255, (y * 5) & 255, (x * y) & 255)
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=90, progressive=True)
    jpg = buf.getvalue()
    body = b"".join(b"q 10 0 0 10 %d %d cm /Im Do Q " % (i % 19 * 10, i // 19 * 10) for i in range(draws))
    extra = [stream(jpg, b"/Type /XObject /Subtype /Image /Width 600 /Height 400 /BitsPerComponent 8 "
                    b"/ColorSpace /DeviceRGB /Filter /DCTDecode")]
    write_pdf(path, page(body, b"<< /XObject << /Im 5 0 R >> >>", extra))


def icc(path, spaces, profile_path=None):
    if profile_path:
        with open(profile_path, "rb") as f:
            data = f.read()
    else:
        from PIL import ImageCms
        data = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    n = data[16:20]
    comps = {b"GRAY": 1, b"RGB ": 3, b"CMYK": 4}[n]
    extra = [stream(data, b"/N %d" % comps) for _ in range(spaces)]
    names = b" ".join(b"/CS%d [/ICCBased %d 0 R]" % (i, 5 + i) for i in range(spaces))
    values = b" ".join([b"0.5"] * comps)
    body = b"".join(b"/CS%d cs %s sc 0 0 1 1 re f " % (i, values) for i in range(spaces))
    write_pdf(path, page(body, b"<< /ColorSpace << " + names + b" >> >>", extra))


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "formchain":
        formchain(path, int(sys.argv[3]))
    elif kind == "nested":
        nested(path, sys.argv[3], int(sys.argv[4]))
    elif kind == "images":
        images(path, int(sys.argv[3]))
    elif kind == "icc":
        icc(path, int(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else None)
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
