#!/usr/bin/python3
"""Fixtures of the plain-text tests, and the comparison of our text with the peers'.

fixtures DIR           writes text.pdf (pages of Latin text in standard Type 1 fonts at
                       several positions, two columns, Greek in an embedded TrueType font, a
                       page turned by 90 degrees), form.pdf (a filled text field and a
                       free-text annotation, both with appearances, and page text), rtl.pdf
                       (Arabic and Hebrew lines, some with numbers and Latin words, their
                       glyphs written from left to right as they stand on the page, each
                       word a string of its own as XeTeX's driver writes them, in DejaVu
                       Sans with a ToUnicode map), turned.pdf (tables turned by 90, 180 and
                       270 degrees in the content, without /Rotate, under an upright
                       header) and edges.pdf (runs across the edges of the page).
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
rtl PDF OURS           our text (either layout) of right-to-left lines: the words of each page
                       agree with pdftotext -raw's (which gives each word in reading order
                       but keeps the words of a line as they stand on the page) at 0.95 or
                       more as multisets, and each non-empty line, white space removed,
                       equals the same line of pdftotext's reading order; the directional
                       marks pdftotext writes are removed first.
lines PDF OURS         our monospace text against pdftotext -layout: per page as many
                       non-empty lines (within 10 %) and the same words.
texlive N              the paths of up to N texlive documentation PDFs (none when absent).
Prints OK, or what differs.
"""
import collections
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

    rtl_pdf(os.path.join(folder, "rtl.pdf"))
    turned_pdf(os.path.join(folder, "turned.pdf"))
    edges_pdf(os.path.join(folder, "edges.pdf"))


DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Lines as they are read, each with the direction of its paragraph (True: right to left).
RTL_PAGES = [
    [("اللغة العربية جميلة جدا", True),
     ("مرحبا بالعالم 2027 كتاب PDF هنا", True),
     ("يقرأ النص من اليمين إلى اليسار", True),
     ("في الصفحة 12 من 40 سطرا", True)],
    [("שלום עולם עברית", True),
     ("ספר עם 3 פרקים ומילה Latin בתוך", True)],
    # A Latin word followed by a number, and a sentence's full stop after one, in Hebrew,
    # Arabic, Persian (its own digits too) and Urdu.
    [("תקן PDF 1.7 חדש לגמרי", True),
     ("הגרסה החדשה היא version 2.0.", True),
     ("معيار PDF 1.7 جديد تماما", True),
     ("قرارداد PDF ۱.۷ جدید است", True),
     ("اردو میں PDF 1.7 کا نیا معیار", True)],
    # A left-to-right page (pdftotext takes one direction for a whole page) with words of
    # both scripts inside.
    [("English text with שלום inside", False),
     ("Arabic words العربية جميلة in a sentence", False)],
]


def _classes(text):
    """Per character: 'R', 'L', 'N' (digits) or ' ' (neutral)."""
    out = []
    for ch in text:
        b = unicodedata.bidirectional(ch)
        out.append("R" if b in ("R", "AL") else "L" if b == "L" else "N" if b in ("EN", "AN") else " ")
    return out


def visual(text, rtl):
    """The characters of a line from left to right as the page shows them (the rules of
    Unicode's algorithm that plain words, numbers and spaces need)."""
    cls = _classes(text)
    n = len(text)
    base = 1 if rtl else 0
    # A European number whose nearest letter before it is left-to-right takes that
    # direction ("PDF 1.7" in a right-to-left line); Arabic-Indic digits do not.
    for i in range(1, n - 1):
        if text[i] in ".,\u066b\u066c" and cls[i - 1] == "N" and cls[i + 1] == "N":
            cls[i] = "N"
    last = "R" if rtl else "L"
    for i, ch in enumerate(text):
        if cls[i] in "RL":
            last = cls[i]
        elif cls[i] == "N" and unicodedata.bidirectional(ch) == "EN" and last == "L":
            cls[i] = "L"
    levels = []
    for i, c in enumerate(cls):
        if c == "R":
            levels.append(1)
        elif c == "L":
            levels.append(2 if rtl else 0)
        elif c == "N":
            prior = next((cls[j] for j in range(i - 1, -1, -1) if cls[j] in "RL"), "R" if rtl else "L")
            levels.append(2 if rtl or prior == "R" else 0)
        else:
            levels.append(None)
    for i in range(n):
        if levels[i] is None:
            j = i
            while j < n and levels[j] is None:
                j += 1
            def side(k):
                return base if k < 0 or k >= n else (1 if cls[k] in "RN" else 0)
            a, b = side(i - 1), side(j)
            v = (1 if a == 1 else (2 if rtl else 0)) if a == b else base
            for k in range(i, j):
                levels[k] = v
    chars = list(text)
    for level in (2, 1):
        i = 0
        while i < n:
            if levels[i] >= level:
                j = i
                while j < n and levels[j] >= level:
                    j += 1
                chars[i:j] = chars[i:j][::-1]
                levels[i:j] = levels[i:j][::-1]
                i = j
            else:
                i += 1
    return "".join(chars)


