#!/usr/bin/python3
"""Inputs for the visible-signature tests: pdfsign_widget_fixtures.py OUTDIR.

OUTDIR receives the keys and NSS database of pdfsign_fixtures.py (ca.crt, signer.p12, nss/)
and:
  rot<R>.pdf, rot<R>-crop.pdf   one blank US Letter page with Rotate R (0, 90, 180, 270, -90,
                                45; "m90" for -90), the second with CropBox 50 60 500 700
  form.pdf                      an empty signature field "Sig1" with Rect 100 100 300 150
  form-zero.pdf                 the same field with Rect 0 0 0 0
  form-rot90.pdf                the field of form.pdf on a page with Rotate 90
  pdfa1.pdf, pdfa2.pdf          a blank page claiming PDF/A-1b (1.4) and PDF/A-2b (1.7) in its XMP
  pdfa2-intent.pdf              pdfa2.pdf with a PDF/A output intent (sRGB)
  wide.png                      300 x 100 RGB
  tall.jpg                      100 x 300 JPEG
  alpha.png                     200 x 100 RGBA with a transparent half
  a4.pdf                        one A4 page (595 x 842) filled with a blue rectangle
  portfolio.pdf                 a one-page document with a Collection dictionary
  zerobox.pdf                   a page whose MediaBox is 0 0 0 0 (no crop box)
  version30.pdf                 a4.pdf with the header %PDF-3.0
  twopage.pdf                   two pages, the first 200 x 100 green, the second 612 x 792
  nopages.pdf                   a document whose page tree has no pages
  broken.pdf                    text that is no PDF
  notimage.png                  text that is no image

tls/ca.pem, tls/server.pem, tls/server.key  a test CA (trusted by nobody) and a server
                              certificate it issued for IP 127.0.0.1

"serve-tls FOLDER PORT CERT KEY" serves FOLDER over https on 127.0.0.1:PORT (0: a free port,
named on the first line of the output).
"ink PDF [PAGE]" prints the bounding box of the non-white pixels of a pdftoppm -r 72 render
(x1 y1 x2 y2 in pixels of the displayed page, or "none") and the widget rectangles of the
page mapped into the same pixels and clipped to the render.
"""
import io
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pikepdf
from PIL import Image

import pdfsign_fixtures


def blank(path, rotate=0, crop=None, version="1.4"):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    if rotate:
        page.Rotate = rotate
    if crop:
        page.CropBox = crop
    pdf.save(path, min_version=version, force_version=version, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def form(path, rect, rotate=0):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    if rotate:
        page.Rotate = rotate
    sig = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Sig, Type=pikepdf.Name.Annot,
                                               Subtype=pikepdf.Name.Widget, T="Sig1", Rect=rect, P=page, F=4))
    page.Annots = pikepdf.Array([sig])
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=[sig]))
    pdf.save(path, min_version="1.4", force_version="1.4", object_stream_mode=pikepdf.ObjectStreamMode.disable)


def pdfa(path, part, version, intent=False):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    with pdf.open_metadata(set_pikepdf_as_editor=False) as m:
        m["pdfaid:part"] = str(part)
        m["pdfaid:conformance"] = "B"
    if intent:
        icc = None
        for candidate in ("/usr/share/color/icc/colord/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc",
                          "/usr/share/ghostscript/iccprofiles/srgb.icc"):
            if os.path.exists(candidate):
                icc = open(candidate, "rb").read()
                break
        if icc is None:
            from PIL import ImageCms
            icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
        profile = pdf.make_stream(icc)
        profile.N = 3
        pdf.Root.OutputIntents = [pikepdf.Dictionary(Type=pikepdf.Name.OutputIntent, S=pikepdf.Name.GTS_PDFA1,
                                                     OutputConditionIdentifier="sRGB", DestOutputProfile=profile)]
    pdf.save(path, force_version=version)


def filled_page(pdf, size, rgb):
    pdf.add_blank_page(page_size=size)
    page = pdf.pages[-1].obj
    page.Contents = pdf.make_stream(b"%g %g %g rg 0 0 %g %g re f" % (rgb + size))


