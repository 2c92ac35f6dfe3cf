"""Readers of the Debian files that the built-in font tables are generated from.

Shared by tools/gen_glyph_tables.py and tools/gen_font_tables.py. Inputs:
  texlive-base      /usr/share/texlive/texmf-dist/fonts/map/glyphlist/glyphlist.txt
                    (the Adobe Glyph List 2.0)
  libpdfbox2-java   /usr/share/java/pdfbox2.jar: resources/glyphlist/zapfdingbats.txt
                    (the ITC Zapf Dingbats glyph list) and resources/afm/*.afm (the Adobe
                    Core 14 font metrics)
  libgs10-common    /usr/share/ghostscript/*/Resource/Init/gs_mex_e.ps (MacExpertEncoding)
  python3-pdfminer  pdfminer/latin_enc.py (the Latin character set and its encodings)
"""

import glob
import os
import re
import sys
import zipfile

GLYPHLIST = "/usr/share/texlive/texmf-dist/fonts/map/glyphlist/glyphlist.txt"
PDFBOX_JAR = "/usr/share/java/pdfbox2.jar"
ZAPF_MEMBER = "org/apache/pdfbox/resources/glyphlist/zapfdingbats.txt"
AFM_PREFIX = "org/apache/pdfbox/resources/afm/"
MACEXPERT_GLOB = "/usr/share/ghostscript/*/Resource/Init/gs_mex_e.ps"
LATIN_ENC = "/usr/lib/python3/dist-packages/pdfminer/latin_enc.py"


def fail(message):
    sys.stderr.write("error: %s\n" % message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def wrap(items, width=110):
    """C initialiser items, as many to a line of at most width characters as fit."""
    lines = []
    line = "   "
    for item in items:
        if len(line) + len(item) > width:
            lines.append(line)
            line = "   "
        line += item
    lines.append(line)
    return "\n".join(lines) + "\n"


def _need(path, package):
    check(os.path.exists(path), "%s is missing: install the Debian package %s" % (path, package))


def _glyph_lines(text):
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        # A name for a sequence of code points keeps the last of them.
        yield name, int(values.split()[-1], 16)


def read_glyph_list():
    """The names and values: (sorted names, {name: value}, AGL count, Zapf count)."""
    _need(GLYPHLIST, "texlive-base")
    _need(PDFBOX_JAR, "libpdfbox2-java")
    with open(GLYPHLIST, encoding="ascii") as f:
        agl = dict(_glyph_lines(f.read()))
    with zipfile.ZipFile(PDFBOX_JAR) as jar:
        zapf = dict(_glyph_lines(jar.read(ZAPF_MEMBER).decode("ascii")))
    values = {"": 0, ".notdef": 0}
    values.update(agl)
    for name, value in zapf.items():
        # The Zapf list's "space" is the Adobe Glyph List's.
        if name not in agl:
            values[name] = value
    names = sorted(values, key=lambda n: n.encode("ascii"))
    return names, values, len(agl), len(set(zapf) - set(agl))


def read_afm(font):
    """One Core 14 AFM: (header {key: text}, [(code, width, name)] in file order, notice)."""
    _need(PDFBOX_JAR, "libpdfbox2-java")
    with zipfile.ZipFile(PDFBOX_JAR) as jar:
        text = jar.read(AFM_PREFIX + font + ".afm").decode("latin-1")
    header = {}
    metrics = []
    notice = []
    in_metrics = False
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        if line.startswith("StartCharMetrics"):
            in_metrics = True
            continue
        if line.startswith("EndCharMetrics"):
            in_metrics = False
            continue
        if in_metrics:
            fields = dict(part.strip().split(" ", 1) for part in line.split(";") if part.strip())
            metrics.append((int(fields["C"]), int(fields["WX"]), fields["N"]))
            continue
        if line.startswith("Comment Copyright") or line.startswith("Notice"):
            notice.append(line)
        key, _, value = line.partition(" ")
        header.setdefault(key, value.strip())
    return header, metrics, notice


def read_macexpert():
    paths = sorted(glob.glob(MACEXPERT_GLOB))
    check(paths, "gs_mex_e.ps is missing: install the Debian package libgs10-common")
    with open(paths[-1], encoding="latin-1") as f:
        text = re.sub(r"%[^\n]*", "", f.read())
    body = text[text.index("/MacExpertEncoding") + len("/MacExpertEncoding"):]
    names = re.findall(r"/([^\s/\[\]{}()<>]+)", body)[:256]
    check(len(names) == 256, "gs_mex_e.ps: 256 names expected")
    return names


def read_latin_encodings():
    """The Latin character set: {column: {code: name}} for "std", "mac", "win", "pdf".

    The file lists some codes twice (space again at the codes of nbspace and of the soft
    hyphen); the first name of a code is kept and the callers set those codes themselves.
    """
    _need(LATIN_ENC, "python3-pdfminer")
    scope = {}
    with open(LATIN_ENC, encoding="utf-8") as f:
        exec(compile(f.read(), LATIN_ENC, "exec"), scope)
    columns = {"std": {}, "mac": {}, "win": {}, "pdf": {}}
    for name, std, mac, win, pdf in scope["ENCODING"]:
        for column, code in (("std", std), ("mac", mac), ("win", win), ("pdf", pdf)):
            if code is not None:
                columns[column].setdefault(code, name)
    return columns
