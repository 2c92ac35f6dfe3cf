#!/usr/bin/python3
"""Fixtures of the layout tests of plain-text extraction: pages set as typesetters set
them, each line known as it is read.

fixtures DIR   writes
  marks.pdf    vocalised Arabic (Noto Naskh Arabic) and Thai (Noto Sans Thai) shaped by
               hb-shape and placed as xdvipdfmx places glyphs: words from left to right as
               they stand, each glyph at its place through TJ adjustments (a mark steps back
               over its letter) and its height through Ts;
  bold.pdf     text drawn three times 0.3 pt apart (fake bold) and a shadow copy 1 pt off;
  pitch.pdf    lines of a proportional font (Helvetica) set on a fixed pitch as LaTeX's
               listings does, each letter at its column through TJ, and through Td;
  nastaliq.pdf Urdu in Noto Nastaliq Urdu shaped by hb-shape, placed as marks.pdf;
  vertical.pdf columns of vertical Japanese (IPAGothic, Identity-V) holding two to four
               upright digits across the column (tate-chu-yoko) and a turned Latin word;
  lines.txt    the lines of each fixture as they are read, a form feed after each page.
compare DIR NAME OURS   our text (either layout) of DIR/NAME against its known lines: the
               same non-empty lines, white space inside a line counted as one space,
               marks in canonical order. Prints OK or what differs.
peer DIR NAME [-layout] the same verdict on pdftotext's text (for the record).
"""
import io
import os
import subprocess
import sys
import json
import unicodedata

NASKH = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"
THAI = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf"
NASTALIQ = "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf"
GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"

ARABIC = ["كَتَبَ الطَّالِبُ دَرْسًا جَدِيدًا",
          "رَأَيْتُ طَالِبًا مُجْتَهِدًا فِي الْمَكْتَبَةِ"]
THAI_LINES = ["ภาษาไทย ที่มี วรรณยุกต์ ผู้ใหญ่ ปู่ย่า"]


