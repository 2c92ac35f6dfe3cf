#!/usr/bin/python3
"""Judgements of the sample program's tests that need Pillow, numpy or pikepdf.

  pdftool_peers.py psnr A B [FRAME]   the PSNR in dB of two images of the same size (RGB;
                                      image FRAME of a multi-image file A), "size A B"
                                      when the sizes differ
  pdftool_peers.py psnrs A,B[,FRAME]...  the same for several pairs, one line each
  pdftool_peers.py same-pixels A B    "same" when both decode to the same RGB pixels
  pdftool_peers.py jpeg-scan A B      "same" when two JPEG files have the same bytes once
                                      their APPn and COM segments are left out
  pdftool_peers.py dss FILE           the numbers of Certs, OCSPs and CRLs in the DSS
  pdftool_peers.py crl-in-dss FILE CRL  "yes" when the DER of CRL is one of the DSS's CRLs
  pdftool_peers.py widget-page FILE NAME  the page number of the signature field's widget
  pdftool_peers.py docmdp FILE        the P of the DocMDP signature's transform, "none"
  pdftool_peers.py pdfa FILE          the PDF/A part and conformance of the XMP, "none"
  pdftool_peers.py uri-actions FILE   the number of URI actions of the first page's links
  pdftool_peers.py text-chars FILE    the kinds of characters of text read by pdftotext on
                                      stdin: "private" when all letters are private-use
  pdftool_peers.py plant-crl CA URL   writes into $HOME's "CRLs" cache, as the entry of URL, a
                                      current CRL under CA's name signed by another key (a
                                      re-keyed CA), and prints the entry's path
  pdftool_peers.py stamp-token FILE TOKEN VALUE  writes the time-stamp token embedded in the
                                      last signature of FILE to TOKEN and the signature value
                                      it stamps to VALUE
  pdftool_peers.py restamp IN TOKEN OUT  IN with the time-stamp token of its last signature
                                      replaced by TOKEN (DER), written to OUT
  pdftool_peers.py canonical FILE...  for each file a digest of its content that two runs of
                                      the same job share: qpdf's QDF form with the /ID,
                                      dates, XMP instance IDs and byte offsets left out
"""
import hashlib
import re
import subprocess
import sys

# What differs between two runs of the same job: the date of writing (Info, XMP) and the
# identifiers made anew for each file, and the offsets that follow their lengths.
VOLATILE = [
    (re.compile(rb"/ID\s*\[\s*<[0-9A-Fa-f]*>\s*<[0-9A-Fa-f]*>\s*\]"), b"/ID []"),
    (re.compile(rb"\(D:[0-9][^)]*\)"), b"(D:)"),
    (re.compile(rb"<([A-Za-z]+:(?:[A-Za-z]*Date|when))>[^<]*</\1>"), rb"<\1/>"),
    (re.compile(rb"\b([A-Za-z]+:(?:[A-Za-z]*Date|when))=(\"[^\"]*\"|'[^']*')"), rb"\1=''"),
    (re.compile(rb"(?:uuid|xmp\.[id]id):[0-9A-Fa-f-]+"), b"uuid:"),
    (re.compile(rb"^%% Original object ID: .*$|^%% Object stream: .*$", re.M), b""),
    (re.compile(rb"^xref\n.*?^trailer", re.M | re.S), b"trailer"),
    (re.compile(rb"^startxref\n[0-9]+", re.M), b"startxref"),
]


def canonical(path):
    """The file as qpdf writes it in QDF form, its volatile parts replaced."""
    run = subprocess.run(["qpdf", "--qdf", "--static-id", path, "-"], capture_output=True)
    if run.returncode not in (0, 3):  # 3: written, with warnings; two failures never match
        return "unreadable %s: %s" % (path, " ".join(run.stderr.decode(errors="replace").split()))
    data = run.stdout
    for pattern, replacement in VOLATILE:
        data = pattern.sub(replacement, data)
    return hashlib.sha256(data).hexdigest()


def rgb(path, frame=0):
    from PIL import Image
    import numpy

    with Image.open(path) as image:
        image.seek(frame)
        return numpy.asarray(image.convert("RGB"), dtype=numpy.float64)


def psnr(a, b, frame="0"):
    import numpy

    x, y = rgb(a, int(frame)), rgb(b)
    if x.shape != y.shape:
        return "size %s %s" % (x.shape, y.shape)
    mse = numpy.mean((x - y) ** 2)
    return "inf" if mse == 0 else "%.1f" % (10 * numpy.log10(255.0 ** 2 / mse))


def jpeg_segments(path):
    data = open(path, "rb").read()
    out, i = bytearray(data[:2]), 2
    while i + 4 <= len(data) and data[i] == 0xFF:
        marker = data[i + 1]
        if marker == 0xDA:  # start of scan: the rest is kept as it is
            out += data[i:]
            break
        length = int.from_bytes(data[i + 2:i + 4], "big")
        if not (0xE0 <= marker <= 0xEF or marker == 0xFE):
            out += data[i:i + 2 + length]
        i += 2 + length
    return bytes(out)


