#!/usr/bin/python3
"""The reading figures of text extraction over every PDF of a folder (by default the
LaTeX manuals of texlive-latex-base-doc), against pdftotext -raw.

    textextract_manuals_sweep.py PDFTOOL [FOLDER | FILE.pdf ...]

PDFTOOL is samples/vorlex_pdftool of a build; its "text" command extracts in document order
through the C API (run with LC_ALL=C.UTF-8). Per file: the pages, the form feeds of our text,
the control characters other than line feed, tab and form feed, the pages whose word-sequence
agreement with pdftotext -raw (difflib's SequenceMatcher ratio over the white-space-split words
of each page, the ligatures U+FB00 to U+FB06 written as their letters on both sides) is 0.95 or
more, the median ratio, and the ligatures left in each text. Then the totals.
"""
import difflib
import glob
import os
import subprocess
import sys

LIGATURES = {0xFB00: "ff", 0xFB01: "fi", 0xFB02: "fl", 0xFB03: "ffi", 0xFB04: "ffl", 0xFB05: "\u017ft", 0xFB06: "st"}


def page_count(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    return int([line for line in info.splitlines() if line.startswith("Pages:")][0].split()[1])


def controls(text):
    return sum(1 for c in text if (ord(c) < 0x20 and c not in "\n\t\f") or 0x7F <= ord(c) <= 0x9F)


def ligatures(text):
    return sum(1 for c in text if 0xFB00 <= ord(c) <= 0xFB06)


def main():
    tool = sys.argv[1]
    args = sys.argv[2:] or ["/usr/share/doc/texlive-doc/latex/base"]
    env = dict(os.environ, LC_ALL="C.UTF-8")
    total = agreeing = files_ok = 0
    if len(args) == 1 and os.path.isdir(args[0]):
        paths = sorted(glob.glob(os.path.join(args[0], "*.pdf")))
    else:
        paths = args
    for path in paths:
        ours = subprocess.run([tool, "text", path], capture_output=True, env=env).stdout.decode("utf-8", "replace")
        peer = subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", path, "-"],
                              capture_output=True).stdout.decode("utf-8", "replace")
        pages = page_count(path)
        a = ours.translate(LIGATURES).split("\f")
        b = peer.translate(LIGATURES).split("\f")
        ratios = []
        for n in range(pages):
            x = a[n].split() if n < len(a) else []
            y = b[n].split() if n < len(b) else []
            ratios.append(difflib.SequenceMatcher(None, x, y).ratio() if x or y else 1.0)
        good = sum(r >= 0.95 for r in ratios)
        feeds = ours.count("\f")
        files_ok += feeds == pages
        total += pages
        agreeing += good
        print("%-26s pages %4d  form feeds %4d  controls %3d  agreeing %4d  median %.3f  ligatures %d/%d" % (
            os.path.basename(path), pages, feeds, controls(ours), good, sorted(ratios)[len(ratios) // 2],
            ligatures(ours), ligatures(peer)))
    print("%d files, %d with a form feed per page; %d of %d pages (%.1f %%) agree at 0.95 or more" % (
        len(paths), files_ok, agreeing, total, 100.0 * agreeing / max(total, 1)))


if __name__ == "__main__":
    main()
