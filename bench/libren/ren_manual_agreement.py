#!/usr/bin/python3
"""Every page of a manual rendered by ours, pdftoppm and mutool draw, compared by PSNR.

A page agrees when ours is within 1 dB of the peers' own agreement (PSNR of pdftoppm against
mutool) against the closer peer, or at least 35 dB from it. Pages go in chunks, a few at a
time, so that the PPM files on disk stay small; pages whose sizes differ count as misses.

  ren_manual_agreement.py OURS [PDF] [--dpi 100] [--jobs 3] [--chunk 40] [--list]

OURS is the ren_manuals_bench program (its --render mode renders a range of pages).
"""
import argparse
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy

DEFAULT_PDF = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf"


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6, width, height, maximum, one whitespace byte, then the samples.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError(path + ": not an 8-bit PPM")
    w, h = int(fields[1]), int(fields[2])
    return numpy.frombuffer(data, numpy.uint8, w * h * 3, pos).reshape(h, w, 3)


def psnr(a, b):
    if a is None or b is None or a.shape != b.shape:
        return None
    mse = numpy.mean((a.astype(numpy.int32) - b.astype(numpy.int32)) ** 2)
    return 99.0 if mse == 0 else min(99.0, 10 * math.log10(255.0 * 255.0 / mse))


def pages_in(folder, pattern):
    found = {}
    for name in os.listdir(folder):
        m = re.fullmatch(pattern, name)
        if m:
            found[int(m.group(1))] = os.path.join(folder, name)
    return found


def run(args):
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def chunk(ours, pdf, dpi, first, last, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    try:
        dpi_s = str(dpi)
        run([ours, "--render", pdf, os.path.join(folder, "ours"), dpi_s, str(first), str(last)])
        run(["pdftoppm", "-r", dpi_s, "-f", str(first), "-l", str(last), pdf, os.path.join(folder, "poppler")])
        run(["mutool", "draw", "-q", "-r", dpi_s, "-o", os.path.join(folder, "mupdf%d.ppm"), pdf,
             "%d-%d" % (first, last)])
        ours_p = pages_in(folder, r"ours-(\d+)\.ppm")
        poppler_p = pages_in(folder, r"poppler-0*(\d+)\.ppm")
        mupdf_p = pages_in(folder, r"mupdf(\d+)\.ppm")
        rows = []
        for n in range(first, last + 1):
            imgs = [read_ppm(p[n]) if n in p else None for p in (ours_p, poppler_p, mupdf_p)]
            o, p, m = imgs
            rows.append((n, psnr(o, p), psnr(o, m), psnr(p, m),
                         [None if i is None else i.shape[:2] for i in imgs]))
        return rows
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def page_count(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", out, re.M).group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ours")
    ap.add_argument("pdf", nargs="?", default=DEFAULT_PDF)
    ap.add_argument("--dpi", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--chunk", type=int, default=40)
    ap.add_argument("--list", action="store_true", help="print every page, not only the misses")
    a = ap.parse_args()
    n_pages = page_count(a.pdf)
    scratch = tempfile.mkdtemp(prefix="ren_manual_agreement.")
    rows = []
    try:
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            futures = [pool.submit(chunk, a.ours, a.pdf, a.dpi, f, min(f + a.chunk - 1, n_pages), scratch)
                       for f in range(1, n_pages + 1, a.chunk)]
            for fu in futures:
                rows.extend(fu.result())
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    good = 0
    sizes = 0
    for n, op, om, pm, shapes in rows:
        same = None not in shapes and len(set(shapes)) == 1
        sizes += same
        best = max([v for v in (op, om) if v is not None], default=None)
        ok = same and best is not None and (best >= 35.0 or (pm is not None and best >= pm - 1.0))
        good += ok
        if a.list or not ok:
            fmt = lambda v: "   -  " if v is None else "%6.2f" % v
            print("page %4d %s ours-pdftoppm %s ours-mutool %s pdftoppm-mutool %s%s" %
                  (n, "ok  " if ok else "MISS", fmt(op), fmt(om), fmt(pm), "" if same else " sizes %s" % shapes))
    print("%d of %d pages agree (%.1f%%); %d of %d of the same size in all three" %
          (good, len(rows), 100.0 * good / max(1, len(rows)), sizes, len(rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