def images(out):
    p = lambda n: os.path.join(out, n)
    wide = Image.new("RGB", (300, 100), (200, 0, 0))
    wide.save(p("wide.png"))
    tall = Image.new("RGB", (100, 300), (0, 0, 200))
    tall.save(p("tall.jpg"), quality=90)
    alpha = Image.new("RGBA", (200, 100), (0, 128, 0, 255))
    for x in range(100, 200):
        for y in range(100):
            alpha.putpixel((x, y), (0, 128, 0, 0))
    alpha.save(p("alpha.png"))
    open(p("notimage.png"), "w").write("this is no image\n")
    open(p("broken.pdf"), "w").write("this is no PDF\n")

    a4 = pikepdf.new()
    filled_page(a4, (595, 842), (0, 0, 1))
    a4.save(p("a4.pdf"))
    two = pikepdf.new()
    filled_page(two, (200, 100), (0, 0.6, 0))
    filled_page(two, (612, 792), (1, 0, 0))
    two.save(p("twopage.pdf"))
    zero = pikepdf.new()
    filled_page(zero, (100, 100), (0, 0, 0))
    zero.pages[0].obj.MediaBox = [0, 0, 0, 0]
    zero.save(p("zerobox.pdf"))
    # A version no reader knows: the document has no compliance.
    data = open(p("a4.pdf"), "rb").read()
    open(p("version30.pdf"), "wb").write(b"%PDF-3.0" + data[8:])
    folio = pikepdf.new()
    filled_page(folio, (300, 300), (0.5, 0, 0.5))
    folio.Root.Collection = pikepdf.Dictionary(Type=pikepdf.Name.Collection, View=pikepdf.Name.D)
    folio.save(p("portfolio.pdf"))
    # A page tree without pages, written by hand (pikepdf refuses to save one).
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]
    data = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(p("nopages.pdf"), "wb").write(bytes(data))


def to_pixels(x, y, crop, rotate):
    cx1, cy1, cx2, cy2 = crop
    r = rotate % 360
    if r == 90:
        return y - cy1, x - cx1
    if r == 180:
        return cx2 - x, y - cy1
    if r == 270:
        return cy2 - y, cx2 - x
    return x - cx1, cy2 - y


def ink(path, index):
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["pdftoppm", "-r", "72", "-cropbox", "-f", str(index + 1), "-l", str(index + 1), "-singlefile", path,
                        os.path.join(folder, "page")], check=True)
        image = Image.open(os.path.join(folder, "page.ppm")).convert("RGB")
    box = None
    width, height = image.size
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            if pixels[x, y] != (255, 255, 255):
                if box is None:
                    box = [x, y, x + 1, y + 1]
                else:
                    box = [min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1)]
    print("ink", "none" if box is None else " ".join(str(v) for v in box))
    pdf = pikepdf.open(path)
    page = pdf.pages[index]
    media = [float(v) for v in page.obj.get("/MediaBox", [0, 0, 612, 792])]
    crop = [float(v) for v in page.obj.get("/CropBox", media)]
    crop = [max(crop[0], media[0]), max(crop[1], media[1]), min(crop[2], media[2]), min(crop[3], media[3])]
    rotate = int(page.obj.get("/Rotate", 0))
    for annot in page.obj.get("/Annots", []):
        rect = [float(v) for v in annot.Rect]
        corners = [to_pixels(x, y, crop, rotate) for x in (rect[0], rect[2]) for y in (rect[1], rect[3])]
        xs = [c[0] for c in corners]
        ys = [c[1] for c in corners]
        # Clipped to the rendered page.
        shown = (max(min(xs), 0), max(min(ys), 0), min(max(xs), width), min(max(ys), height))
        print("rect", " ".join("%g" % v for v in shown))


def tls(out):
    import subprocess
    folder = os.path.join(out, "tls")
    os.makedirs(folder, exist_ok=True)
    p = lambda n: os.path.join(folder, n)
    run = lambda *args: subprocess.run(args, check=True, capture_output=True)
    run("openssl", "req", "-x509", "-key", vorlex_test_keys.rsa_file(p("ca.key"), "pdfsign_widget-ca-key"), "-out", p("ca.pem"),
        "-days", "3650", "-subj", "/CN=Vorlex Widget Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-new", "-key", vorlex_test_keys.rsa_file(p("server.key"), "pdfsign_widget-server-key"), "-out", p("server.csr"),
        "-subj", "/CN=127.0.0.1")
    with open(p("server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-out", p("server.pem"), "-days", "3650", "-extfile", p("server.ext"))


def serve_tls(folder, port, cert, key):
    import functools
    import http.server
    import ssl
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    # Port 0 picks a free port; the caller reads it from this line.
    print(f"Serving HTTPS on 127.0.0.1 port {server.server_address[1]}", flush=True)
    server.serve_forever()


def main():
    if sys.argv[1] == "serve-tls":
        serve_tls(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
        return
    if sys.argv[1] == "ink":
        ink(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 0)
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pdfsign_fixtures.make_keys(out)
    p = lambda n: os.path.join(out, n)
    for rotate in (0, 90, 180, 270, -90, 45):
        name = "rot%s" % (("m%d" % -rotate) if rotate < 0 else rotate)
        blank(p(name + ".pdf"), rotate)
        blank(p(name + "-crop.pdf"), rotate, [50, 60, 500, 700])
    form(p("form.pdf"), [100, 100, 300, 150])
    form(p("form-zero.pdf"), [0, 0, 0, 0])
    form(p("form-rot90.pdf"), [100, 100, 300, 150], 90)
    pdfa(p("pdfa1.pdf"), 1, "1.4")
    pdfa(p("pdfa2.pdf"), 2, "1.7")
    pdfa(p("pdfa2-intent.pdf"), 2, "1.7", intent=True)
    images(out)
    tls(out)


if __name__ == "__main__":
    main()