def main():
    kind, args = sys.argv[1], sys.argv[2:]
    if kind == "psnr":
        print(psnr(*args))
    elif kind == "psnrs":
        for spec in args:
            print(psnr(*spec.split(",")))
    elif kind == "same-pixels":
        import numpy

        x, y = rgb(args[0]), rgb(args[1])
        print("same" if x.shape == y.shape and numpy.array_equal(x, y) else "different")
    elif kind == "edge-not-red":
        # The pixels of the image's four edges farther than TOLERANCE from pure red.
        import numpy

        x = rgb(args[0], int(args[2]) if len(args) > 2 else 0)
        tolerance = float(args[1])
        edges = numpy.concatenate([x[0], x[-1], x[:, 0], x[:, -1]])
        print(int(numpy.sum(numpy.any(numpy.abs(edges - [255, 0, 0]) > tolerance, axis=1))))
    elif kind == "jpeg-scan":
        print("same" if jpeg_segments(args[0]) == jpeg_segments(args[1]) else "different")
    elif kind in ("dss", "crl-in-dss", "docmdp", "pdfa", "uri-actions", "widget-page"):
        import pikepdf

        pdf = pikepdf.open(args[0])
        if kind == "dss":
            dss = pdf.Root.get("/DSS")
            print(" ".join("%s=%d" % (k, len(dss.get("/" + k, [])) if dss is not None else 0)
                           for k in ("Certs", "OCSPs", "CRLs")))
        elif kind == "crl-in-dss":
            want = open(args[1], "rb").read()
            dss = pdf.Root.get("/DSS")
            crls = [bytes(s.read_bytes()) for s in dss.get("/CRLs", [])] if dss is not None else []
            print("yes" if want in crls else "no")
        elif kind == "widget-page":
            found = [i + 1 for i, page in enumerate(pdf.pages) for a in page.get("/Annots", [])
                     if str(a.get("/T", "")) == args[1]]
            print(found[0] if found else "none")
        elif kind == "docmdp":
            perms = pdf.Root.get("/Perms")
            sig = perms.get("/DocMDP") if perms is not None else None
            refs = sig.get("/Reference", []) if sig is not None else []
            values = [str(int(r.TransformParams.P)) for r in refs if str(r.get("/TransformMethod")) == "/DocMDP"]
            print(values[0] if values else "none")
        elif kind == "pdfa":
            status = pdf.open_metadata().pdfa_status
            print(status if status else "none")
        else:
            n = 0
            for annot in pdf.pages[0].get("/Annots", []):
                action = annot.get("/A")
                if action is not None and str(action.get("/S")) == "/URI":
                    n += 1
            print(n)
    elif kind == "plant-crl":
        import datetime
        import os
        import time
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec

        ca = x509.load_pem_x509_certificate(open(args[0], "rb").read())
        now = datetime.datetime.utcnow()
        crl = x509.CertificateRevocationListBuilder().issuer_name(ca.subject).last_update(now).next_update(
            now + datetime.timedelta(days=30)).sign(ec.generate_private_key(ec.SECP256R1()), hashes.SHA256())
        data = crl.public_bytes(serialization.Encoding.DER)
        folder = os.path.join(os.environ["HOME"], ".vorlex", "Caches", "CRLs")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, re.sub(r"[^A-Za-z0-9.]", "_", args[1]) + ".der")
        with open(path, "wb") as f:
            f.write(time.strftime("%Y%m%d%H%M%SZ", time.gmtime()).encode() + hashlib.sha1(data).digest() + data)
        print(path)
    elif kind in ("stamp-token", "restamp"):
        import pikepdf
        from asn1crypto import cms as acms

        pdf = pikepdf.open(args[0])
        sig = [f for f in pdf.Root.AcroForm.Fields if "/V" in f][-1].V
        r = [int(x) for x in sig.ByteRange]
        info = acms.ContentInfo.load(bytes(sig.Contents))
        signer = info["content"]["signer_infos"][0]
        attrs = [a for a in signer["unsigned_attrs"] if a["type"].native == "signature_time_stamp_token"]
        if kind == "stamp-token":
            open(args[1], "wb").write(attrs[0]["values"][0].dump())
            open(args[2], "wb").write(signer["signature"].native)
        else:
            attrs[0]["values"] = [acms.ContentInfo.load(open(args[1], "rb").read())]
            hexed = info.dump(force=True).hex().encode()
            data = bytearray(open(args[0], "rb").read())
            start, end = r[0] + r[1] + 1, r[2] - 1
            assert len(hexed) <= end - start
            data[start:end] = hexed + b"0" * (end - start - len(hexed))
            open(args[2], "wb").write(bytes(data))
    elif kind == "canonical":
        for path in args:
            print(canonical(path))
    elif kind == "text-chars":
        text = sys.stdin.read()
        letters = [c for c in text if not c.isspace()]
        private = [c for c in letters if 0xE000 <= ord(c) <= 0xF8FF or 0xF0000 <= ord(c)]
        print("private" if letters and len(private) == len(letters) else
              "none" if not letters else "readable %d of %d" % (len(letters) - len(private), len(letters)))
    else:
        sys.exit("unknown judgement " + kind)


if __name__ == "__main__":
    main()