def rtl_pdf(path):
    """Each line's words as strings of glyph codes, left to right as they stand, moved
    apart by TJ (no space glyphs), right-aligned for a right-to-left paragraph."""
    import io
    import pikepdf
    from fontTools import subset
    from fontTools.ttLib import TTFont
    chars = sorted(set("".join(line for page in RTL_PAGES for line, _ in page).replace(" ", "")))
    font = TTFont(DEJAVU)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    scale = 1000.0 / font["head"].unitsPerEm
    gid = {ch: order.index(cmap[ord(ch)]) for ch in chars}
    width = {ch: int(round(font["hmtx"][cmap[ord(ch)]][0] * scale)) for ch in chars}
    options = subset.Options()
    options.retain_gids = True
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(ch) for ch in chars])
    sub.subset(font)
    data = io.BytesIO()
    font.save(data)
    pdf = pikepdf.new()
    program = pdf.make_stream(data.getvalue())
    program.Length1 = len(data.getvalue())
    entries = " ".join("<%04X> <%04X>" % (gid[ch], ord(ch)) for ch in chars)
    tounicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /DejaVuUni def "
                 "1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar %s endbfchar endcmap "
                 "CMapName currentdict /CMap defineresource pop end end" % (len(chars), entries)).encode()
    name = pikepdf.Name("/ABCDEF+DejaVuSans")
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=name, Flags=4, FontBBox=[-1021, -463, 1793, 1232], ItalicAngle=0,
        Ascent=928, Descent=-236, CapHeight=729, StemV=80, FontFile2=program))
    w = []
    for ch in chars:
        w += [gid[ch], [width[ch]]]
    descendant = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2, BaseFont=name,
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                         Supplement=0),
        FontDescriptor=descriptor, DW=600, W=w, CIDToGIDMap=pikepdf.Name.Identity))
    type0 = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0, BaseFont=name, Encoding=pikepdf.Name("/Identity-H"),
        DescendantFonts=[descendant], ToUnicode=pdf.make_stream(tounicode)))
    size, gap = 12, 275
    for page in RTL_PAGES:
        out = []
        y = 700
        for line, rtl in page:
            words = visual(line, rtl).split(" ")
            total = (sum(width[ch] for w_ in words for ch in w_) + gap * (len(words) - 1)) * size / 1000.0
            x = 540 - total if rtl else 72
            parts = []
            for k, word in enumerate(words):
                if k:
                    parts.append("-%d" % gap)
                parts.append("<" + "".join("%04X" % gid[ch] for ch in word) + ">")
            out.append("BT /F1 %d Tf 1 0 0 1 %.2f %d Tm [%s] TJ ET" % (size, x, y, " ".join(parts)))
            y -= 18
        pdf.pages.append(pikepdf.Page(pikepdf.Dictionary(
            Type=pikepdf.Name.Page, MediaBox=[0, 0, 612, 792],
            Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary({"/F1": type0})),
            Contents=pdf.make_stream("\n".join(out).encode()))))
    pdf.save(path)


