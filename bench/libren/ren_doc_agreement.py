#!/usr/bin/python3
"""Pages of many documentation PDFs rendered by ours, pdftoppm and mutool draw, compared by PSNR.

The pages are those of ren_doc_agreement_pages.txt (installed files named one per line). Ours
is `vorlex_pdftool render` (the C API, PNG); the peers write PPM. A page agrees as in
ren_manual_agreement.py: ours is within 1 dB of the peers' own agreement (PSNR of pdftoppm
against mutool) against the closer peer, or at least 35 dB from it; pages whose sizes differ
count as misses.

  ren_doc_agreement.py PDFTOOL [--pages FILE] [--dpi 100] [--jobs 4] [--list] [--keep DIR]

--keep DIR leaves the three images of every miss in DIR (FILE-STEM-pPAGE-{ours,poppler,mupdf}).
"""
import argparse
import concurrent.futures
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ren_manual_agreement import psnr, read_ppm  # noqa: E402  the same metric

HERE = os.path.dirname(os.path.abspath(__file__))


def read_any(path):
    if not os.path.exists(path):
        return None
    if path.endswith(".ppm"):
        return read_ppm(path)
    with Image.open(path) as im:
        return numpy.asarray(im.convert("RGB"))


def run(args):
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def manifest(path):
    pages = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            pages.extend((fields[0], int(n)) for n in fields[2:])
    return pages


def local_copy(pdf, scratch):
    """The PDF itself, or a gunzipped copy of a .pdf.gz."""
    if not pdf.endswith(".gz"):
        return pdf
    out = os.path.join(scratch, os.path.basename(pdf)[:-3])
    if not os.path.exists(out):
        with gzip.open(pdf, "rb") as src, open(out + ".part", "wb") as dst:
            shutil.copyfileobj(src, dst)
        os.replace(out + ".part", out)
    return out


def one(tool, pdf, n, dpi, scratch, keep):
    folder = tempfile.mkdtemp(dir=scratch)
    try:
        d, s = str(dpi), str(n)
        ours, poppler, mupdf = (os.path.join(folder, x) for x in ("ours.png", "poppler.ppm", "mupdf.ppm"))
        run([tool, "render", pdf, ours, "--page", s, "--dpi", d])
        run(["pdftoppm", "-r", d, "-f", s, "-l", s, "-singlefile", pdf, poppler[:-4]])
        run(["mutool", "draw", "-q", "-r", d, "-o", mupdf, pdf, s])
        imgs = [read_any(p) for p in (ours, poppler, mupdf)]
        o, p, m = imgs
        row = (psnr(o, p), psnr(o, m), psnr(p, m), [None if i is None else i.shape[:2] for i in imgs])
        if keep and not agrees(row):
            stem = "%s-p%d" % (os.path.splitext(os.path.basename(pdf))[0], n)
            for src, name in ((ours, "ours.png"), (poppler, "poppler.ppm"), (mupdf, "mupdf.ppm")):
                if os.path.exists(src):
                    shutil.copy(src, os.path.join(keep, stem + "-" + name))
        return row
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def agrees(row):
    op, om, pm, shapes = row
    same = None not in shapes and len(set(shapes)) == 1
    best = max([v for v in (op, om) if v is not None], default=None)
    return same and best is not None and (best >= 35.0 or (pm is not None and best >= pm - 1.0))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pdftool")
    ap.add_argument("--pages", default=os.path.join(HERE, "ren_doc_agreement_pages.txt"))
    ap.add_argument("--dpi", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--list", action="store_true", help="print every page, not only the misses")
    ap.add_argument("--keep", help="a folder for the images of the misses")
    a = ap.parse_args()
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
    pages = manifest(a.pages)
    scratch = tempfile.mkdtemp(prefix="ren_doc_agreement.")
    try:
        missing = sorted({pdf for pdf, _ in pages if not os.path.exists(pdf)})
        for pdf in missing:
            print("missing %s" % pdf)
        pages = [(pdf, n) for pdf, n in pages if pdf not in missing]
        local = {pdf: local_copy(pdf, scratch) for pdf, _ in pages}
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            futures = [pool.submit(one, a.pdftool, local[pdf], n, a.dpi, scratch, a.keep) for pdf, n in pages]
            rows = [fu.result() for fu in futures]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    good = 0
    for (pdf, n), row in zip(pages, rows):
        ok = agrees(row)
        good += ok
        if a.list or not ok:
            op, om, pm, shapes = row
            fmt = lambda v: "   -  " if v is None else "%6.2f" % v
            same = None not in shapes and len(set(shapes)) == 1
            print("%-40s p%4d %s ours-pdftoppm %s ours-mutool %s pdftoppm-mutool %s%s" %
                  (os.path.basename(pdf), n, "ok  " if ok else "MISS", fmt(op), fmt(om), fmt(pm),
                   "" if same else " sizes %s" % shapes))
    print("%d of %d pages agree (%.1f%%)" % (good, len(rows), 100.0 * good / max(1, len(rows))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
