#!/usr/bin/python3
"""Fixtures of the plain-text tests, and the comparison of our text with the peers'.

fixtures DIR           writes text.pdf (pages of Latin text in standard Type 1 fonts at
                       several positions, two columns, Greek in an embedded TrueType font, a
                       page turned by 90 degrees) and form.pdf (a filled text field and a
                       free-text annotation, both with appearances, and page text).
raw PDF OURS           our document-order text against pdftotext -raw (page by page) and
                       mutool draw -F txt (the whole text): equal once white space is removed
                       and compatibility forms (ligatures) are folded.
texraw PDF OURS        as raw page by page, with accents and characters without a Unicode
                       value folded away as well: TeX sets an accent as a glyph of its own
                       before or after its letter, which the peers (not we) combine, and each
                       peer names unmapped glyphs its own way. A page agrees with pdftotext
                       -raw or with mutool: the peers read some TeX glyph names differently
                       (pdftotext gives the math fonts' angle brackets as "h" and "i").
layout PDF OURS CELL   our monospace text against pdftotext -layout -fixed CELL: the same
                       non-empty lines in the same order, the same words on each, and each
                       word's column within two cells.
texlive N              the paths of up to N texlive documentation PDFs (none when absent).
Prints OK, or what differs.
"""
import difflib
import os
import re
import subprocess
import sys
import unicodedata


def fixtures(folder):
    from reportlab.pdfgen import canvas
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont

    pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    c = canvas.Canvas(os.path.join(folder, "text.pdf"), pagesize=(612, 792), invariant=1)
    c.setFont("Helvetica", 12)
    y = 720
    for i, line in enumerate(["The quick brown fox jumps over the lazy dog.",
                              "Pack my box with five dozen liquor jugs.",
                              "How vexingly quick daft zebras jump!",
                              "Sphinx of black quartz, judge my vow."]):
        c.drawString(72 + 36 * i, y, line)
        y -= 24
    c.setFont("Times-Roman", 11)
    c.drawString(72, 560, "Times text, set at eleven points.")
    c.setFont("Courier", 10)
    c.drawString(144, 520, "Courier at ten points")
    c.showPage()
    c.setFont("Helvetica", 10)
    for i in range(12):
        c.drawString(72, 700 - 14 * i, "Left column line %d" % (i + 1))
        c.drawString(330, 700 - 14 * i, "Right column line %d" % (i + 1))
    c.showPage()
    c.setFont("DejaVu", 13)
    c.drawString(72, 700, "Ελληνικά γράμματα και Latin")
    c.drawString(72, 660, "Второй язык: кириллица")
    c.showPage()
    c.setPageRotation(90)
    c.setFont("Helvetica", 12)
    c.saveState()
    # Upright on the turned page: the text runs up the unturned page.
    c.translate(540, 72)
    c.rotate(90)
    c.drawString(0, 0, "Upright on a turned page")
    c.drawString(0, -40, "A second line further down")
    c.restoreState()
    c.showPage()
    c.save()

    c = canvas.Canvas(os.path.join(folder, "form.pdf"), pagesize=(612, 792), invariant=1)
    c.setFont("Helvetica", 12)
    c.drawString(72, 720, "Name of the applicant")
    c.acroForm.textfield(name="applicant", value="Ada Lovelace", x=72, y=680, width=300, height=20,
                         fontName="Helvetica", fontSize=11, borderWidth=0)
    c.drawString(72, 640, "Below the field")
    c.showPage()
    c.save()


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8", "replace")


def squeeze(text):
    return re.sub(r"\s+", "", unicodedata.normalize("NFKC", text))


def fold(text):
    """White space, accents, control and private-use characters removed."""
    text = unicodedata.normalize("NFKD", text)
    return "".join(ch for ch in text if not ch.isspace() and unicodedata.category(ch) not in ("Mn", "Me", "Sk", "Cc",
                                                                                              "Co", "Cf", "Cn"))