def turned_pdf(path):
    """Tables turned in the content (as LaTeX's lscape turns a landscape page), the page
    itself upright: an upright header, then 30 rows of three columns."""
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(path, pagesize=(612, 792), invariant=1)
    for angle, origin in ((90, (100, 72)), (180, (540, 150)), (270, (512, 720))):
        c.setFont("Helvetica", 10)
        c.drawString(72, 770, "Upright header of the page")
        c.saveState()
        c.translate(*origin)
        c.rotate(angle)
        rows = 30 if angle != 180 else 40
        for i in range(rows):
            y = -14 * i
            c.drawString(0, y, "Row %d of the turned table" % (i + 1))
            c.drawString(200, y, "value %d" % (i * 7))
            c.drawString(320, y, "note %d" % i)
        c.restoreState()
        c.showPage()
    c.save()


def edges_pdf(path):
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(path, pagesize=(612, 792), invariant=1)
    c.setFont("Helvetica", 12)
    c.drawString(72, 700, "inside")
    c.drawString(580, 680, "STRADDLE")
    c.drawString(-40, 660, "LEFTEDGE here")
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


MARKS = {c: None for c in range(0x202A, 0x202F)}

# Lines of rtl.pdf where pdftotext's reading order is wrong, and how: there the line must
# be the one the page was made from.
PDFTOTEXT_OWN = {
    # A sentence's full stop after a Latin word and a number stays at its end; pdftotext
    # moves it before the word (".version 2.0").
    "הגרסה החדשה היא version 2.0.",
}


def rtl(pdf, ours_path):
    ours = open(ours_path, encoding="utf-8").read()
    raw_text = run(["pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"]).translate(MARKS)
    reading = run(["pdftotext", "-enc", "UTF-8", pdf, "-"]).translate(MARKS)
    own = {re.sub(r"\s+", "", line) for line in PDFTOTEXT_OWN} if os.path.basename(pdf) == "rtl.pdf" else set()
    problems = []
    for n, (a, b, c) in enumerate(zip(ours.split("\f"), raw_text.split("\f"), reading.split("\f"))):
        # Words with the full stops at their ends, which pdftotext may set at the other end.
        x, y = sorted(w.strip(".") for w in a.split()), sorted(w.strip(".") for w in b.split())
        common = sum((collections.Counter(x) & collections.Counter(y)).values())
        ratio = 2.0 * common / (len(x) + len(y)) if x or y else 1.0
        if ratio < 0.95:
            problems.append("page %d: words agree with pdftotext -raw at %.3f: ours %s, pdftotext %s" % (
                n + 1, ratio, a.split(), b.split()))
        la = [re.sub(r"\s+", "", l) for l in a.split("\n") if l.strip()]
        lc = [re.sub(r"\s+", "", l) for l in c.split("\n") if l.strip()]
        if len(la) == len(lc):
            lc = [ours_line if ours_line in own else peer for ours_line, peer in zip(la, lc)]
        if la != lc:
            problems.append("page %d lines differ from pdftotext's reading order:\n%s" % (n + 1, "\n".join(
                difflib.unified_diff(la, lc, lineterm=""))))
    print("\n".join(problems) if problems else "OK")


def lines(pdf, ours_path):
    ours = open(ours_path, encoding="utf-8").read()
    peer = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"])
    problems = []
    our_pages, peer_pages = ours.split("\f"), peer.split("\f")
    if len(our_pages) != len(peer_pages):
        problems.append("pages: ours %d, pdftotext %d" % (len(our_pages) - 1, len(peer_pages) - 1))
    for n, (a, b) in enumerate(zip(our_pages, peer_pages)):
        na = sum(1 for l in a.split("\n") if l.strip())
        nb = sum(1 for l in b.split("\n") if l.strip())
        if abs(na - nb) > 0.1 * nb:
            problems.append("page %d: %d lines, pdftotext -layout %d" % (n + 1, na, nb))
        if sorted(a.split()) != sorted(b.split()):
            problems.append("page %d: the words differ" % (n + 1))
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
    elif cmd == "rtl":
        rtl(sys.argv[2], sys.argv[3])
    elif cmd == "lines":
        lines(sys.argv[2], sys.argv[3])
    elif cmd == "texlive":
        texlive(sys.argv[2])
