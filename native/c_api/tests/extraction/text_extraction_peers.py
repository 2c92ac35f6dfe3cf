#!/usr/bin/python3
"""The text extraction tests' fixtures and peers, over the plain-text fixtures and
comparisons of the text traverser's tests (rudadu/tests/extract).

fixtures DIR                     text.pdf (four pages) and form.pdf, as the traverser's tests
                                 make them.
raw PDF OURS FIRST LAST          ours against pdftotext -raw -f FIRST -l LAST, page by page,
                                 equal once white space is removed.
layout PDF OURS CELL FIRST LAST  ours against pdftotext -layout -fixed CELL -f FIRST -l LAST:
                                 the same words on the same non-empty lines, each word's column
                                 within two cells.
Prints OK, or what differs.
"""
import difflib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "rudadu", "tests", "extract"))
import pdftextextract_text_fixtures as base  # noqa: E402


def pages(text):
    return text.split("\f")


def raw(pdf, ours_path, first, last):
    ours = open(ours_path, encoding="utf-8").read()
    peer = base.run(["pdftotext", "-raw", "-enc", "UTF-8", "-f", first, "-l", last, pdf, "-"])
    problems = []
    a, b = pages(ours), pages(peer)
    if len(a) != len(b):
        problems.append("pages: ours %d, pdftotext %d" % (len(a) - 1, len(b) - 1))
    for n, (x, y) in enumerate(zip(a, b)):
        if base.squeeze(x) != base.squeeze(y):
            problems.append(base.diff(base.squeeze(x), base.squeeze(y), "page %d" % (n + int(first))))
    print("\n".join(problems) if problems else "OK")


def layout(pdf, ours_path, cell, first, last):
    ours = open(ours_path, encoding="utf-8").read()
    peer = base.run(["pdftotext", "-layout", "-fixed", cell, "-enc", "UTF-8", "-f", first, "-l", last, pdf, "-"])
    problems = []
    a, b = pages(ours), pages(peer)
    if len(a) != len(b):
        problems.append("pages: ours %d, pdftotext %d" % (len(a) - 1, len(b) - 1))
    for n, (x, y) in enumerate(zip(a, b)):
        la = [base.words(line) for line in x.split("\n") if line.strip()]
        lb = [base.words(line) for line in y.split("\n") if line.strip()]
        if [[w for _, w in line] for line in la] != [[w for _, w in line] for line in lb]:
            problems.append("page %d lines differ:\n%s" % (n + int(first), "\n".join(difflib.unified_diff(
                [line for line in x.split("\n") if line.strip()], [line for line in y.split("\n") if line.strip()],
                lineterm=""))))
            continue
        for i, (wa, wb) in enumerate(zip(la, lb)):
            for (ca, w), (cb, _) in zip(wa, wb):
                if abs(ca - cb) > 2:
                    problems.append("page %d line %d word %r: column %d, pdftotext %d" % (n + int(first), i + 1, w,
                                                                                          ca, cb))
    print("\n".join(problems) if problems else "OK")


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "fixtures":
        base.fixtures(sys.argv[2])
    elif cmd == "raw":
        raw(*sys.argv[2:6])
    elif cmd == "layout":
        layout(*sys.argv[2:7])
