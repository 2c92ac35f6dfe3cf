#!/usr/bin/python3
"""The shared inputs of the sample program's tests: pdftool_fixtures.py OUTDIR TSP_PEER.

Made once per test run; the tests only read them.
- letters.pdf, report.pdf: make_inputs.py's documents (text in Helvetica and Times, fonts
  not embedded: no PDF/A file);
- photo.png (RGB, 96 by 64 pixels, 300 dpi), photo.jpg (baseline JPEG, 120 by 80 pixels,
  150 dpi), drawn by Pillow;
- linked.pdf: a page with text and a URI link (reportlab);
- drawing.pdf: two A6 pages covered by coloured shapes and text, each page its own
  (reportlab), so that a page drawn wrong or not at all is far from the peer's;
- ca.crt (CA "Pdftool Test CA"), signer.p12 (password "secret": the key of "Pdftool
  Signer" with its certificate and the CA), signer.der, signer.p8; nopass.p12: the CA
  certificate alone in a PKCS#12 file without password;
- nss/: an NSS database for pdfsig that trusts the CA and the time-stamp authority's root;
- softhsm2.conf and softhsm/: a SoftHSM 2 token "pdftool" (user PIN 1234) holding the
  signer's key and certificate;
- tsa/: the time-stamp authority of TSP_PEER (tsp_peer.py make), served by the tests;
- ligatures.pdf: words written with the ligatures U+FB00 to U+FB06 in embedded DejaVu Sans,
  a title with ligatures and a producer and author beyond ASCII (reportlab), for the C
  locale;
- bleed.pdf: red fills beyond the edges of pages of fractional pixel sizes, page 2 turned
  by /Rotate 90 with its crop box off the media box's corner.
"""
import os
import subprocess
import sys

SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"


def run(*args, env=None, cwd=None):
    subprocess.run(args, check=True, capture_output=True, env=env, cwd=cwd)


def images(folder):
    from PIL import Image, ImageDraw

    png = Image.new("RGB", (96, 64), (250, 250, 240))
    draw = ImageDraw.Draw(png)
    draw.rectangle([8, 8, 40, 56], fill=(200, 30, 30))
    draw.ellipse([48, 12, 88, 52], fill=(20, 90, 200))
    png.save(os.path.join(folder, "photo.png"), dpi=(300, 300))
    jpg = Image.new("RGB", (120, 80), (30, 120, 60))
    draw = ImageDraw.Draw(jpg)
    for x in range(0, 120, 12):
        draw.line([x, 0, 119 - x, 79], fill=(240, 220, 0), width=3)
    jpg.save(os.path.join(folder, "photo.jpg"), quality=90, dpi=(150, 150))
    # An animated GIF of 12 frames, each with its own colour.
    frames = [Image.new("P", (40, 30), i) for i in range(12)]
    for i, frame in enumerate(frames):
        frame.putpalette([v for k in range(12) for v in (20 * k, 0, 240 - 20 * k)])
    frames[0].save(os.path.join(folder, "frames.gif"), save_all=True, append_images=frames[1:], duration=80, loop=0)


def linked(folder):
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(os.path.join(folder, "linked.pdf"), pagesize=(400, 300))
    c.setFont("Helvetica", 14)
    c.drawString(40, 200, "Invoice 2024-117: total 1250.00 EUR")
    c.drawString(40, 170, "Pay within thirty days.")
    c.linkURL("https://example.com/pay", (40, 160, 300, 190), relative=0)
    c.showPage()
    c.save()


def drawing(folder):
    from reportlab.lib.colors import Color
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(os.path.join(folder, "drawing.pdf"), pagesize=(298, 420))
    for page in range(2):
        c.setFillColor(Color(0.95, 0.9 - 0.3 * page, 0.7))
        c.rect(0, 0, 298, 420, stroke=0, fill=1)
        for i in range(6):
            c.setFillColor(Color((i * 0.17 + page * 0.5) % 1, 0.3 + 0.1 * i, 0.8 - 0.12 * i))
            if (i + page) % 2:
                c.circle(50 + 40 * i, 300 - 30 * i, 45, stroke=0, fill=1)
            else:
                c.rect(20 + 35 * i, 40 + 45 * i, 90, 60, stroke=0, fill=1)
        c.setFillColor(Color(0.1, 0.1, 0.2))
        c.setFont("Helvetica-Bold", 22)
        c.drawString(24, 380, "Page %d of the drawing" % (page + 1))
        c.showPage()
    c.save()