def shape(font, text):
    out = subprocess.run(["hb-shape", "--output-format=json", "--no-glyph-names", font, text], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


class Font:
    """A TrueType font embedded whole as an Identity-H Type0 font; the ToUnicode map gives
    each glyph the characters it was shaped from."""

    def __init__(self, path):
        from fontTools.ttLib import TTFont
        self.path = path
        self.tt = TTFont(path)
        self.upem = self.tt["head"].unitsPerEm
        self.order = self.tt.getGlyphOrder()
        # Codes are CIDs of their own for each glyph and value (Nastaliq draws a letter's
        # dots as glyphs of their own, shared by letters): a CIDToGIDMap leads to glyphs.
        self.unicode_of = {}
        self.gid_of = {}
        self.cid_of = {}
        cmap = self.tt.getBestCmap()
        self.char_gid = {u: self.order.index(name) for u, name in cmap.items()}

    def width(self, cid):
        return self.tt["hmtx"][self.order[self.gid_of[cid]]][0] * 1000.0 / self.upem

    def code(self, gid, text):
        key = (gid, text)
        if key not in self.cid_of:
            cid = len(self.cid_of) + 1
            self.cid_of[key] = cid
            self.gid_of[cid] = gid
            self.unicode_of[cid] = text
        return self.cid_of[key]

    def word(self, text):
        """The word's glyphs from left to right: (gid, dx, dy, ax) in 1000ths of the size."""
        glyphs = shape(self.path, text)
        clusters = sorted({g["cl"] for g in glyphs})
        bounds = {c: (clusters[i + 1] if i + 1 < len(clusters) else len(text)) for i, c in enumerate(clusters)}
        value = {}
        for cl in clusters:
            # Marks (no advance) take the cluster's marks, one each where they match,
            # the glyph that advances takes its letters.
            members = [i for i, g in enumerate(glyphs) if g["cl"] == cl]
            chars = text[cl:bounds[cl]]
            letters = "".join(ch for ch in chars if not unicodedata.category(ch).startswith("M"))
            marks = [ch for ch in chars if unicodedata.category(ch).startswith("M")]
            spacing = [i for i in members if glyphs[i]["ax"] != 0] or members[:1]
            zero = [i for i in members if i not in spacing]
            for n, i in enumerate(spacing):
                value[i] = letters if n == 0 else ""
            if not zero:
                value[spacing[0]] = letters + "".join(marks)
            elif len(zero) == len(marks):
                for i, ch in zip(zero, marks):
                    value[i] = ch
            else:
                for n, i in enumerate(zero):
                    value[i] = "".join(marks) if n == 0 else ""
        k = 1000.0 / self.upem
        return [(self.code(g["g"], value[i]), g["dx"] * k, g["dy"] * k, g["ax"] * k) for i, g in enumerate(glyphs)]

    def codes(self, text):
        """Glyph codes of plain characters (no shaping), their values remembered."""
        return [self.code(self.char_gid[ord(ch)], ch) for ch in text]

    def pdf_font(self, pdf, vertical=False):
        import pikepdf
        data = open(self.path, "rb").read()
        program = pdf.make_stream(data)
        program.Length1 = len(data)
        entries = []
        for cid, text in sorted(self.unicode_of.items()):
            if text:
                entries.append("<%04X> <%s>" % (cid, text.encode("utf-16-be").hex().upper()))
        chunks = [entries[i:i + 100] for i in range(0, len(entries), 100)]
        body = " ".join("%d beginbfchar %s endbfchar" % (len(c), " ".join(c)) for c in chunks)
        tounicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Shaped def "
                     "1 begincodespacerange <0000> <FFFF> endcodespacerange %s endcmap "
                     "CMapName currentdict /CMap defineresource pop end end" % body).encode()
        name = pikepdf.Name("/" + os.path.basename(self.path).split(".")[0].replace("-", ""))
        descriptor = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.FontDescriptor, FontName=name, Flags=4, FontBBox=[-1000, -1000, 2000, 2000],
            ItalicAngle=0, Ascent=900, Descent=-300, CapHeight=700, StemV=80, FontFile2=program))
        w = []
        for cid in sorted(self.unicode_of):
            w += [cid, [int(round(self.width(cid)))]]
        to_gid = bytearray(2 * (len(self.gid_of) + 1))
        for cid, gid in self.gid_of.items():
            to_gid[2 * cid:2 * cid + 2] = bytes([gid >> 8, gid & 0xFF])
        descendant = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2, BaseFont=name,
            CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                             Supplement=0),
            FontDescriptor=descriptor, DW=1000, W=w, CIDToGIDMap=pdf.make_stream(bytes(to_gid))))
        return pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0, BaseFont=name,
            Encoding=pikepdf.Name("/Identity-V" if vertical else "/Identity-H"),
            DescendantFonts=[descendant], ToUnicode=pdf.make_stream(tounicode)))


def placed_line(font, words, x, y, size, gap, rtl):
    """The operators of one line, xdvipdfmx's way: the words from left to right as they
    stand, each glyph moved to its place by a TJ adjustment, a change of height by Ts."""
    shaped = [font.word(w) for w in (reversed(words) if rtl else words)]
    ops = ["BT /F1 %d Tf 1 0 0 1 %.2f %.2f Tm" % (size, x, y)]
    pen = 0.0   # where the typesetter's pen is, in 1000ths of the size
    cur = 0.0   # where the PDF's text position is
    rise = 0.0
    parts = []

    def flush():
        if parts:
            ops.append("[%s] TJ" % " ".join(parts))
            del parts[:]

    for k, glyphs in enumerate(shaped):
        if k:
            pen += gap
        for gid, dx, dy, ax in glyphs:
            if dy != rise:
                flush()
                rise = dy
                ops.append("%.3f Ts" % (dy * size / 1000.0))
            at = pen + dx
            if abs(at - cur) > 0.01:
                parts.append("%.1f" % (cur - at))
            parts.append("<%04X>" % gid)
            cur = at + font.width(gid)
            pen += ax
    flush()
    if rise:
        ops.append("0 Ts")
    ops.append("ET")
    return ops


