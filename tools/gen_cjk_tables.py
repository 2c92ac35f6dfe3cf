#!/usr/bin/env python3
"""Generates the predefined CMaps and the CJK character collections of the PDF font layer.

Input: poppler-data 0.4.12, /usr/share/poppler/cMap/ (Debian's ghostscript CMaps link to
these files):
  - the 73 CMap files named in CMAPS below (Identity-H and Identity-V are built in): their
    cidrange, cidchar and notdefrange data with one- and two-byte codes (the Unicode CMaps'
    longer codes lie outside the Basic Multilingual Plane and are left out), their usecmap
    and their WMode;
  - Adobe-<X>/Adobe-<X>-UCS2 of the four collections: the Unicode text of each CID, cut at
    the collection's last CID below; CID 0 is U+FFFD. A CID whose text is one BMP character
    lies in a range (consecutive CIDs with consecutive characters share one); any other
    text is an exception. Consecutive CIDs whose texts are two units with the same first
    unit and a second unit one higher share one exception range, so a range never carries
    into its first unit (a surrogate pair keeps its high surrogate).
Output: rudadu/src/tables/pdftables_cjk.inc (the records) and rudadu/src/tables/pdftables_cjk_<x>.inc
(the data of each collection), included by rudadu/src/tables/pdftables_cjk*.cpp.
The script checks the counts the tables must have and prints where the data differs from
the published counts.

Rerun from the top of the tree:
    python3 tools/gen_cjk_tables.py [--output-dir DIR]
    python3 tools/gen_cjk_tables.py --dump      the parsed data as text (for the tests)
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdftables_inputs import wrap  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT_DIR = os.path.join(TOP, "rudadu", "src", "tables")
CMAP_ROOT = "/usr/share/poppler/cMap"

CMAPS = (
    "83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H Add-RKSJ-H Add-RKSJ-V B5pc-H "
    "B5pc-V CNS-EUC-H CNS-EUC-V ETHK-B5-H ETHK-B5-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V EUC-H EUC-V "
    "Ext-RKSJ-H Ext-RKSJ-V GB-EUC-H GB-EUC-V GBK-EUC-H GBK-EUC-V GBK2K-H GBK2K-V GBKp-EUC-H GBKp-EUC-V GBT-EUC-H "
    "GBT-EUC-V GBpc-EUC-H GBpc-EUC-V H HKdla-B5-H HKdla-B5-V HKdlb-B5-H HKdlb-B5-V HKgccs-B5-H HKgccs-B5-V "
    "HKm314-B5-H HKm314-B5-V HKm471-B5-H HKm471-B5-V HKscs-B5-H HKscs-B5-V Identity-H Identity-V KSC-EUC-H "
    "KSC-EUC-V KSCms-UHC-H KSCms-UHC-HW-H KSCms-UHC-HW-V KSCms-UHC-V KSCpc-EUC-H UniCNS-UCS2-H UniCNS-UCS2-V "
    "UniCNS-UTF16-H UniCNS-UTF16-V UniGB-UCS2-H UniGB-UCS2-V UniGB-UTF16-H UniGB-UTF16-V UniJIS-UCS2-H "
    "UniJIS-UCS2-HW-H UniJIS-UCS2-HW-V UniJIS-UCS2-V UniJIS-UTF16-H UniJIS-UTF16-V UniKS-UCS2-H UniKS-UCS2-V "
    "UniKS-UTF16-H UniKS-UTF16-V V"
).split()

# Ordering, last CID (the supplement the library covers).
COLLECTIONS = [("CNS1", 19087), ("GB1", 30283), ("Japan1", 23057), ("Korea1", 18351)]

# One-byte, two-byte, one-byte notdef and two-byte notdef ranges of some records.
PUBLISHED_COUNTS = {
    "83pv-RKSJ-H": (6, 216, 1, 0), "GBK-EUC-H": (2, 4069, 1, 0), "ETHK-B5-H": (1, 1208, 1, 0),
    "H": (0, 118, 0, 0), "UniJIS-UCS2-H": (0, 8533, 0, 1), "UniCNS-UTF16-H": (0, 16740, 0, 1),
    "ETenms-B5-H": (1, 0, 0, 0), "90ms-RKSJ-V": (0, 78, 0, 0), "V": (0, 27, 0, 0),
}
# Ranges, exception ranges, pool units.
PUBLISHED_ORDERINGS = {"CNS1": (15903, 1695, 5085), "GB1": (13702, 6, 18), "Japan1": (16762, 1745, 5705),
                       "Korea1": (8353, 537, 1848)}

TOKEN = re.compile(rb"%[^\r\n]*|<([0-9A-Fa-f]*)>|\[|\]|/?[^\s/\[\]<>(){}%]+")


def fail(message):
    sys.stderr.write("error: %s\n" % message)
    sys.exit(1)


def tokens(path):
    if not os.path.exists(path):
        fail("%s is missing: install the Debian package poppler-data" % path)
    with open(path, "rb") as f:
        data = f.read()
    return [m.group(0) for m in TOKEN.finditer(data) if not m.group(0).startswith(b"%")]


def hex_code(token):
    text = token[1:-1]
    return int(text, 16), len(text) // 2


def find_cmap(name):
    for collection in sorted(os.listdir(CMAP_ROOT)):
        path = os.path.join(CMAP_ROOT, collection, name)
        if os.path.isfile(path):
            return collection, path
    fail("CMap %s not found below %s" % (name, CMAP_ROOT))


def read_cmap(name):
    """{"ordering", "base", "vertical", "r1", "r2", "n1", "n2"}; ranges (first, last, value)."""
    collection, path = find_cmap(name)
    toks = tokens(path)
    cmap = {"ordering": collection.split("-", 1)[1], "base": None, "vertical": False,
            "r1": [], "r2": [], "n1": [], "n2": []}
    i = 0
    while i < len(toks):
        t = toks[i]
        if t in (b"begincidrange", b"begincidchar", b"beginnotdefrange", b"beginnotdefchar"):
            kind = "r" if b"cid" in t else "n"
            width = 3 if t.endswith(b"range") else 2
            i += 1
            while not toks[i].startswith(b"end"):
                first, n = hex_code(toks[i])
                last, n_last = hex_code(toks[i + width - 2])
                if n != n_last:
                    fail("%s: a range mixes code lengths" % name)
                if n in (1, 2):
                    cmap[kind + str(n)].append((first, last, int(toks[i + width - 1])))
                i += width
        elif t == b"usecmap":
            cmap["base"] = toks[i - 1][1:].decode("ascii")
        elif t == b"/WMode":
            cmap["vertical"] = toks[i + 1] == b"1"
        i += 1
    for key in ("r1", "r2", "n1", "n2"):
        cmap[key].sort()
        for a, b in zip(cmap[key], cmap[key][1:]):
            if a[1] >= b[0]:
                fail("%s: overlapping ranges" % name)
    return cmap


def identity(vertical):
    return {"ordering": "Identity", "base": "Identity-H" if vertical else None, "vertical": vertical,
            "r1": [], "r2": [] if vertical else [(0, 0xFFFF, 0)], "n1": [], "n2": []}


def units(token):
    text = token[1:-1].decode("ascii")
    return [int(text[i:i + 4], 16) for i in range(0, len(text), 4)]


def read_ordering(name, last_cid):
    """(ranges, exceptions as (first, last, units)) of a collection."""
    toks = tokens(os.path.join(CMAP_ROOT, "Adobe-" + name, "Adobe-%s-UCS2" % name))
    text = {}
    i = 0
    mode = None
    while i < len(toks):
        t = toks[i]
        if t in (b"beginbfchar", b"beginbfrange"):
            mode = t
            i += 1
        elif t in (b"endbfchar", b"endbfrange"):
            mode = None
            i += 1
        elif mode == b"beginbfchar":
            text[hex_code(t)[0]] = units(toks[i + 1])
            i += 2
        elif mode == b"beginbfrange":
            first, last = hex_code(t)[0], hex_code(toks[i + 1])[0]
            if toks[i + 2] == b"[":
                i += 3
                while toks[i] != b"]":
                    text[first] = units(toks[i])
                    first += 1
                    i += 1
                i += 1
            else:
                base = units(toks[i + 2])
                for cid in range(first, last + 1):
                    text[cid] = base[:-1] + [base[-1] + cid - first]
                i += 3
        else:
            i += 1
    text[0] = [0xFFFD]
    ranges = []
    exceptions = []
    for cid in sorted(c for c in text if c <= last_cid):
        u = text[cid]
        if len(u) == 1 and not 0xD800 <= u[0] <= 0xDFFF:
            if ranges and ranges[-1][1] == cid - 1 and ranges[-1][2] + cid - ranges[-1][0] == u[0]:
                ranges[-1][1] = cid
            else:
                ranges.append([cid, cid, u[0]])
        else:
            previous = exceptions[-1] if exceptions else None
            if (previous and previous[1] == cid - 1 and len(u) == 2 and len(previous[2]) == 2
                    and previous[2][0] == u[0] and previous[2][1] + cid - previous[0] == u[1]):
                previous[1] = cid
            else:
                exceptions.append([cid, cid, u])
    return ranges, exceptions


def read_all():
    cmaps = {}
    for name in CMAPS:
        cmaps[name] = identity(name.endswith("V")) if name.startswith("Identity-") else read_cmap(name)
    orderings = {name: read_ordering(name, last) for name, last in COLLECTIONS}
    return cmaps, orderings


def dump(cmaps, orderings):
    out = sys.stdout
    for name in CMAPS:
        c = cmaps[name]
        out.write("cmap %s %s %s %d\n" % (name, c["ordering"], c["base"] or "-", 1 if c["vertical"] else 0))
        for key in ("r1", "r2", "n1", "n2"):
            for r in c[key]:
                out.write("%s %d %d %d\n" % (key, r[0], r[1], r[2]))
    for name, _ in COLLECTIONS:
        ranges, exceptions = orderings[name]
        out.write("ordering %s\n" % name)
        for r in ranges:
            out.write("range %d %d %d\n" % tuple(r))
        for first, last, u in exceptions:
            out.write("exception %d %d %s\n" % (first, last, " ".join("%d" % x for x in u)))


def symbol(name):
    return "k" + re.sub(r"[^A-Za-z0-9]", "_", name)


def ranges_array(out, name, ranges):
    out.append("CCodeRange const %s[%d] = {\n" % (name, len(ranges)))
    out.append(wrap("{%d,%d,%d}," % tuple(r) for r in ranges) + "};\n")


def write(out_dir, cmaps, orderings):
    banner = ("// Generated by tools/gen_cjk_tables.py from poppler-data 0.4.12 (cMap/); do not edit.\n"
              "// The CMaps and collection maps are Copyright 1990-2019 Adobe, redistributed under\n"
              "// their BSD-style licence (see /usr/share/doc/poppler-data/copyright).\n")
    declarations = []
    per_collection = {name: [] for name, _ in COLLECTIONS}
    arrays = {}
    for name in CMAPS:
        c = cmaps[name]
        if c["ordering"] == "Identity":
            continue
        body = per_collection[c["ordering"]]
        for key in ("r1", "r2", "n1", "n2"):
            if c[key]:
                array = "%s_%s" % (symbol(name), key)
                ranges_array(body, array, c[key])
                declarations.append("extern CCodeRange const %s[%d];\n" % (array, len(c[key])))
                arrays[(name, key)] = array
    for name, _ in COLLECTIONS:
        ranges, exceptions = orderings[name]
        body = per_collection[name]
        ranges_array(body, "kOrdering%s" % name, ranges)
        pool = []
        exception_ranges = []
        for first, last, u in exceptions:
            exception_ranges.append((first, last, len(pool)))
            pool.extend(u + [0])
        ranges_array(body, "kExceptions%s" % name, exception_ranges)
        body.append("unsigned short const kPool%s[%d] = {\n" % (name, len(pool)))
        for i in range(0, len(pool), 16):
            body.append("   " + "".join(" %d," % v for v in pool[i:i + 16]) + "\n")
        body.append("};\n")
        declarations.append("extern CCodeRange const kOrdering%s[%d];\n" % (name, len(ranges)))
        declarations.append("extern CCodeRange const kExceptions%s[%d];\n" % (name, len(exception_ranges)))
        declarations.append("extern unsigned short const kPool%s[%d];\n" % (name, len(pool)))
    for name, _ in COLLECTIONS:
        with open(os.path.join(out_dir, "pdftables_cjk_%s.inc" % name.lower()), "w", encoding="ascii",
                  newline="\n") as f:
            f.write(banner)
            f.write("// The CMaps of Adobe-%s and the Unicode text of its CIDs.\n" % name)
            f.write("".join(per_collection[name]))

    records = []
    for name in CMAPS:
        c = cmaps[name]
        fields = ['"%s"' % name, '"%s"' % c["ordering"], '"%s"' % c["base"] if c["base"] else "nullptr"]
        for key in ("r1", "r2", "n1", "n2"):
            array = arrays.get((name, key))
            if name == "Identity-H" and key == "r2":
                array = "kIdentityRange"
            fields.append(array or "nullptr")
            fields.append(str(len(c[key])))
        fields.append("true" if c["vertical"] else "false")
        records.append("    {%s},\n" % ", ".join(fields))
    with open(os.path.join(out_dir, "pdftables_cjk.inc"), "w", encoding="ascii", newline="\n") as f:
        f.write(banner)
        f.write("// The declarations of the data (pdftables_cjk_*.inc) and the records over it.\n")
        f.write("namespace CJKData {\n")
        f.write("".join(declarations))
        f.write("} // namespace CJKData\n\n")
        f.write("#ifdef PDFTABLES_CJK_RECORDS\n")
        f.write("using namespace CJKData;\n\n")
        f.write("CStandardCMap const g_StandardCMap[%d] = {\n" % len(records))
        f.write("".join(records))
        f.write("};\n\n")
        f.write("COrdering const g_Ordering[%d] = {\n" % len(COLLECTIONS))
        for name, _ in COLLECTIONS:
            ranges, exceptions = orderings[name]
            f.write('    {"%s", kOrdering%s, %d, kExceptions%s, %d, kPool%s},\n'
                    % (name, name, len(ranges), name, len(exceptions), name))
        f.write("};\n#endif\n")


def report(cmaps, orderings):
    if len(CMAPS) != 75 or sorted(CMAPS, key=lambda n: n.encode()) != CMAPS:
        fail("75 CMaps in byte order expected")
    for name, expected in PUBLISHED_COUNTS.items():
        c = cmaps[name]
        counts = tuple(len(c[k]) for k in ("r1", "r2", "n1", "n2"))
        if counts != expected:
            print("%s: the data has %s ranges, the published counts are %s" % (name, counts, expected))
    for name, expected in PUBLISHED_ORDERINGS.items():
        ranges, exceptions = orderings[name]
        pool = sum(len(e[2]) + 1 for e in exceptions)
        counts = (len(ranges), len(exceptions), pool)
        if counts != expected:
            print("%s: the data has %d ranges, %d exception ranges, %d pool units; published %d, %d, %d"
                  % ((name,) + counts + expected))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output-dir", default=DEFAULT_OUTPUT_DIR)
    parser.add_argument("--dump", action="store_true")
    args = parser.parse_args()
    cmaps, orderings = read_all()
    if args.dump:
        dump(cmaps, orderings)
        return
    report(cmaps, orderings)
    write(args.output_dir, cmaps, orderings)


if __name__ == "__main__":
    main()