def keys(folder):
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days",
        "3650", "-subj", "/O=Pdftool Tests/CN=Pdftool Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr", "-subj",
        "/O=Pdftool Tests/CN=Pdftool Signer", cwd=folder)
    with open(os.path.join(folder, "signer.ext"), "w") as f:
        f.write("keyUsage=critical,digitalSignature,nonRepudiation\n")
    run("openssl", "x509", "-req", "-in", "signer.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "3650", "-extfile", "signer.ext", "-out", "signer.crt", cwd=folder)
    run("openssl", "x509", "-in", "signer.crt", "-outform", "DER", "-out", "signer.der", cwd=folder)
    run("openssl", "pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.crt", "-certfile", "ca.crt",
        "-passout", "pass:secret", "-out", "signer.p12", cwd=folder)
    run("openssl", "pkcs12", "-export", "-nokeys", "-in", "ca.crt", "-passout", "pass:", "-out", "nopass.p12",
        cwd=folder)
    run("openssl", "pkcs8", "-topk8", "-nocrypt", "-outform", "DER", "-in", "signer.key", "-out", "signer.p8",
        cwd=folder)


def token(folder):
    tokens = os.path.join(folder, "softhsm", "tokens")
    os.makedirs(tokens, exist_ok=True)
    conf = os.path.join(folder, "softhsm2.conf")
    with open(conf, "w") as f:
        f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n" % tokens)
    env = dict(os.environ, SOFTHSM2_CONF=conf)
    run("softhsm2-util", "--init-token", "--free", "--label", "pdftool", "--pin", "1234", "--so-pin", "5678", env=env)
    tool = ["pkcs11-tool", "--module", SOFTHSM, "--login", "--pin", "1234", "--token-label", "pdftool"]
    run(*tool, "--write-object", "signer.p8", "--type", "privkey", "--id", "01", "--label", "signer", env=env,
        cwd=folder)
    run(*tool, "--write-object", "signer.der", "--type", "cert", "--id", "01", "--label", "signer-cert", env=env,
        cwd=folder)


def nss(folder):
    db = os.path.join(folder, "nss")
    os.makedirs(db, exist_ok=True)
    run("certutil", "-N", "-d", "sql:" + db, "--empty-password")
    run("certutil", "-A", "-d", "sql:" + db, "-n", "ca", "-t", "CT,C,C", "-i", os.path.join(folder, "ca.crt"))
    run("certutil", "-A", "-d", "sql:" + db, "-n", "tsa", "-t", "CT,C,C", "-i",
        os.path.join(folder, "tsa", "root.pem"))


def ligatures(folder):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    c = canvas.Canvas(os.path.join(folder, "ligatures.pdf"), pagesize=(400, 300))
    c.setTitle("\ufb01nal \ufb02ow")
    c.setAuthor("\u5c71\u7530\u592a\u90ce")
    c.setProducer("Microsoft\u00ae Word")
    c.setFont("DejaVu", 14)
    c.drawString(40, 200, "nice\ufb01lelist.sty \ufb02ow \ufb00ect \ufb03x \ufb04y \ufb05ar \ufb06op")
    c.showPage()
    c.save()


def bleed(folder):
    pages = [(614.53, 236.51, 0, None), (300.3, 400.7, 90, (13.3, 7.71))]
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"]
    for i, (w, h, rotate, crop) in enumerate(pages):
        ox, oy = crop or (0, 0)
        boxes = "/MediaBox [0 0 %.2f %.2f]" % (w + ox + 40, h + oy + 40) if crop else "/MediaBox [0 0 %.2f %.2f]" % (w, h)
        if crop:
            boxes += " /CropBox [%.2f %.2f %.2f %.2f]" % (ox, oy, ox + w, oy + h)
        content = "1 0 0 rg -50 -50 %.2f %.2f re f" % (w + ox + 100, h + oy + 100)
        objects.append("<< /Type /Page /Parent 2 0 R %s /Rotate %d /Contents %d 0 R >>" % (boxes, rotate, 4 + 2 * i))
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    out, offsets = "%PDF-1.4\n", []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += "".join("%010d 00000 n \n" % o for o in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(os.path.join(folder, "bleed.pdf"), "w") as f:
        f.write(out)


def main(folder, peer):
    os.makedirs(folder, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    run("/usr/bin/python3", os.path.join(here, "make_inputs.py"), folder)
    images(folder)
    linked(folder)
    drawing(folder)
    bleed(folder)
    ligatures(folder)
    keys(folder)
    run("/usr/bin/python3", peer, "make", os.path.join(folder, "tsa"))
    nss(folder)
    token(folder)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), sys.argv[2])