def page(pdf, fonts, ops):
    import pikepdf
    pdf.pages.append(pikepdf.Page(pikepdf.Dictionary(
        Type=pikepdf.Name.Page, MediaBox=[0, 0, 612, 792],
        Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(fonts)),
        Contents=pdf.make_stream("\n".join(ops).encode()))))


def marks_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    naskh = Font(NASKH)
    thai = Font(THAI)
    ops = []
    y = 700
    for line in ARABIC:
        ops += placed_line(naskh, line.split(" "), 150, y, 20, 250, True)
        y -= 40
    thai_ops = []
    y = 700
    for line in THAI_LINES:
        thai_ops += placed_line(thai, line.split(" "), 72, y, 20, 250, False)
        y -= 40
    page(pdf, {"/F1": naskh.pdf_font(pdf)}, ops)
    page(pdf, {"/F1": thai.pdf_font(pdf)}, thai_ops)
    pdf.save(path)
    return [ARABIC, THAI_LINES]


NASTALIQ_LINES = ["اردو ایک خوبصورت زبان ہے", "میں کتاب پڑھتا ہوں"]


def nastaliq_pdf(path):
    """Urdu in Nastaliq: each word's letters step down from right to left, every step a
    Ts, the letters from left to right as they stand."""
    import pikepdf
    pdf = pikepdf.new()
    font = Font(NASTALIQ)
    ops = []
    y = 700
    for line in NASTALIQ_LINES:
        ops += placed_line(font, line.split(" "), 150, y, 20, 300, True)
        y -= 60
    page(pdf, {"/F1": font.pdf_font(pdf)}, ops)
    pdf.save(path)
    return [NASTALIQ_LINES]


# Columns of vertical Japanese, right to left: two to four upright digits across the first
# (tate-chu-yoko), a Latin word turned a quarter clockwise down the second.
TATE = [("平成", "12", "年度の計画"), ("令和", "2024", "年に発表"), ("東京で", "PDF", "を読む")]


def vertical_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    font = Font(GOTHIC)
    size = 20
    ops = []
    x = 500
    for before, middle, after in TATE:
        y = 700
        hexed = lambda text: "".join("%04X" % g for g in font.codes(text))
        ops.append("BT /V %d Tf 1 0 0 1 %d %d Tm <%s> Tj ET" % (size, x, y, hexed(before)))
        y -= size * len(before)
        if middle.isdigit():
            # Upright digits squeezed into one cell, centred on the column.
            scale = 100.0 * 2 / max(2, len(middle))
            width = sum(font.width(g) for g in font.codes(middle)) * size / 1000.0 * scale / 100.0
            ops.append("BT /H %d Tf %.1f Tz 1 0 0 1 %.2f %.2f Tm <%s> Tj 100 Tz ET" % (
                size, scale, x - width / 2, y - 0.88 * size, hexed(middle)))
            y -= size
        else:
            # Turned a quarter clockwise: the baseline left of the column's middle.
            width = sum(font.width(g) for g in font.codes(middle)) * size / 1000.0
            ops.append("BT /H %d Tf 0 -1 1 0 %.2f %.2f Tm <%s> Tj ET" % (size, x - 0.35 * size, y, hexed(middle)))
            y -= width
        ops.append("BT /V %d Tf 1 0 0 1 %d %.2f Tm <%s> Tj ET" % (size, x, y, hexed(after)))
        x -= 2 * size
    page(pdf, {"/V": font.pdf_font(pdf, True), "/H": font.pdf_font(pdf)}, ops)
    pdf.save(path)
    return [["".join(column) for column in TATE]]


def helvetica():
    import pikepdf
    return pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica,
                              Encoding=pikepdf.Name.WinAnsiEncoding)