def diff(a, b, label):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "%s: differ at %d: ours ...%s... peer ...%s..." % (label, i, a[max(0, i - 30):i + 30],
                                                                     b[max(0, i - 30):i + 30])
    return "%s: lengths %d and %d" % (label, len(a), len(b))


def raw(pdf, ours_path, tex=False):
    ours = open(ours_path, encoding="utf-8").read()
    problems = []
    cmp = fold if tex else squeeze
    peer = run(["pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"])
    our_pages = ours.split("\f")
    peer_pages = peer.split("\f")
    # pdftotext ends every page with a form feed as well.
    if len(our_pages) != len(peer_pages):
        problems.append("pages: ours %d, pdftotext %d" % (len(our_pages) - 1, len(peer_pages) - 1))
    mu = run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf])
    mu_pages = mu.split("\f") if tex else []
    for n, (a, b) in enumerate(zip(our_pages, peer_pages)):
        if cmp(a) != cmp(b) and not (n < len(mu_pages) and cmp(a) == cmp(mu_pages[n])):
            problems.append(diff(cmp(a), cmp(b), "pdftotext -raw page %d" % (n + 1)))
    if tex:
        print("\n".join(problems) if problems else "OK")
        return
    if squeeze(ours) != squeeze(mu):
        problems.append(diff(squeeze(ours), squeeze(mu), "mutool draw -F txt"))
    print("\n".join(problems) if problems else "OK")


def words(line):
    return [(m.start(), m.group()) for m in re.finditer(r"\S+", line)]


def layout(pdf, ours_path, cell):
    ours = open(ours_path, encoding="utf-8").read()
    peer = run(["pdftotext", "-layout", "-fixed", cell, "-enc", "UTF-8", pdf, "-"])
    problems = []
    our_pages = ours.split("\f")
    peer_pages = peer.split("\f")
    if len(our_pages) != len(peer_pages):
        problems.append("pages: ours %d, pdftotext %d" % (len(our_pages) - 1, len(peer_pages) - 1))
    for n, (a, b) in enumerate(zip(our_pages, peer_pages)):
        la = [words(l) for l in a.split("\n") if l.strip()]
        lb = [words(l) for l in b.split("\n") if l.strip()]
        if [[w for _, w in l] for l in la] != [[w for _, w in l] for l in lb]:
            problems.append("page %d lines differ:\n%s" % (n + 1, "\n".join(difflib.unified_diff(
                [l for l in a.split("\n") if l.strip()], [l for l in b.split("\n") if l.strip()], lineterm=""))))
            continue
        for i, (x, y) in enumerate(zip(la, lb)):
            for (ca, w), (cb, _) in zip(x, y):
                if abs(ca - cb) > 2:
                    problems.append("page %d line %d word %r: column %d, pdftotext %d" % (n + 1, i + 1, w, ca, cb))
    print("\n".join(problems) if problems else "OK")


# Named manuals of texlive-latex-base-doc, texlive-base (its dependency) and texlive-pictures-doc:
# BibTeX and babel documentation, and ConTeXt pages of circuits and plots; the test skips the
# ones that are missing.
TEXLIVE_FILES = [
    "/usr/share/doc/texlive-doc/bibtex/babelbib/babelbib.pdf",
    "/usr/share/doc/texlive-doc/bibtex/babelbib/tugboat-babelbib.pdf",
    "/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf",
    "/usr/share/doc/texlive-doc/bibtex/base/btxhak.pdf",
    "/usr/share/doc/texlive-doc/context/third/circuitikz/circuitikz-context.pdf",
    "/usr/share/doc/texlive-doc/context/third/pgfplots/pgfplotsexample-context.pdf",
]


def texlive(n):
    for p in TEXLIVE_FILES[:int(n)]:
        print(p)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "fixtures":
        fixtures(sys.argv[2])
    elif cmd == "raw":
        raw(sys.argv[2], sys.argv[3])
    elif cmd == "texraw":
        raw(sys.argv[2], sys.argv[3], True)
    elif cmd == "layout":
        layout(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "texlive":
        texlive(sys.argv[2])