def bold_pdf(path):
    import pikepdf
    pdf = pikepdf.new()
    lines = ["Fake bold heading here", "A shadowed title", "Plain text after them"]
    ops = []
    for dx in (0, 0.3, 0.6):
        ops.append("BT /F1 14 Tf %.2f 700 Td (%s) Tj ET" % (72 + dx, lines[0]))
    # The shadow first, a point down and to the right, then the text over it.
    ops.append("BT 0.5 g /F1 14 Tf 73 669 Td (%s) Tj ET" % lines[1])
    ops.append("BT 0 g /F1 14 Tf 72 670 Td (%s) Tj ET" % lines[1])
    ops.append("BT /F1 12 Tf 72 640 Td (%s) Tj ET" % lines[2])
    page(pdf, {"/F1": helvetica()}, ops)
    pdf.save(path)
    return [lines]


def pitch_pdf(path):
    import pikepdf
    from reportlab.pdfbase.pdfmetrics import stringWidth
    pdf = pikepdf.new()
    lines = ["for (int i = 0; i < n; ++i)", "    str = Hello(world);", "return strlen(str);"]
    ops = []
    pitch = 6.0  # every letter in a cell of 0.6 em at 10 pt, as listings' fixed columns
    y = 700
    for k, line in enumerate(lines):
        if k % 2 == 0:
            # Each letter at its column through TJ adjustments.
            parts = []
            for i, ch in enumerate(line):
                if ch == " ":
                    continue
                at = i * pitch
                parts.append((at, ch))
            tj = []
            cur = parts[0][0]
            for at, ch in parts:
                if abs(at - cur) > 1e-6:
                    tj.append("%.1f" % ((cur - at) * 100))
                tj.append("(%s)" % ch.replace("(", "\\(").replace(")", "\\)"))
                cur = at + stringWidth(ch, "Helvetica", 10)
            ops.append("BT /F1 10 Tf %.2f %d Td [%s] TJ ET" % (72 + parts[0][0], y, " ".join(tj)))
        else:
            # Each letter placed with Td from the one before.
            ops.append("BT /F1 10 Tf 72 %d Td" % y)
            last = 0
            for i, ch in enumerate(line):
                if ch == " ":
                    continue
                ops.append("%.2f 0 Td (%s) Tj" % ((i - last) * pitch, ch.replace("(", "\\(").replace(")", "\\)")))
                last = i
            ops.append("ET")
        y -= 14
    page(pdf, {"/F1": helvetica()}, ops)
    pdf.save(path)
    return [[l.strip() for l in lines]]


def fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    pages = []
    with open(os.path.join(folder, "lines.txt"), "w", encoding="utf-8") as out:
        for name, make in (("marks.pdf", marks_pdf), ("bold.pdf", bold_pdf), ("pitch.pdf", pitch_pdf),
                           ("nastaliq.pdf", nastaliq_pdf), ("vertical.pdf", vertical_pdf)):
            pages = make(os.path.join(folder, name))
            out.write(name + "\n" + "\f".join("\n".join(p) + "\n" for p in pages) + "\f\n")


def known(folder, name):
    text = open(os.path.join(folder, "lines.txt"), encoding="utf-8").read()
    for block in text.split("\f\n"):
        head, _, body = block.partition("\n")
        if head == name:
            return body.split("\f")
    raise SystemExit("no lines for " + name)


def norm(page):
    out = []
    for line in page.split("\n"):
        line = " ".join(line.translate({c: None for c in range(0x202A, 0x202F)}).split())
        if line:
            out.append(unicodedata.normalize("NFD", line))
    return out


def verdict(folder, name, text):
    problems = []
    expected = known(folder, name)
    pages = text.split("\f")
    for n, want in enumerate(expected):
        got = norm(pages[n]) if n < len(pages) else []
        if got != norm(want):
            problems.append("page %d: ours %r, wanted %r" % (n + 1, got, norm(want)))
    return "\n".join(problems) if problems else "OK"


if __name__ == "__main__":
    if sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    elif sys.argv[1] == "compare":
        print(verdict(sys.argv[2], sys.argv[3], open(sys.argv[4], encoding="utf-8").read()))
    elif sys.argv[1] == "peer":
        args = ["pdftotext"] + sys.argv[4:5] + ["-enc", "UTF-8", os.path.join(sys.argv[2], sys.argv[3]), "-"]
        print(verdict(sys.argv[2], sys.argv[3], subprocess.run(args, capture_output=True, text=True).stdout))
